#include "platform/settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if __has_include(<sys/file.h>) && __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#define BALLCLIMB_STORE_LOCK 1
#endif

#include <nlohmann/json.hpp>
#include "platform/float_text.h"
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
    bool read = false;  // `values` holds the whole content of the file
};

Failure damage(std::string reason) { return Failure{true, std::move(reason), {}, false}; }
Failure trouble(std::string reason) { return Failure{false, std::move(reason), {}, false}; }

// Errors that speak of the file's content rather than of access to it.
bool is_damage_code(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

Failure failure_from(sqlite3* db, int rc) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Failure{is_damage_code(rc), std::move(reason), {}, false};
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
    return float_bits(std::get<float>(a)) == float_bits(std::get<float>(b));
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

// A store that SQLite finds empty must be empty on disk too, or start like a database: a few
// stray bytes are somebody's file, kept aside rather than overwritten.
std::optional<Failure> check_database_bytes(const fs::path& file) {
    static constexpr char magic[] = "SQLite format 3";  // and its terminating zero: 16 bytes
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0) return std::nullopt;
    char head[sizeof magic] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(head, sizeof head);
    if (in.gcount() == static_cast<std::streamsize>(sizeof head) && std::equal(head, head + sizeof head, magic))
        return std::nullopt;
    return damage("its " + std::to_string(size) + (size == 1 ? " byte is" : " bytes are") + " not a database");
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

// ---- opening ------------------------------------------------------------------------------------

// The write-ahead log is folded into the database after a flush that leaves it holding
// StoreOptions::log_pages_before_checkpoint pages; SQLite's own limit on the size of a log it
// reuses is a second bound.
constexpr long long kJournalSizeLimit = 128 * 1024;
// Another program may hold the write lock for a moment; a flush must not stall frames.
constexpr int kBusyMilliseconds = 250;

// Failures that a checkpoint may cure: a full disk, a failed write.
bool is_space_code(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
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
        sqlite3_busy_timeout(raw, kBusyMilliseconds);
        // Until the file is known to be ours, closing must not fold a write-ahead log into it:
        // a damaged file is kept exactly as it was found.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return connection;
}

// Checks that the database is ours and reads all of it.
std::optional<Failure> load(sqlite3* db, SettingMap& values, bool& blank) {
    if (auto f = check_layout(db, blank)) return f;
    values.clear();
    if (!blank) return read_values(db, values);
    return std::nullopt;
}

std::optional<Failure> load_from(const std::string& name, int flags, const std::string& vfs, SettingMap& values) {
    int rc;
    Connection c = open_connection(name, flags, vfs, rc);
    if (rc != SQLITE_OK) return failure_from(c.get(), rc);
    bool blank = false;
    return load(c.get(), values, blank);
}

// A private folder under the system's temporary one, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device rd;
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) return;
        for (int attempt = 0; attempt < 8 && path_.empty(); ++attempt) {
            fs::path p = base / ("ballclimb-store-" + std::to_string(rd()) + std::to_string(rd()));
            if (fs::create_directory(p, ec)) path_ = p;
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the file and its log from copies in a folder of our own, where SQLite can make the
// index it needs to read a log.
std::optional<Failure> load_copy(const fs::path& file, SettingMap& values) {
    ScratchFolder scratch;
    if (scratch.path().empty()) return trouble("no temporary folder for a copy");
    const fs::path copy = scratch.path() / "store.db";
    std::error_code ec;
    fs::copy_file(file, copy, ec);
    if (ec) return trouble("cannot copy it: " + ec.message());
    const fs::path log = with_suffix(file, "-wal");
    if (fs::is_regular_file(log, ec)) {
        fs::copy_file(log, with_suffix(copy, "-wal"), ec);
        if (ec) return trouble("cannot copy its log: " + ec.message());
    }
    return load_from(path_name(copy), SQLITE_OPEN_READWRITE, "", values);
}

// Reads a store that cannot be opened for writing, the first way that works: a read-only
// connection (a file locked by another writer, a read-only file with its log and index); a
// copy of the file and its log (a read-only folder where no index can be made, a full disk);
// the file alone, taken as unchanging (a log or index that is not a file). Damage found on
// the way ends the search.
std::optional<Failure> read_without_writing(const fs::path& file, const std::string& vfs, SettingMap& values) {
    std::optional<Failure> first;
    auto attempt = [&](std::optional<Failure> f) {
        if (!f) {  // read: what failed before is of no matter now
            first.reset();
            return true;
        }
        if (!first || f->damaged) first = std::move(f);
        return first->damaged;
    };
    if (attempt(load_from(path_name(file), SQLITE_OPEN_READONLY, vfs, values))) return first;
    if (attempt(load_copy(file, values))) return first;
    if (attempt(load_from(file_uri(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs, values)))
        return first;
    values.clear();
    return first;
}

std::string value_text(const SettingValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    return float_to_text(std::get<float>(value));
}

// Appends one JSON line per value to the side file; false with `error` when it cannot.
bool append_lines(const fs::path& side, const std::vector<std::pair<std::string, const SettingValue*>>& rows,
                  const std::vector<std::string>& reasons, std::string& error) {
    std::string text;
    const std::string at = timestamp();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        nlohmann::json line = {{"at", at}, {"key", rows[i].first}, {"reason", reasons[i]}};
        if (const auto* v = std::get_if<std::int32_t>(rows[i].second))
            line["value"] = *v;
        else
            line["value"] = static_cast<double>(std::get<float>(*rows[i].second));
        text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    std::ofstream out(side, std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    if (!out) {
        error = "cannot write " + side.string();
        return false;
    }
    return true;
}

#ifdef BALLCLIMB_STORE_LOCK
enum class LockOutcome { taken, held, unavailable };

// Takes the lock file of a store: an exclusive flock, released by the system when the process
// ends however it ends, on a file that names the process holding it.
LockOutcome take_lock(const fs::path& path, int& fd, long& holder) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return LockOutcome::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        char text[32] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        holder = 0;
        if (n > 0) std::from_chars(text, text + n, holder);
        ::close(fd);
        fd = -1;
        return busy ? LockOutcome::held : LockOutcome::unavailable;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the name of its holder is missing.
    }
    return LockOutcome::taken;
}
#endif

}  // namespace

