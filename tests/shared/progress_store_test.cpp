/*
 * Checks how the game's progress is typed, stored, exported and imported. The tests fill a raw
 * SettingsStore, in memory or in a temporary directory, then reach it through ProgressStore,
 * open_progress_store, dump_json or import_json. Whole stores are compared as SettingMap values
 * with same_content, where an integer and a float never match and floats must agree to the bit.
 * Reports to stderr are part of the behaviour under test, so they are captured and read. Tests of
 * a file close one store before they open the next, so that the second sees only what reached the
 * disk.
 */
#include "shared/progress_store.h"
#include "fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/store_file.h"
#include "shared/progress_keys.h"
#include "shared/skins.h"

namespace fs = std::filesystem;

namespace {

// The type is compared first, so integer 1 and float 1.0 differ. Floats are compared by their bits
// because == would take -0.0 for 0.0 and would find a NaN unequal to itself. A value that is not
// an integer is read as a float, which relies on SettingValue holding no third type here.
bool same_setting(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<std::int32_t>(a)) return a == b;
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) == std::bit_cast<std::uint32_t>(std::get<float>(b));
}

// Same keys, same types, and floats equal to the bit.
bool same_content(const SettingMap& a, const SettingMap& b) {
    // With equal sizes, finding all the keys of a in b is enough: b has no room left for a key of
    // its own.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || !same_setting(it->second, value)) return false;
    }
    return true;
}

// Lists the integer keys only. The two float keys, floorY and MaxFloorY, are left out, and a test
// that needs them adds them itself. The challenge and skin keys are built from the ranges in keys,
// so they follow when a range changes.
std::vector<std::string> all_game_keys() {
    std::vector<std::string> k = {
        std::string(keys::save_Cash),  std::string(keys::save_Emerald), std::string(keys::Choose_ball),
        std::string(keys::score),      std::string(keys::maxScore),     std::string(keys::score1),
        std::string(keys::cash1),      std::string(keys::levels),       std::string(keys::game),
        std::string(keys::daily_save), std::string(keys::ad),           std::string(keys::is_paused),
        std::string(keys::sound_off),
    };
    for (int c = keys::first_challenge_category; c <= keys::last_challenge_category; ++c)
        k.push_back(keys::challenge_index(c));
    // The loop begins at the first skin for sale, as skin 1 has no bought flag: "ball_1_bought" is
    // tested below as an unknown key.
    for (int skin = keys::first_ball_for_sale; skin <= keys::last_ball; ++skin) k.push_back(keys::ball_bought(skin));
    return k;
}

// The keys go through a set before they are counted, so two constants with the same text would
// also show up, as a total below 40.
TEST(ProgressKeys, EveryGameKeyHasItsType) {
    const auto integers = all_game_keys();
    // The store's whole table of integer keys: 13 single keys, 4 challenge indices and a bought flag
    // for every skin but the first. Written out, as every save depends on the table: a new key,
    // category or skin changes the count here, on purpose.
    EXPECT_EQ(std::set<std::string>(integers.begin(), integers.end()).size(), 13u + 4u + 23u);
    for (const auto& key : integers) EXPECT_EQ(key_type(key), KeyType::integer) << key;
    EXPECT_EQ(key_type(keys::floorY), KeyType::floating);
    EXPECT_EQ(key_type(keys::MaxFloorY), KeyType::floating);
    EXPECT_EQ(keys::ball_bought(2), "ball_2_bought");
    EXPECT_EQ(keys::challenge_index(4), "floor4");
    // The first letter is the Cyrillic U+0441, two bytes in UTF-8. The literal is split because a
    // hex escape takes in as many hex digits as follow it, and the "a" of "ash1" is one.
    EXPECT_EQ(keys::cash1,
              "\xD1\x81"
              "ash1");
}

// A key is known only by its exact bytes. The list tries a Latin c, other letter case, a trailing
// space, a leading zero, a missing or added part, and numbers just outside the ranges, such as
// floor0 and floor5 around floor1 to floor4.
TEST(ProgressKeys, NearMissesAreUnknown) {
    const char* near_misses[] = {
        "cash1",   "Save_Cash",     "save_cash",       "floor0",       "floor5",         "floor01", "floor",
        "floor1 ", "ball_1_bought", "ball_02_bought",  "ball__bought", "ball_2_boughtx", "ball_2",  "floory",
        "",        "maxscore",      "ball_100_bought",
    };
    for (const char* key : near_misses) EXPECT_EQ(key_type(key), std::nullopt) << key;
    // The bound is taken from skin_count, so this stays the first number past the end when skins
    // are added, which a number written out would not.
    EXPECT_EQ(key_type(keys::ball_bought(skin_count + 1)), std::nullopt) << "no skin past the last";
}

