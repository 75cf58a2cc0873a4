#include "platform/settings_store.h"

#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

// Written into the database header so that a file of ours is told apart from any other
// SQLite database: "BClb", and the layout of the progress table.
constexpr int kApplicationId = 0x42436c62;
constexpr int kSchemaVersion = 1;

// Files SQLite keeps next to the database; they belong to it and travel with it.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Why a file could not be used. A damaged file is moved aside and replaced by a fresh one; an
// unusable one (no permission, disk trouble, locked) is left alone and the run goes on in memory.
struct Failure {
    bool damaged = false;
    std::string reason;
    SettingMap values;  // what could still be read from an unusable file (a read-only one)
};

Failure damage(std::string reason) { return Failure{true, std::move(reason), {}}; }
Failure trouble(std::string reason) { return Failure{false, std::move(reason), {}}; }

// Errors that speak of the file's content rather than of access to it.
bool is_damage_code(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

Failure failure_from(sqlite3* db, int rc) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Failure{is_damage_code(rc), std::move(reason), {}};
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        std::uint32_t smallest;
        if ((c & 0xe0) == 0xc0) {
            length = 2, cp = c & 0x1fu, smallest = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3, cp = c & 0x0fu, smallest = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4, cp = c & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3fu);
        }
        if (cp < smallest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

// A value that would not read back as itself is not written: SQLite turns a NaN into NULL,
// and a key that is not UTF-8 would make the whole file look damaged on the next start.
bool storable(std::string_view key, const SettingValue& value) {
    if (const float* f = std::get_if<float>(&value); f != nullptr && std::isnan(*f)) return false;
    return valid_utf8(key);
}

bool same_value(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* i = std::get_if<std::int32_t>(&a)) return *i == std::get<std::int32_t>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) == std::bit_cast<std::uint32_t>(std::get<float>(b));
}

std::string in_quotes(std::string_view key) {
    std::string s = "\"";
    s.append(key);
    s.push_back('"');
    return s;
}

// Runs a statement that returns no rows and makes it ready for the next run.
int run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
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

// Tells whether the database is ours. A database without any content (a file of zero bytes, or
// one that was created but never written) is taken as a new store.
std::optional<Failure> check_layout(sqlite3* db, bool& blank) {
    long long application_id = 0;
    long long version = 0;
    if (auto f = query_int(db, "PRAGMA application_id", application_id)) return f;
    if (auto f = query_int(db, "PRAGMA user_version", version)) return f;

    Statement tables;
    if (int rc = prepare(db, "SELECT type, name FROM sqlite_schema", tables); rc != SQLITE_OK)
        return failure_from(db, rc);
    bool has_progress = false;
    int entries = 0;
    std::string first_entry;
    int rc;
    while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW) {
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 1));
        std::string n = name != nullptr ? name : "";
        if (entries++ == 0) first_entry = type + " " + in_quotes(n);
        if (type == "table" && n == "progress") has_progress = true;
    }
    if (rc != SQLITE_DONE) return failure_from(db, rc);

    blank = application_id == 0 && version == 0 && entries == 0;
    if (blank) return std::nullopt;
    if (application_id != kApplicationId) {
        if (entries == 0) return damage("foreign database without tables");
        return damage("foreign schema: " + first_entry + " is not ours");
    }
    if (version != kSchemaVersion) return damage("unknown store layout version " + std::to_string(version));
    if (!has_progress) return damage("the progress table is missing");

    std::string verdict;
    if (auto f = query_text(db, "PRAGMA quick_check", verdict)) return f;
    if (verdict != "ok") return damage("integrity check failed: " + verdict);
    return std::nullopt;
}

std::optional<Failure> read_values(sqlite3* db, SettingMap& values) {
    Statement s;
    int rc = prepare(db, "SELECT key, value FROM progress", s);
    if (rc != SQLITE_OK) {
        Failure f = failure_from(db, rc);
        // The table exists (checked before), so a statement that does not compile means
        // the columns are not ours.
        if ((rc & 0xff) == SQLITE_ERROR) f.damaged = true;
        return f;
    }
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(s.get(), 0) != SQLITE_TEXT) return damage("a key is not text");
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        std::string key(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
        if (!valid_utf8(key)) return damage("a key is not valid UTF-8 text");

        switch (sqlite3_column_type(s.get(), 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 v = sqlite3_column_int64(s.get(), 1);
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                    return damage("key " + in_quotes(key) + " holds " + std::to_string(v) +
                                  ", which does not fit a 32-bit integer");
                values.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
                break;
            }
            case SQLITE_FLOAT: {
                double v = sqlite3_column_double(s.get(), 1);
                if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
                    return damage("key " + in_quotes(key) + " holds a number too large for a float");
                values.insert_or_assign(std::move(key), static_cast<float>(v));
                break;
            }
            case SQLITE_TEXT: return damage("key " + in_quotes(key) + " holds text instead of a number");
            case SQLITE_BLOB: return damage("key " + in_quotes(key) + " holds a blob instead of a number");
            default: return damage("key " + in_quotes(key) + " holds NULL instead of a number");
        }
    }
    if (rc != SQLITE_DONE) return failure_from(db, rc);
    return std::nullopt;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, n);
}

