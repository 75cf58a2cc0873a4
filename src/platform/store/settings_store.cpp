#include "platform/store/settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<sys/file.h>) && __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstring>
#define BALLCLIMB_STORE_LOCK 1
#ifndef __EMSCRIPTEN__
// The store file itself is locked, and watched for being removed or moved away while it is open.
#define BALLCLIMB_STORE_WATCH 1
#endif
#endif

#include <nlohmann/json.hpp>
#include "platform/float_text.h"
#include "platform/log.h"

namespace fs = std::filesystem;

// A row whose value the store cannot hold (text, a blob, NULL, a number too large), or that the
// check refuses: it reads as unset and is kept aside alone.
struct StoreMisfit {
    std::string key;
    std::string reason;
    std::string shown;      // the value as the report shows it
    nlohmann::json value;   // and as the side file keeps it: of a long text or blob, its first bytes
    std::size_t bytes = 0;  // the whole length of a value cut short; 0 when it is kept whole
};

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
using Misfit = StoreMisfit;

// What a store file holds.
struct Content {
    SettingMap values;
    std::vector<Misfit> misfits;
    void clear() {
        values.clear();
        misfits.clear();
    }
};

struct Failure {
    bool damaged = false;
    std::string reason;
    Content content;    // what could still be read from an unusable file (a read-only one)
    bool read = false;  // `content` holds the whole content of the file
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

std::uint32_t big_endian(const unsigned char* bytes, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
    return v;
}

// SQLite takes the missing end of a file that was cut short as zeros, and a file that is empty
// or shorter than a page as a new database, which it would write over: a store file must start
// like a database, be a whole number of pages, and be no shorter than its header says.
std::optional<Failure> check_file_shape(const fs::path& file) {
    static constexpr char magic[] = "SQLite format 3";  // and its terminating zero: 16 bytes
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;  // not there: SQLite makes it
    if (size == 0) return damage("it is empty, 0 bytes where a store was kept");
    unsigned char head[100] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < sizeof magic || !std::equal(magic, magic + sizeof magic, head))
        return damage("its " + std::to_string(size) + (size == 1 ? " byte is" : " bytes are") + " not a database");
    if (got < sizeof head) return damage("its " + std::to_string(size) + " bytes are shorter than a database header");
    std::uint32_t page = big_endian(head + 16, 2);
    if (page == 1) page = 65536;
    if (page < 512 || (page & (page - 1)) != 0) return std::nullopt;  // SQLite says what is wrong
    if (size % page != 0)
        return damage("it was cut short: its " + std::to_string(size) + " bytes are not a whole number of " +
                      std::to_string(page) + "-byte pages");
    // The page count in the header is valid while the change counter matches the number after it.
    const std::uint32_t pages = big_endian(head + 28, 4);
    if (pages != 0 && big_endian(head + 24, 4) == big_endian(head + 92, 4) &&
        size < static_cast<std::uintmax_t>(pages) * page)
        return damage("it was cut short: its header counts " + std::to_string(pages) + " pages, the file holds " +
                      std::to_string(size / page));
    return std::nullopt;
}

// Of a value the store cannot hold, the report and the side file keep this many bytes (a blob
// half as many, shown as hex) and its length: a row of hundreds of megabytes costs a line.
constexpr std::size_t kKeptValueBytes = 64;
constexpr std::size_t kShownKeyBytes = 200;

// The longest start of `text` of at most `bytes` bytes that does not split a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    return text.substr(0, n);
}

std::string cut_note(std::size_t kept, std::size_t whole) {
    return " cut short: the first " + std::to_string(kept) + " of its " + std::to_string(whole) + " bytes";
}

// A key as a message shows it: a very long one cut short.
std::string shown_key(std::string_view key) {
    const std::string_view kept = utf8_prefix(key, kShownKeyBytes);
    if (kept.size() == key.size()) return std::string(key);
    return std::string(kept) + "... (" + std::to_string(key.size()) + " bytes)";
}

