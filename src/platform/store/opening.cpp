// Opening the store's file, and trying it again at a flush: which of the rules of links.h,
// lock.h, reading.h and misfits.h applies, and what the store then does.
#include <array>
#include <exception>
#include <map>
#include <system_error>
#include <utility>

#include "platform/log.h"
#include "platform/store/links.h"
#include "platform/store/lock.h"
#include "platform/store/reading.h"
#include "platform/store/settings_store.h"
#include "platform/store/sqlite_file.h"
#include "platform/store/text.h"

#ifdef BALLCLIMB_STORE_LOCK
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace store_detail;

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file, const StoreOptions& options) {
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->file_ = file;
    store->quiet_ = options.read_only;
    store->check_ = options.check;
    store->vfs_ = options.vfs;
    store->after_write_ = options.after_write;
    store->log_pages_before_checkpoint_ = options.log_pages_before_checkpoint;
    store->fold_on_a_thread_ = options.fold_on_a_thread;
    try {
        store->attach(options.read_only);
    } catch (const std::exception& e) {
        store->run_in_memory(e.what());
    } catch (...) {
        store->run_in_memory("unexpected error");
    }
    return store;
}

std::unique_ptr<SettingsStore> SettingsStore::in_memory() {
    return std::unique_ptr<SettingsStore>(new SettingsStore());
}

SettingsStore::~SettingsStore() {
    db_.reset();  // closes the database before the lock is let go
    lock_.reset();
}

void SettingsStore::attach(bool read_only) {
    if (read_only) return read_as_a_view();
    if (!find_the_file()) return;
    OwnFile lock_file;
    long holder = 0;
    if (!take_the_lock(lock_file, holder)) return;
    std::array<bool, std::size(kCompanions)> companion_was_there{};
    for (std::size_t i = 0; i < std::size(kCompanions); ++i)
        companion_was_there[i] = path_taken(with_suffix(file_, kCompanions[i]));

    Failure failure;
    Content loaded;
    db_ = Database::open(file_, vfs_, loaded, failure);
#ifdef BALLCLIMB_STORE_LOCK
    if (db_ && !lock_ && !unlocked_but_full(lock_file, failure, loaded)) return;
#endif
#ifdef BALLCLIMB_STORE_WATCH
    if (db_ && lock_ && lock_->store_fd < 0 && !lock_the_file(holder)) return look_only(holder);
#endif
    if (db_) {
        values_ = std::move(loaded.values);
        keep_aside_what_does_not_fit(loaded.misfits);
        return;
    }
    if (failure.damaged) {
        // Looking into the file made SQLite create its empty index and log files; they hold
        // nothing of the file's and need not travel with it.
        for (std::size_t i = 0; i < std::size(kCompanions); ++i) {
            std::error_code ec;
            if (!companion_was_there[i]) fs::remove(with_suffix(file_, kCompanions[i]), ec);
        }
        return move_aside_and_restart(failure.reason);
    }
    run_on_what_could_be_read(std::move(failure));
}

// A second view of a store that another object (or process) writes: reads, never touches.
void SettingsStore::read_as_a_view() {
    Content loaded;
    if (path_taken(file_) && !read_without_writing(file_, vfs_, loaded)) values_ = std::move(loaded.values);
    keep_aside_what_does_not_fit(loaded.misfits);
}

// Follows a link at the store's name, makes its folder, and looks at its companions; false when
// the store will not use the file (refused, or running in memory).
bool SettingsStore::find_the_file() {
    std::string why;
    const fs::path real = resolve_store_file(file_, why);
    if (real.empty()) {
        refuse(why);
        return false;
    }
    file_ = real;
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            run_in_memory(with_cause("cannot create directory " + file_.parent_path().string() + ": " + ec.message()));
            return false;
        }
    }
    if (auto odd = odd_companion(file_)) {
        refuse(*odd);
        return false;
    }
    return true;
}

// Takes the lock file; false when the store must not write: another process holds it (the
// store only looks), or something not a plain file has its name (refused).
bool SettingsStore::take_the_lock(OwnFile& lock_file, long& holder) {
#ifdef BALLCLIMB_STORE_LOCK
    switch (take_lock(with_suffix(file_, ".lock"), lock_file, holder)) {
        case LockOutcome::taken:
            lock_ = std::make_unique<StoreLock>(lock_file.fd, with_suffix(file_, ".lock"));
            if (lock_the_file(holder)) return true;
            look_only(holder);
            return false;
        case LockOutcome::held: look_only(holder); return false;
        case LockOutcome::refused: refuse(refusal_advice(lock_file)); return false;
        case LockOutcome::unavailable: return true;  // known to matter once the file is known to be writable
    }
#else
    (void)lock_file;
    (void)holder;
#endif
    return true;
}

