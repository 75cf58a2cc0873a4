#include "platform/store/sqlite_file.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/store/links.h"
#include "platform/store/log_folder.h"
#include "platform/store/reading.h"
#include "platform/store/text.h"

namespace fs = std::filesystem;

namespace store_detail {

namespace {

// Runs a statement that returns no rows and makes it ready for the next run.
int run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// A value that would not read back as itself is not written: SQLite turns a NaN into NULL,
// and a key that is not UTF-8 would make the whole file look damaged on the next start.
bool storable(std::string_view key, const SettingValue& value) {
    if (const float* f = std::get_if<float>(&value); f != nullptr && std::isnan(*f)) return false;
    return valid_utf8(key);
}

// Errors that speak of the file's content rather than of access to it.
bool is_damage_code(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// The write-ahead log is folded into the database after a flush that leaves it holding
// StoreOptions::log_pages_before_checkpoint pages; SQLite's own limit on the size of a log it
// reuses is a second bound.
constexpr long long kJournalSizeLimit = 128 * 1024;

}  // namespace

Failure damage(std::string reason) { return Failure{true, std::move(reason), {}, false}; }
Failure trouble(std::string reason) { return Failure{false, std::move(reason), {}, false}; }

Failure failure_from(sqlite3* db, int rc) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Failure{is_damage_code(rc), std::move(reason), {}, false};
}

bool is_space_code(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

int prepare(sqlite3* db, const char* sql, Statement& out) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    out.reset(s);
    return rc;
}

// Runs a one-row query (a pragma) and hands back its first column as text.
std::optional<Failure> query_text(sqlite3* db, const char* sql, std::string& out) {
    Statement s;
    if (int rc = prepare(db, sql, s); rc != SQLITE_OK) return failure_from(db, rc);
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        out = text != nullptr ? text : "";
        return std::nullopt;
    }
    if (rc == SQLITE_DONE) {
        out.clear();
        return std::nullopt;
    }
    return failure_from(db, rc);
}

std::optional<Failure> query_int(sqlite3* db, const char* sql, long long& out) {
    Statement s;
    if (int rc = prepare(db, sql, s); rc != SQLITE_OK) return failure_from(db, rc);
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return failure_from(db, rc);
    out = sqlite3_column_int64(s.get(), 0);
    return std::nullopt;
}

std::optional<Failure> exec(sqlite3* db, const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failure_from(db, rc);
    return std::nullopt;
}

// Waits up to `ms` for another connection's lock in steps of 50 microseconds: the store's own
// folding thread holds the write lock for about one sync of the disk, and SQLite's own timeout
// sleeps a millisecond and more at each try.
void wait_in_small_steps(sqlite3* db, int ms) {
    sqlite3_busy_handler(
        db,
        [](void* budget, int tries) -> int {
            constexpr int kStepMicroseconds = 50;
            if (static_cast<long long>(tries) * kStepMicroseconds >= reinterpret_cast<std::intptr_t>(budget) * 1000)
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(kStepMicroseconds));
            return 1;
        },
        reinterpret_cast<void*>(static_cast<std::intptr_t>(ms)));
}

