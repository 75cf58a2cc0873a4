#include "platform/store/reading.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/store/links.h"
#include "platform/store/text.h"

namespace fs = std::filesystem;

namespace store_detail {

namespace {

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

// Of a value the store cannot hold, the report and the side file keep this many bytes (a blob
// half as many, shown as hex) and its length: a row of hundreds of megabytes costs a line.
constexpr std::size_t kKeptValueBytes = 64;

std::string cut_note(std::size_t kept, std::size_t whole) {
    return " cut short: the first " + std::to_string(kept) + " of its " + std::to_string(whole) + " bytes";
}

// A value the store cannot hold, as the report and the side file show it.
struct HeldInstead {
    std::string what;
    std::string shown;
    nlohmann::json value;
    std::size_t whole = 0;  // the length of a value cut short
};

HeldInstead text_instead(sqlite3_stmt* s, int column) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
    const std::string_view text(t != nullptr ? t : "", t != nullptr ? n : 0);
    const std::string_view kept = utf8_prefix(text, kKeptValueBytes);
    nlohmann::json value = std::string(kept);
    std::string shown = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (kept.size() < text.size()) shown += cut_note(kept.size(), text.size());
    return {"text instead of a number", std::move(shown), std::move(value),
            kept.size() < text.size() ? text.size() : 0};
}

HeldInstead blob_instead(sqlite3_stmt* s, int column) {
    const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, column));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
    const std::size_t kept = b != nullptr ? std::min(n, kKeptValueBytes / 2) : 0;
    std::string hex = "x'";
    for (std::size_t i = 0; i < kept; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b[i]);
        hex += two;
    }
    hex += "'";
    return {"a blob instead of a number", kept < n ? hex + cut_note(kept, n) : hex, hex, kept < n ? n : 0};
}

// The value of one row: a value of the store's, or a misfit.
void read_row(sqlite3_stmt* s, std::string key, Content& content) {
    auto misfit = [&](HeldInstead held) {
        content.misfits.push_back({key, "key " + in_quotes(shown_key(key)) + " holds " + std::move(held.what),
                                   std::move(held.shown), std::move(held.value), held.whole});
    };
    switch (sqlite3_column_type(s, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(s, 1);
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return misfit({"a number that does not fit a 32-bit integer", std::to_string(v), v});
            content.values.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
            return;
        }
        case SQLITE_FLOAT: {
            double v = sqlite3_column_double(s, 1);
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
                return misfit({"a number too large for a float", nlohmann::json(v).dump(), v});
            content.values.insert_or_assign(std::move(key), static_cast<float>(v));
            return;
        }
        case SQLITE_TEXT: return misfit(text_instead(s, 1));
        case SQLITE_BLOB: return misfit(blob_instead(s, 1));
        default: return misfit({"NULL instead of a number", "NULL", nullptr});
    }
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
        read_row(s.get(), std::move(key), content);
    }
    if (rc != SQLITE_DONE) return failure_from(db, rc);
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

}  // namespace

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

std::optional<Failure> load(sqlite3* db, Content& content, bool& blank) {
    if (auto f = check_layout(db, blank)) return f;
    content.clear();
    if (!blank) return read_values(db, content);
    return std::nullopt;
}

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

}  // namespace store_detail
