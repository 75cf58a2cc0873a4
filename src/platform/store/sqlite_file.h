// The store's SQLite file: connections, what a file holds once read, and the open database the
// store writes through (WAL journal, synchronous=NORMAL, one table `progress(key, value)`).
//
// A file of ours carries application_id "BClb" and user_version 1. A file that is not (another
// database, a foreign schema, an empty or cut-short file, a failed integrity check) is damaged:
// the store sets it aside and starts afresh (see links.h). A file that is ours but cannot be
// written (read-only, locked by another program, a full disk) is read as far as it can be and
// left alone (see reading.h).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/store/misfits.h"
#include "platform/store/settings_store.h"

namespace store_detail {

class LogFolder;

// Written into the database header so that a file of ours is told apart from any other
// SQLite database: "BClb", and the layout of the progress table.
constexpr int kApplicationId = 0x42436c62;
constexpr int kSchemaVersion = 1;

// The files SQLite may keep next to the database (log, index, rollback journal): a damaged
// file takes the ones that were there along when it is set aside, and none of them may be a
// link or anything but a plain file or a folder.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Another program may hold the write lock for a moment; a flush must not stall frames.
constexpr int kBusyMilliseconds = 250;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// What a store file holds.
struct Content {
    SettingMap values;
    std::vector<StoreMisfit> misfits;
    void clear() {
        values.clear();
        misfits.clear();
    }
};

// Why a file could not be used. A damaged one is set aside and a fresh store takes its place;
// an unusable one (no permission, a full disk, another program's write lock) is left as it is,
// and the run goes on in memory with what could be read, trying the file again at each flush
// that has something to write.
struct Failure {
    bool damaged = false;
    std::string reason;
    Content content;    // what could still be read from an unusable file (a read-only one)
    bool read = false;  // `content` holds the whole content of the file
};

Failure damage(std::string reason);
Failure trouble(std::string reason);
Failure failure_from(sqlite3* db, int rc);
// Failures that a checkpoint may cure: a full disk, a failed write.
bool is_space_code(int rc);

int prepare(sqlite3* db, const char* sql, Statement& out);
std::optional<Failure> exec(sqlite3* db, const char* sql);
std::optional<Failure> query_int(sqlite3* db, const char* sql, long long& out);
std::optional<Failure> query_text(sqlite3* db, const char* sql, std::string& out);

// Waits up to `ms` for another connection's lock in small steps (see the definition).
void wait_in_small_steps(sqlite3* db, int ms);
// A path as SQLite takes it (UTF-8), and as a "file:" URI with `query`.
std::string path_name(const std::filesystem::path& p);
std::string file_uri(const std::filesystem::path& p, std::string_view query);
// A connection with extended result codes, a short busy wait, and no checkpoint on close (so
// that a file not yet known to be ours is kept exactly as it was found).
Connection open_connection(const std::string& name, int flags, const std::string& vfs, int& rc);

// The store file, open for writing.
class Database {
public:
    // Opens (or creates) the store file for writing and reads all of it into `content`. When it
    // fails after the file was read, `failure` carries what was read. A retry waits for no other
    // writer: it runs inside a frame.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, const std::string& vfs, Content& content,
                                          Failure& failure, bool retry = false);
    ~Database();

    // Writes the changed keys (or, with `all`, the whole content) in one transaction; the SQLite
    // result code, with `error` set when it is not SQLITE_OK.
    int write(const SettingMap& values, const std::set<std::string, std::less<>>& dirty, bool all, std::string& error);
    // Folds the log into the file and cuts it to nothing, on this thread, without waiting for a
    // reader (it is tried again after the next flush); the log then counts no pages.
    void fold_the_log_now();
    // The same after a failed write on a full disk: the pages that write added are given back.
    void give_back_log_space();
    // Asks the store's folding thread for a passive fold, off the game thread (see log_folder.h).
    void ask_for_a_fold();
    // Waits until no fold of that thread is asked for or running.
    void wait_for_folds();
    // From now on, closing leaves the log and the index alone (their names may be another store's).
    void keep_the_log_on_close();
    int log_pages() const { return log_pages_; }  // pages in the log after the last commit
    sqlite3* handle() const { return connection_.get(); }

private:
    Database() = default;
    std::optional<Failure> make_ours(bool blank, Content& loaded);
    std::optional<Failure> prepare_statements();

    Connection connection_;
    Statement begin_, commit_, rollback_, upsert_, remove_, clear_;
    int log_pages_ = 0;
#ifndef __EMSCRIPTEN__
    // Declared after the connection, so that it stops (and closes its own) before that closes.
    std::unique_ptr<LogFolder> folder_;
#endif
    std::string file_name_, vfs_;
};

}  // namespace store_detail
