#include "platform/settings_store.h"
#include "fixture.h"
#include "test_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a file with a connection of its own, as another program would.
void raw_sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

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
    const std::string before = "kept it as ";
    const std::string after = " and started with empty progress";
    std::size_t from = report.find(before);
    std::size_t to = report.find(after);
    if (from == std::string::npos || to == std::string::npos || to < from) return {};
    from += before.size();
    return fs::path(report.substr(from, to - from));
}

bool same_setting(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<std::int32_t>(a)) return a == b;
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) == std::bit_cast<std::uint32_t>(std::get<float>(b));
}

void expect_same_content(const SettingMap& actual, const SettingMap& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << key;
        EXPECT_TRUE(same_setting(it->second, value)) << key;
    }
}

// Opens a store and returns what it printed on stderr.
std::unique_ptr<SettingsStore> open_capturing(const fs::path& file, std::string& report) {
    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(file);
    report = testing::internal::GetCapturedStderr();
    return store;
}

const std::string kCyrillicCash1 =
    "\xD1\x81"
    "ash1";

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
        store->set_int("score", 4);
        ASSERT_NE(store->find("score"), nullptr);
        EXPECT_EQ(*store->find("score"), SettingValue(std::int32_t{4}));
        EXPECT_EQ(*store->find("floorY"), SettingValue(2.5f));
        EXPECT_EQ(store->find("missing"), nullptr);
        // Dropped without a flush: nothing reaches the file.
    }
    {
        auto store = SettingsStore::open(file);
        EXPECT_TRUE(store->all().empty());
        store->set_int("score", 5);
        store->set_float("floorY", 1.0f);
        EXPECT_TRUE(store->flush());
        store->set_int("levels", 9);  // after the last flush
    }
    auto store = SettingsStore::open(file);
    expect_same_content(store->all(), {{"score", std::int32_t{5}}, {"floorY", 1.0f}});
    EXPECT_TRUE(store->flush()) << "a flush with nothing to write succeeds";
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
        store->set_float("nan", 1.0f);
        ASSERT_TRUE(store->flush());
        store->set_float("nan", std::numeric_limits<float>::quiet_NaN());
        store->set_int("\xff\xfe", 1);
        store->set_int("fine", 1);
        EXPECT_TRUE(store->flush());
    }
    std::string report;
    auto store = open_capturing(file, report);
    EXPECT_EQ(report, "");
    expect_same_content(store->all(), {{"fine", std::int32_t{1}}});
}

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // expected inside the report
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void make_store_then(const fs::path& file, const std::string& sql) {
    {
        auto store = SettingsStore::open(file);
        store->set_int("score", 1);
        ASSERT_TRUE(store->flush());
    }
    raw_sql(file, sql);
}

