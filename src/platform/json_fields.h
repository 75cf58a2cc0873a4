// The one reader of the fields of JSON files that come from outside the program (scenes and
// templates, the settings' advert identifier, the house advert creative): each value checked for
// its kind, unknown keys refused with the list of known ones, and a bad value refused with a
// message that names the file, then the object and script when there are, the field, what is
// wrong and, when the file's reader knows it, how to fix it.
#pragma once

#include <climits>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

// A value of an outside file refused; what() is the whole message.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace json_fields {

// Where a value sits, for its message: "file: object \"a/b\": script \"s\": field \"f\": what; fix".
struct Where {
    explicit Where(std::string file_, std::string object_ = {}, std::string script_ = {}, std::string fix_ = {})
        : file(std::move(file_)), object(std::move(object_)), script(std::move(script_)), fix(std::move(fix_)) {}

    std::string file;
    std::string object;  // the object's path, "" for a file without objects
    std::string script;  // "" for none
    std::string fix;     // how to mend a bad value of this file, "" when there is nothing general to say

    // Throws FieldError naming the place, `field` ("" for the file or the object as a whole) and
    // `what`, then this place's fix.
    [[noreturn]] void fail(const std::string& field, const std::string& what) const { fail(field, what, fix); }
    // The same with a fix of the field's own.
    [[noreturn]] void fail(const std::string& field, const std::string& what, const std::string& own_fix) const;
};

// "a string", "an array", ... for messages.
std::string kind_of(const nlohmann::json& j);
// Keys starting with "//" (and "comment") are notes for people, skipped by every reader.
bool is_comment(const std::string& key);

// The value as the kind asked for; anything else fails, naming the kind found.
int integer(const nlohmann::json& j, const Where& w, const std::string& field, long long lo = INT_MIN,
            long long hi = INT_MAX);
bool boolean(const nlohmann::json& j, const Where& w, const std::string& field);
std::string text(const nlohmann::json& j, const Where& w, const std::string& field);

// One field of an object: its key, written once, and how its value is read. `fk` is the field's
// full name, for messages ("sprite.size"). The reader is the caller's lambda itself, not a copy:
// a FieldReader lives only in the list handed to read_fields, inside the call that made the
// lambda (a scene's thousands of objects would otherwise allocate a copy of each reader).
struct FieldReader {
    template <class Read>
    FieldReader(std::string_view key_, const Read& read_)
        : key(key_), callable(&read_), call([](const void* r, const nlohmann::json& value, const std::string& fk) {
              (*static_cast<const Read*>(r))(value, fk);
          }) {}
    void read(const nlohmann::json& value, const std::string& fk) const { call(callable, value, fk); }

    std::string_view key;

private:
    const void* callable;
    void (*call)(const void*, const nlohmann::json&, const std::string&);
};

// Reads an object field by field (`what` is its own field name, "" for the file's top); a key
// with no reader is refused, naming those there are.
void read_fields(const nlohmann::json& j, const Where& w, const std::string& what,
                 std::initializer_list<FieldReader> fields);

// Reads one of a few names into its value; `expected` says them for the message.
template <class T>
T one_of(const nlohmann::json& j, const Where& w, const std::string& fk,
         std::initializer_list<std::pair<const char*, T>> names, const char* expected) {
    const std::string s = text(j, w, fk);
    for (const auto& [n, value] : names)
        if (s == n) return value;
    w.fail(fk, std::string(expected) + ", found \"" + s + "\"");
}

}  // namespace json_fields