std::optional<Failure> read_values(sqlite3* db, Content& content) {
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

        auto misfit = [&](std::string what, std::string shown, nlohmann::json value, std::size_t whole = 0) {
            content.misfits.push_back({key, "key " + in_quotes(shown_key(key)) + " holds " + std::move(what),
                                       std::move(shown), std::move(value), whole});
        };
        switch (sqlite3_column_type(s.get(), 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 v = sqlite3_column_int64(s.get(), 1);
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
                    misfit("a number that does not fit a 32-bit integer", std::to_string(v), v);
                    break;
                }
                content.values.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
                break;
            }
            case SQLITE_FLOAT: {
                double v = sqlite3_column_double(s.get(), 1);
                if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
                    misfit("a number too large for a float", nlohmann::json(v).dump(), v);
                    break;
                }
                content.values.insert_or_assign(std::move(key), static_cast<float>(v));
                break;
            }
            case SQLITE_TEXT: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
                const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 1));
                const std::string_view text(t != nullptr ? t : "", t != nullptr ? n : 0);
                const std::string_view kept = utf8_prefix(text, kKeptValueBytes);
                nlohmann::json value = std::string(kept);
                std::string shown = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                if (kept.size() < text.size()) shown += cut_note(kept.size(), text.size());
                misfit("text instead of a number", std::move(shown), std::move(value),
                       kept.size() < text.size() ? text.size() : 0);
                break;
            }
            case SQLITE_BLOB: {
                const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 1));
                const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 1));
                const std::size_t kept = b != nullptr ? std::min(n, kKeptValueBytes / 2) : 0;
                std::string hex = "x'";
                for (std::size_t i = 0; i < kept; ++i) {
                    char two[3];
                    std::snprintf(two, sizeof two, "%02x", b[i]);
                    hex += two;
                }
                hex += "'";
                misfit("a blob instead of a number", kept < n ? hex + cut_note(kept, n) : hex, hex, kept < n ? n : 0);
                break;
            }
            default: misfit("NULL instead of a number", "NULL", nullptr); break;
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
        wait_in_small_steps(raw, kBusyMilliseconds);
        // Until the file is known to be ours, closing must not fold a write-ahead log into it:
        // a damaged file is kept exactly as it was found.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return connection;
}

// Checks that the database is ours and reads all of it.
std::optional<Failure> load(sqlite3* db, Content& content, bool& blank) {
    if (auto f = check_layout(db, blank)) return f;
    content.clear();
    if (!blank) return read_values(db, content);
    return std::nullopt;
}

