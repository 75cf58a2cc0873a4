#include "shared/progress_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include "platform/float_text.h"
#include "platform/log.h"

namespace {

using json = nlohmann::json;

// A key as it appears in messages and in the JSON text: quoted, escaped, always valid UTF-8.
std::string in_quotes(std::string_view key) {
    return json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The shortest text that reads back as the same float, with a decimal point or an exponent so
// that it stays a float when read again.
std::string float_text(float value) {
    std::string text = float_to_text(value);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string with_article(std::string_view noun) {
    bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
    return std::string(vowel ? "an " : "a ") + std::string(noun);
}

std::string parse_error_text(const json::exception& e) {
    std::string_view what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the position and cause.
    if (auto tag_end = what.find("] "); what.starts_with("[json.exception") && tag_end != std::string_view::npos)
        what.remove_prefix(tag_end + 2);
    return std::string(what);
}

// Checks one key and value of an imported document; the value to store, or the reason it
// cannot be stored.
std::optional<SettingValue> import_value(const std::string& key, const json& value, std::string& error) {
    std::optional<KeyType> type = key_type(key);
    if (!type) {
        error = "unknown key " + in_quotes(key) + ": ";
        if (key == "cash1")
            error +=
                "the game's key begins with the Cyrillic letter \xD1\x81 (U+0441), not a "
                "Latin c; write it as " +
                in_quotes(keys::cash1);
        else
            error +=
                "the game keeps no progress under that name; correct its spelling or "
                "remove it";
        return std::nullopt;
    }
    if (!value.is_number()) {
        error = "key " + in_quotes(key) + " holds " +
                (value.is_null() ? std::string("null") : with_article(value.type_name())) +
                "; it must hold a number, e.g. " + in_quotes(key) + (*type == KeyType::integer ? ": 0" : ": 0.0");
        return std::nullopt;
    }
    if (*type == KeyType::integer) {
        if (!value.is_number_integer()) {
            error = "key " + in_quotes(key) + " holds " + value.dump() +
                    ", but it takes a whole number; write it without a decimal point or exponent";
            return std::nullopt;
        }
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t{hi}
                                               : value.get<std::int64_t>() >= lo && value.get<std::int64_t>() <= hi;
        if (!fits) {
            error = "key " + in_quotes(key) + " holds " + value.dump() + ", outside the range " + std::to_string(lo) +
                    " to " + std::to_string(hi) + " of an integer; use a number in that range";
            return std::nullopt;
        }
        return SettingValue(static_cast<std::int32_t>(value.get<std::int64_t>()));
    }
    // Halfway between the largest float and the next power of two: anything below it rounds to a
    // finite float, so the game's own export of +-FLT_MAX ("3.4028235e+38") reads back.
    constexpr double float_limit = 0x1.ffffffp127;
    double d = value.get<double>();
    if (!std::isfinite(d) || !(std::fabs(d) < float_limit)) {
        error = "key " + in_quotes(key) + " holds " + value.dump() +
                ", too large for a float; use a number between -3.4e38 and 3.4e38";
        return std::nullopt;
    }
    return SettingValue(static_cast<float>(std::clamp(d, -double{FLT_MAX}, double{FLT_MAX})));
}

// The values the game itself can hold under the key (its row's rule in progress_keys): anything
// else in an import is a mistake or a forgery.
bool within_the_rules(const std::string& key, const SettingValue& value, std::string& error) {
    const auto* i = std::get_if<std::int32_t>(&value);
    const ProgressKey* row = find_progress_key(key);
    if (!i || !row || (*i >= row->rule.lo && *i <= row->rule.hi)) return true;
    error = "key " + in_quotes(key) + " holds " + std::to_string(*i) + std::string(row->rule.refusal);
    if (row->rule.says_the_range) error += " " + std::to_string(row->rule.lo) + " to " + std::to_string(row->rule.hi);
    return false;
}

}  // namespace

int ProgressStore::get_int(std::string_view key, int default_value) const {
    const SettingValue* v = store_->find(key);
    const auto* i = v != nullptr ? std::get_if<std::int32_t>(v) : nullptr;
    return i != nullptr ? *i : default_value;
}

float ProgressStore::get_float(std::string_view key) const {
    const SettingValue* v = store_->find(key);
    const auto* f = v != nullptr ? std::get_if<float>(v) : nullptr;
    return f != nullptr ? *f : 0.0f;
}

void ProgressStore::set_int(std::string_view key, int value) {
    if (key_type(key) == KeyType::floating)
        store_->set_float(key, static_cast<float>(value));
    else
        store_->set_int(key, value);
}

void ProgressStore::set_float(std::string_view key, float value) {
    if (key_type(key) == KeyType::integer) {
        log_line("progress key " + in_quotes(key) + " takes an integer; the float " + float_text(value) +
                 " was not kept");
        return;
    }
    store_->set_float(key, value);
}

void ProgressStore::flush() { store_->flush(); }

std::optional<std::string> ProgressStore::value_problem(std::string_view key, const SettingValue& value) {
    std::optional<KeyType> type = key_type(key);
    if (!type) return std::nullopt;
    bool is_int = std::holds_alternative<std::int32_t>(value);
    if (*type == KeyType::integer && !is_int) return "key " + in_quotes(key) + " holds a float, expected an integer";
    if (*type == KeyType::floating && is_int) return "key " + in_quotes(key) + " holds an integer, expected a float";
    return std::nullopt;
}

std::string ProgressStore::dump_json(const SettingsStore& store) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : store.all()) {
        // A key the game does not know (left by a newer version, or by an editor) would make
        // the text fail to import: the export is of the game's own progress only.
        if (!key_type(key)) continue;
        // Nor may a value the game never writes (an edited file): the import refuses it.
        std::string why = value_problem(key, value).value_or("");
        if (!why.empty() || !within_the_rules(key, value, why)) {
            log_line("progress: " + why + ", which the game never writes; left it out of the export");
            continue;
        }
        if (!first) out += ',';
        first = false;
        out += in_quotes(key);
        out += ':';
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            out += std::to_string(*i);
        } else if (float f = std::get<float>(value); std::isfinite(f)) {
            out += float_text(f);
        } else {
            log_line("progress key " + in_quotes(key) + " holds " + float_text(f) +
                     ", which JSON cannot hold; exported it as 0.0");
            out += "0.0";
        }
    }
    out += '}';
    return out;
}

