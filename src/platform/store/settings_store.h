// The persistent key-value settings store: 32-bit integers and floats under UTF-8 keys,
// compared byte for byte. Every read and set works on a copy in memory; flush writes the keys
// that changed since the last flush in one SQLite transaction (WAL journal, synchronous=NORMAL).
//
// The store's floor, src/platform/store/: this header is all that the rest of the tree sees
// (scripts/check-format keeps it so, and SQLite inside the floor). Each file's opening comment
// holds the rules of its part.
//   settings_store.cpp  the values in memory, and flush, step by step
//   opening.cpp         opening the file, and trying it again at a flush
//   sqlite_file.h/.cpp  the SQLite file: connections, WAL, schema, writes
//   reading.h/.cpp      a file of ours told from damage; reading one that cannot be written
//   misfits.h/.cpp      values that do not fit, and "<file>.set-aside" that keeps them
//   links.h/.cpp        the link rules: no-follow opens, where the store really is, set-asides
//   lock.h/.cpp         one copy at a time: the lock file, the store file's lock, /proc/locks
//   log_folder.h/.cpp   the log's bound, folded on a thread of the store's own
//   text.h/.cpp         UTF-8, and keys and times as messages show them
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
#include <vector>

using SettingValue = std::variant<std::int32_t, float>;
using SettingMap = std::map<std::string, SettingValue, std::less<>>;

// Says whether a value read from the file suits its key: nullopt when it does, else why not.
// The store knows nothing of keys; their owner passes this in.
using SettingCheck = std::function<std::optional<std::string>(std::string_view key, const SettingValue& value)>;

struct StoreMisfit;
namespace store_detail {
class Database;
struct StoreLock;
struct OwnFile;
struct Failure;
struct Content;
}  // namespace store_detail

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
    // half this many pages after a flush, a thread of the store's folds it into the file
    // (a checkpoint syncs the disk, which no frame should wait for), and the next write starts
    // it again from its beginning; should that thread fall behind until the log holds this many
    // pages, the flush folds it and cuts it back to nothing itself, so that on a nearly full disk
    // the log never takes the last free space. The browser build folds it after every flush,
    // since each of its saves copies the whole log.
    int log_pages_before_checkpoint = 32;
    // Whether the log is folded on a thread of the store's own (when the build has threads). A run
    // with no frames to keep smooth (headless, as fast as it can) folds it on its own thread
    // instead: flushes come faster than a second thread can sync the disk, and it would only
    // add syncs to the ones the bound then makes on the game thread.
    bool fold_on_a_thread = true;
    // Called after each flush that wrote to the file, once its transaction is over (the browser
    // build copies the file into the browser's lasting storage then; a copy the browser refuses,
    // its quota full, is the browser's own to say: platform/web/browser.h).
    std::function<void()> after_write;
};

class SettingsStore {
public:
    // Opens the store file, creating it and its directory when missing. Never throws. A file
    // it cannot use as it is:
    // - a dangling link, a pipe or a device in its place, or in the place of its lock, log or
    //   index: refused() says why, and nothing is read or written (links.h);
    // - held by another copy of the game: the store only looks, held_by() names the holder
    //   (lock.h);
    // - damaged: kept aside as "<file>.damaged-<time>", a fresh store in its place, and
    //   damaged_copy() names it (reading.h, links.h); a single value that does not fit reads as
    //   unset and is kept aside alone (misfits.h);
    // - not writable (read-only, a full disk, a folder this user may not write): read as far as
    //   it can be; the store runs on in memory and tries the file again at each flush that has
    //   something to write (reading.h, opening.cpp).
    // The store says the last two once on stderr; on the first two the game says why and stops
    // (see main).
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
    // again; the trouble is said once on stderr, and so is its end. When the file or its folder
    // was removed or moved away meanwhile, the store says so once and writes no more there
    // (never making them again): unsaved_keys() then names every value.
    bool flush();

