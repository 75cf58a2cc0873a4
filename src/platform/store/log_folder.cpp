#include "platform/store/log_folder.h"

#ifndef __EMSCRIPTEN__
#include "platform/store/sqlite_file.h"

namespace store_detail {

namespace {

// A connection of the folder's own. It sees the log once it has read the file: until then it
// checkpoints nothing. It never waits: while the game writes, a fold is left for later.
Connection open_for_folding(const std::string& file, const std::string& vfs) {
    int rc = SQLITE_OK;
    Connection connection = open_connection(file, SQLITE_OPEN_READWRITE, vfs, rc);
    if (rc == SQLITE_OK) rc = sqlite3_exec(connection.get(), "PRAGMA journal_mode", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(connection.get(), 0);
    return connection;
}

void fold(sqlite3* c) {
    int in_log = 0, folded = 0;
    const int rc = sqlite3_wal_checkpoint_v2(c, nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded);
    // The first write after a whole fold starts the log again, and syncs its new header: a small
    // write of the folder's own (the schema version, as it is) makes that happen here.
    if (rc == SQLITE_OK && in_log > 0 && folded == in_log) {
        const std::string restart =
            "BEGIN IMMEDIATE; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
        if (sqlite3_exec(c, restart.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK && sqlite3_get_autocommit(c) == 0)
            sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace

LogFolder::~LogFolder() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LogFolder::ask() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        wanted_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void LogFolder::wait_idle() {
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return !wanted_ && !folding_; });
}

void LogFolder::run() {
    Connection connection;  // opened on this thread, closed on it, before the store's own
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || wanted_; });
        if (stop_) break;
        wanted_ = false;
        folding_ = true;
        hold.unlock();
        if (!connection) connection = open_for_folding(file_, vfs_);
        if (connection) fold(connection.get());
        hold.lock();
        folding_ = false;
        idle_.notify_all();
    }
    folding_ = false;
    idle_.notify_all();
    hold.unlock();
}

}  // namespace store_detail
#endif