// A file that can be written but not locked: without the lock a second copy could write the same
// progress and undo this one's. Refused (false), unless only a full disk stands in the lock's way:
// then the file is read, and tried again at each flush like any file that cannot be written.
bool SettingsStore::unlocked_but_full(const OwnFile& lock_file, Failure& failure, Content& loaded) {
    db_.reset();
    if (!lock_file.no_space) {
        refuse("the progress store " + file_.string() + " can be written but not locked (" + lock_file.why +
               "), and two copies of the game on one store would undo each other's progress; make "
               "the folder writable, or give another --data-dir");
        return false;
    }
    failure = trouble("no room for its lock file: " + lock_file.why);
    failure.content = std::move(loaded);
    failure.read = true;
    return true;
}

// A file that cannot be written: the run goes on in memory with what could be read of it.
void SettingsStore::run_on_what_could_be_read(Failure failure) {
    Content read;
    if (failure.read) {
        read = std::move(failure.content);
    } else if (path_taken(file_)) {
        if (auto f = read_without_writing(file_, vfs_, read)) {
            if (f->damaged) failure.reason += "; reading it found it damaged: " + f->reason;
        }
    }
    values_ = std::move(read.values);
    run_in_memory(with_cause(failure.reason));
    keep_aside_what_does_not_fit(read.misfits);
}

void SettingsStore::look_only(long holder) {
    // Another process writes the store: look, never touch. The owner says what to do.
    db_.reset();
    lock_.reset();
    held_by_ = holder;
    failing_ = true;
    Content loaded;
    if (!read_without_writing(file_, vfs_, loaded)) values_ = std::move(loaded.values);
    keep_aside_what_does_not_fit(loaded.misfits);
}

// With the lock file taken, locks the store file too (once it exists) and names this process in
// the lock file. False when another process has the store file: its lock file was removed.
bool SettingsStore::lock_the_file(long& holder) {
#ifdef BALLCLIMB_STORE_WATCH
    if (!lock_ || lock_->store_fd >= 0) return true;
    int fd = -1;
    switch (lock_store_file(file_, fd, holder)) {
        case FileLock::held: return false;
        case FileLock::taken: lock_->store_fd = fd; break;
        case FileLock::absent:
        case FileLock::unavailable: break;
    }
#else
    (void)holder;
#endif
#ifdef BALLCLIMB_STORE_LOCK
    if (lock_) name_holder(lock_->fd);
#endif
    return true;
}

std::string SettingsStore::with_cause(std::string reason) {
#ifdef BALLCLIMB_STORE_LOCK
    if (std::optional<std::string> what = not_writable_by_user(file_)) {
        permission_ = true;
        return "permission denied: " + *what + " is not writable by this user (" + reason +
               "); make it writable by that user (chown it to them, or chmod u+w), or give another --data-dir";
    }
#endif
    return reason;
}

void SettingsStore::refuse(std::string why) {
    db_.reset();
    failing_ = true;
    refusal_ = std::move(why);
}

void SettingsStore::run_in_memory(std::string_view reason) {
    db_.reset();
    failing_ = true;
    if (quiet_) return;
    retry_ = true;
    not_saved_because_ = std::string(reason);
    std::string kept = values_.empty() ? "" : " with the progress read from it";
    log_line("cannot write progress store " + file_.string() + " (" + std::string(reason) + "); playing on" + kept +
             ", and saving this run's progress once the file can be written");
}
// A file that could not be written when the store opened (a full disk, another program's write
// lock) may take this run's progress now. As careful as the first open: only a plain file (or
// none) at the store's name is opened, and what was put there meanwhile is never followed (the
// name was the link's end from the start).
bool SettingsStore::reopen() {
    if (lost_ || !only_a_plain_file_in_its_place() || !lock_again()) return false;
    if (odd_companion(file_)) return false;
    Content on_disk;
    Failure failure;
    auto db = Database::open(file_, vfs_, on_disk, failure, /*retry=*/true);
    if (!db) return false;
#ifdef BALLCLIMB_STORE_WATCH
    long holder = 0;
    if (lock_->store_fd < 0 && !lock_the_file(holder)) {
        db.reset();
        lock_.reset();
        return false;
    }
#endif
    if (!all_dirty_) take_in(std::move(on_disk.values));
    db_ = std::move(db);
    retry_ = false;
    return true;
}