    // Flushes asked for while held are made as one, when the last hold ends: writes that belong
    // together reach the file in one transaction or not at all.
    void hold_flushes() { ++holds_; }
    void release_flushes();

    // Waits until the folds of the log into the file that flushes asked for are done (tests and
    // benchmarks: a game's frames leave them the time).
    void wait_for_folds();

    // True when the store writes to a file; false when it runs in memory only.
    bool durable() const;
    // Why the store will not use its file at all, when it will not (see open).
    const std::optional<std::string>& refused() const { return refusal_; }
    // The keys set since the last flush that reached the file: what would be lost if the game
    // ended now. Empty for an in-memory store and a read-only view.
    std::vector<std::string> unsaved_keys() const;
    // Why this run's progress is not reaching the file now (what the store said on stderr: the
    // file could not be written when it opened, or the last flush failed); nullopt while it is,
    // and again once a flush works. For the window's banner.
    const std::optional<std::string>& not_saved_because() const { return not_saved_because_; }
    // What the player can do so that the next run saves its progress (the end of the message
    // that says a run's progress was lost): free some space, make the folder writable, or leave
    // the folder in place.
    std::string what_to_do() const;
    // Where open kept the store's file aside because it was damaged (a fresh store took its
    // place), when it did.
    const std::optional<std::filesystem::path>& damaged_copy() const { return damaged_copy_; }
    // The process that holds the store's lock, when open found it taken.
    std::optional<long> held_by() const { return held_by_; }
    const std::filesystem::path& file() const { return file_; }

private:
    SettingsStore() = default;
    // Opening (opening.cpp).
    void attach(bool read_only);
    void read_as_a_view();
    bool find_the_file();
    bool take_the_lock(store_detail::OwnFile& lock_file, long& holder);
    bool unlocked_but_full(const store_detail::OwnFile& lock_file, store_detail::Failure& failure,
                           store_detail::Content& loaded);
    void run_on_what_could_be_read(store_detail::Failure failure);
    void refuse(std::string why);
    void move_aside_and_restart(std::string_view reason);
    void run_in_memory(std::string_view reason);
    void look_only(long holder);
    bool lock_the_file(long& holder);
    std::string with_cause(std::string reason);
    void keep_aside_what_does_not_fit(std::vector<StoreMisfit> rows);
    // Trying the file again (opening.cpp), and the steps of a flush (settings_store.cpp).
    bool reopen();
    bool only_a_plain_file_in_its_place();
    bool lock_again();
    void take_in(SettingMap on_disk);
    bool held_back();
    bool still_at_its_name();
    void lose_file();
    bool has_changes() const { return all_dirty_ || !dirty_.empty(); }
    bool write_making_room(std::string& error);
    void saved();
    bool not_saved(const std::string& error);
    void bound_the_log();

    std::unique_ptr<store_detail::StoreLock> lock_;
    std::unique_ptr<store_detail::Database> db_;
    std::filesystem::path file_;
    SettingMap values_;
    std::set<std::string, std::less<>> dirty_;  // keys changed since the last flush
    bool all_dirty_ = false;                    // replace_all: rewrite the whole table
    bool failing_ = false;                      // the last flush failed (and said so)
    std::optional<std::string> not_saved_because_;
    std::optional<std::filesystem::path> damaged_copy_;
    bool quiet_ = false;  // a read-only view: says nothing
    int holds_ = 0;
    bool flush_wanted_ = false;
    std::optional<long> held_by_;
    std::optional<std::string> refusal_;
    bool retry_ = false;            // running in memory since the file could not be written: try it again
    bool lost_ = false;             // the store's name no longer leads to its file: nothing is written now
    bool permission_ = false;       // the last trouble: this user may not write the folder or file
    bool said_in_the_way_ = false;  // said that something not a file took the store's place
    SettingCheck check_;
    std::string vfs_;
    std::function<void()> after_write_;
    int log_pages_before_checkpoint_ = 32;
    bool fold_on_a_thread_ = true;
};