bool ProgressStore::import_json(SettingsStore& store, std::string_view text, std::string& error) {
    // The JSON reader would stop at a NUL byte and take what comes before it as the whole text.
    if (const std::size_t at = text.find('\0'); at != std::string_view::npos) {
        error = "the text holds a NUL byte at offset " + std::to_string(at) +
                "; it is not an export of the progress: export it again";
        return false;
    }
    // A key given twice would be read as its last value without a word.
    std::set<std::string, std::less<>> seen;
    std::string duplicate;
    const json::parser_callback_t note_keys = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && duplicate.empty() &&
            !seen.insert(parsed.get<std::string>()).second)
            duplicate = parsed.get<std::string>();
        return true;
    };
    json document;
    try {
        document = json::parse(text.begin(), text.end(), note_keys);
    } catch (const json::parse_error& e) {
        error = "the text is not valid JSON (" + parse_error_text(e) +
                "); export the progress again or correct the text there";
        return false;
    } catch (const json::out_of_range& e) {
        // A number beyond the range of a double, which no progress value can hold.
        error = "the text holds a number beyond the range of a double (" + parse_error_text(e) +
                "); export the progress again or correct the text there";
        return false;
    }
    if (!document.is_object()) {
        error =
            "the progress must be a JSON object such as {\"save_Cash\": 100}, but the text "
            "holds " +
            with_article(document.type_name());
        return false;
    }
    if (!duplicate.empty()) {
        error = "key " + in_quotes(duplicate) +
                " is given twice; keep the one you mean and remove the other (an export names each key once)";
        return false;
    }
    SettingMap values;
    for (const auto& [key, value] : document.items()) {
        std::optional<SettingValue> v = import_value(key, value, error);
        if (!v || !within_the_rules(key, *v, error)) return false;
        values.emplace(key, *v);
    }
    error.clear();
    SettingMap before = store.all();
    store.replace_all(std::move(values));
    if (store.durable() && !store.flush()) {
        store.replace_all(std::move(before));
        error = "the progress could not be saved to " + store.file().string() +
                " (the message above says why); free some space or fix the folder, then import again";
        return false;
    }
    return true;
}

std::string dump_json(const SettingsStore& store) { return ProgressStore::dump_json(store); }

bool import_json(SettingsStore& store, std::string_view text, std::string& error) {
    return ProgressStore::import_json(store, text, error);
}