struct SettingsStore::Lock {
#ifdef BALLCLIMB_STORE_LOCK
    int fd = -1;
    ~Lock() {
        // Closing releases the lock. The file stays: removing it could let a copy that is just
        // starting lock a file that the next one no longer sees.
        if (fd >= 0) ::close(fd);
    }
#endif
};

struct SettingsStore::Db {
    Connection connection;
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement upsert;
    Statement remove;
    Statement clear;
    int log_pages = 0;  // pages in the write-ahead log after the last commit

    sqlite3* handle() const { return connection.get(); }

    // Opens (or creates) the store file for writing and reads all of it into `values`. When it
    // fails after the file was read, `failure` carries what was read.
    static std::unique_ptr<Db> open(const fs::path& file, const std::string& vfs, SettingMap& values, Failure& failure);
};

std::unique_ptr<SettingsStore::Db> SettingsStore::Db::open(const fs::path& file, const std::string& vfs,
                                                           SettingMap& values, Failure& failure) {
    auto db = std::make_unique<Db>();
    int rc;
    db->connection = open_connection(path_name(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs, rc);
    sqlite3* raw = db->handle();
    auto fail = [&](Failure f) -> std::unique_ptr<Db> {
        failure = std::move(f);
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(failure_from(raw, rc));

    bool blank = false;
    SettingMap loaded;
    if (auto f = load(raw, loaded, blank)) return fail(std::move(*f));
    // SQLite reads a file shorter than a page as an empty database and would write over it.
    if (blank) {
        if (auto f = check_database_bytes(file)) return fail(std::move(*f));
    }
    // From here on the content is known: whatever fails now, the run goes on with it.
    auto fail_keeping = [&](Failure f) {
        f.damaged = false;
        f.values = std::move(loaded);
        f.read = true;
        return fail(std::move(f));
    };
    if (sqlite3_db_readonly(raw, "main") == 1) return fail_keeping(trouble("the file is read-only"));

    std::string mode;
    if (auto f = query_text(raw, "PRAGMA journal_mode=WAL", mode)) return fail_keeping(std::move(*f));
    if (mode != "wal") return fail_keeping(trouble("write-ahead logging is not available"));
    const std::string settings =
        "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit) + ";";
    if (auto f = exec(raw, settings.c_str())) return fail_keeping(std::move(*f));

    // Taking the write lock now tells at once whether the file can be written at all. A new
    // store is made under that lock after a second look, since another program may have made
    // it after the first.
    if (auto f = exec(raw, "BEGIN IMMEDIATE")) return fail_keeping(std::move(*f));
    auto fail_rolling_back = [&](Failure f) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return f.damaged ? fail(std::move(f)) : fail_keeping(std::move(f));
    };
    if (blank) {
        if (auto f = load(raw, loaded, blank)) return fail_rolling_back(std::move(*f));
    }
    if (blank) {
        const std::string create =
            "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
            "PRAGMA application_id=" +
            std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
        if (auto f = exec(raw, create.c_str())) return fail_rolling_back(std::move(*f));
    }
    if (auto f = exec(raw, "COMMIT")) return fail_rolling_back(std::move(*f));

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
        if (int prc = prepare(raw, sql, target); prc != SQLITE_OK) return fail_keeping(failure_from(raw, prc));
    }

    // The hook replaces SQLite's own checkpoints; flush makes them (bound_the_log).
    sqlite3_wal_hook(
        raw,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<Db*>(self)->log_pages = pages;
            return SQLITE_OK;
        },
        db.get());
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    values = std::move(loaded);
    return db;
}

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file, const StoreOptions& options) {
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->file_ = file;
    store->quiet_ = options.read_only;
    store->after_write_ = options.after_write;
    store->log_pages_before_checkpoint_ = options.log_pages_before_checkpoint;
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

SettingsStore::~SettingsStore() {
    db_.reset();  // closes the database before the lock is let go
    lock_.reset();
}

void SettingsStore::attach(const StoreOptions& options) {
    if (options.read_only) {
        SettingMap loaded;
        if (path_taken(file_) && !read_without_writing(file_, options.vfs, loaded)) values_ = std::move(loaded);
        keep_aside_what_does_not_fit(options);
        return;
    }
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            run_in_memory("cannot create directory " + file_.parent_path().string() + ": " + ec.message());
            return;
        }
    }
