#include "platform/store/settings_store.h"
#include "fixture.h"
#include "test_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to check for existence as well.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncation makes the file hold exactly these bytes, whatever stood there before. The stream is
// flushed and closed on return, so a store opened next sees all of them.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a file with a connection of its own, as another program would.
void raw_sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // The ASSERT macros return from the function they stand in, which must therefore return void.
    // A failure here marks the test as failed but does not stop the caller.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message belongs to SQLite, so it is copied before it is freed. Freeing and closing come
    // before the check of the result, so that a failing statement leaves no open connection
    // holding a lock on the file.
    std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Splits at newlines without making an extra empty line for a trailing one: "a\n" gives one line,
// "a\n\nb" gives three, and empty text gives none. Tests count on this when they require a report
// of exactly one line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The path the damage report says the file was kept as; empty when there is none.
fs::path kept_copy(const std::string& report) {
    // The two phrases must match the wording of the store's report. For "kept it as /t/p.damaged-1
    // and started with empty progress" the result is "/t/p.damaged-1"; if either phrase is absent
    // or they come in the wrong order, the path is empty.
    const std::string before = "kept it as ";
    const std::string after = " and started with empty progress";
    std::size_t from = report.find(before);
    std::size_t to = report.find(after);
    if (from == std::string::npos || to == std::string::npos || to < from) return {};
    from += before.size();
    return fs::path(report.substr(from, to - from));
}

// Compares type before value, so the integer 1 and the float 1.0 differ. Floats are compared by
// their bits, because == would take -0.0 for 0.0 and would call a NaN different from itself.
bool same_setting(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<std::int32_t>(a)) return a == b;
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) == std::bit_cast<std::uint32_t>(std::get<float>(b));
}

void expect_same_content(const SettingMap& actual, const SettingMap& expected) {
    // Keys are unique in both maps, so equal sizes plus every expected key being found means that
    // neither side has an extra key. The check is fatal only to this helper; the calling test goes
    // on.
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << key;
        EXPECT_TRUE(same_setting(it->second, value)) << key;
    }
}

// Opens a store and returns what it printed on stderr.
std::unique_ptr<SettingsStore> open_capturing(const fs::path& file, std::string& report) {
    // GoogleTest allows one stderr capture at a time, so this must not be called while a test has
    // a capture of its own running. The report is replaced, not appended to, which lets a test
    // reuse one string for several opens.
    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(file);
    report = testing::internal::GetCapturedStderr();
    return store;
}

// The first letter is the Cyrillic es, two bytes in UTF-8, which looks like a Latin c. The literal
// is split because a hex escape takes in every hex digit that follows: joined up, the "a" of
// "ash1" would become part of \x81.
const std::string kCyrillicCash1 =
    "\xD1\x81"
    "ash1";

// Values and keys at the edges of what the store must carry: both ends of the integer range, 150
// as integer and as float, a negative zero, the smallest denormal, infinity, an empty key, and a
// key with a NUL in it. That last one needs the explicit length, 3 + 1 + 6 = 10 bytes, since a
// plain literal would end at the NUL.
SettingMap sample_values() {
    return {
        {"save_Cash", std::int32_t{150}},
        {"zero", std::int32_t{0}},
        {"lowest", std::numeric_limits<std::int32_t>::min()},
        {"highest", std::numeric_limits<std::int32_t>::max()},
        {"floorY", 150.0f},
        {"tenth", 0.1f},
        {"negative_zero", -0.0f},
        {"tiniest", std::numeric_limits<float>::denorm_min()},
        {"largest", std::numeric_limits<float>::max()},
        {"infinite", std::numeric_limits<float>::infinity()},
        {kCyrillicCash1, std::int32_t{7}},
        {"", std::int32_t{1}},
        {std::string("nul\0inside", 10), 2.5f},
    };
}

// Picks the setter by the type held in the variant, so an integer is never passed through the
// float setter, which would change its stored type. Nothing is flushed here; that is left to the
// caller.
void set_all(SettingsStore& store, const SettingMap& values) {
    for (const auto& [key, value] : values) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            store.set_int(key, *i);
        else
            store.set_float(key, std::get<float>(value));
    }
}

TEST(SettingsStore, ValuesSurviveReopenWithTheirTypes) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    const SettingMap values = sample_values();
    {
        // The inner scope destroys this store before the file is opened again. Were it still
        // alive, the second open would find the file held and would not be durable.
        auto store = SettingsStore::open(file);
        ASSERT_TRUE(store->durable());
        set_all(*store, values);
        ASSERT_TRUE(store->flush());
    }
    std::string report;
    auto store = open_capturing(file, report);
    EXPECT_EQ(report, "");
    EXPECT_TRUE(store->durable());
    expect_same_content(store->all(), values);
}

TEST(SettingsStore, SetsLiveInMemoryUntilAFlushWritesThemAll) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        auto store = SettingsStore::open(file);
        store->set_int("score", 3);
        store->set_float("floorY", 2.5f);
        // The second set of the same key replaces the first in memory, so the lookup below gives 4
        // and not 3.
        store->set_int("score", 4);
        ASSERT_NE(store->find("score"), nullptr);
        EXPECT_EQ(*store->find("score"), SettingValue(std::int32_t{4}));
        EXPECT_EQ(*store->find("floorY"), SettingValue(2.5f));
        EXPECT_EQ(store->find("missing"), nullptr);
        // Dropped without a flush: nothing reaches the file.
    }
    {
        auto store = SettingsStore::open(file);
        // Empty here shows that destroying a store does not flush it: the 4 and the 2.5 set above
        // are gone.
        EXPECT_TRUE(store->all().empty());
        store->set_int("score", 5);
        store->set_float("floorY", 1.0f);
        EXPECT_TRUE(store->flush());
        store->set_int("levels", 9);  // after the last flush
    }
    auto store = SettingsStore::open(file);
    // "levels" was set after the last flush, so only the two flushed keys may come back. A store
    // that wrote on closing would fail the size check with three.
    expect_same_content(store->all(), {{"score", std::int32_t{5}}, {"floorY", 1.0f}});
    EXPECT_TRUE(store->flush()) << "a flush with nothing to write succeeds";
}

// The browser build copies the file into lasting storage from this hook: it must come after
// every flush that wrote, with the transaction over (what a second reader sees is the copy), and
// only then.
TEST(SettingsStore, AfterWriteFollowsEachFlushThatWroteWithItsTransactionOver) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    std::vector<std::int32_t> seen;  // "score" as a reader of the file sees it, at each call
    StoreOptions options;
    // The hook opens the file anew on each call, so what it records is the committed state on disk
    // and not the memory of the store under test. If it ran inside the write transaction, it would
    // still read the previous value.
    options.after_write = [&] {
        StoreOptions only_look;
        // The store under test is alive and holds the file during this call, so the second look
        // asks for reading only.
        only_look.read_only = true;
        auto look = SettingsStore::open(file, only_look);
        const SettingValue* v = look->find("score");
        // -1 stands for a missing key. No test value is negative, so it cannot be mistaken for a
        // real score.
        seen.push_back(v ? std::get<std::int32_t>(*v) : -1);
    };
    auto store = SettingsStore::open(file, options);
    ASSERT_TRUE(store->flush());
    EXPECT_TRUE(seen.empty()) << "a flush with nothing to write writes nothing";

    store->set_int("score", 1);
    ASSERT_TRUE(store->flush());
    store->hold_flushes();
    store->set_int("score", 2);
    // The result is not checked, since while flushes are held this call writes nothing. The hook's
    // record is what shows it: still one entry.
    store->flush();
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1})) << "held flushes are written when the hold ends";
    store->set_int("score", 3);
    // The release itself does the postponed write. It makes one write with the newest value, so 3
    // is recorded and the 2 in between never reaches the file.
    store->release_flushes();
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3}));

    // A flush that fails calls nothing.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
    // store's next flush cannot start its transaction.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->set_int("score", 4);
    // Captures the expected complaint and throws it away, to keep it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->flush());
    testing::internal::GetCapturedStderr();
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3}));
    // No value is set between the failed flush and this one. It writes 4 all the same, because a
    // failed flush leaves its keys marked as unsaved.
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3, 4}));
}

