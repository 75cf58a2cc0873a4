// The persistent key-value settings store: 32-bit integers and floats under UTF-8 keys,
// compared byte for byte. Every read and set works on a copy in memory; flush writes the keys
// that changed since the last flush in one SQLite transaction (WAL journal, synchronous=NORMAL).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

using SettingValue = std::variant<std::int32_t, float>;
using SettingMap = std::map<std::string, SettingValue, std::less<>>;

// Says whether a value read from the file suits its key: nullopt when it does, else why not.
// The store knows nothing of keys; their owner passes this in.
using SettingCheck = std::function<std::optional<std::string>(std::string_view key, const SettingValue& value)>;

struct StoreOptions {
    // A value it refuses means the file was not written by the keys' owner: the file is set
    // aside as damaged, as one that is not a store at all would be.
    SettingCheck check;
};

class SettingsStore {
public:
    // Opens the store file, creating it and its directory when missing. Never throws.
    // A file that is not a store of ours (not a database, truncated, foreign schema, a value that
    // is neither a 32-bit integer nor a float, a value that `options.check` refuses) is renamed
    // aside, never overwritten or deleted, and the store starts empty; one line on stderr names
    // the file, what is wrong with it and the kept copy.
    // A file or directory that cannot be written: the store runs on in memory only and says so
    // once on stderr.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file, const StoreOptions& options = {});
    // A store that lives in memory only (tests, benchmarks).
    static std::unique_ptr<SettingsStore> in_memory();

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const SettingValue* find(std::string_view key) const;
    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);
    const SettingMap& all() const { return values_; }
    // Replaces the whole content (import); the next flush writes all of it.
    void replace_all(SettingMap values);

    // Makes every value set so far durable. Returns false when it could not (in-memory store or
    // an I/O error; the error is reported once on stderr, the values stay in memory).
    bool flush();

    // True when the store writes to a file; false when it runs in memory only.
    bool durable() const;
    const std::filesystem::path& file() const { return file_; }

private:
    SettingsStore() = default;
    struct Db;
    void attach(const StoreOptions& options);
    void move_aside_and_restart(std::string_view reason);
    void run_in_memory(std::string_view reason);
    bool write_changes(std::string& error);

    std::unique_ptr<Db> db_;
    std::filesystem::path file_;
    SettingMap values_;
    std::set<std::string, std::less<>> dirty_;  // keys changed since the last flush
    bool all_dirty_ = false;                    // replace_all: rewrite the whole table
    bool reported_write_failure_ = false;
};