// Reads the database `name` names (a path, or a URI), after a look at the shape of `file`.
std::optional<Failure> load_from(const fs::path& file, const std::string& name, int flags, const std::string& vfs,
                                 Content& content) {
    int rc;
    Connection c = open_connection(name, flags, vfs, rc);
    if (rc != SQLITE_OK) return failure_from(c.get(), rc);
    if (auto f = check_file_shape(file)) return f;
    bool blank = false;
    return load(c.get(), content, blank);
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
std::optional<Failure> load_copy(const fs::path& file, Content& content) {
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
    return load_from(copy, path_name(copy), SQLITE_OPEN_READWRITE, "", content);
}

// Reads a store that cannot be opened for writing, the first way that works: a read-only
// connection (a file locked by another writer, a read-only file with its log and index); a
// copy of the file and its log (a read-only folder where no index can be made, a full disk);
// the file alone, taken as unchanging (a log or index that is not a file). Damage found on
// the way ends the search.
std::optional<Failure> read_without_writing(const fs::path& file, const std::string& vfs, Content& content) {
    std::optional<Failure> first;
    auto attempt = [&](std::optional<Failure> f) {
        if (!f) {  // read: what failed before is of no matter now
            first.reset();
            return true;
        }
        if (!first || f->damaged) first = std::move(f);
        return first->damaged;
    };
    if (attempt(load_from(file, path_name(file), SQLITE_OPEN_READONLY, vfs, content))) return first;
    if (attempt(load_copy(file, content))) return first;
    if (attempt(load_from(file, file_uri(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs, content)))
        return first;
    content.clear();
    return first;
}

std::string value_text(const SettingValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    return float_to_text(std::get<float>(value));
}

#ifdef BALLCLIMB_STORE_LOCK
// A file the store makes or writes next to the database, opened never through a symbolic link
// and only when it is a plain file with no other name: a link placed there by whoever can write
// the folder would make the game write wherever it points, with the rights of the player.
struct OwnFile {
    int fd = -1;
    bool refused = false;  // something other than a plain file has the name: `why` says what
    bool no_space = false;
    std::string why;
};

std::string kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

OwnFile open_own_file(const fs::path& path, int flags) {
    OwnFile f;
    auto refuse = [&](std::string why) {
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        f.refused = true;
        f.why = path.string() + " is " + std::move(why);
        return f;
    };
    struct stat st {};
    // Looked at first, so that a pipe or a device is not even opened.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(kind_of(st.st_mode));
    f.fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (f.fd < 0) {
        const int e = errno;
        if (e == ELOOP) return refuse("a symbolic link");
        if (e == EISDIR) return refuse("a folder");
        f.no_space = e == ENOSPC || e == EDQUOT;
        f.why = "cannot open " + path.string() + ": " + std::strerror(e);
        return f;
    }
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(kind_of(st.st_mode));
    if (st.st_nlink != 1) return refuse("a file with another name too (a hard link)");
    return f;
}

// A short word for a refusal, and what to do about it.
std::string refusal_advice(const OwnFile& f) {
    return f.why + "; the game writes only plain files of its own in its data folder: remove it and start again";
}
#endif

// A side file's record, as JSON, without its time.
nlohmann::json record_of(const Misfit& row) {
    nlohmann::json line = {
        {"key", std::string(utf8_prefix(row.key, kShownKeyBytes))}, {"reason", row.reason}, {"value", row.value}};
    if (line["key"].get_ref<const std::string&>().size() < row.key.size()) line["key_bytes"] = row.key.size();
    if (row.bytes > 0) {
        line["cut"] = true;
        line["bytes"] = row.bytes;
    }
    return line;
}

std::string record_text(const nlohmann::json& record) {
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

#ifdef BALLCLIMB_STORE_LOCK
// The records at the end of the side file, without their times. A game killed after it wrote a
// record but before the row left the store finds the row again; its record is then the same as
// one of the last ones, and is not written twice.
std::set<std::string> last_records(int fd) {
    constexpr off_t kTail = 64 * 1024;
    std::set<std::string> found;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return found;
    const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    if (n <= 0) return found;
    tail.resize(static_cast<std::size_t>(n));
    std::size_t start = 0;
    if (from > 0) start = tail.find('\n') == std::string::npos ? tail.size() : tail.find('\n') + 1;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        if (end == std::string::npos) end = tail.size();
        nlohmann::json line = nlohmann::json::parse(tail.begin() + static_cast<std::ptrdiff_t>(start),
                                                    tail.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (line.is_object()) {
            line.erase("at");
            found.insert(record_text(line));
        }
        start = end + 1;
    }
    return found;
}
#endif

// Appends one JSON line per value to the side file; false with `error` when it cannot.
bool append_lines(const fs::path& side, const std::vector<Misfit>& rows, std::string& error) {
#ifdef BALLCLIMB_STORE_LOCK
    OwnFile f = open_own_file(side, O_RDWR | O_APPEND);
    if (f.fd < 0) {
        error = f.refused ? refusal_advice(f) : f.why;
        return false;
    }
    const std::set<std::string> recorded = last_records(f.fd);
#else
    const std::set<std::string> recorded;
#endif
    std::string text;
    const std::string at = timestamp();
    for (const Misfit& row : rows) {
        nlohmann::json record = record_of(row);
        if (recorded.count(record_text(record)) > 0) continue;
        nlohmann::json line = {{"at", at}};
        line.update(record);
        text += record_text(line) + "\n";
    }
#ifdef BALLCLIMB_STORE_LOCK
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(f.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool whole = done == text.size() && (text.empty() || ::fsync(f.fd) == 0);
    ::close(f.fd);
    if (!whole) {
        error = "cannot write " + side.string();
        return false;
    }
    return true;
#else
    std::ofstream out(side, std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    if (!out) {
        error = "cannot write " + side.string();
        return false;
    }
    return true;
#endif
}

#ifdef BALLCLIMB_STORE_LOCK
enum class LockOutcome { taken, held, refused, unavailable };

// Whether `path` names the file open as `fd` (a link there names something else).
bool names_file(const fs::path& path, int fd) {
    struct stat at {
    }, open{};
    return ::lstat(path.c_str(), &at) == 0 && ::fstat(fd, &open) == 0 && at.st_dev == open.st_dev &&
           at.st_ino == open.st_ino;
}

#ifdef BALLCLIMB_STORE_WATCH
// The process that holds a lock on the file open as `fd`, from the system's list of locks
// (Linux's /proc/locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"); 0 when
// it cannot tell.
long lock_holder(int fd) {
#if __has_include(<sys/sysmacros.h>)
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x:%llu", static_cast<unsigned>(major(st.st_dev)),
                  static_cast<unsigned>(minor(st.st_dev)), static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, advisory, mode, device;
        long pid = 0;
        if (in >> number >> kind >> advisory >> mode >> pid >> device && kind == "FLOCK" && device == where) return pid;
    }
#else
    (void)fd;
#endif
    return 0;
}
#endif

// Writes the process's id into the lock file it holds.
void name_holder(int fd) {
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the name of its holder is missing.
    }
}

// Takes the lock file of a store: an exclusive flock, released by the system when the process
// ends however it ends, on a file that names the process holding it (name_holder, once the
// store file is locked too). When it is not taken, `file` says why. A lock taken on a file that
// was removed or replaced meanwhile locks nothing another copy would see: it is taken again.
LockOutcome take_lock(const fs::path& path, OwnFile& file, long& holder) {
    for (int attempt = 0;; ++attempt) {
        file = open_own_file(path, O_RDWR);
        if (file.refused) return LockOutcome::refused;
        if (file.fd < 0) return LockOutcome::unavailable;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            char text[32] = {};
            ssize_t n = ::pread(file.fd, text, sizeof text - 1, 0);
            holder = 0;
            if (n > 0) std::from_chars(text, text + n, holder);
            ::close(file.fd);
            file.fd = -1;
            if (e == EWOULDBLOCK) return LockOutcome::held;
            file.why = "cannot lock " + path.string() + ": " + std::strerror(e);
            return LockOutcome::unavailable;
        }
        if (names_file(path, file.fd) || attempt == 8) return LockOutcome::taken;
        ::close(file.fd);
    }
}

#ifdef BALLCLIMB_STORE_WATCH
// Locks the store file itself as well, so that removing the lock file unlocks nothing: `absent`
// when there is no file yet (SQLite makes it; it is locked then), `held` with the holder's
// process id when another process has it. Never through a link.
enum class FileLock { taken, held, absent, unavailable };
FileLock lock_store_file(const fs::path& file, int& fd, long& holder) {
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileLock::absent : FileLock::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock::taken;
    const bool held = errno == EWOULDBLOCK;
    holder = held ? lock_holder(fd) : 0;
    ::close(fd);
    fd = -1;
    return held ? FileLock::held : FileLock::unavailable;
}
#endif

// What this user may not write of the store, when the folder or the file is not writable by them.
std::optional<std::string> not_writable_by_user(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    auto denied = [] { return errno == EACCES || errno == EPERM; };
    if (::access(folder.c_str(), W_OK | X_OK) != 0 && denied()) return "the folder " + folder.string();
    if (::access(file.c_str(), W_OK) != 0 && denied()) return "the file " + file.string();
    return std::nullopt;
}
#endif

}  // namespace

struct SettingsStore::Lock {
#ifdef BALLCLIMB_STORE_LOCK
    int fd = -1;        // the lock file, which names the holder
    int store_fd = -1;  // the store file, locked too: the lock file can be removed, not this one
    fs::path path;      // the lock file's
    ~Lock() {
        // Closing releases the lock. The file stays: removing it could let a copy that is just
        // starting lock a file that the next one no longer sees.
        if (fd >= 0) ::close(fd);
        if (store_fd >= 0) ::close(store_fd);
    }
#endif
};

#ifndef __EMSCRIPTEN__
// Folds the write-ahead log into the database on a thread of its own, through a connection of
// its own: a checkpoint syncs the disk (an fdatasync, milliseconds on a phone's flash), which no
// frame should wait for. A passive checkpoint never holds up the game thread's writes; once it
// has copied the whole log, the next write starts the log again from its beginning, so the log
// stays as small as what the game writes between two folds. The browser build has no threads,
// and its file system syncs nothing.
class LogFolder {
public:
    LogFolder(std::string file, std::string vfs) : file_(std::move(file)), vfs_(std::move(vfs)) {}
    ~LogFolder() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Asks for a fold; returns at once.
    void ask() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            wanted_ = true;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }
    // Waits until no fold is asked for or running (before the game thread folds the log itself).
    void wait_idle() {
        std::unique_lock<std::mutex> hold(mutex_);
        idle_.wait(hold, [this] { return !wanted_ && !folding_; });
    }

private:
    void run() {
        Connection connection;  // opened on this thread, closed on it, before the store's own
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || wanted_; });
            if (stop_) break;
            wanted_ = false;
            folding_ = true;
            hold.unlock();
            if (!connection) {
                int rc = SQLITE_OK;
                connection = open_connection(file_, SQLITE_OPEN_READWRITE, vfs_, rc);
                // A connection sees the log once it has read the file: until then it checkpoints
                // nothing.
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(connection.get(), "PRAGMA journal_mode", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK)
                    connection.reset();
                else
                    sqlite3_busy_timeout(connection.get(), 0);
            }
            if (connection) {
                sqlite3* c = connection.get();
                int in_log = 0, folded = 0;
                const int rc = sqlite3_wal_checkpoint_v2(c, nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded);
                // The first write after a whole fold starts the log again, and syncs its new
                // header: a small write of the folder's own (the schema version, as it is) makes
                // that happen here. It never waits: while the game writes, it is left for later.
                if (rc == SQLITE_OK && in_log > 0 && folded == in_log) {
                    const std::string restart =
                        "BEGIN IMMEDIATE; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
                    if (sqlite3_exec(c, restart.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK &&
                        sqlite3_get_autocommit(c) == 0)
                        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
                }
            }
            hold.lock();
            folding_ = false;
            idle_.notify_all();
        }
        folding_ = false;
        idle_.notify_all();
        hold.unlock();
    }

    const std::string file_, vfs_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    bool wanted_ = false, folding_ = false, stop_ = false;
    std::thread thread_;  // started at the first fold asked for
};
#endif