TEST(ProgressStore, ReadsAreTypedAndFallBackToTheDefault) {
    auto settings = SettingsStore::in_memory();
    // The values are set on the raw store, which keeps the type of the call. "weird_int" therefore
    // holds a float whatever its name says, and the integer read of it must give the caller's
    // default, not 1.
    settings->set_int("score", 12);
    settings->set_float("floorY", 3.5f);
    settings->set_float("weird_int", 1.0f);
    ProgressStore progress(*settings);

    EXPECT_EQ(progress.get_int("score"), 12);
    EXPECT_EQ(progress.get_int("absent"), 0);
    EXPECT_EQ(progress.get_int("absent", -7), -7);
    EXPECT_EQ(progress.get_int("weird_int", -7), -7) << "a float is not read as an integer";
    EXPECT_EQ(progress.get_float("floorY"), 3.5f);
    EXPECT_EQ(progress.get_float("score"), 0.0f) << "an integer is not read as a float";
    EXPECT_EQ(progress.get_float("absent"), 0.0f);
}

TEST(ProgressStore, WritesKeepTheTypeOfTheGamesKeys) {
    auto settings = SettingsStore::in_memory();
    // The ProgressStore works on the store it is given and not on a copy, as the writes made here
    // are read back from settings below. The store has to outlive it.
    ProgressStore progress(*settings);
    // An integer written to a float key is converted: 40 ends up as 40.0f. Keys the game does not
    // know keep the type of the call, as the two custom ones show.
    progress.set_int(keys::MaxFloorY, 40);
    progress.set_int("custom", 1);
    progress.set_float("custom_float", 0.25f);
    progress.set_int(keys::score, 5);

    testing::internal::CaptureStderr();
    // The other direction loses the fraction, so it is refused: 6.5 is neither rounded nor stored,
    // the key is named on stderr, and the score stays at 5.
    progress.set_float(keys::score, 6.5f);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_NE(report.find("\"score\""), std::string::npos) << report;
    EXPECT_TRUE(same_content(
        settings->all(),
        {{"MaxFloorY", 40.0f}, {"custom", std::int32_t{1}}, {"custom_float", 0.25f}, {"score", std::int32_t{5}}}));
}

// One value stored under a known key with the wrong type, and the text that the report must
// contain about it.
struct WrongTypeCase {
    const char* name;
    bool as_float;  // how the wrong value is stored
    std::string key;
    const char* reason;
};
// GoogleTest finds this overload by the type's namespace and prints the case by its name. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const WrongTypeCase& c, std::ostream* os) { *os << c.name; }

class WrongType : public testing::TestWithParam<WrongTypeCase> {};