bool SettingsStore::only_a_plain_file_in_its_place() {
#ifdef BALLCLIMB_STORE_LOCK
    struct stat st {};
    if (::lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A folder there was said at the start, and SQLite opens nothing through it.
        if (!said_in_the_way_ && !S_ISDIR(st.st_mode)) {
            said_in_the_way_ = true;
            log_line("progress store " + file_.string() + " is now " + kind_of(st.st_mode) +
                     (S_ISLNK(st.st_mode) ? " to " + link_target(file_) : "") +
                     "; the game opens nothing put in its place while it runs: this run's progress stays in memory, "
                     "and is saved once a plain file or nothing is there again");
        }
        return false;
    }
#endif
    return true;
}

// Takes the locks again for a retry; false when they cannot be had (or the file is gone).
bool SettingsStore::lock_again() {
    long holder = 0;
#ifdef BALLCLIMB_STORE_LOCK
    if (!lock_) {
        OwnFile lock_file;
        if (take_lock(with_suffix(file_, ".lock"), lock_file, holder) != LockOutcome::taken) return false;
        lock_ = std::make_unique<StoreLock>(lock_file.fd, with_suffix(file_, ".lock"));
    }
#endif
#ifdef BALLCLIMB_STORE_WATCH
    if (lock_->store_fd >= 0 && !names_file(file_, lock_->store_fd)) {
        lose_file();
        return false;
    }
    if (!lock_the_file(holder)) {
        lock_.reset();
        return false;
    }
#endif
    (void)holder;
    return true;
}

// The file may hold what could not be read at the start: this run's changes go on top.
void SettingsStore::take_in(SettingMap on_disk) {
    SettingMap merged = std::move(on_disk);
    if (check_) std::erase_if(merged, [&](const auto& kv) { return check_(kv.first, kv.second).has_value(); });
    for (const std::string& key : dirty_) {
        if (const SettingValue* v = find(key))
            merged.insert_or_assign(key, *v);
        else
            merged.erase(key);
    }
    values_ = std::move(merged);
}

void SettingsStore::move_aside_and_restart(std::string_view reason) {
    db_.reset();
    values_.clear();
    dirty_.clear();
    all_dirty_ = false;

#ifdef BALLCLIMB_STORE_WATCH
    // The lock goes with the name: the fresh file made there is locked once it is made.
    if (lock_ && lock_->store_fd >= 0) {
        ::close(lock_->store_fd);
        lock_->store_fd = -1;
    }
#endif
    std::string error;
    std::optional<fs::path> aside = move_aside(file_, error);
    if (!aside) {
        failing_ = true;
        not_saved_because_ = "the damaged store could not be moved aside: " + error;
        log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) +
                 ") and could not be moved aside (" + error + "); progress of this run will not be kept");
        return;
    }
    log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) + "); kept it as " +
             aside->string() + " and started with empty progress");
    damaged_copy_ = *aside;

    Failure failure;
    Content loaded;
    db_ = Database::open(file_, vfs_, loaded, failure);
    long holder = 0;
    if (db_ && !lock_the_file(holder)) {
        db_.reset();
        lock_.reset();
        held_by_ = holder;
        return;
    }
    if (!db_) run_in_memory(with_cause(failure.reason));
}

// A value of the wrong type for its key, or one the store cannot hold at all, reads as unset.
// When the store can write, its row is moved to "<file>.set-aside" (one JSON line each) and out
// of the store, so that it is said once; otherwise the file keeps it.
void SettingsStore::keep_aside_what_does_not_fit(std::vector<StoreMisfit> rows) {
    if (check_) {
        for (const auto& [key, value] : values_) {
            if (std::optional<std::string> why = check_(key, value)) {
                nlohmann::json v;
                if (const auto* i = std::get_if<std::int32_t>(&value))
                    v = *i;
                else
                    v = static_cast<double>(std::get<float>(value));
                rows.push_back({key, std::move(*why), value_text(value), std::move(v)});
            }
        }
    }
    if (rows.empty()) return;

    std::string where = "the file keeps it";
    bool moved = false;
    if (db_ && !quiet_) {
        const fs::path side = with_suffix(file_, ".set-aside");
        std::string error;
        moved = append_lines(side, rows, error);
        where = moved ? "moved it to " + side.string() : "the file keeps it, since " + error;
    }
    std::string said;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        said += (i == 0 ? "" : "; ") + rows[i].reason + " (it was " + rows[i].shown + ")";
        if (moved) dirty_.insert(rows[i].key);
        values_.erase(rows[i].key);
    }
    if (!quiet_) log_line("progress store " + file_.string() + ": " + said + "; read as unset, " + where);
    if (moved) flush();
}