struct SettingsStore::Db {
    Connection connection;
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement upsert;
    Statement remove;
    Statement clear;
    int log_pages = 0;  // pages in the write-ahead log after the last commit
#ifndef __EMSCRIPTEN__
    // Declared after the connection, so that it stops (and closes its own) before that closes.
    std::unique_ptr<LogFolder> folder;
#endif
    std::string file_name, vfs;

    sqlite3* handle() const { return connection.get(); }

    // Opens (or creates) the store file for writing and reads all of it into `content`. When it
    // fails after the file was read, `failure` carries what was read. A retry waits for no other
    // writer: it runs inside a frame.
    static std::unique_ptr<Db> open(const fs::path& file, const std::string& vfs, Content& content, Failure& failure,
                                    bool retry = false);
};

std::unique_ptr<SettingsStore::Db> SettingsStore::Db::open(const fs::path& file, const std::string& vfs,
                                                           Content& content, Failure& failure, bool retry) {
    auto db = std::make_unique<Db>();
    int rc;
    const bool existed = path_taken(file);
    db->connection = open_connection(path_name(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs, rc);
    sqlite3* raw = db->handle();
    if (raw != nullptr && retry) sqlite3_busy_timeout(raw, 0);
    auto fail = [&](Failure f) -> std::unique_ptr<Db> {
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
    // From here on the content is known: whatever fails now, the run goes on with it.
    auto fail_keeping = [&](Failure f) {
        f.damaged = false;
        f.content = std::move(loaded);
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
    if (retry) wait_in_small_steps(raw, kBusyMilliseconds);
    db->file_name = path_name(file);
    db->vfs = vfs;
    content = std::move(loaded);
    return db;
}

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

namespace {

std::string link_target(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string("somewhere it cannot read") : target.string();
}

// Where the store really is. A link in the store's place (progress kept on another disk) is
// followed, so that the store is locked and kept under its own name however it is reached. Empty,
// with `why`, when the name leads nowhere or to something other than a file.
fs::path resolve_store_file(const fs::path& file, std::string& why) {
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (fs::is_symlink(fs::symlink_status(folder, ec)) && !fs::exists(folder, ec)) {
        why = "the data folder " + folder.string() + " is a link to " + link_target(folder) +
              ", which does not exist; make that folder, or remove the link to start a new one";
        return {};
    }
    fs::path real = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        real = fs::canonical(file, ec);
        if (ec) {
            why = "the progress store " + file.string() + " is a link to " + link_target(file) +
                  ", which does not exist; put the progress file back there, or remove the link to start anew";
            return {};
        }
    }
    const fs::file_status status = fs::symlink_status(real, ec);
    const bool odd = fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    if (odd) {
        why = "the progress store " + real.string() +
              " is not a regular file (a pipe, a device or a socket); the game keeps its progress in a plain file: "
              "remove it, or give another --data-dir";
        return {};
    }
    return real;
}

// SQLite writes its log and index next to the database through whatever has their names.
std::optional<std::string> odd_companion(const fs::path& file) {
    for (const char* c : kCompanions) {
        const fs::path companion = with_suffix(file, c);
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(companion, ec);
        if (!fs::exists(status) && !fs::is_symlink(status)) continue;
        if (fs::is_regular_file(status) || fs::is_directory(status)) continue;  // a folder: SQLite fails on it
        return companion.string() + " is " + (fs::is_symlink(status) ? "a symbolic link" : "not a regular file") +
               "; the game writes only plain files of its own next to the progress: remove it and start again";
    }
    return std::nullopt;
}

}  // namespace

void SettingsStore::attach(bool read_only) {
    if (read_only) {
        Content loaded;
        if (path_taken(file_) && !read_without_writing(file_, vfs_, loaded)) values_ = std::move(loaded.values);
        keep_aside_what_does_not_fit(loaded.misfits);
        return;
    }
    std::string why;
    const fs::path real = resolve_store_file(file_, why);
    if (real.empty()) return refuse(why);
    file_ = real;
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            run_in_memory(with_cause("cannot create directory " + file_.parent_path().string() + ": " + ec.message()));
            return;
        }
    }
    if (auto odd = odd_companion(file_)) return refuse(*odd);
#ifdef BALLCLIMB_STORE_LOCK
    OwnFile lock_file;
    long holder = 0;
    switch (take_lock(with_suffix(file_, ".lock"), lock_file, holder)) {
        case LockOutcome::taken:
            lock_ = std::make_unique<Lock>();
            lock_->fd = lock_file.fd;
            lock_->path = with_suffix(file_, ".lock");
            if (!lock_the_file(holder)) return look_only(holder);
            break;
        case LockOutcome::held: return look_only(holder);
        case LockOutcome::refused: return refuse(refusal_advice(lock_file));
        case LockOutcome::unavailable: break;  // known to matter once the file is known to be writable
    }
#endif
    bool companion_was_there[std::size(kCompanions)];
    for (std::size_t i = 0; i < std::size(kCompanions); ++i)
        companion_was_there[i] = path_taken(with_suffix(file_, kCompanions[i]));

    Failure failure;
    Content loaded;
    db_ = Db::open(file_, vfs_, loaded, failure);
#ifdef BALLCLIMB_STORE_LOCK
    if (db_ && !lock_) {
        db_.reset();
        // Without the lock a second copy could write the same progress and undo this one's.
        if (!lock_file.no_space)
            return refuse("the progress store " + file_.string() + " can be written but not locked (" + lock_file.why +
                          "), and two copies of the game on one store would undo each other's progress; make "
                          "the folder writable, or give another --data-dir");
        failure = trouble("no room for its lock file: " + lock_file.why);
        failure.content = std::move(loaded);
        failure.read = true;
    }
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
        move_aside_and_restart(failure.reason);
        return;
    }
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
    // Closed without folding its log: SQLite would then remove the log and the index by their
    // names, which may now be another store's.
    if (db_) sqlite3_db_config(db_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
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

bool SettingsStore::reopen() {
    if (lost_) return false;
    long holder = 0;
#ifdef BALLCLIMB_STORE_LOCK
    // As careful as the first open: only a plain file (or none) at the store's name is opened, and
    // what was put there meanwhile is never followed. (The name was the link's end from the start.)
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
    if (!lock_) {
        OwnFile lock_file;
        if (take_lock(with_suffix(file_, ".lock"), lock_file, holder) != LockOutcome::taken) return false;
        lock_ = std::make_unique<Lock>();
        lock_->fd = lock_file.fd;
        lock_->path = with_suffix(file_, ".lock");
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
    if (odd_companion(file_)) return false;
    Content on_disk;
    Failure failure;
    auto db = Db::open(file_, vfs_, on_disk, failure, /*retry=*/true);
    if (!db) return false;
#ifdef BALLCLIMB_STORE_WATCH
    if (lock_->store_fd < 0 && !lock_the_file(holder)) {
        db.reset();
        lock_.reset();
        return false;
    }
#endif
    // The file may hold what could not be read at the start: this run's changes go on top.
    if (!all_dirty_) {
        SettingMap merged = std::move(on_disk.values);
        if (check_) std::erase_if(merged, [&](const auto& kv) { return check_(kv.first, kv.second).has_value(); });
        for (const std::string& key : dirty_) {
            if (const SettingValue* v = find(key))
                merged.insert_or_assign(key, *v);
            else
                merged.erase(key);
        }
        values_ = std::move(merged);
    }
    db_ = std::move(db);
    retry_ = false;
    return true;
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
    db_ = Db::open(file_, vfs_, loaded, failure);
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
void SettingsStore::keep_aside_what_does_not_fit(std::vector<Misfit> rows) {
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

bool SettingsStore::flush() {
    if (holds_ > 0) {
        flush_wanted_ = true;
        return durable();
    }
    if (!still_at_its_name()) return false;
    const bool changed = all_dirty_ || !dirty_.empty();
    // A file that could not be written when the store opened (a full disk, another program's
    // write lock) may take this run's progress now.
    if (!db_ && !(retry_ && changed && reopen())) return false;
    if (!changed) return true;
    std::string error;
    int code = SQLITE_OK;
    bool written = write_changes(error, code);
    if (!written && is_space_code(code)) {
        // The failed transaction may have grown the log: folding it into the database and
        // cutting it to nothing gives that space back, and may leave room for this flush.
        // When the second try fails as well, its pages are given back too, so that a full
        // disk is not left fuller by the game.
        wait_for_folds();
        sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        written = write_changes(error, code);
        if (!written) sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    if (written) {
        dirty_.clear();
        all_dirty_ = false;
        not_saved_because_.reset();
        if (failing_) {
            failing_ = false;
            log_line("progress saved to " + file_.string() + " again");
        }
        bound_the_log();
        if (after_write_) after_write_();
        return true;
    }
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
#ifndef __EMSCRIPTEN__
    // From half the bound the log is folded off the game thread; the game thread folds
    // it only when that fold has fallen a whole bound behind.
    if (fold_on_a_thread_ && bound > 1 && db_->log_pages >= std::max(1, bound / 2)) {
        if (!db_->folder) db_->folder = std::make_unique<LogFolder>(db_->file_name, db_->vfs);
        db_->folder->ask();
    }
#endif
    if (db_->log_pages < bound) return;
    wait_for_folds();
    sqlite3* db = db_->handle();
    // A reader in the middle of a read (another program looking) makes the checkpoint wait;
    // rather than stall a frame, it is tried again after the next flush.
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
        db_->log_pages = 0;
    wait_in_small_steps(db, kBusyMilliseconds);
}

// Two checkpoints never run at once (the second is refused): one the game thread needs now waits
// for the folder's.
void SettingsStore::wait_for_folds() {
#ifndef __EMSCRIPTEN__
    if (db_ && db_->folder) db_->folder->wait_idle();
#endif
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
