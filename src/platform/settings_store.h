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
    // Values it refuses read as absent; the file's copy is kept aside in "<file>.set-aside".
    SettingCheck check;
    // Only look: open read-only, never create, lock, write or set anything aside, say nothing.
    // For a second view of a store that another object (or process) writes.
    bool read_only = false;
    // The SQLite VFS to open the file with; empty for the default one (tests simulate a full
    // disk with their own).
    std::string vfs;
    // A store of a few dozen keys writes a page or two per flush. Once the write-ahead log holds
    // this many pages after a flush, it is folded into the file and cut back to nothing, so that
    // on a nearly full disk the log never takes the last free space. The browser build folds it
    // after every flush, since each of its saves copies the whole log.
    int log_pages_before_checkpoint = 32;
    // Called after each flush that wrote to the file, once its transaction is over (the browser
    // build copies the file into the browser's lasting storage then).
    std::function<void()> after_write;
};

class SettingsStore {
public:
    // Opens the store file, creating it and its directory when missing. Never throws.
    // - While open, a writable store holds a lock on "<file>.lock" holding its process id. When
    //   another process holds it, the store says which one, runs in memory with what it could
    //   read, and held_by() names that process (the game then stops: see main).
    // - A file that is not a store of ours (not a database, truncated, foreign schema, a value
    //   that is neither a 32-bit integer nor a float) is renamed aside, never overwritten or
    //   deleted, and the store starts empty; one line on stderr names the file and the kept copy.
    // - A file that cannot be written (read-only, locked, its log or index not a file, a full
    //   disk) is read as far as it can be; the store runs on in memory with that and says so once.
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
    // an I/O error such as a full disk). The values stay in memory and the next flush tries
    // again; the trouble is said once on stderr, and so is its end.
    bool flush();

    // Flushes asked for while held are made as one, when the last hold ends: writes that belong
    // together reach the file in one transaction or not at all.
    void hold_flushes() { ++holds_; }
    void release_flushes();

    // True when the store writes to a file; false when it runs in memory only.
    bool durable() const;
    // The process that holds the store's lock, when open found it taken.
    std::optional<long> held_by() const { return held_by_; }
    const std::filesystem::path& file() const { return file_; }

private:
    SettingsStore() = default;
    struct Db;
    struct Lock;
    void attach(const StoreOptions& options);
    void move_aside_and_restart(std::string_view reason, const StoreOptions& options);
    void run_in_memory(std::string_view reason);
    void keep_aside_what_does_not_fit(const StoreOptions& options);
    bool write_changes(std::string& error, int& code);
    void bound_the_log();

    std::unique_ptr<Lock> lock_;
    std::unique_ptr<Db> db_;
    std::filesystem::path file_;
    SettingMap values_;
    std::set<std::string, std::less<>> dirty_;  // keys changed since the last flush
    bool all_dirty_ = false;                    // replace_all: rewrite the whole table
    bool failing_ = false;                      // the last flush failed (and said so)
    bool quiet_ = false;                        // a read-only view: says nothing
    int holds_ = 0;
    bool flush_wanted_ = false;
    std::optional<long> held_by_;
    std::function<void()> after_write_;
    int log_pages_before_checkpoint_ = 32;
};
