// The facts the scene generators read from scenes/facts.json (the saws, the themes, the buttons'
// released scales, the floor spacing, the respawn depth, the challenge table, the skins on sale
// and their selection classes) and the C++ constants that say the same:
// a change on one side only fails here, naming the fact and both values.
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "adverts/ad_tiles.h"
#include "challenges/challenge_table.h"
#include "collection/skin_offers.h"
#include "collection/skin_selection.h"
#include "death_panel/respawn_offers.h"
#include "gameplay/chasers.h"
#include "gameplay/control.h"
#include "gameplay/props.h"
#include "gameplay/respawn_place.h"
#include "shared/press_feedback.h"
#include "shared/skins.h"

namespace {

using json = nlohmann::json;
using pointer = json::json_pointer;

// This text goes only into messages, and the test cases spell it out in their expected strings.
// read_facts opens the file through its own path under the source directory, so a moved file needs
// both changed.
const char* const facts_file = "scenes/facts.json";

json read_facts() {
    // A file that can't be opened is recorded as a non-fatal failure, because a fatal gtest
    // assertion can't be used in a function that returns a value.
    std::ifstream in(BALLCLIMB_SOURCE_DIR "/scenes/facts.json");
    if (!in) ADD_FAILURE() << facts_file << ": cannot open it";
    // The false turns parse exceptions off: bad or empty input gives a discarded value, for which
    // is_object() is false. Callers must test that before going on, because value() throws on
    // anything but an object.
    return json::parse(in, nullptr, false);
}

// One constant of the code: where scenes/facts.json holds the same fact, and its value.
struct CodeFact {
    // For a feedback class the file doesn't list, this holds a readable note containing "(no row"
    // instead, which disagreements recognizes and doesn't look up.
    std::string path;      // a JSON pointer into the facts file
    std::string constant;  // the C++ name
    json value;            // a number (float) or a string
};

// Gives the position of a class in the file's released_scales, or -1 when it is absent. A missing
// list reads as an empty array, and a row with no class reads as "".
int index_of_class(const json& facts, std::string_view name) {
    // value() returns a copy; binding it to a const reference keeps that copy alive until the
    // function returns.
    const json& rows = facts.value("released_scales", json::array());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value("class", "") == name) return static_cast<int>(i);
    return -1;
}