TEST(SettingsStore, FlushWritesOnlyTheKeysThatChanged) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    auto store = SettingsStore::open(file);
    store->set_int("score", 1);
    store->set_int("levels", 1);
    ASSERT_TRUE(store->flush());

    // Another writer changes a key behind the store's back; a flush of other keys (or of an
    // unchanged value) must leave it alone.
    raw_sql(file, "UPDATE progress SET value = 99 WHERE key = 'levels'");
    // Memory already holds 1 for "levels", so this set is no change and must not mark the key for
    // writing. If it did, the flush would put 1 over the 99 that the other connection wrote.
    store->set_int("levels", 1);
    store->set_int("score", 2);
    ASSERT_TRUE(store->flush());
    store.reset();

    auto reopened = SettingsStore::open(file);
    expect_same_content(reopened->all(), {{"score", std::int32_t{2}}, {"levels", std::int32_t{99}}});
}

TEST(SettingsStore, ReplaceAllRewritesTheWholeFile) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        auto store = SettingsStore::open(file);
        store->set_int("old", 1);
        store->set_int("kept", 1);
        ASSERT_TRUE(store->flush());
        // Covers three things at once: "old" has to disappear from the file, "kept" changes from
        // the integer 1 to the float 2.0, and "new" is added. The flush afterwards is still needed
        // to bring this to the file.
        store->replace_all({{"kept", 2.0f}, {"new", std::int32_t{3}}});
        ASSERT_TRUE(store->flush());
    }
    auto store = SettingsStore::open(file);
    expect_same_content(store->all(), {{"kept", 2.0f}, {"new", std::int32_t{3}}});
}

TEST(SettingsStore, CyrillicAndLatinCash1AreDifferentKeys) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        auto store = SettingsStore::open(file);
        store->set_int(kCyrillicCash1, 10);
        store->set_int("cash1", 20);
        EXPECT_EQ(store->all().size(), 2u);
        ASSERT_TRUE(store->flush());
    }
    auto store = SettingsStore::open(file);
    expect_same_content(store->all(), {{kCyrillicCash1, std::int32_t{10}}, {"cash1", std::int32_t{20}}});
}

TEST(SettingsStore, ValuesThatCannotBeStoredDoNotDamageTheFile) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        auto store = SettingsStore::open(file);
        // Stores a good value under the key first, so that the NaN set below has an existing row
        // to deal with.
        store->set_float("nan", 1.0f);
        ASSERT_TRUE(store->flush());
        // SQLite has no NaN value and turns one into NULL. The expectation is that the key then
        // counts as unset and its old row goes away: the reopened store holds neither the NaN nor
        // the earlier 1.0.
        store->set_float("nan", std::numeric_limits<float>::quiet_NaN());
        // These two bytes are not valid UTF-8. The key is left out of the file, yet the flush
        // still succeeds and writes "fine", so one key that cannot be stored does not hold up the
        // others.
        store->set_int("\xff\xfe", 1);
        store->set_int("fine", 1);
        EXPECT_TRUE(store->flush());
    }
    std::string report;
    auto store = open_capturing(file, report);
    EXPECT_EQ(report, "");
    expect_same_content(store->all(), {{"fine", std::int32_t{1}}});
}

// One way to spoil the file at the store's path. The maker gets a path in an empty temporary
// folder and must leave its connections closed, so that no write-ahead log remains beside the
// file.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // expected inside the report
};
// GoogleTest finds this function through the argument's type. Without it, a failing case would be
// shown as a dump of the struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void make_store_then(const fs::path& file, const std::string& sql) {
    {
        // The store is closed at the end of this block, so the SQL runs on a file that no store
        // holds and the last connection to close folds the log into it.
        auto store = SettingsStore::open(file);
        store->set_int("score", 1);
        ASSERT_TRUE(store->flush());
    }
    raw_sql(file, sql);
}

// A store of a few pages, folded into its file and closed, then cut `bytes` short.
void cut_store(const fs::path& file, std::uintmax_t bytes) {
    {
        auto store = SettingsStore::open(file);
        for (int i = 0; i < 400; ++i) store->set_int("key_" + std::to_string(i), i);
        ASSERT_TRUE(store->flush());
    }
    // More than two pages are needed for the case that cuts off a whole page: over 8192 bytes less
    // 4096 still leaves more than one page, so the file keeps its header and looks like a
    // database.
    ASSERT_GT(fs::file_size(file), 2 * 4096u);
    fs::resize_file(file, fs::file_size(file) - bytes);
}

// Each name becomes part of a test name, so it must be unique and made of letters, digits and
// underscores. The reason is a piece of text searched for in the report, so a change to the
// store's wording has to be carried over here.
const DamageCase kDamageCases[] = {
    {"random_bytes",
     [](const fs::path& file) {
         // The fixed seed gives the same bytes on every run, since the standard defines the output
         // of this generator exactly.
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         write_bytes(file, bytes);
     },
     "not a database"},
    {"text_file", [](const fs::path& file) { write_bytes(file, "save_Cash=150\nscore=3\n"); }, "not a database"},
    {"one_byte", [](const fs::path& file) { write_bytes(file, "x"); }, "1 byte is not a database"},
    {"short_of_a_page", [](const fs::path& file) { write_bytes(file, std::string(511, 'z')); }, "not a database"},
    {"truncated_database",
     [](const fs::path& file) {
         {
             // The block closes the store before the file is halved. Otherwise its log could still
             // hold pages that belong in the file, and the size taken would not be the final one.
             auto store = SettingsStore::open(file);
             for (int i = 0; i < 3000; ++i) store->set_int("key_" + std::to_string(i), i);
             ASSERT_TRUE(store->flush());
         }
         fs::resize_file(file, fs::file_size(file) / 2);
     },
     "cut short"},
    {"foreign_schema", [](const fs::path& file) { raw_sql(file, "CREATE TABLE foo(x); INSERT INTO foo VALUES(1);"); },
     "foo"},
    // SQLite reads the missing end of a file cut short as zeros, and says the rest is fine.
    {"cut_by_one_byte", [](const fs::path& file) { cut_store(file, 1); }, "not a whole number of 4096-byte pages"},
    {"cut_by_twelve_bytes", [](const fs::path& file) { cut_store(file, 12); }, "not a whole number of 4096-byte pages"},
    {"cut_by_a_page", [](const fs::path& file) { cut_store(file, 4096); }, "its header counts"},
    {"empty_where_a_store_was", [](const fs::path& file) { write_bytes(file, ""); }, "empty"},
    {"key_not_utf8",
     [](const fs::path& file) { make_store_then(file, "INSERT INTO progress VALUES(CAST(x'c0af' AS TEXT), 1)"); },
     "UTF-8"},
    {"newer_layout", [](const fs::path& file) { make_store_then(file, "PRAGMA user_version = 77"); }, "77"},
};