#ifdef BALLCLIMB_STORE_LOCK
    int fd = -1;
    long holder = 0;
    switch (take_lock(with_suffix(file_, ".lock"), fd, holder)) {
        case LockOutcome::taken:
            lock_ = std::make_unique<Lock>();
            lock_->fd = fd;
            break;
        case LockOutcome::held: {
            // Another process writes the store: look, never touch. The owner says what to do.
            held_by_ = holder;
            failing_ = true;
            SettingMap loaded;
            if (!read_without_writing(file_, options.vfs, loaded)) values_ = std::move(loaded);
            keep_aside_what_does_not_fit(options);
            return;
        }
        case LockOutcome::unavailable: break;  // a folder we cannot write in: found out below
    }
#endif
    bool companion_was_there[std::size(kCompanions)];
    for (std::size_t i = 0; i < std::size(kCompanions); ++i)
        companion_was_there[i] = path_taken(with_suffix(file_, kCompanions[i]));

    Failure failure;
    SettingMap loaded;
    db_ = Db::open(file_, options.vfs, loaded, failure);
    if (db_) {
        values_ = std::move(loaded);
        keep_aside_what_does_not_fit(options);
        return;
    }
    if (failure.damaged) {
        // Looking into the file made SQLite create its empty index and log files; they hold
        // nothing of the file's and need not travel with it.
        for (std::size_t i = 0; i < std::size(kCompanions); ++i) {
            std::error_code ec;
            if (!companion_was_there[i]) fs::remove(with_suffix(file_, kCompanions[i]), ec);
        }
        move_aside_and_restart(failure.reason, options);
        return;
    }
    if (failure.read) {
        values_ = std::move(failure.values);
    } else if (path_taken(file_)) {
        SettingMap read;
        if (auto f = read_without_writing(file_, options.vfs, read)) {
            if (f->damaged) failure.reason += "; reading it found it damaged: " + f->reason;
        } else {
            values_ = std::move(read);
        }
    }
    run_in_memory(failure.reason);
    keep_aside_what_does_not_fit(options);
}

