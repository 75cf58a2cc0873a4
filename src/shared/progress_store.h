// The game's view of the settings store: its progress keys with the type each one holds, and
// the JSON form of the whole progress used for export and import.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/settings_store.h"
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

    // Flushes made while a batch lives reach the file together, in one transaction, when it
    // ends: writes that belong together (a coin's wallet and challenge counter) are kept both
    // or neither. Reads see every set at once, as always.
    class Batch {
    public:
        explicit Batch(SettingsStore& store) : store_(&store) { store.hold_flushes(); }
        ~Batch() { store_->release_flushes(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsStore* store_;
    };
    [[nodiscard]] Batch batch() const { return Batch(*store_); }

    SettingsStore& settings() const { return *store_; }

    // The check the store makes of every value it reads: a known key holding the other type was
    // not written by the game; it reads as its default and its row is kept aside. Unknown keys
    // pass whatever they hold.
    static std::optional<std::string> value_problem(std::string_view key, const SettingValue& value);

    // The game's own keys as JSON, always a text import_json takes back: a key the game does not
    // know is left out; a value it never writes (an edited file) is left out and a non-finite
    // float written as 0.0, each with a warning.
    static std::string dump_json(const SettingsStore& store);
    static bool import_json(SettingsStore& store, std::string_view text, std::string& error);

private:
    SettingsStore* store_;
};

// value + amount, held at the limits of an int instead of overflowing: a counter at
// 2147483647 stays there.
constexpr int saturating_add(int value, int amount) {
    constexpr int hi = std::numeric_limits<int>::max();
    constexpr int lo = std::numeric_limits<int>::min();
    if (amount > 0 && value > hi - amount) return hi;
    if (amount < 0 && value < lo - amount) return lo;
    return value + amount;
}

// The whole progress as one JSON object on one line, keys in byte order; integers are written
// as JSON integers, floats always with a decimal point or an exponent.
std::string dump_json(const SettingsStore& store);

// Replaces the whole progress with the one in `text` and flushes it. Every key and value is
// checked first; on any problem (a flush of a file store that fails included) nothing is
// changed, `error` says what is wrong, where, and how to put it right, and the result is false.
bool import_json(SettingsStore& store, std::string_view text, std::string& error);