class DamagedFile : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, IsKeptAsideUntouchedAndAFreshStoreTakesItsPlace) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    GetParam().make(file);
    ASSERT_FALSE(fs::exists(dir / "progress.db-wal"));
    const std::string original = read_bytes(file);

    std::string report;
    auto store = open_capturing(file, report);

    EXPECT_TRUE(store->all().empty());
    EXPECT_TRUE(store->durable());
    const auto lines = lines_of(report);
    ASSERT_EQ(lines.size(), 1u) << report;
    EXPECT_NE(lines[0].find(file.string() + " is damaged"), std::string::npos) << report;
    EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << report;
    const fs::path aside = kept_copy(lines[0]);
    ASSERT_FALSE(aside.empty()) << report;
    EXPECT_EQ(aside.parent_path(), file.parent_path());
    EXPECT_EQ(aside.filename().string().rfind("progress.db.damaged-", 0), 0u) << aside;
    EXPECT_EQ(store->damaged_copy(), aside) << "the store says where, as its message does";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_TRUE(read_bytes(aside) == original) << "the damaged copy must be byte-identical";
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        fs::path stray = aside;
        stray += companion;
        EXPECT_FALSE(fs::exists(stray)) << "the damaged file had no " << companion;
    }

    // The original path now holds a working store.
    store->set_int("score", 42);
    ASSERT_TRUE(store->flush());
    store.reset();
    auto reopened = open_capturing(file, report);
    EXPECT_EQ(report, "");
    expect_same_content(reopened->all(), {{"score", std::int32_t{42}}});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The foreign table's rows exist in the log and not yet in the database file. Moving the database
// alone would lose them, so both files have to be kept, each byte for byte.
TEST(SettingsStore, DamagedFileTakesItsWriteAheadLogAlong) {
    TempDir dir;
    const fs::path source = dir / "foreign.db";
    const fs::path file = dir / "progress.db";
    // A foreign database caught while its last writes are still in the log.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE foo(x); "
                           "INSERT INTO foo VALUES(1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both files are copied while the connection is open. Closing the last connection folds the
    // log into the database and deletes it, which would leave nothing to copy.
    fs::copy_file(source, file);
    fs::copy_file(dir / "foreign.db-wal", dir / "progress.db-wal");
    sqlite3_close(db);
    const std::string original = read_bytes(file);
    const std::string original_wal = read_bytes(dir / "progress.db-wal");
    // Guards the test itself: with an empty log, the comparison further down would prove nothing.
    ASSERT_FALSE(original_wal.empty());

    std::string report;
    auto store = open_capturing(file, report);
    const fs::path aside = kept_copy(report);
    ASSERT_FALSE(aside.empty()) << report;
    EXPECT_TRUE(read_bytes(aside) == original);
    fs::path aside_wal = aside;
    // SQLite looks for a log under the database's name plus "-wal", so the log has to follow the
    // copy's new name for the two to be opened together.
    aside_wal += "-wal";
    EXPECT_TRUE(read_bytes(aside_wal) == original_wal);
    EXPECT_TRUE(store->all().empty());

    store->set_int("score", 1);
    ASSERT_TRUE(store->flush());
    store.reset();
    auto reopened = open_capturing(file, report);
    EXPECT_EQ(report, "");
    expect_same_content(reopened->all(), {{"score", std::int32_t{1}}});
}

TEST(SettingsStore, RepeatedDamageNeverOverwritesAnEarlierCopy) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    std::vector<fs::path> asides;
    for (int round = 0; round < 3; ++round) {
        // Overwrites the fresh store left by the previous round, which was closed when its loop
        // body ended. The round number makes the contents differ, so an overwritten copy would
        // show up as the wrong text.
        write_bytes(file, "not a database, round " + std::to_string(round));
        std::string report;
        auto store = open_capturing(file, report);
        asides.push_back(kept_copy(report));
        ASSERT_FALSE(asides.back().empty()) << report;
    }
    // Checked after all rounds, not inside the loop, because a later round is what could overwrite
    // an earlier copy.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(read_bytes(asides[round]), "not a database, round " + std::to_string(round));
}

// A value the check refuses reads as unset; every other value stays, and the refused row moves
// to "<file>.set-aside", so that a later open neither sees nor reports it again.
TEST(SettingsStore, AValueTheCheckRefusesReadsAsUnsetAndIsKeptAside) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        auto store = SettingsStore::open(file);
        store->set_int("levels", 1);
        store->set_int("score", 5);
        ASSERT_TRUE(store->flush());
    }
    StoreOptions options;
    std::vector<std::string> seen;
    // The check returns a text to refuse a value and nullopt to accept it. It also records each
    // key it is asked about, which shows that accepted values go through it too.
    options.check = [&](std::string_view key, const SettingValue& value) -> std::optional<std::string> {
        seen.emplace_back(key);
        // Refuses the one value 5 and not the whole key, so a different score would pass.
        if (key == "score" && value == SettingValue{std::int32_t{5}}) return "key \"score\" is odd";
        return std::nullopt;
    };

    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(file, options);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ(seen, (std::vector<std::string>{"levels", "score"})) << "every value read is checked";
    ASSERT_EQ(lines_of(report).size(), 1u) << report;
    // The store adds the refused value to the text the check returned: the check says nothing of
    // "it was 5".
    EXPECT_NE(report.find("key \"score\" is odd (it was 5)"), std::string::npos) << report;
    EXPECT_NE(report.find("moved it to " + file.string() + ".set-aside"), std::string::npos) << report;
    EXPECT_TRUE(store->durable());
    expect_same_content(store->all(), {{"levels", std::int32_t{1}}});
    EXPECT_NE(read_bytes(file.string() + ".set-aside").find("\"key\":\"score\""), std::string::npos);

    store->set_int("levels", 2);
    ASSERT_TRUE(store->flush());
    store.reset();
    // The same check is active again and would still refuse a 5. Silence therefore means that the
    // row really left the file, not just that the check was skipped.
    testing::internal::CaptureStderr();
    auto reopened = SettingsStore::open(file, options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    expect_same_content(reopened->all(), {{"levels", std::int32_t{2}}});
}

struct BadValueCase {
    const char* name;
    const char* sql;
    const char* reason;            // expected in the report
    const char* kept;              // the value as the side file keeps it
    const char* length = nullptr;  // said for a value cut short, in the report and the side file
};
void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

const BadValueCase kBadValues[] = {
    {"text", "INSERT INTO progress VALUES('save_Cash', 'lots')", "key \"save_Cash\" holds text instead of a number",
     "\"lots\""},
    {"blob", "INSERT INTO progress VALUES('save_Cash', x'0102')", "key \"save_Cash\" holds a blob", "\"x'0102'\""},
    {"integer_beyond_32_bits", "INSERT INTO progress VALUES('save_Cash', 4294967296)", "does not fit a 32-bit integer",
     "4294967296"},
    {"number_beyond_a_float", "INSERT INTO progress VALUES('save_Cash', 1e300)", "too large for a float", "1e+300"},
    // Eight megabytes in one row: only its first bytes and its length are said and kept.
    {"huge_text", "INSERT INTO progress VALUES('save_Cash', printf('%.*c', 8000000, 'a'))",
     "key \"save_Cash\" holds text instead of a number", "\"aaaaaaaa", "8000000 bytes"},
    {"huge_blob", "INSERT INTO progress VALUES('save_Cash', zeroblob(8000000))", "key \"save_Cash\" holds a blob",
     "\"x'00000000", "8000000 bytes"},
};