// Pairs the constants with their places in the file. The facts themselves are needed only to find
// the released scales by class; the other paths follow from fixed names and row numbers.
std::vector<CodeFact> code_facts(const json& facts) {
    // A path may appear more than once when several constants repeat one fact, as with
    // /respawn_depth. Each such constant is compared separately and gets its own message.
    std::vector<CodeFact> v = {
        {"/floor_spacing", "control::floor_spacing", control::floor_spacing},
        {"/respawn_depth", "respawn_depth", respawn_depth},
        {"/respawn_depth", "props::record_below_floor", props::record_below_floor},
        {"/respawn_price", "respawn_price", respawn_price},
        {"/column_half_width", "control::column_half_width", control::column_half_width},
        {"/respawn_room/ledge", "respawn_room::ledge", respawn_room::ledge},
        {"/respawn_room/saw", "respawn_room::saw", respawn_room::saw},
        {"/respawn_room/above", "respawn_room::above", respawn_room::above},
        {"/respawn_room/footing", "respawn_room::footing", respawn_room::footing},
        {"/respawn_room/step", "respawn_room::step", respawn_room::step},
        {"/advert_reward", "advert_reward", advert_reward},
    };
    // Rows are matched by position, so the file must keep the order of the code's table: i = 2
    // pairs /saws/2/x with saw_rows[2].x. Swapping two rows on one side shows up as differing
    // values.
    for (std::size_t i = 0; i < saw_rows.size(); ++i) {
        std::string at = "/saws/" + std::to_string(i), c = "saw_rows[" + std::to_string(i) + "]";
        v.push_back({at + "/class", c + ".class_name", saw_rows[i].class_name});
        v.push_back({at + "/x", c + ".x", saw_rows[i].x});
        v.push_back({at + "/below", c + ".below", saw_rows[i].below});
    }
    // The floors of a theme stand in two code tables, and both are held against the same fact. The
    // field of a coin marker comes from a separate list, coin_markers, with the same numbering as
    // the themes.
    for (std::size_t i = 0; i < theme_count; ++i) {
        std::string n = std::to_string(i), at = "/themes/" + n;
        v.push_back({at + "/floors", "themes[" + n + "].floors", themes[i].floors});
        v.push_back({at + "/floors", "floor_set_fields[" + n + "]", floor_set_fields[i]});
        v.push_back({at + "/coin_marker", "themes[" + n + "].coin_marker", themes[i].coin_marker});
        v.push_back({"/coin_markers/" + n + "/field", "coin_marker_fields[" + n + "]", coin_marker_fields[i]});
    }
    for (std::size_t i = 0; i < challenges::categories.size(); ++i) {
        const challenges::CategoryRow& row = challenges::categories[i];
        std::string at = "/challenge_categories/" + std::to_string(i),
                    c = "challenges::categories[" + std::to_string(i) + "]";
        v.push_back({at + "/category", c + ".category", row.category});
        v.push_back({at + "/name", c + ".name", row.name});
        v.push_back({at + "/cards", c + ".cards", row.cards});
        v.push_back({at + "/light", c + ".light", row.light});
    }
    for (std::size_t i = 0; i < challenges::table.size(); ++i) {
        const challenges::ChallengeRow& row = challenges::table[i];
        std::string at = "/challenges/" + std::to_string(i), c = "challenges::table[" + std::to_string(i) + "]";
        v.push_back({at + "/class", c + ".class_name", row.class_name});
        v.push_back({at + "/category", c + ".category", row.category});
        v.push_back({at + "/index", c + ".index", row.index});
        v.push_back({at + "/threshold", c + ".threshold", row.threshold});
        v.push_back({at + "/reward", c + ".reward", row.reward});
    }
    for (std::size_t i = 0; i < skin_choices.size(); ++i) {
        std::string at = "/skin_choices/" + std::to_string(i), c = "skin_choices[" + std::to_string(i) + "]";
        v.push_back({at + "/class", c + ".class_name", skin_choices[i].class_name});
        v.push_back({at + "/skin", c + ".skin", skin_choices[i].skin});
    }
    for (std::size_t i = 0; i < skin_offers.size(); ++i) {
        std::string at = "/skin_offers/" + std::to_string(i), c = "skin_offers[" + std::to_string(i) + "]";
        v.push_back({at + "/skin", c + ".skin", skin_offers[i].skin});
        // The currency is compared by what currency_name gives for it, so the file must use that
        // same name.
        v.push_back({at + "/currency", c + ".currency", currency_name(skin_offers[i].currency)});
        v.push_back({at + "/price", c + ".price", skin_offers[i].price});
    }
    // Unlike the lists above, these rows are matched by class name, so the file and
    // feedback::table may order them differently. Only x and y of the released scale are compared;
    // the pressed scale isn't.
    for (const FeedbackRow& row : feedback::table) {
        int i = index_of_class(facts, row.class_name);
        std::string c = "feedback::table \"" + std::string(row.class_name) + "\" released";
        std::string at = "/released_scales/" + std::to_string(i) + "/scale";
        // Without a row there is no index to build a path from. The x and y entries then share
        // this note, so one missing class yields two messages.
        if (i < 0) at = "/released_scales (no row of class \"" + std::string(row.class_name) + "\")";
        v.push_back({i < 0 ? at : at + "/0", c + ".x", row.scales.released.x});
        v.push_back({i < 0 ? at : at + "/1", c + ".y", row.scales.released.y});
    }
    return v;
}

// Numbers are narrowed to float and printed with seven digits, so a constant stored as the double
// nearest to its float still reads as -1.68 and not as a long tail of digits. Strings go through
// dump(), which puts them in quotes.
std::string shown(const json& v) {
    if (!v.is_number()) return v.dump();
    std::ostringstream s;
    s << std::setprecision(7) << v.get<float>();
    return s.str();
}

// One message for each constant that scenes/facts.json lacks or says otherwise.
std::vector<std::string> disagreements(const json& facts) {
    // Walks from the code to the file, so a surplus row in the file goes unnoticed here;
    // rows_without_code looks for those.
    std::vector<std::string> out;
    for (const CodeFact& f : code_facts(facts)) {
        // The presence check has to come before at(), which throws when the pointer leads nowhere.
        if (f.path.find("(no row") != std::string::npos || !facts.contains(pointer(f.path))) {
            out.push_back(f.constant + " is " + shown(f.value) + " but " + facts_file + " has no " + f.path +
                          ": add it there");
            continue;
        }
        const json& said = facts.at(pointer(f.path));
        // Both numbers are compared as floats: -1.68 read from the file is a double and would
        // differ from -1.68f widened to double. A text where a number is expected counts as a
        // difference, and is_number() keeps get<float>() from throwing on it.
        bool same =
            f.value.is_number() ? said.is_number() && said.get<float>() == f.value.get<float>() : said == f.value;
        if (!same)
            out.push_back(f.path + ": " + facts_file + " says " + shown(said) + ", " + f.constant + " is " +
                          shown(f.value) + "; make them agree (then run the scene generators)");
    }
    return out;
}