void SettingsStore::run_in_memory(std::string_view reason) {
    db_.reset();
    failing_ = true;
    if (quiet_) return;
    std::string kept = values_.empty() ? "" : "playing on with the progress read from it, but ";
    log_line("cannot write progress store " + file_.string() + " (" + std::string(reason) + "); " + kept +
             "progress of this run will not be kept");
}

void SettingsStore::move_aside_and_restart(std::string_view reason, const StoreOptions& options) {
    db_.reset();
    values_.clear();
    dirty_.clear();
    all_dirty_ = false;

    std::string error;
    std::optional<fs::path> aside = move_aside(file_, error);
    if (!aside) {
        failing_ = true;
        log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) +
                 ") and could not be moved aside (" + error + "); progress of this run will not be kept");
        return;
    }
    log_line("progress store " + file_.string() + " is damaged (" + std::string(reason) + "); kept it as " +
             aside->string() + " and started with empty progress");

    Failure failure;
    SettingMap loaded;
    db_ = Db::open(file_, options.vfs, loaded, failure);
    if (!db_) run_in_memory(failure.reason);
}

// A value of the wrong type for its key reads as unset. When the store can write, its row is
// moved to "<file>.set-aside" (one JSON line each) and out of the store, so that it is said
// once; otherwise the file keeps it.
void SettingsStore::keep_aside_what_does_not_fit(const StoreOptions& options) {
    if (!options.check) return;
    std::vector<std::pair<std::string, const SettingValue*>> rows;
    std::vector<std::string> reasons;
    for (const auto& [key, value] : values_) {
        if (std::optional<std::string> why = options.check(key, value)) {
            rows.emplace_back(key, &value);
            reasons.push_back(std::move(*why));
        }
    }
    if (rows.empty()) return;

    std::string where = "the file keeps it";
    bool moved = false;
    if (db_ && !quiet_) {
        const fs::path side = with_suffix(file_, ".set-aside");
        std::string error;
        moved = append_lines(side, rows, reasons, error);
        where = moved ? "moved it to " + side.string() : "the file keeps it, since " + error;
    }
    std::string said;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        said += (i == 0 ? "" : "; ") + reasons[i] + " (it was " + value_text(*rows[i].second) + ")";
        if (moved) dirty_.insert(rows[i].first);
        values_.erase(rows[i].first);
    }
    if (!quiet_) log_line("progress store " + file_.string() + ": " + said + "; read as unset, " + where);
    if (moved) flush();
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

void SettingsStore::release_flushes() {
    if (holds_ == 0 || --holds_ > 0 || !flush_wanted_) return;
    flush_wanted_ = false;
    flush();
}

bool SettingsStore::flush() {
    if (holds_ > 0) {
        flush_wanted_ = true;
        return durable();
    }
    if (!db_) return false;
    if (!all_dirty_ && dirty_.empty()) return true;
    std::string error;
    int code = SQLITE_OK;
    bool written = write_changes(error, code);
    if (!written && is_space_code(code)) {
        // The failed transaction may have grown the log: folding it into the database and
        // cutting it to nothing gives that space back, and may leave room for this flush.
        // When the second try fails as well, its pages are given back too, so that a full
        // disk is not left fuller by the game.
        sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        written = write_changes(error, code);
        if (!written) sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    if (written) {
        dirty_.clear();
        all_dirty_ = false;
        if (failing_) {
            failing_ = false;
            log_line("progress saved to " + file_.string() + " again");
        }
        bound_the_log();
        if (after_write_) after_write_();
        return true;
    }
    if (!failing_) {
        failing_ = true;
        log_line("cannot save progress to " + file_.string() + " (" + error +
                 "); it is kept in memory and saved at the next chance");
    }
    return false;
}

void SettingsStore::bound_the_log() {
    if (db_->log_pages < log_pages_before_checkpoint_) return;
    sqlite3* db = db_->handle();
    // A reader in the middle of a read (another program looking) makes the checkpoint wait;
    // rather than stall a frame, it is tried again after the next flush.
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
        db_->log_pages = 0;
    sqlite3_busy_timeout(db, kBusyMilliseconds);
}

bool SettingsStore::write_changes(std::string& error, int& code) {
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
    code = rc;
    if (rc == SQLITE_OK) return true;

    error = sqlite3_errmsg(db);
    if (sqlite3_get_autocommit(db) == 0) run(db_->rollback.get());
    return false;
}