class BadValue : public testing::TestWithParam<BadValueCase> {};

// A value the store cannot hold costs that key alone: it reads as unset, its row moves to the
// side file, and every other value stays.
TEST_P(BadValue, IsSetAsideAloneAndEverythingElseIsKept) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    make_store_then(file, GetParam().sql);

    std::string report;
    auto store = open_capturing(file, report);
    EXPECT_TRUE(store->durable());
    expect_same_content(store->all(), {{"score", std::int32_t{1}}});
    ASSERT_EQ(lines_of(report).size(), 1u) << report;
    EXPECT_NE(report.find(GetParam().reason), std::string::npos) << report;
    EXPECT_NE(report.find("moved it to " + file.string() + ".set-aside"), std::string::npos) << report;
    EXPECT_EQ(report.find("damaged"), std::string::npos) << report;
    const std::string side = read_bytes(file.string() + ".set-aside");
    EXPECT_NE(side.find("\"key\":\"save_Cash\""), std::string::npos) << side;
    EXPECT_NE(side.find(std::string("\"value\":") + GetParam().kept), std::string::npos) << side.substr(0, 300);
    // However large the value, the report and its record stay a line to read.
    EXPECT_LT(report.size(), 1000u) << report.substr(0, 300);
    EXPECT_LT(side.size(), 1000u) << side.substr(0, 300);
    if (GetParam().length != nullptr) {
        EXPECT_NE(report.find(GetParam().length), std::string::npos) << report.substr(0, 300);
        EXPECT_NE(side.find("\"cut\":true"), std::string::npos) << side.substr(0, 300);
    }

    store.reset();
    auto reopened = open_capturing(file, report);
    EXPECT_EQ(report, "") << "said once";
    expect_same_content(reopened->all(), {{"score", std::int32_t{1}}});
}

INSTANTIATE_TEST_SUITE_P(Cases, BadValue, testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Something in the data folder that the store would write through: a link (to a file of
// someone else's, or to nowhere), a folder, a pipe, a device, a second name of another file.
struct RefusedCase {
    const char* name;
    std::function<fs::path(const TempDir&)> make;  // makes it; the store file to open
    // Text expected in what refused() returns, which names the file in the way and what kind of
    // thing it is.
    const char* said;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Adds the suffix to the whole name, giving "progress.db.lock". Replacing the extension would give
// "progress.lock", a name that neither SQLite nor the store uses.
fs::path next_to(const fs::path& file, const char* suffix) { return file.string() + suffix; }

// Makes a store with one saved value in a "data" folder of its own, apart from "victim.txt" and
// "gone.txt" in the folder above. It checks with EXPECT because it returns a value, and the ASSERT
// macros work only in void functions.
fs::path with_a_store(const TempDir& dir) {
    const fs::path file = dir / "data" / "progress.db";
    fs::create_directories(file.parent_path());
    auto store = SettingsStore::open(file);
    store->set_int("score", 1);
    EXPECT_TRUE(store->flush());
    store.reset();
    // The cases put something of their own under this name, and creating a link fails where a file
    // already exists. The store is destroyed first, so the lock file is no longer in use.
    fs::remove(next_to(file, ".lock"));  // made again by the next open
    return file;
}

// Each maker leaves one thing that the store must not write through and returns the path to open.
// Links lead to "victim.txt", which must keep its text, or to "gone.txt", which must not come into
// being.
const RefusedCase kRefused[] = {
    {"lock_is_a_link_to_a_file",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         fs::create_symlink(dir / "victim.txt", next_to(file, ".lock"));
         return file;
     },
     "progress.db.lock is a symbolic link"},
    {"lock_is_a_link_to_nowhere",
     [](const TempDir& dir) {
         const fs::path file = dir / "data" / "progress.db";
         fs::create_directories(file.parent_path());
         fs::create_symlink(dir / "gone.txt", next_to(file, ".lock"));
         return file;
     },
     "progress.db.lock is a symbolic link"},
    {"lock_is_a_folder",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         fs::create_directories(next_to(file, ".lock"));
         return file;
     },
     "progress.db.lock is a folder"},
    {"lock_is_a_pipe",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         // Opening a pipe for reading or for writing alone waits until someone opens the other
         // end. A store that opened it without looking could hang here instead of failing.
         EXPECT_EQ(::mkfifo(next_to(file, ".lock").c_str(), 0644), 0);
         return file;
     },
     "progress.db.lock is a named pipe"},
    {"lock_is_a_second_name_of_another_file",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         // A hard link is not marked as a link: it is a regular file with two names. Writing to
         // the lock would change "victim.txt", and the count of names is what gives it away.
         fs::create_hard_link(dir / "victim.txt", next_to(file, ".lock"));
         return file;
     },
     "hard link"},
    {"log_is_a_link",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         // The name is free because the closed store left no log behind. SQLite would otherwise
         // open this link as its log and write pages into "victim.txt".
         fs::create_symlink(dir / "victim.txt", next_to(file, "-wal"));
         return file;
     },
     "progress.db-wal is a symbolic link"},
    {"index_is_a_link",
     [](const TempDir& dir) {
         const fs::path file = with_a_store(dir);
         fs::create_symlink(dir / "gone.txt", next_to(file, "-shm"));
         return file;
     },
     "progress.db-shm is a symbolic link"},
    {"store_is_a_pipe",
     [](const TempDir& dir) {
         const fs::path file = dir / "data" / "progress.db";
         fs::create_directories(file.parent_path());
         EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
         return file;
     },
     "is not a regular file"},
    {"store_is_a_link_to_nowhere",
     [](const TempDir& dir) {
         const fs::path file = dir / "data" / "progress.db";
         fs::create_directories(file.parent_path());
         fs::create_symlink(dir / "gone.txt", file);
         return file;
     },
     "gone.txt, which does not exist"},
    {"data_folder_is_a_link_to_nowhere",
     [](const TempDir& dir) {
         // Here the folder itself is the link, so the store's path lies beneath a target that does
         // not exist. Creating the missing folders would make "gone.txt" a directory, which the
         // test looks for at the end.
         fs::create_directory_symlink(dir / "gone.txt", dir / "data");
         return dir / "data" / "progress.db";
     },
     "the data folder"},
};

class RefusedStore : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStore, SaysWhatIsInTheWayAndWritesNothingThroughIt) {
    TempDir dir;
    // Written before the maker runs, because the hard link case needs an existing file to link to.
    dir.write("victim.txt", "important\n");
    const fs::path file = GetParam().make(dir);

