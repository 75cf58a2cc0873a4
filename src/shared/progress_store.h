// The game's view of the settings store: its progress keys with the type each one holds, and
// the JSON form of the whole progress used for export and import.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"
#include "shared/progress_keys.h"

class ProgressStore {
public:
    explicit ProgressStore(SettingsStore& store) : store_(&store) {}

    // A key that is absent, or that holds a float, reads as the default.
    int get_int(std::string_view key) const { return get_int(key, 0); }
    int get_int(std::string_view key, int default_value) const;
    // A key that is absent, or that holds an integer, reads as 0.0f.
    float get_float(std::string_view key) const;

    // An integer for one of the game's float keys is kept as a float; a float for one of its
    // integer keys is refused (and said so on stderr) rather than left to damage the store.
    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void flush();

    SettingsStore& settings() const { return *store_; }

    // The check the store makes of every value it reads when it opens (see open_progress_store):
    // a known key holding the other type means the file was not written by the game, so it is
    // set aside as damaged. Unknown keys pass whatever they hold.
    static std::optional<std::string> value_problem(std::string_view key, const SettingValue& value);

    static std::string dump_json(const SettingsStore& store);
    static bool import_json(SettingsStore& store, std::string_view text, std::string& error);

private:
    SettingsStore* store_;
};

// The whole progress as one JSON object on one line, keys in byte order; integers are written
// as JSON integers, floats always with a decimal point or an exponent.
std::string dump_json(const SettingsStore& store);

// Replaces the whole progress with the one in `text` and flushes it. Every key and value is
// checked first; on any problem nothing is changed, `error` says what is wrong, where, and how
// to put it right, and the result is false.
bool import_json(SettingsStore& store, std::string_view text, std::string& error);