const DamageCase kDamageCases[] = {
    {"random_bytes",
     [](const fs::path& file) {
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         write_bytes(file, bytes);
     },
     "not a database"},
    {"text_file", [](const fs::path& file) { write_bytes(file, "save_Cash=150\nscore=3\n"); }, "not a database"},
    {"truncated_database",
     [](const fs::path& file) {
         {
             auto store = SettingsStore::open(file);
             for (int i = 0; i < 3000; ++i) store->set_int("key_" + std::to_string(i), i);
             ASSERT_TRUE(store->flush());
         }
         fs::resize_file(file, fs::file_size(file) / 2);
     },
     "malformed"},
    {"foreign_schema", [](const fs::path& file) { raw_sql(file, "CREATE TABLE foo(x); INSERT INTO foo VALUES(1);"); },
     "foo"},
    {"text_value",
     [](const fs::path& file) { make_store_then(file, "INSERT INTO progress VALUES('save_Cash', 'lots')"); },
     "save_Cash"},
    {"blob_value",
     [](const fs::path& file) { make_store_then(file, "INSERT INTO progress VALUES('levels', x'0102')"); }, "levels"},
    {"integer_beyond_32_bits",
     [](const fs::path& file) { make_store_then(file, "UPDATE progress SET value = 4294967296 WHERE key = 'score'"); },
     "4294967296"},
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
    fs::copy_file(source, file);
    fs::copy_file(dir / "foreign.db-wal", dir / "progress.db-wal");
    sqlite3_close(db);
    const std::string original = read_bytes(file);
    const std::string original_wal = read_bytes(dir / "progress.db-wal");
    ASSERT_FALSE(original_wal.empty());

    std::string report;
    auto store = open_capturing(file, report);
    const fs::path aside = kept_copy(report);
    ASSERT_FALSE(aside.empty()) << report;
    EXPECT_TRUE(read_bytes(aside) == original);
    fs::path aside_wal = aside;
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
        write_bytes(file, "not a database, round " + std::to_string(round));
        std::string report;
        auto store = open_capturing(file, report);
        asides.push_back(kept_copy(report));
        ASSERT_FALSE(asides.back().empty()) << report;
    }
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
    options.check = [&](std::string_view key, const SettingValue& value) -> std::optional<std::string> {
        seen.emplace_back(key);
        if (key == "score" && value == SettingValue{std::int32_t{5}}) return "key \"score\" is odd";
        return std::nullopt;
    };

    testing::internal::CaptureStderr();
    auto store = SettingsStore::open(file, options);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ(seen, (std::vector<std::string>{"levels", "score"})) << "every value read is checked";
    ASSERT_EQ(lines_of(report).size(), 1u) << report;
    EXPECT_NE(report.find("key \"score\" is odd (it was 5)"), std::string::npos) << report;
    EXPECT_NE(report.find("moved it to " + file.string() + ".set-aside"), std::string::npos) << report;
    EXPECT_TRUE(store->durable());
    expect_same_content(store->all(), {{"levels", std::int32_t{1}}});
    EXPECT_NE(read_bytes(file.string() + ".set-aside").find("\"key\":\"score\""), std::string::npos);

    store->set_int("levels", 2);
    ASSERT_TRUE(store->flush());
    store.reset();
    std::string again;
    testing::internal::CaptureStderr();
    auto reopened = SettingsStore::open(file, options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    expect_same_content(reopened->all(), {{"levels", std::int32_t{2}}});
}

struct UnwritableCase {
    const char* name;
    std::function<fs::path(const TempDir&)> make;  // returns the store path
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

const UnwritableCase kUnwritableCases[] = {
    {"parent_is_a_file",
     [](const TempDir& dir) {
         write_bytes(dir / "afile", "x");
         return dir / "afile" / "progress.db";
     }},
    {"path_is_a_directory",
     [](const TempDir& dir) {
         fs::create_directories(dir / "progress.db");
         return dir / "progress.db";
     }},
};

class UnwritableStore : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableStore, RunsInMemoryAndSaysSoOnce) {
    TempDir dir;
    const fs::path file = GetParam().make(dir);
    std::string report;
    auto store = open_capturing(file, report);

    EXPECT_FALSE(store->durable());
    const auto lines = lines_of(report);
    ASSERT_EQ(lines.size(), 1u) << report;
    EXPECT_NE(lines[0].find("cannot write progress store " + file.string()), std::string::npos) << report;
    EXPECT_NE(lines[0].find("will not be kept"), std::string::npos) << report;

    store->set_int("score", 3);
    store->set_float("floorY", 1.5f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_same_content(store->all(), {{"score", std::int32_t{3}}, {"floorY", 1.5f}});
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableStore, testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(lines_of(report).size(), 1u) << report;
    EXPECT_NE(report.find(file.string()), std::string::npos) << report;
    EXPECT_EQ(*store->find("score"), SettingValue(std::int32_t{2}));

    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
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
    EXPECT_FALSE(store->flush());
    expect_same_content(store->all(), {{"score", std::int32_t{1}}, {"floorY", 0.5f}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store->durable());
    EXPECT_TRUE(store->file().empty());
}

}  // namespace