    std::string report;
    auto store = open_capturing(file, report);
    ASSERT_TRUE(store->refused().has_value()) << report;
    EXPECT_NE(store->refused()->find(GetParam().said), std::string::npos) << *store->refused();
    EXPECT_FALSE(store->durable());
    // A refused store still takes values in memory, but its flush has to fail. Trying one gives it
    // the chance to write through the obstacle.
    store->set_int("score", 2);
    EXPECT_FALSE(store->flush());
    // Destroyed before the files are examined, so that writes made while closing would be noticed
    // too.
    store.reset();
    EXPECT_EQ(read_bytes(dir / "victim.txt"), "important\n");
    EXPECT_FALSE(fs::exists(dir / "gone.txt")) << "a link to nowhere made its target";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedStore, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The side file is never written through a link either: the refused value then stays in the file.
TEST(SettingsStore, AValueIsNotSetAsideThroughALink) {
    TempDir dir;
    dir.write("victim.txt", "important\n");
    const fs::path file = dir / "progress.db";
    make_store_then(file, "INSERT INTO progress VALUES('save_Cash', 'lots')");
    fs::create_symlink(dir / "victim.txt", next_to(file, ".set-aside"));

    std::string report;
    auto store = open_capturing(file, report);
    // The link blocks only the side file. The store itself can still be written, so it stays
    // durable, unlike the refused stores above.
    EXPECT_TRUE(store->durable());
    EXPECT_EQ(store->find("save_Cash"), nullptr);
    EXPECT_NE(report.find("the file keeps it, since " + next_to(file, ".set-aside").string() + " is a symbolic link"),
              std::string::npos)
        << report;
    store.reset();
    EXPECT_EQ(read_bytes(dir / "victim.txt"), "important\n");
    // Looks with plain SQLite because a store would hide the bad row again. The row must still be
    // in the file: removing it without having kept it elsewhere would lose the value.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = 'save_Cash'", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << "the file keeps the row";
    // The text belongs to the statement and is gone once that is finalized, so it is copied into a
    // string and compared before then.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), "lots");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// A store reached through a link (progress kept on another disk) is the file the link leads
// to: locked under that file's name, so that a copy of the game on either folder sees the other.
TEST(SettingsStore, AStoreReachedThroughALinkIsLockedUnderItsOwnName) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "other");
    const fs::path real = dir / "real" / "progress.db", link = dir / "other" / "progress.db";
    auto first = SettingsStore::open(real);
    first->set_int("save_Cash", 5);
    ASSERT_TRUE(first->flush());
    fs::create_symlink(real, link);

    auto second = SettingsStore::open(link);
    // Both stores live in this process, so the holder named is the test's own process id. A lock
    // named after the link would lie in the other folder, and this open would wrongly succeed as a
    // second owner.
    EXPECT_EQ(second->held_by(), static_cast<long>(::getpid()));
    EXPECT_FALSE(second->durable());
    second.reset();
    first.reset();

    auto through_link = SettingsStore::open(link);
    ASSERT_TRUE(through_link->durable());
    // Compared with the canonical path, since the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(through_link->file(), fs::canonical(real));
    expect_same_content(through_link->all(), {{"save_Cash", std::int32_t{5}}});
    through_link->set_int("save_Cash", 6);
    ASSERT_TRUE(through_link->flush());
    through_link.reset();
    // Saving has to change the file behind the link. A store that replaced its file by renaming a
    // new one over it would turn the link into a regular file and leave the real store at 5.
    EXPECT_TRUE(fs::is_symlink(link));
    // The temporary store lives until the end of this statement, so the map it hands out stays
    // valid during the comparison.
    expect_same_content(SettingsStore::open(real)->all(), {{"save_Cash", std::int32_t{6}}});
}

// A store of the game's kind, flushed and closed, holding `values`.
void write_store(const fs::path& file, const SettingMap& values) {
    auto store = SettingsStore::open(file);
    set_all(*store, values);
    ASSERT_TRUE(store->flush());
}

const SettingMap kProgress = {{"save_Cash", std::int32_t{77}},
                              {"save_Emerald", std::int32_t{5}},
                              {"Choose_ball", std::int32_t{9}},
                              {"floorY", 45.0f}};

// Without its lock a second copy could write the same store: a store that can be written but not
// locked is refused. Here the lock's name is one byte longer than a file name may be.
TEST(SettingsStore, AStoreThatCanBeWrittenButNotLockedIsRefused) {
    TempDir dir;
    // The usual limit for a name is 255 bytes. 251 + 4 for "-wal" is 255 and just fits, while 251
    // + 5 for ".lock" is 256 and does not.
    const fs::path file = dir / (std::string(248, 'p') + ".db");  // 251 bytes: "-wal" fits, ".lock" not
    write_store(dir / "short.db", kProgress);                     // a store in WAL mode needs no "-journal" to open
    // The store is made under a short name and renamed, because opening it under the long name is
    // the very thing that gets refused.
    fs::rename(dir / "short.db", file);
    std::string report;
    auto store = open_capturing(file, report);
    ASSERT_TRUE(store->refused().has_value()) << report;
    EXPECT_NE(store->refused()->find("can be written but not locked"), std::string::npos) << *store->refused();
    EXPECT_FALSE(store->durable());
}

// What stands in the store's way, and how to take it away again.
struct Obstacle {
    fs::path file;
    SettingMap readable;         // what the file holds and a store must still read
    std::function<void()> undo;  // empty when nothing can be undone
};