bool path_taken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// Renames the file and its companions to a free "<file>.damaged-<time>[-n]" name. Nothing is
// ever overwritten: a name is used only when neither it nor any companion name is taken.
std::optional<fs::path> move_aside(const fs::path& file, std::string& error) {
    const std::string base = file.native() + ".damaged-" + timestamp();
    fs::path aside;
    for (int n = 1;; ++n) {
        if (n > 10000) {
            error = "no free name for the damaged copy";
            return std::nullopt;
        }
        aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        bool taken = path_taken(aside);
        for (const char* c : kCompanions) taken = taken || path_taken(with_suffix(aside, c));
        if (!taken) break;
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    for (const char* c : kCompanions) {
        fs::path companion = with_suffix(file, c);
        if (!path_taken(companion)) continue;
        fs::rename(companion, with_suffix(aside, c), ec);
        if (ec) {
            // Left next to a fresh database, an old write-ahead log would be replayed into it.
            error = "could not move " + companion.string() + " along: " + ec.message();
            return std::nullopt;
        }
    }
    return aside;
}

}  // namespace

struct SettingsStore::Db {
    Connection connection;
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement upsert;
    Statement remove;
    Statement clear;

    sqlite3* handle() const { return connection.get(); }

    // Opens (or creates) the store file and reads all of it into `values`.
    static std::unique_ptr<Db> open(const fs::path& file, SettingMap& values, Failure& failure);
};