// The lists of the facts file hold no row the code lacks.
std::vector<std::string> rows_without_code(const json& facts) {
    struct List {
        const char* name;
        const char* constant;
        std::size_t rows;
    };
    const List lists[] = {
        {"saws", "saw_rows", saw_rows.size()},
        {"themes", "themes", themes.size()},
        {"coin_markers", "coin_marker_fields", coin_marker_fields.size()},
        {"released_scales", "feedback::table", feedback::table.size()},
        {"challenge_categories", "challenges::categories", challenges::categories.size()},
        {"challenges", "challenges::table", challenges::table.size()},
        {"skin_choices", "skin_choices", skin_choices.size()},
        {"skin_offers", "skin_offers", skin_offers.size()},
    };
    std::vector<std::string> out;
    for (const List& l : lists) {
        // A list absent from the file counts as zero rows, so it is reported as a wrong count
        // instead of throwing.
        std::size_t n = facts.value(l.name, json::array()).size();
        if (n != l.rows)
            out.push_back(std::string(facts_file) + " lists " + std::to_string(n) + " " + l.name + ", " + l.constant +
                          " has " + std::to_string(l.rows));
    }
    // Released scales are matched by name, so equal counts aren't enough: a renamed class leaves
    // the count right. It is reported here by its new name, while disagreements reports the old
    // one as lacking a row.
    for (const json& row : facts.value("released_scales", json::array())) {
        std::string name = row.value("class", "");
        bool known = false;
        for (const FeedbackRow& r : feedback::table) known = known || r.class_name == name;
        if (!known)
            out.push_back(std::string(facts_file) + ": released scale of \"" + name + "\", no such class in " +
                          "feedback::table");
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

TEST(SceneFacts, TheFactsFileAndTheCodeAgreeRowByRow) {
    json facts = read_facts();
    // This must stop the test, since the lookups below need an object. The two checks after it
    // don't stop, so one run shows both reports.
    ASSERT_TRUE(facts.is_object()) << facts_file << ": not valid JSON, or not an object";
    auto wrong = disagreements(facts);
    EXPECT_TRUE(wrong.empty()) << joined(wrong);
    auto extra = rows_without_code(facts);
    EXPECT_TRUE(extra.empty()) << joined(extra);
}

// The check itself: a facts file changed in one place yields one message naming that fact and
// both values.
TEST(SceneFacts, AChangedFactIsNamedWithBothValues) {
    const json facts = read_facts();
    ASSERT_TRUE(facts.is_object());
    struct Case {
        const char* path;
        json value;
        const char* expected;  // the one message, or the start of it
    };
    const Case cases[] = {
        {"/floor_spacing", 16, "/floor_spacing: scenes/facts.json says 16, control::floor_spacing is 15"},
        {"/saws/2/x", -1.7, "/saws/2/x: scenes/facts.json says -1.7, saw_rows[2].x is -1.68"},
        {"/themes/4/coin_marker", "pinkCoin",
         "/themes/4/coin_marker: scenes/facts.json says \"pinkCoin\", themes[4].coin_marker is \"greenCoin\""},
        {"/skin_offers/8/price", 400, "/skin_offers/8/price: scenes/facts.json says 400, skin_offers[8].price is 500"},
        {"/skin_choices/13/class", "emerald_ball",
         "/skin_choices/13/class: scenes/facts.json says \"emerald_ball\", "
         "skin_choices[13].class_name is \"emerald_ball_14\""},
        {"/released_scales/5/scale/1", 0.97,
         "/released_scales/5/scale/1: scenes/facts.json says 0.97, feedback::table \"Button_pause\" released.y is "
         "0.9733332"},
        {"/challenges/13/reward", 25,
         "/challenges/13/reward: scenes/facts.json says 25, challenges::table[13].reward is 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts from a fresh copy, so a change can't carry over into the next one.
        json changed = facts;
        changed[pointer(c.path)] = c.value;
        auto wrong = disagreements(changed);
        // Exactly one message also requires that the unchanged file agrees with the code: a real
        // difference elsewhere fails here too. Stopping on a mismatch protects the wrong[0] below.
        ASSERT_EQ(wrong.size(), 1u) << joined(wrong);
        // rfind with position 0 matches only at the start, so the advice that disagreements
        // appends needn't be repeated in the cases.
        EXPECT_EQ(wrong[0].rfind(c.expected, 0), 0u) << wrong[0];
    }
    // Both values of the respawn depth come from one fact: changing it names both constants.
    json changed = facts;
    changed["respawn_depth"] = 8;
    EXPECT_EQ(disagreements(changed).size(), 2u) << joined(disagreements(changed));
    // A row taken away is missing for the code and miscounted.
    changed = facts;
    // The three messages are the class, x and below of saw_rows[3], whose paths are gone. That
    // count relies on row 3 being the last: erasing an earlier row would move later ones down and
    // set them against the wrong constants.
    changed["saws"].erase(3);
    auto wrong = disagreements(changed);
    EXPECT_EQ(wrong.size(), 3u) << joined(wrong);
    EXPECT_EQ(rows_without_code(changed).size(), 1u) << joined(rows_without_code(changed));
}

}  // namespace
