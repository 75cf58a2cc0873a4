// The challenges: four categories, each measuring one progress counter of the store, and six
// challenges per category in rising threshold (the challenge index, 0 to 5). The board, the 24
// cards and the main menu's entry button all read this one table; scenes/facts.json repeats it
// for the scene generator (tests/shared/scene_facts_test.cpp checks that the two agree).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shared/progress_keys.h"

namespace challenges {

inline constexpr int category_count = 4;
inline constexpr int challenges_per_category = 6;

// What a category counts, where it keeps its current challenge, and how its cards differ.
struct CategoryRow {
    int category;                    // 1 points, 2 coins, 3 games, 4 levels
    std::string_view name;           // plain English, for messages and the scene generator
    std::string_view counter_key;    // the progress counter in the store
    std::string_view counter_field;  // the card's field that mirrors it
    std::string_view board_field;    // the board's field that mirrors it
    std::string_view entry_field;    // the entry button's field that mirrors it
    std::string_view index_field;    // the card's (and the entry button's) field for the current index
    std::string_view light;          // the board's completion light
    std::string_view cards;          // the board's card array, in challenge-index order
    bool flushes_on_claim;           // the points cards leave their claim pending
    bool once_per_visit;             // the points cards pay once per visit (field `yes`)
    bool reads_counter_at_start;     // the games and levels cards read it in the frame hook only
};

inline constexpr std::array<CategoryRow, category_count> categories = {{
    {1, "points", keys::score1, "score", "score1", "score", "floor1", "challenge1_true", "floor1", false, true, true},
    {2, "coins", keys::cash1, "cash1", "cash1", "cash", "floor2", "challenge2_true", "floor2", true, false, true},
    {3, "games", keys::game, "game", "game", "game", "floor3", "challenge3_true", "floor3", true, false, false},
    {4, "levels", keys::levels, "levels", "levels", "levels", "floor4", "challenge4_true", "floor4", true, false,
     false},
}};

// One challenge, and the card class that presents it.
struct ChallengeRow {
    std::string_view class_name;
    int category;
    int index;
    int threshold;  // met when the category's counter is at least this
    int reward;     // coins paid by a claim
};

// clang-format off
inline constexpr std::array<ChallengeRow, category_count * challenges_per_category> table = {{
    {"score_50_points",     1, 0, 50,  20}, {"score_60_points",     1, 1, 60,  25},
    {"score_70_points",     1, 2, 70,  30}, {"score_80_points",     1, 3, 80,  35},
    {"score_90_points",     1, 4, 90,  40}, {"score_100_points",    1, 5, 100, 45},
    {"collect_50_coins",    2, 0, 50,  10}, {"collect_60_coins",    2, 1, 60,  12},
    {"collect_70_coins",    2, 2, 70,  14}, {"collect_80_coins",    2, 3, 80,  16},
    {"collect_90_coins",    2, 4, 90,  18}, {"collect_100_coins",   2, 5, 100, 20},
    {"play_10_games",       3, 0, 10,  10}, {"play_20_games",       3, 1, 20,  20},
    {"play_30_games",       3, 2, 30,  30}, {"play_40_games",       3, 3, 40,  40},
    {"play_50_games",       3, 4, 50,  50}, {"play_60_games",       3, 5, 60,  60},
    {"complet_50_levels",   4, 0, 50,  10}, {"complete_60_levels",  4, 1, 60,  12},
    {"complete_70_levels",  4, 2, 70,  14}, {"complete_80_levels",  4, 3, 80,  16},
    {"complete_90_levels",  4, 4, 90,  18}, {"complete_100_levels", 4, 5, 100, 20},
}};
// clang-format on

constexpr const CategoryRow& category(int c) { return categories[c - 1]; }

// The challenge of a category at an index; nullptr for an index outside 0 to 5 (a store edited
// outside the game), which no counter meets.
constexpr const ChallengeRow* find(int category, int index) {
    for (const ChallengeRow& r : table)
        if (r.category == category && r.index == index) return &r;
    return nullptr;
}

constexpr bool met(int category, int index, int counter) {
    const ChallengeRow* r = find(category, index);
    return r && counter >= r->threshold;
}

// The store key of a category's current challenge index: "floor1" ... "floor4".
inline std::string index_key(int category) { return keys::challenge_index(category); }

}  // namespace challenges