// A known key of the wrong type reads as its default; every other key keeps its value, and the
// file's copy of the odd one is kept in "<file>.set-aside", said once and not again next run.
TEST_P(WrongType, FallsBackForThatKeyAloneAndKeepsTheFilesCopyAside) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    {
        // The file is written through the raw store because ProgressStore would convert or refuse
        // the wrong type. The block ends the store's life before the file is opened again.
        auto settings = SettingsStore::open(file);
        settings->set_int("save_Cash", 100);
        settings->set_float("floorY", 45.0f);
        // This write comes last so that it replaces the good value when the case uses save_Cash or
        // floorY itself. The same key is erased from the expected content further down.
        if (GetParam().as_float)
            settings->set_float(GetParam().key, 2.5f);
        else
            settings->set_int(GetParam().key, 2);
        ASSERT_TRUE(settings->flush());
    }
    testing::internal::CaptureStderr();
    auto settings = open_progress_store(file);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(settings->durable());
    // One line break means one message: the two good keys must not be reported along with the odd
    // one.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    EXPECT_NE(report.find(GetParam().reason), std::string::npos) << report;
    EXPECT_NE(report.find(file.string() + ".set-aside"), std::string::npos) << report;
    SettingMap expected = {{"save_Cash", std::int32_t{100}}, {"floorY", 45.0f}};
    expected.erase(GetParam().key);
    EXPECT_TRUE(same_content(settings->all(), expected)) << dump_json(*settings);
    // The key is gone from the opened store, not set to zero. A later read finds nothing there and
    // so gives the caller's default.
    EXPECT_EQ(settings->find(GetParam().key), nullptr) << "reads as its default";

    // The side file holds one JSON object a line, with the key and the value as it was stored. 2.5
    // has an exact float form, so comparing it with the JSON number needs no tolerance.
    std::ifstream side(file.string() + ".set-aside");
    std::string line;
    ASSERT_TRUE(std::getline(side, line));
    const auto kept = nlohmann::json::parse(line);
    EXPECT_EQ(kept["key"], GetParam().key);
    EXPECT_EQ(kept["value"], GetParam().as_float ? nlohmann::json(2.5) : nlohmann::json(2));
    EXPECT_FALSE(std::getline(side, line)) << "one line per kept value";

    // The first store is closed before the file is opened a second time. That run must find
    // nothing to report, so the removal of the odd key has to have reached the file and not just
    // the memory.
    settings.reset();
    testing::internal::CaptureStderr();
    auto again = open_progress_store(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    EXPECT_TRUE(same_content(again->all(), expected)) << dump_json(*again);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores. The cases cover both directions and a key that is not plain ASCII.
INSTANTIATE_TEST_SUITE_P(Cases, WrongType,
                         testing::Values(WrongTypeCase{"float_in_integer_key", true, "score",
                                                       "key \"score\" holds a float, expected an integer"},
                                         WrongTypeCase{"float_in_wallet", true, "save_Cash", "holds a float"},
                                         WrongTypeCase{"float_in_cyrillic_cash1", true, std::string(keys::cash1),
                                                       "holds a float"},
                                         WrongTypeCase{"integer_in_float_key", false, "floorY",
                                                       "key \"floorY\" holds an integer, expected a float"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressStore, OpeningLeavesRightTypesAndUnknownKeysAlone) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    SettingMap before;
    {
        // The values are flushed and the store closed at the end of the block, so the second
        // opening reads them from the file. The copy in before is what it has to match, types
        // included.
        auto settings = SettingsStore::open(file);
        settings->set_int("score", 1);
        settings->set_float("floorY", 1.5f);
        settings->set_float("cash1", 2.5f);  // Latin c: not a game key, whatever it holds
        settings->set_int("somebody_elses", 3);
        ASSERT_TRUE(settings->flush());
        before = settings->all();
    }
    testing::internal::CaptureStderr();
    auto settings = open_progress_store(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(same_content(settings->all(), before));
}

// value_problem gives a text when the value is refused and nothing when it passes. It is stricter
// than set_int: integer 4 under MaxFloorY is refused here, while set_int on that key converts. Nor
// does float 1.0 pass for a bought flag, though it is a whole number.
TEST(ProgressStore, ValueCheckPassesRightTypesAndUnknownKeys) {
    struct Case {
        const char* key;
        SettingValue value;
        bool refused;
    } cases[] = {
        {"score", std::int32_t{1}, false},
        {"floorY", 1.5f, false},
        {"cash1", 2.5f, false},  // Latin c: not a game key, whatever it holds
        {"somebody_elses", std::int32_t{3}, false},
        {"ball_7_bought", 1.0f, true},
        {"MaxFloorY", std::int32_t{4}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressStore::value_problem(c.key, c.value).has_value(), c.refused) << c.key;
}

TEST(ProgressJson, DumpKeepsIntegersAndFloatsApartAndImportsBackExactly) {
    // 150 is stored once as an integer and once as a float, and only the ".0" in the text tells
    // them apart. 16777216 and 1e20 are whole numbers too and must still come out as floats, and
    // the smallest denormal must not turn into an integer 0.
    auto settings = SettingsStore::in_memory();
    settings->set_int("save_Cash", 150);
    settings->set_int("score", -3);
    settings->set_int(keys::cash1, 2147483647);
    settings->set_float("floorY", 150.0f);
    settings->set_float("MaxFloorY", 7.5f);
    settings->set_float("tenth", 0.1f);
    settings->set_float("big", 16777216.0f);
    settings->set_float("huge", 1e20f);
    settings->set_float("tiny", std::numeric_limits<float>::denorm_min());

    const std::string text = dump_json(*settings);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"save_Cash\":150,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"floorY\":150.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"MaxFloorY\":7.5"), std::string::npos) << text;
    // The search for "floorY" cannot hit inside "MaxFloorY", which has a capital F. Upper case
    // sorts before lower case, and the first byte of the Cyrillic key, 0xD1, sorts after "s"
    // because the bytes count as unsigned.
    EXPECT_LT(text.find("MaxFloorY"), text.find("floorY")) << "keys in byte order";
    EXPECT_LT(text.find("save_Cash"), text.find(std::string(keys::cash1))) << "keys in byte order";

    const auto parsed = nlohmann::json::parse(text);
    ASSERT_TRUE(parsed.is_object());
    for (const auto& [key, value] : parsed.items()) {
        // The parser's own choice between integer and float has to match the stored type, since
        // the text carries no other mark of it.
        bool stored_as_int = std::holds_alternative<std::int32_t>(*settings->find(key));
        EXPECT_EQ(value.is_number_integer(), stored_as_int) << key << " in " << text;
        EXPECT_EQ(value.is_number_float(), !stored_as_int) << key << " in " << text;
    }

    // Through a file and back: unknown keys are refused on import, so keep the game's only.
    TempDir dir;
    SettingMap known;
    for (const auto& [key, value] : settings->all())
        if (key_type(key)) known.emplace(key, value);
    auto game_only = SettingsStore::in_memory();
    game_only->replace_all(known);
    // 0.1f has no exact decimal of a few digits, so it shows whether the export writes enough of
    // them to get the same float back.
    game_only->set_float("MaxFloorY", 0.1f);
    {
        auto target = SettingsStore::open(dir / "progress.db");
        // This value is flushed first so that it is in the file before the import. If the import
        // merged instead of replacing, "levels" would survive and same_content would fail on the
        // size.
        target->set_int("levels", 9);  // replaced by the import
        ASSERT_TRUE(target->flush());
        std::string error;
        // The test does not call flush after the import, yet the reopened store must hold the new
        // content.
        ASSERT_TRUE(import_json(*target, dump_json(*game_only), error)) << error;
        EXPECT_EQ(error, "");
    }
    auto reopened = SettingsStore::open(dir / "progress.db");
    EXPECT_TRUE(same_content(reopened->all(), game_only->all())) << dump_json(*reopened);
}

// Whatever float the game holds, its export reads back as the same float.
TEST(ProgressJson, TheGamesOwnExportOfEveryFloatReadsBackBitForBit) {
    // The values sit at the edges of the type: the largest and the one below it, the smallest
    // normal and denormal ones, a negative zero. These are where too few digits, or a range check
    // on the wrong side, would show.
    const float cases[] = {std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::nextafter(std::numeric_limits<float>::max(), 0.0f),
                           -0.0f,
                           1e-38f};
    for (float f : cases) {
        auto settings = SettingsStore::in_memory();
        settings->set_float("floorY", f);
        const std::string text = dump_json(*settings);
        auto target = SettingsStore::in_memory();
        std::string error;
        ASSERT_TRUE(import_json(*target, text, error)) << text << ": " << error;
        const float* back = std::get_if<float>(target->find("floorY"));
        ASSERT_NE(back, nullptr) << text;
        // Compared as bits because -0.0f == 0.0f is true, so a lost sign would pass a plain
        // comparison.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(f)) << text;
    }
}

// Whatever a store holds, its export is a backup the game takes back: keys the game does not
// know and values it never writes stay out, and everything else comes back as it was.
TEST(ProgressJson, TheExportOfAnyStoreImportsBack) {
    std::vector<std::string> names = all_game_keys();
    // These add the float keys and names the game does not know: an empty one, the Latin "cash1",
    // and one that ends in a NUL byte. That last one is given its length, 11, as the string would
    // otherwise stop before the NUL.
    names.insert(names.end(), {std::string(keys::floorY), std::string(keys::MaxFloorY), "tenth", "",
                               std::string("Choose_bal\0", 11), "cash1"});
    using limits = std::numeric_limits<std::int32_t>;
    // The values lie on both sides of the limits the import checks: flags of 0 and 1 against 2,
    // the last skin against the one after it, and negative numbers for the balances.
    const std::int32_t ints[] = {0, 1, 2, -1, skin_count, skin_count + 1, limits::min(), limits::max()};
    const float floats[] = {0.0f,
                            -0.0f,
                            0.1f,
                            7.5f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // Exports a store, imports the text into an empty one and exports again: the second text must
    // equal the first. The stderr captures keep expected warnings out of the test's output, and
    // one has to be collected before the next begins.
    auto imports_back = [](const SettingsStore& settings) {
        testing::internal::CaptureStderr();
        const std::string text = dump_json(settings);
        testing::internal::GetCapturedStderr();
        auto back = SettingsStore::in_memory();
        std::string error;
        EXPECT_TRUE(import_json(*back, text, error)) << text << ": " << error;
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_json(*back), text) << "an export of the import is the same text";
        testing::internal::GetCapturedStderr();
        // The loop runs over the imported store, as the export may leave out keys of the source.
        // What did come back must have been in the source with the same type and bits.
        for (const auto& [key, value] : back->all()) {
            const SettingValue* was = settings.find(key);
            // The ASSERT leaves this lambda only, so the later rounds still run. It needs the
            // lambda to return void.
            ASSERT_NE(was, nullptr) << key << " came from nowhere: " << text;
            const float* f = std::get_if<float>(was);
            // An infinity or a NaN is exported as 0.0, so it cannot match its source and is not
            // compared.
            if (f == nullptr || std::isfinite(*f)) {
                EXPECT_TRUE(same_setting(value, *was)) << key << ": " << text;
            }
        }
    };

    // The seed is fixed and the standard defines this generator's output, so a failing round comes
    // back under the same number in the next run.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto settings = SettingsStore::in_memory();
        for (const std::string& key : names) {
            // A key is missing about one time in four. The other cases ignore its proper type, so
            // integer keys also get floats and the float keys integers, as a damaged store might
            // have them.
            switch (random() % 4) {
                case 0: settings->set_int(key, ints[random() % std::size(ints)]); break;
                case 1: settings->set_int(key, static_cast<std::int32_t>(random())); break;
                case 2: settings->set_float(key, floats[random() % std::size(floats)]); break;
                default: break;  // not there
            }
        }
        imports_back(*settings);
    }

    // And every import the fuzzer starts from.
    int corpus = 0;
    for (const auto& e : fs::directory_iterator(fs::path(BALLCLIMB_SOURCE_DIR) / "fuzz" / "corpus" / "store_import")) {
        SCOPED_TRACE(e.path().string());
        // Binary mode keeps the bytes as they are, NULs and line ends included. Files that the
        // import refuses are skipped, and the count at the end makes sure that not all of them
        // were.
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        auto settings = SettingsStore::in_memory();
        std::string error;
        if (!import_json(*settings, text, error)) continue;
        ++corpus;
        imports_back(*settings);
    }
    EXPECT_GT(corpus, 0) << "the corpus holds imports the game takes";
}

TEST(ProgressJson, NonFiniteFloatIsDumpedAsZeroWithAWarning) {
    auto settings = SettingsStore::in_memory();
    // JSON has no way to write an infinity, so the value is replaced. The warning must name the
    // key, as the text itself no longer shows that anything was lost.
    settings->set_float("floorY", std::numeric_limits<float>::infinity());
    testing::internal::CaptureStderr();
    const std::string text = dump_json(*settings);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(R"({"floorY":0.0})"));
    EXPECT_NE(report.find("floorY"), std::string::npos) << report;
}