struct UnwritableCase {
    const char* name;
    // The maker sets up the obstacle and describes it. It also gets the test's VFS, through which
    // a case can limit the disk without touching the real one.
    std::function<Obstacle(const TempDir&, TestVfs&)> make;
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

// A folder in place of one of the files SQLite keeps next to the database.
Obstacle companion_is_a_folder(const TempDir& dir, const char* suffix) {
    const fs::path file = dir / "progress.db";
    write_store(file, kProgress);
    const fs::path in_the_way = file.string() + suffix;
    // The folder is given a child so that it cannot be removed by a plain delete, which takes away
    // files and, with fs::remove, empty folders.
    fs::create_directories(in_the_way / "inside");
    // The path is captured by value, because the undo function runs after this function has
    // returned.
    return {file, kProgress, [in_the_way] { fs::remove_all(in_the_way); }};
}

const UnwritableCase kUnwritableCases[] = {
    {"parent_is_a_file",
     [](const TempDir& dir, TestVfs&) {
         write_bytes(dir / "afile", "x");
         // Nothing could be read from such a path and there is nothing to undo, so both members
         // stay empty. The test then leaves out its second half.
         return Obstacle{dir / "afile" / "progress.db", {}, {}};
     }},
    {"path_is_a_directory",
     [](const TempDir& dir, TestVfs&) {
         fs::create_directories(dir / "progress.db");
         return Obstacle{dir / "progress.db", {}, {}};
     }},
    {"log_is_a_folder", [](const TempDir& dir, TestVfs&) { return companion_is_a_folder(dir, "-wal"); }},
    {"index_is_a_folder", [](const TempDir& dir, TestVfs&) { return companion_is_a_folder(dir, "-shm"); }},
    {"read_only_folder_with_the_progress_in_its_log",
     [](const TempDir& dir, TestVfs& vfs) {
         // The files a killed game leaves: the database and a log holding the progress, no index.
         const fs::path file = dir / "progress.db";
         fs::create_directories(dir / "running");
         // This store stays open while its files are copied, so the progress is still in the log,
         // as after a kill. It is opened without the test VFS and in a folder of its own, so its
         // lock does not get in the way of the copy.
         auto running = SettingsStore::open(dir / "running" / "progress.db");
         set_all(*running, kProgress);
         EXPECT_TRUE(running->flush());
         fs::copy_file(dir / "running" / "progress.db", file);
         fs::copy_file(dir / "running" / "progress.db-wal", file.string() + "-wal");
         EXPECT_GT(fs::file_size(file.string() + "-wal"), 0u) << "the progress is in the log";
         // Set only after the files are in place. The store then has to read the log without being
         // able to create the index that SQLite normally keeps beside it.
         vfs.set_read_only_folder(true);
         return Obstacle{file, kProgress, [&vfs] { vfs.set_read_only_folder(false); }};
     }},
    {"write_lock_held_by_another_program",
     [](const TempDir& dir, TestVfs&) {
         const fs::path file = dir / "progress.db";
         write_store(file, kProgress);
         sqlite3* other = nullptr;
         EXPECT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
         // The other connection holds the write lock but does not stop readers, so the store can
         // still read the progress that it cannot write.
         EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
         return Obstacle{file, kProgress, [other] {
                             sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                             sqlite3_close(other);
                         }};
     }},
    {"disk_full_at_start",
     [](const TempDir& dir, TestVfs& vfs) {
         const fs::path file = dir / "progress.db";
         write_store(file, kProgress);
         // Sets the limit to what is used already, so there is no room left for growth.
         vfs.set_capacity(vfs.used());
         return Obstacle{file, kProgress, [&vfs] { vfs.set_capacity(std::nullopt); }};
     }},
};

class UnwritableStore : public testing::TestWithParam<UnwritableCase> {};

// Whatever keeps the store from writing, it reads what it can, says so once, runs on in memory,
// and leaves the file as it was: once the obstacle is gone, the progress is all there.
TEST_P(UnwritableStore, ReadsWhatItCanRunsInMemoryAndSaysSoOnce) {
    TempDir dir;
    // Declared before the store on purpose: locals are destroyed in reverse order, so the store
    // closes while the VFS it runs on still exists.
    TestVfs vfs(dir.path());
    const Obstacle obstacle = GetParam().make(dir, vfs);
    StoreOptions options;
    options.vfs = vfs.name();
    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(obstacle.file, options);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(store->durable());
    expect_same_content(store->all(), obstacle.readable);
    const auto lines = lines_of(report);
    ASSERT_EQ(lines.size(), 1u) << report;
    EXPECT_NE(lines[0].find("cannot write progress store " + obstacle.file.string()), std::string::npos) << report;
    EXPECT_NE(lines[0].find("saving this run's progress once the file can be written"), std::string::npos) << report;
    // Compares two truths: the report speaks of progress read from the file exactly when the case
    // has something readable. A store with nothing to read must not claim otherwise.
    EXPECT_EQ(lines[0].find("playing on with the progress read from it") != std::string::npos,
              !obstacle.readable.empty())
        << report;

    store->set_int("score", 3);
    store->set_float("floorY", 1.5f);
    testing::internal::CaptureStderr();
    // Fails twice without a word, because the open has already reported the trouble.
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Builds the expected memory: what was read, with this run's values on top. "floorY" goes from
    // 45.0 to 1.5, and "score" is new.
    SettingMap now = obstacle.readable;
    now["score"] = std::int32_t{3};
    now["floorY"] = 1.5f;
    expect_same_content(store->all(), now);

    auto unsaved = store->unsaved_keys();
    // Sorted because the test does not depend on the order in which the keys are returned. Only
    // the two keys set in this run count as unsaved; those read from the file are already there.
    std::sort(unsaved.begin(), unsaved.end());
    EXPECT_EQ(unsaved, (std::vector<std::string>{"floorY", "score"}));

    if (!obstacle.undo) return;
    // Once the obstacle is gone, the next flush saves the run's progress into the file.
    obstacle.undo();
    store->set_int("score", 4);
    now["score"] = std::int32_t{4};
    testing::internal::CaptureStderr();
    // One flush has to regain the file, write the values set while it was out of reach together
    // with the new score, and report the recovery.
    EXPECT_TRUE(store->flush());
    const std::string back = testing::internal::GetCapturedStderr();
    EXPECT_NE(back.find("saved to " + obstacle.file.string() + " again"), std::string::npos) << back;
    EXPECT_TRUE(store->durable());
    EXPECT_TRUE(store->unsaved_keys().empty());
    store.reset();
    std::string again;
    // Opened without the test VFS, as the next run of the game would. The map must hold the old
    // progress as well as this run's changes.
    auto later = open_capturing(obstacle.file, again);
    EXPECT_EQ(again, "");
    EXPECT_TRUE(later->durable());
    expect_same_content(later->all(), now);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableStore, testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, ASecondOpenWhileTheStoreIsHeldOnlyLooksAndNamesTheHolder) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    auto first = SettingsStore::open(file);
    first->set_int("save_Cash", 5);
    ASSERT_TRUE(first->flush());
    // A store that owns its lock names no holder: the value is set only when some store other than
    // this one has the file.
    EXPECT_EQ(first->held_by(), std::nullopt);

    auto second = SettingsStore::open(file);
    EXPECT_EQ(second->held_by(), static_cast<long>(::getpid()));
    EXPECT_FALSE(second->durable());
    expect_same_content(second->all(), {{"save_Cash", std::int32_t{5}}});

    // This 1 exists only in the second store's memory. The first store goes on to save 6, and the
    // last check shows that the 1 never reached the file.
    second->set_int("save_Cash", 1);
    EXPECT_FALSE(second->flush());
    first->set_int("save_Cash", 6);
    EXPECT_TRUE(first->flush());
    // The first store lets go while the second still has its unsaved 1. The second must not use
    // the freed lock to write it when closing.
    first.reset();
    second.reset();

    auto third = SettingsStore::open(file);
    EXPECT_EQ(third->held_by(), std::nullopt) << "the lock goes with the store that held it";
    EXPECT_TRUE(third->durable());
    expect_same_content(third->all(), {{"save_Cash", std::int32_t{6}}});
}

// What can be taken from under a running store: its lock file, its folder (removed, or renamed
// away), its file. Whatever it is, one copy alone writes the store at that name, and a run whose
// file is gone says so once and counts its whole progress as unsaved.
struct TakenAwayCase {
    const char* name;
    std::function<void(const fs::path& folder)> take;
    bool second_is_held;   // a copy started now finds the store in use
    bool first_writes_on;  // the running copy's file is still the store at its name
};
void PrintTo(const TakenAwayCase& c, std::ostream* os) { *os << c.name; }

const TakenAwayCase kTakenAway[] = {
    {"lock_file_removed", [](const fs::path& d) { fs::remove(d / "progress.db.lock"); }, true, true},
    {"folder_removed", [](const fs::path& d) { fs::remove_all(d); }, false, false},
    {"folder_renamed", [](const fs::path& d) { fs::rename(d, d.string() + "-moved"); }, false, false},
    {"store_file_removed", [](const fs::path& d) { fs::remove(d / "progress.db"); }, true, false},
};

class TakenAway : public testing::TestWithParam<TakenAwayCase> {};