std::string path_name(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

// A "file:" URI for a path, every byte but the plain ones escaped.
std::string file_uri(const fs::path& p, std::string_view query) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    std::string uri = "file:";
    for (unsigned char c : path_name(ec ? p : absolute)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

Connection open_connection(const std::string& name, int flags, const std::string& vfs, int& rc) {
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(name.c_str(), &raw, flags, vfs.empty() ? nullptr : vfs.c_str());
    Connection connection(raw);
    if (raw != nullptr) {
        sqlite3_extended_result_codes(raw, 1);
        wait_in_small_steps(raw, kBusyMilliseconds);
        // Until the file is known to be ours, closing must not fold a write-ahead log into it:
        // a damaged file is kept exactly as it was found.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return connection;
}

std::unique_ptr<Database> Database::open(const fs::path& file, const std::string& vfs, Content& content,
                                         Failure& failure, bool retry) {
    std::unique_ptr<Database> db(new Database());
    int rc;
    const bool existed = path_taken(file);
    db->connection_ = open_connection(path_name(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs, rc);
    sqlite3* raw = db->handle();
    if (raw != nullptr && retry) sqlite3_busy_timeout(raw, 0);
    auto fail = [&](Failure f) -> std::unique_ptr<Database> {
        failure = std::move(f);
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(failure_from(raw, rc));

    if (existed) {
        if (auto f = check_file_shape(file)) return fail(std::move(*f));
    }
    bool blank = false;
    Content loaded;
    if (auto f = load(raw, loaded, blank)) return fail(std::move(*f));
    // From here on the content is known: whatever fails now but damage, the run goes on with it.
    if (auto f = db->make_ours(blank, loaded)) {
        if (!f->damaged) {
            f->content = std::move(loaded);
            f->read = true;
        }
        return fail(std::move(*f));
    }

    // The hook replaces SQLite's own checkpoints; the store makes them (SettingsStore::bound_the_log).
    sqlite3_wal_hook(
        raw,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<Database*>(self)->log_pages_ = pages;
            return SQLITE_OK;
        },
        db.get());
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (retry) wait_in_small_steps(raw, kBusyMilliseconds);
    db->file_name_ = path_name(file);
    db->vfs_ = vfs;
    content = std::move(loaded);
    return db;
}

Database::~Database() = default;

// Turns the file open into a store that can be written: WAL, the schema of a new store, and the
// statements of a flush. A failure is damage only when the file turned out not to be ours.
std::optional<Failure> Database::make_ours(bool blank, Content& loaded) {
    sqlite3* raw = handle();
    auto unusable = [](Failure f) {
        f.damaged = false;
        return f;
    };
    if (sqlite3_db_readonly(raw, "main") == 1) return trouble("the file is read-only");

    std::string mode;
    if (auto f = query_text(raw, "PRAGMA journal_mode=WAL", mode)) return unusable(std::move(*f));
    if (mode != "wal") return trouble("write-ahead logging is not available");
    const std::string settings =
        "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit) + ";";
    if (auto f = exec(raw, settings.c_str())) return unusable(std::move(*f));

    // Taking the write lock now tells at once whether the file can be written at all. A new
    // store is made under that lock after a second look, since another program may have made
    // it after the first.
    if (auto f = exec(raw, "BEGIN IMMEDIATE")) return unusable(std::move(*f));
    auto rolled_back = [&](Failure f) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return f;
    };
    if (blank) {
        if (auto f = load(raw, loaded, blank)) return rolled_back(std::move(*f));
    }
    if (blank) {
        const std::string create =
            "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
            "PRAGMA application_id=" +
            std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
        if (auto f = exec(raw, create.c_str())) return rolled_back(std::move(*f));
    }
    if (auto f = exec(raw, "COMMIT")) return rolled_back(std::move(*f));
    if (auto f = prepare_statements()) return unusable(std::move(*f));
    return std::nullopt;
}

std::optional<Failure> Database::prepare_statements() {
    struct {
        Statement& target;
        const char* sql;
    } statements[] = {
        {begin_, "BEGIN IMMEDIATE"},
        {commit_, "COMMIT"},
        {rollback_, "ROLLBACK"},
        {upsert_,
         "INSERT INTO progress(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {remove_, "DELETE FROM progress WHERE key = ?1"},
        {clear_, "DELETE FROM progress"},
    };
    for (auto& [target, sql] : statements) {
        if (int rc = prepare(handle(), sql, target); rc != SQLITE_OK) return failure_from(handle(), rc);
    }
    return std::nullopt;
}

int Database::write(const SettingMap& values, const std::set<std::string, std::less<>>& dirty, bool all,
                    std::string& error) {
    sqlite3* db = handle();
    auto put = [&](const std::string& key, const SettingValue* value) {
        bool keep = value != nullptr && storable(key, *value);
        sqlite3_stmt* s = keep ? upsert_.get() : remove_.get();
        sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (keep) {
            if (const auto* i = std::get_if<std::int32_t>(value))
                sqlite3_bind_int64(s, 2, *i);
            else
                sqlite3_bind_double(s, 2, static_cast<double>(std::get<float>(*value)));
        }
        int rc = run(s);
        sqlite3_clear_bindings(s);
        return rc;
    };

    int rc = run(begin_.get());
    if (rc == SQLITE_OK && all) {
        rc = run(clear_.get());
        for (auto it = values.begin(); rc == SQLITE_OK && it != values.end(); ++it) rc = put(it->first, &it->second);
    } else if (rc == SQLITE_OK) {
        for (auto it = dirty.begin(); rc == SQLITE_OK && it != dirty.end(); ++it) {
            auto found = values.find(*it);
            rc = put(*it, found == values.end() ? nullptr : &found->second);
        }
    }
    if (rc == SQLITE_OK) rc = run(commit_.get());
    if (rc == SQLITE_OK) return rc;

    error = sqlite3_errmsg(db);
    if (sqlite3_get_autocommit(db) == 0) run(rollback_.get());
    return rc;
}

void Database::give_back_log_space() {
    sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Database::fold_the_log_now() {
    sqlite3* db = handle();
    // A reader in the middle of a read (another program looking) makes the checkpoint wait;
    // rather than stall a frame, it is tried again after the next flush.
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
        log_pages_ = 0;
    wait_in_small_steps(db, kBusyMilliseconds);
}

void Database::ask_for_a_fold() {
#ifndef __EMSCRIPTEN__
    if (!folder_) folder_ = std::make_unique<LogFolder>(file_name_, vfs_);
    folder_->ask();
#endif
}

// Two checkpoints never run at once (the second is refused): one the game thread needs now waits
// for the folder's.
void Database::wait_for_folds() {
#ifndef __EMSCRIPTEN__
    if (folder_) folder_->wait_idle();
#endif
}

void Database::keep_the_log_on_close() {
    // Closed without folding its log: SQLite would then remove the log and the index by their
    // names, which may now be another store's.
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace store_detail