TEST(ProgressJson, ImportAcceptsWholeNumbersForFloatKeysAndTheIntegerLimits) {
    auto settings = SettingsStore::in_memory();
    std::string error;
    ASSERT_TRUE(import_json(*settings,
                            R"({"floorY": 12, "score": -2147483648, "maxScore": 2147483647,)"
                            R"( "MaxFloorY": 1e3, "\u0441ash1": 4})",
                            error))
        << error;
    EXPECT_TRUE(same_content(settings->all(), {{"floorY", 12.0f},
                                               {"score", std::numeric_limits<std::int32_t>::min()},
                                               {"maxScore", std::numeric_limits<std::int32_t>::max()},
                                               {"MaxFloorY", 1000.0f},
                                               {std::string(keys::cash1), std::int32_t{4}}}));
}

// A skin number past the last, and the range of skin numbers as a refused import names it.
const std::string skin_past_the_last = R"({"Choose_ball": )" + std::to_string(skin_count + 1) + "}";
// Both strings live at namespace scope because a BadImport holds only a view or a pointer into
// them, and the cases are used long after the list is built.
const std::string skin_range = "1 to " + std::to_string(skin_count);

// The text is a view with a length so that it can contain a NUL byte. In that case the first
// object takes 12 bytes, the NUL is at offset 12, which the message must name, and the second
// object takes 16, 29 in all.
struct BadImport {
    const char* name;
    std::string_view text;
    std::vector<const char*> mentions;  // what the error message must name
};
void PrintTo(const BadImport& c, std::ostream* os) { *os << c.name; }