TEST_P(TakenAway, OneCopyAloneWritesTheStoreAndALostFileIsSaid) {
    TempDir dir;
    const fs::path folder = dir / "data";
    const fs::path file = folder / "progress.db";
    fs::create_directories(folder);
    auto first = SettingsStore::open(file);
    first->set_int("save_Cash", 5);
    first->set_int("levels", 2);
    ASSERT_TRUE(first->flush());

    GetParam().take(folder);
    auto second = SettingsStore::open(file);  // a second copy of the game, started now
    if (GetParam().second_is_held) {
        EXPECT_EQ(second->held_by(), static_cast<long>(::getpid())) << "it names the copy that plays";
        EXPECT_FALSE(second->durable());
    } else {
        EXPECT_EQ(second->held_by(), std::nullopt);
        EXPECT_TRUE(second->durable()) << "a new store in the place of the one taken away";
        EXPECT_TRUE(second->all().empty());
    }

    first->set_int("save_Cash", 6);
    testing::internal::CaptureStderr();
    const bool saved = first->flush();
    first->set_int("save_Cash", 7);
    const bool saved_again = first->flush();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, GetParam().first_writes_on);
    EXPECT_EQ(saved_again, GetParam().first_writes_on);
    if (GetParam().first_writes_on) {
        EXPECT_EQ(report, "");
        EXPECT_TRUE(first->unsaved_keys().empty());
        EXPECT_EQ(read_bytes(folder / "progress.db.lock"), std::to_string(::getpid()) + "\n")
            << "the running copy makes its lock file again";
    } else {
        ASSERT_EQ(lines_of(report).size(), 1u) << report;
        EXPECT_NE(report.find(file.string() + " was removed or moved away"), std::string::npos) << report;
        EXPECT_FALSE(first->durable());
        auto unsaved = first->unsaved_keys();
        std::sort(unsaved.begin(), unsaved.end());
        EXPECT_EQ(unsaved, (std::vector<std::string>{"levels", "save_Cash"})) << "none of it is at the store's name";
        EXPECT_NE(first->not_saved_because(), std::nullopt) << "the window's banner says so too";
    }
    second.reset();
    first.reset();
    auto after = SettingsStore::open(file);
    ASSERT_TRUE(after->durable());
    if (GetParam().first_writes_on)
        expect_same_content(after->all(), {{"save_Cash", std::int32_t{7}}, {"levels", std::int32_t{2}}});
    else
        EXPECT_TRUE(after->all().empty()) << "the first copy wrote nothing into the store that took its place";
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenAway, testing::ValuesIn(kTakenAway),
                         [](const auto& info) { return std::string(info.param.name); });

// A store that could not be written at the start is tried again at each flush, as carefully as
// the first time: a link put in its place meanwhile is not followed, and nothing is made at its end.
TEST(SettingsStore, TheRetryOfAnUnwritableStoreFollowsNoLink) {
    TempDir dir;
    TestVfs vfs(dir.path());
    vfs.set_read_only_folder(true);
    StoreOptions options;
    options.vfs = vfs.name();
    const fs::path file = dir / "progress.db";
    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(file, options);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(store->durable());

    fs::create_symlink(dir / "elsewhere.db", file);  // leads nowhere
    vfs.set_read_only_folder(false);
    store->set_int("save_Cash", 5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir / "elsewhere.db")) << "nothing is made where the link leads";
    EXPECT_TRUE(fs::is_symlink(file));
    ASSERT_EQ(lines_of(report).size(), 1u) << report;
    EXPECT_NE(report.find(file.string() + " is now a symbolic link"), std::string::npos) << report;
    EXPECT_EQ(store->unsaved_keys(), std::vector<std::string>{"save_Cash"});
}

// A game killed after a value went into the side file but before its row left the store finds
// the row again at the next start: the side file does not record it twice.
TEST(SettingsStore, AValueSetAsideIsRecordedOnceThoughTheGameDiedBeforeItsRowWent) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    const fs::path side = next_to(file, ".set-aside");
    make_store_then(file, "INSERT INTO progress VALUES('save_Cash', 'lots')");
    fs::copy_file(file, dir / "as_found.db");
    std::string report;
    SettingsStore::open(file, {}).reset();
    ASSERT_EQ(lines_of(read_bytes(side)).size(), 1u);
    // The kill: the row is back, as if the flush that removed it had never run.
    fs::copy_file(dir / "as_found.db", file, fs::copy_options::overwrite_existing);
    auto again = open_capturing(file, report);
    EXPECT_EQ(again->find("save_Cash"), nullptr);
    EXPECT_EQ(lines_of(read_bytes(side)).size(), 1u) << read_bytes(side);
    again.reset();
    // Another value is a record of its own.
    raw_sql(file, "INSERT INTO progress VALUES('save_Cash', 'more')");
    open_capturing(file, report).reset();
    EXPECT_EQ(lines_of(read_bytes(side)).size(), 2u) << read_bytes(side);
}

// A store the player may not write is said as what it is, a matter of permission, and the advice
// is to make the folder writable, not to free space. Run as another user when run as root.
TEST(SettingsStore, AFolderThePlayerMayNotWriteIsSaidAsAPermissionProblem) {
    for (const bool with_a_store : {false, true}) {
        SCOPED_TRACE(with_a_store ? "a store in it" : "no store yet");
        TempDir dir;
        const fs::path folder = dir / "data";
        fs::create_directories(folder);
        if (with_a_store) write_store(folder / "progress.db", kProgress);
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(folder, fs::perms(0555));
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(9);
                auto store = SettingsStore::open(folder / "progress.db");
                std::_Exit(!store->durable() && store->what_to_do().find("writable") != std::string::npos ? 0 : 8);
            },
            testing::ExitedWithCode(0), "permission denied: .* not writable by this user");
        fs::permissions(folder, fs::perms(0755));
    }
}

// The overload with an error code does not throw, so a log that does not exist counts as zero
// bytes. SQLite may remove the log or cut it to nothing, and the tests accept both.
std::uintmax_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Left alone, SQLite lets the log grow to a thousand pages (4 MB) before it starts it again from
// the top, and never gives the space back: on a nearly full disk that is the last free space.
TEST(SettingsStore, TheLogStaysSmallHoweverManyFlushes) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    auto store = SettingsStore::open(file);
    std::uintmax_t largest = 0;
    for (int i = 1; i <= 3000; ++i) {
        store->set_int("save_Cash", i);
        store->set_int(
            "\xD1\x81"
            "ash1",
            i);
        ASSERT_TRUE(store->flush());
        // Measured after each flush, because the log shrinks and grows again; its size at the end
        // alone could hide a peak.
        largest = std::max(largest, size_or_zero(file.string() + "-wal"));
    }
    // A logged page takes 4096 bytes plus a 24-byte header, 4120 in all, so this limit allows
    // about 63 pages. Without a restart, 3000 flushes of at least one page would need over 12 MB.
    EXPECT_LE(largest, 256u * 1024u);

    // Folded after every flush (the browser build's saves copy the whole log): nothing is left
    // in it, and nothing is lost.
    StoreOptions every_flush;
    // One page is enough to start a fold, so each flush that writes is followed by one.
    every_flush.log_pages_before_checkpoint = 1;
    store = SettingsStore::open(dir / "folded.db", every_flush);
    for (int i = 1; i <= 20; ++i) {
        store->set_int("save_Cash", i);
        ASSERT_TRUE(store->flush());
        // There is no wait between the flush and this check, so with this setting the fold must be
        // finished when flush returns.
        EXPECT_EQ(size_or_zero((dir / "folded.db-wal").string()), 0u) << "after flush " << i;
    }
    store.reset();
    expect_same_content(SettingsStore::open(dir / "folded.db")->all(), {{"save_Cash", std::int32_t{20}}});
}

