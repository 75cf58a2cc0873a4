#include "platform/store/settings_store.h"

#include <algorithm>
#include <utility>

#include "platform/float_text.h"
#include "platform/log.h"
#include "platform/store/lock.h"
#include "platform/store/sqlite_file.h"

#ifdef BALLCLIMB_STORE_WATCH
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace store_detail;

const SettingValue* SettingsStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

namespace {

bool same_value(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* i = std::get_if<std::int32_t>(&a)) return *i == std::get<std::int32_t>(b);
    return float_bits(std::get<float>(a)) == float_bits(std::get<float>(b));
}

template <class Map, class Set>
void assign(Map& values, Set& dirty, bool all_dirty, std::string_view key, SettingValue value) {
    auto it = values.find(key);
    if (it == values.end()) {
        it = values.emplace(std::string(key), value).first;
    } else if (same_value(it->second, value)) {
        return;
    } else {
        it->second = value;
    }
    if (!all_dirty) dirty.insert(it->first);
}
}  // namespace

void SettingsStore::set_int(std::string_view key, std::int32_t value) {
    assign(values_, dirty_, all_dirty_, key, value);
}

void SettingsStore::set_float(std::string_view key, float value) { assign(values_, dirty_, all_dirty_, key, value); }

void SettingsStore::replace_all(SettingMap values) {
    values_ = std::move(values);
    dirty_.clear();
    all_dirty_ = true;
}

bool SettingsStore::durable() const { return db_ != nullptr; }

std::vector<std::string> SettingsStore::unsaved_keys() const {
    std::vector<std::string> keys;
    if (file_.empty() || quiet_) return keys;
    if (lost_) {
        // None of the run's progress is at the store's name any more.
        std::set<std::string, std::less<>> all(dirty_);
        for (const auto& entry : values_) all.insert(entry.first);
        return {all.begin(), all.end()};
    }
    if (!all_dirty_) return {dirty_.begin(), dirty_.end()};
    for (const auto& entry : values_) keys.push_back(entry.first);
    return keys;
}

std::string SettingsStore::what_to_do() const {
    if (lost_) return "keep the data folder and its files where they are while the game runs";
    if (permission_) {
        const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
        return "make " + folder.string() +
               " and the files in it writable by the user who plays (chown them to that user, or chmod u+w), or give "
               "another --data-dir, before the next run";
    }
    return "free some space or fix the folder before the next run";
}

void SettingsStore::release_flushes() {
    if (holds_ == 0 || --holds_ > 0 || !flush_wanted_) return;
    flush_wanted_ = false;
    flush();
}

// Writes what changed since the last flush, if anything did, and says once when it could not.
bool SettingsStore::flush() {
    if (held_back()) return durable();
    if (!still_at_its_name()) return false;
    if (!has_changes()) return durable();
    if (!durable() && !(retry_ && reopen())) return false;
    std::string error;
    if (!write_making_room(error)) return not_saved(error);
    saved();
    bound_the_log();
    if (after_write_) after_write_();  // the browser copies the file into its lasting storage
    return true;
}

// A flush asked for while flushes are held is made when the last hold ends.
bool SettingsStore::held_back() {
    if (holds_ == 0) return false;
    flush_wanted_ = true;
    return true;
}

// Whether the store's name still leads to the file it has open. A folder removed or renamed, or
// a file removed, while the game runs leaves the game writing into a file no one will read at
// that name. The store then stops writing, rather than make the folder and the file again: the
// player may have removed them to start anew, or moved them on purpose, and another copy of the
// game may have made a new store there since, which this one must not write over. The run's
// progress stays in memory and is all unsaved (unsaved_keys). A lock file removed is made again.
bool SettingsStore::still_at_its_name() {
    if (lost_) return false;
#ifdef BALLCLIMB_STORE_WATCH
    if (!db_ || !lock_) return true;
    if (lock_->store_fd >= 0 && !names_file(file_, lock_->store_fd)) {
        lose_file();
        return false;
    }
    if (lock_->fd >= 0 && !names_file(lock_->path, lock_->fd)) {
        OwnFile again;
        long holder = 0;
        if (take_lock(lock_->path, again, holder) == LockOutcome::taken) {
            name_holder(again.fd);
            ::close(lock_->fd);
            lock_->fd = again.fd;
        }
    }
#endif
    return true;
}

void SettingsStore::lose_file() {
    if (db_) db_->keep_the_log_on_close();
    db_.reset();
    lock_.reset();
    lost_ = true;
    failing_ = true;
    retry_ = false;
    not_saved_because_ = "the store was removed or moved away while the game ran";
    log_line("progress store " + file_.string() +
             " was removed or moved away while the game ran (or its folder was); this run writes no more there, "
             "so as not to bring back what was removed or write over a store made there since: its progress is "
             "kept in memory only and is lost when the game ends");
}

// Writes the changes; on a full disk, once more after giving the log's space back.
bool SettingsStore::write_making_room(std::string& error) {
    int code = db_->write(values_, dirty_, all_dirty_, error);
    if (code == SQLITE_OK) return true;
    if (!is_space_code(code)) return false;
    // The failed transaction may have grown the log: folding it into the database and cutting it
    // to nothing gives that space back, and may leave room for this flush. When the second try
    // fails as well, its pages are given back too, so that a full disk is not left fuller by the
    // game.
    wait_for_folds();
    db_->give_back_log_space();
    code = db_->write(values_, dirty_, all_dirty_, error);
    if (code != SQLITE_OK) db_->give_back_log_space();
    return code == SQLITE_OK;
}

// The changes reached the file: the end of a trouble said before is said too.
void SettingsStore::saved() {
    dirty_.clear();
    all_dirty_ = false;
    not_saved_because_.reset();
    if (failing_) {
        failing_ = false;
        log_line("progress saved to " + file_.string() + " again");
    }
}

// The values stay in memory and the next flush tries again; the trouble is said once.
bool SettingsStore::not_saved(const std::string& error) {
    not_saved_because_ = error;
    if (!failing_) {
        failing_ = true;
        log_line("cannot save progress to " + file_.string() + " (" + with_cause(error) +
                 "); it is kept in memory and saved at the next chance");
    }
    return false;
}

void SettingsStore::bound_the_log() {
    const int bound = log_pages_before_checkpoint_;
    // From half the bound the log is folded off the game thread; the game thread folds
    // it only when that fold has fallen a whole bound behind (log_folder.h).
    if (fold_on_a_thread_ && bound > 1 && db_->log_pages() >= std::max(1, bound / 2)) db_->ask_for_a_fold();
    if (db_->log_pages() < bound) return;
    wait_for_folds();
    db_->fold_the_log_now();
}

void SettingsStore::wait_for_folds() {
    if (db_) db_->wait_for_folds();
}