class RejectedImport : public testing::TestWithParam<BadImport> {};

TEST_P(RejectedImport, LeavesTheStoreUntouched) {
    TempDir dir;
    const fs::path file = dir / "progress.db";
    auto settings = SettingsStore::open(file);
    settings->set_int("save_Cash", 10);
    settings->set_float("floorY", 2.5f);
    ASSERT_TRUE(settings->flush());
    // This value exists in memory only, which lets the test tell two things apart: a refused
    // import must neither drop it nor write it to the file.
    settings->set_int("score", 1);  // not flushed yet
    const SettingMap before = settings->all();

    std::string error;
    EXPECT_FALSE(import_json(*settings, GetParam().text, error));
    for (const char* m : GetParam().mentions)
        EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' missing in: " << error;
    EXPECT_TRUE(same_content(settings->all(), before));

    // The store is closed with the score still not flushed. The file must hold just the two
    // flushed values; a score in it would mean that the refused import had saved the store.
    settings.reset();
    auto reopened = SettingsStore::open(file);
    EXPECT_TRUE(same_content(reopened->all(), {{"save_Cash", std::int32_t{10}}, {"floorY", 2.5f}}));
}

// For integer keys the way the number is written counts: 5.0 is refused although it is whole. The
// limits are tried one step outside, such as 2147483648 and -2147483649. In the last case two good
// values come before the bad one, so an import that applied entries as it read them would change
// the store.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedImport,
    testing::Values(
        BadImport{"not_json", R"({"score": 1)", {"not valid JSON"}}, BadImport{"empty_text", "", {"not valid JSON"}},
        BadImport{"text_after_a_nul_byte", std::string_view("{\"score\": 1}\0{\"save_Cash\": 9}", 29), {"NUL", "12"}},
        BadImport{"duplicate_key", R"({"save_Cash": 5, "score": 1, "save_Cash": 900})", {"\"save_Cash\"", "twice"}},
        BadImport{"negative_balance", R"({"save_Cash": -5})", {"\"save_Cash\"", "-5", "negative"}},
        BadImport{"negative_emeralds", R"({"save_Emerald": -1})", {"\"save_Emerald\"", "negative"}},
        BadImport{"bought_flag_of_two", R"({"ball_7_bought": 2})", {"\"ball_7_bought\"", "bought (1) or not (0)"}},
        BadImport{"sound_switch_of_two", R"({"sound_off": 2})", {"\"sound_off\"", "off (1) or on (0)"}},
        BadImport{"skin_zero", R"({"Choose_ball": 0})", {"\"Choose_ball\"", skin_range.c_str()}},
        BadImport{"skin_past_the_last", skin_past_the_last, {"\"Choose_ball\"", skin_range.c_str()}},
        BadImport{"array", "[1, 2]", {"JSON object", "array"}}, BadImport{"bare_number", "5", {"JSON object"}},
        BadImport{"string_value", R"({"score": "5"})", {"\"score\"", "string"}},
        BadImport{"null_value", R"({"save_Cash": null})", {"\"save_Cash\"", "null"}},
        BadImport{"boolean_value", R"({"ad": true})", {"\"ad\"", "boolean"}},
        BadImport{"nested_object", R"({"game": {"x": 1}})", {"\"game\"", "object"}},
        BadImport{"fraction_for_integer_key", R"({"score": 5.5})", {"\"score\"", "5.5", "whole number"}},
        BadImport{"float_literal_for_integer_key", R"({"levels": 5.0})", {"\"levels\"", "whole number"}},
        BadImport{"integer_too_large", R"({"score": 2147483648})", {"\"score\"", "2147483648"}},
        BadImport{"integer_too_small", R"({"score": -2147483649})", {"\"score\"", "-2147483649"}},
        BadImport{"huge_integer", R"({"save_Cash": 18446744073709551615})", {"\"save_Cash\""}},
        BadImport{"float_too_large", R"({"floorY": 1e39})", {"\"floorY\"", "float"}},
        BadImport{"float_just_beyond_the_largest", R"({"floorY": -3.4028236e38})", {"\"floorY\"", "float"}},
        BadImport{"unknown_key", R"({"save_Cash": 5, "coins": 1})", {"unknown key \"coins\""}},
        BadImport{"latin_cash1", R"({"cash1": 1})", {"unknown key \"cash1\"", "Cyrillic", "U+0441"}},
        BadImport{"one_bad_value_among_good", R"({"save_Cash": 99, "floorY": 1.0, "score": "x"})", {"\"score\""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