// A flush syncs nothing on its own thread: the log is folded into the file, which syncs the disk,
// on the store's thread, and the next write starts the log again, so that it stays small.
TEST(SettingsStore, FlushesLeaveTheDiskSyncsToAThreadOfTheirOwn) {
    TempDir dir;
    TestVfs vfs(dir.path());
    StoreOptions options;
    options.vfs = vfs.name();
    const fs::path file = dir / "progress.db";
    auto store = SettingsStore::open(file, options);
    // Opening and creating the file may sync on this thread. The count taken here leaves those
    // out, so that only syncs made by the flushes are judged.
    const int syncs_at_open = vfs.syncs_on_own_thread();
    std::uintmax_t largest = 0;
    for (int i = 1; i <= 600; ++i) {  // a long game's pickups, each in a frame of its own
        store->set_int("save_Cash", i);
        store->set_int("cash1", i);
        ASSERT_TRUE(store->flush());
        // Gives the background fold time to finish, so that the next write can start the log again
        // from the top. Without the wait, this loop could run ahead of the thread, and the size
        // limit would depend on timing.
        store->wait_for_folds();  // the time until the next frame
        largest = std::max(largest, size_or_zero(file.string() + "-wal"));
    }
    EXPECT_EQ(vfs.syncs_on_own_thread() - syncs_at_open, 0) << "syncs made in frames";
    // Keeps the check above from passing for the wrong reason: no syncs on this thread would also
    // be seen if the log were never folded at all.
    EXPECT_GT(vfs.syncs_on_other_threads(), 0) << "the log was never folded";
    EXPECT_LE(largest, 128u * 1024u);
    store.reset();
    expect_same_content(SettingsStore::open(file)->all(),
                        {{"cash1", std::int32_t{600}}, {"save_Cash", std::int32_t{600}}});
}

// A store on a disk with less free space than an unbounded log would take keeps saving.
TEST(SettingsStore, ANearlyFullDiskStillTakesEveryFlush) {
    TempDir dir;
    TestVfs vfs(dir.path());
    StoreOptions options;
    options.vfs = vfs.name();
    const fs::path file = dir / "progress.db";
    auto store = SettingsStore::open(file, options);
    store->set_int("save_Cash", 0);
    ASSERT_TRUE(store->flush());
    // Leaves 160 KB, room for about 39 logged pages of 4120 bytes. The 1500 flushes below write
    // over 6 MB to the log in total, so they fit only if its space is used again and again.
    vfs.set_capacity(vfs.used() + 160 * 1024);
    testing::internal::CaptureStderr();
    int saved = 0;
    for (int i = 1; i <= 1500; ++i) {
        store->set_int("save_Cash", i);
        // There is no pause for folding between flushes here, so the log has to stay within the
        // limit even when the writer never waits.
        saved += store->flush() ? 1 : 0;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(saved, 1500);
    store.reset();
    auto reopened = SettingsStore::open(file);
    expect_same_content(reopened->all(), {{"save_Cash", std::int32_t{1500}}});
}

// A full disk: every value stays in memory, the trouble is said once, the space a failed write
// took is given back, and the first flush after space returns saves it all.
TEST(SettingsStore, AFullDiskKeepsEveryValueAndSavesThemWhenSpaceReturns) {
    TempDir dir;
    TestVfs vfs(dir.path());
    StoreOptions options;
    options.vfs = vfs.name();
    const fs::path file = dir / "progress.db";
    // Saved without the limited VFS, so that the file has a good state on disk before the space
    // runs out.
    write_store(file, {{"save_Cash", std::int32_t{10}}});
    auto store = SettingsStore::open(file, options);
    ASSERT_TRUE(store->durable());
    vfs.set_capacity(vfs.used() + 6000);  // room for a page of the log, not for a flush

    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) {
        store->set_int("save_Cash", 11 + i);
        // The round number in the key makes every row new, so the unsaved set grows by 300 in each
        // round and later flushes have ever more to write.
        for (int k = 0; k < 300; ++k)  // new rows: the file must grow by several pages
            store->set_int("key_" + std::to_string(i) + "_" + std::to_string(k), k);
        EXPECT_FALSE(store->flush()) << "round " << i;
    }
    const std::string full = testing::internal::GetCapturedStderr();
    // Shows that the flushes failed for want of space and not for some other reason.
    EXPECT_GT(vfs.refused_writes(), 0);
    // Fifty flushes failed, but the trouble is told once; the next line comes only when saving
    // works again.
    ASSERT_EQ(lines_of(full).size(), 1u) << full;
    EXPECT_NE(full.find("cannot save progress to " + file.string()), std::string::npos) << full;
    EXPECT_NE(full.find("kept in memory"), std::string::npos) << full;
    EXPECT_EQ(size_or_zero(file.string() + "-wal"), 0u) << "a failed write gives its space back";
    // The last round has i = 49, and 11 + 49 = 60: memory follows the newest value although no
    // flush got through.
    EXPECT_EQ(*store->find("save_Cash"), SettingValue(std::int32_t{60}));
    // "save_Cash" was set fifty times but counts once, and each of the 50 rounds added 300 keys of
    // its own: 15001 in all.
    EXPECT_EQ(store->unsaved_keys().size(), 1u + 50u * 300u) << "what a game ending now would lose";

    vfs.set_capacity(std::nullopt);
    testing::internal::CaptureStderr();
    store->set_int("save_Cash", 61);
    EXPECT_TRUE(store->flush());
    const std::string back = testing::internal::GetCapturedStderr();
    ASSERT_EQ(lines_of(back).size(), 1u) << back;
    EXPECT_NE(back.find("saved to " + file.string() + " again"), std::string::npos) << back;
    EXPECT_TRUE(store->unsaved_keys().empty());

    store.reset();
    auto reopened = SettingsStore::open(file);
    EXPECT_EQ(reopened->all().size(), 1u + 50u * 300u);
    EXPECT_EQ(*reopened->find("save_Cash"), SettingValue(std::int32_t{61}));
    // The last key of the last round, to show that the late values were saved along with the early
    // ones.
    EXPECT_EQ(*reopened->find("key_49_299"), SettingValue(std::int32_t{299}));
}

TEST(SettingsStore, FailedFlushIsReportedOnceAndRetriedLater) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    auto store = SettingsStore::open(file);
    store->set_int("score", 1);
    ASSERT_TRUE(store->flush());

    // Another connection holds the write lock, so the store cannot write.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    store->set_int("score", 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    const std::string report = testing::internal::GetCapturedStderr();
    // Two failed flushes, one line: the second failure is the same trouble and is not repeated.
    EXPECT_EQ(lines_of(report).size(), 1u) << report;
    EXPECT_NE(report.find(file.string()), std::string::npos) << report;
    EXPECT_EQ(*store->find("score"), SettingValue(std::int32_t{2}));

    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    // Nothing was set since the failure, so this succeeds in saving 2 only because the failed
    // flushes kept the key as unsaved.
    EXPECT_TRUE(store->flush());
    store.reset();
    auto reopened = SettingsStore::open(file);
    expect_same_content(reopened->all(), {{"score", std::int32_t{2}}});
}

TEST(SettingsStore, InMemoryStoreNeverTouchesDiskOrComplains) {
    testing::internal::CaptureStderr();
    auto store = SettingsStore::in_memory();
    store->set_int("score", 1);
    store->set_float("floorY", 0.5f);
    // False because nothing was written to a file, yet no complaint follows: for this store that
    // is the normal state and not a failure.
    EXPECT_FALSE(store->flush());
    expect_same_content(store->all(), {{"score", std::int32_t{1}}, {"floorY", 0.5f}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store->durable());
    EXPECT_TRUE(store->file().empty());
    // Differs from a store whose file cannot be written, which lists its keys as unsaved after a
    // failed flush.
    EXPECT_TRUE(store->unsaved_keys().empty()) << "nothing of it was meant to last";
}

}  // namespace
