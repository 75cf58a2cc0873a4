/*
 * Reads the fields of a parsed JSON object through readers the caller supplies and turns any bad
 * value into a FieldError. read_fields matches keys to readers, and a reader can hand its value to
 * integer, boolean or text, which check the kind before converting. Every refusal ends in
 * Where::fail, which throws, so the code after a failed check never runs.
 */
#include "platform/json_fields.h"

using nlohmann::json;

namespace json_fields {

void Where::fail(const std::string& field, const std::string& what, const std::string& own_fix) const {
    std::string m = file;
    if (!object.empty()) m += ": object \"" + object + "\"";
    if (!script.empty()) m += ": script \"" + script + "\"";
    if (!field.empty()) m += ": field \"" + field + "\"";
    m += ": " + what;
    if (!own_fix.empty()) m += "; " + own_fix;
    throw FieldError(m);
}

std::string kind_of(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "a number";
    }
}

bool is_comment(const std::string& key) { return key.rfind("//", 0) == 0 || key == "comment"; }

int integer(const json& j, const Where& w, const std::string& field, long long lo, long long hi) {
    if (!j.is_number_integer()) w.fail(field, "expected an integer, found " + kind_of(j));
    // Unsigned values are compared as unsigned: 18446744073709551615 read as a long long would
    // become -1 and could pass. That branch skips lo, so it relies on lo not being above zero when
    // small values must be refused, and on hi not being negative.
    bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                                       : j.get<long long>() >= lo && j.get<long long>() <= hi;
    if (!fits)
        w.fail(field,
               "found " + j.dump() + "; expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(j.get<long long>());
}

bool boolean(const json& j, const Where& w, const std::string& field) {
    if (!j.is_boolean()) w.fail(field, "expected true or false, found " + kind_of(j));
    return j.get<bool>();
}

std::string text(const json& j, const Where& w, const std::string& field) {
    if (!j.is_string()) w.fail(field, "expected a string, found " + kind_of(j));
    return j.get<std::string>();
}

void read_fields(const json& j, const Where& w, const std::string& what, std::initializer_list<FieldReader> fields) {
    if (!j.is_object()) w.fail(what, "expected an object, found " + kind_of(j));
    std::string joined;  // "what.key", kept from field to field: one allocation an object at most
    // The document's keys drive the loop, so a field that is absent calls no reader and raises no
    // error here; the caller's default stays.
    for (auto& [k, v] : j.items()) {
        if (is_comment(k)) continue;
        if (!what.empty()) ((joined = what) += '.') += k;
        const std::string& fk = what.empty() ? k : joined;
        const FieldReader* reader = nullptr;
        // The first reader with the key wins.
        for (const FieldReader& f : fields)
            if (k == f.key) {
                reader = &f;
                break;
            }
        if (!reader) {
            std::string list;
            for (const FieldReader& f : fields) (list += list.empty() ? "" : ", ") += f.key;
            w.fail(fk, "unknown field (known: " + list + ")");
        }
        reader->read(v, fk);
    }
}

}  // namespace json_fields