std::unique_ptr<SettingsStore::Db> SettingsStore::Db::open(const fs::path& file, SettingMap& values, Failure& failure) {
    const std::u8string name = file.u8string();
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto db = std::make_unique<Db>();
    db->connection.reset(raw);
    if (rc != SQLITE_OK) {
        failure = failure_from(raw, rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(raw, 1);
    // Another copy of the game may hold the lock for a moment; a flush must not stall frames.
    sqlite3_busy_timeout(raw, 250);
    // Until the file is known to be ours, closing must not fold a write-ahead log into it:
    // a damaged file is kept exactly as it was found.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const bool read_only = sqlite3_db_readonly(raw, "main") == 1;

    auto fail = [&](Failure f) -> std::unique_ptr<Db> {
        failure = std::move(f);
        return nullptr;
    };

    bool blank = false;
    if (auto f = check_layout(raw, blank)) return fail(std::move(*f));
    SettingMap loaded;
    if (!blank) {
        if (auto f = read_values(raw, loaded)) return fail(std::move(*f));
    }
    if (read_only) {
        Failure f = trouble("the file is read-only");
        f.values = std::move(loaded);
        return fail(std::move(f));
    }

    std::string mode;
    if (auto f = query_text(raw, "PRAGMA journal_mode=WAL", mode)) return fail(std::move(*f));
    if (mode != "wal") return fail(trouble("write-ahead logging is not available"));
    if (auto f = exec(raw, "PRAGMA synchronous=NORMAL")) return fail(std::move(*f));

    if (blank) {
        const std::string create =
            "BEGIN IMMEDIATE;"
            "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
            "PRAGMA application_id=" +
            std::to_string(kApplicationId) +
            ";"
            "PRAGMA user_version=" +
            std::to_string(kSchemaVersion) +
            ";"
            "COMMIT;";
        if (auto f = exec(raw, create.c_str())) {
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            f->damaged = false;  // the file was empty; whatever failed was the writing
            return fail(std::move(*f));
        }
    } else if (auto f = exec(raw, "BEGIN IMMEDIATE; COMMIT;")) {
        // Can we take the write lock at all? Better to know now than at the first flush.
        f->damaged = false;
        return fail(std::move(*f));
    }

    struct {
        Statement& target;
        const char* sql;
    } statements[] = {
        {db->begin, "BEGIN IMMEDIATE"},
        {db->commit, "COMMIT"},
        {db->rollback, "ROLLBACK"},
        {db->upsert,
         "INSERT INTO progress(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {db->remove, "DELETE FROM progress WHERE key = ?1"},
        {db->clear, "DELETE FROM progress"},
    };
    for (auto& [target, sql] : statements) {
        if (int prc = prepare(raw, sql, target); prc != SQLITE_OK) {
            Failure f = failure_from(raw, prc);
            f.damaged = false;
            return fail(std::move(f));
        }
    }

    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    values = std::move(loaded);
    return db;
}

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file, const StoreOptions& options) {
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->file_ = file;
    try {
        store->attach(options);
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

SettingsStore::~SettingsStore() = default;

void SettingsStore::attach(const StoreOptions& options) {
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            run_in_memory("cannot create directory " + file_.parent_path().string() + ": " + ec.message());
            return;
        }
    }
    bool companion_was_there[std::size(kCompanions)];
    for (std::size_t i = 0; i < std::size(kCompanions); ++i)
        companion_was_there[i] = path_taken(with_suffix(file_, kCompanions[i]));

    Failure failure;
    SettingMap loaded;
    db_ = Db::open(file_, loaded, failure);
    if (db_) {
        values_ = std::move(loaded);
        if (options.check) {
            for (const auto& [key, value] : values_) {
                if (std::optional<std::string> problem = options.check(key, value)) {
                    move_aside_and_restart(*problem);
                    return;
                }
            }
        }
        return;
    }
    if (failure.damaged) {
        // Looking into the file made SQLite create its empty index and log files; they hold
        // nothing of the file's and need not travel with it.
        for (std::size_t i = 0; i < std::size(kCompanions); ++i) {
            std::error_code ec;
            if (!companion_was_there[i]) fs::remove(with_suffix(file_, kCompanions[i]), ec);
        }
        move_aside_and_restart(failure.reason);
    } else {
        values_ = std::move(failure.values);
        run_in_memory(failure.reason);
    }
}

void SettingsStore::run_in_memory(std::string_view reason) {
    db_.reset();
    reported_write_failure_ = true;
    log_line("cannot write progress store " + file_.string() + " (" + std::string(reason) +
             "); progress of this run will not be kept");
}

void SettingsStore::move_aside_and_restart(std::string_view reason) {
    db_.reset();
    values_.clear();
    dirty_.clear();
    all_dirty_ = false;

    std::string error;
    std::optional<fs::path> aside = move_aside(file_, error);
    if (!aside) {
        reported_write_failure_ = true;
        log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) +
                 ") and could not be moved aside (" + error + "); progress of this run will not be kept");
        return;
    }
    log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) + "); kept it as " +
             aside->string() + " and started with empty progress");

    Failure failure;
    SettingMap loaded;
    db_ = Db::open(file_, loaded, failure);
    if (!db_) run_in_memory(failure.reason);
}

const SettingValue* SettingsStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

namespace {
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

bool SettingsStore::flush() {
    if (!db_) return false;
    if (!all_dirty_ && dirty_.empty()) return true;
    std::string error;
    if (write_changes(error)) {
        dirty_.clear();
        all_dirty_ = false;
        return true;
    }
    if (!reported_write_failure_) {
        reported_write_failure_ = true;
        log_line("cannot save progress to " + file_.string() + " (" + error +
                 "); it is kept in memory for this run only");
    }
    return false;
}

bool SettingsStore::write_changes(std::string& error) {
    sqlite3* db = db_->handle();
    auto write = [&](const std::string& key, const SettingValue* value) {
        bool keep = value != nullptr && storable(key, *value);
        sqlite3_stmt* s = keep ? db_->upsert.get() : db_->remove.get();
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

    int rc = run(db_->begin.get());
    if (rc == SQLITE_OK && all_dirty_) {
        rc = run(db_->clear.get());
        for (auto it = values_.begin(); rc == SQLITE_OK && it != values_.end(); ++it)
            rc = write(it->first, &it->second);
    } else if (rc == SQLITE_OK) {
        for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it) rc = write(*it, find(*it));
    }
    if (rc == SQLITE_OK) rc = run(db_->commit.get());
    if (rc == SQLITE_OK) return true;

    error = sqlite3_errmsg(db);
    if (sqlite3_get_autocommit(db) == 0) run(db_->rollback.get());
    return false;
}
