// The challenges: four categories, each measuring one progress counter of the store, and six
// challenges per category in rising threshold (the challenge index, 0 to 5). The board, the 24
// cards and the main menu's entry button all read this one table. The challenges, and each
// category's number, name, card array and light, are written in scenes/facts.json and read here
// from its generated header; what the code alone needs of a category is added here.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shared/facts.h"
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

// A category's row: its facts from the facts header, and what the code adds to them.
constexpr CategoryRow category_row(const facts::ChallengeCategory& c, std::string_view counter_key,
                                   std::string_view counter_field, std::string_view board_field,
                                   std::string_view entry_field, std::string_view index_field, bool flushes_on_claim,
                                   bool once_per_visit, bool reads_counter_at_start) {
    return {c.category,  c.name,  counter_key, counter_field,    board_field,    entry_field,
            index_field, c.light, c.cards,     flushes_on_claim, once_per_visit, reads_counter_at_start};
}

static_assert(facts::challenge_categories.size() == category_count);
inline constexpr std::array<CategoryRow, category_count> categories = {{
    category_row(facts::challenge_categories[0], keys::score1, "score", "score1", "score", "floor1", false, true, true),
    category_row(facts::challenge_categories[1], keys::cash1, "cash1", "cash1", "cash", "floor2", true, false, true),
    category_row(facts::challenge_categories[2], keys::game, "game", "game", "game", "floor3", true, false, false),
    category_row(facts::challenge_categories[3], keys::levels, "levels", "levels", "levels", "floor4", true, false,
                 false),
}};

// One challenge (its card class, category, index, threshold and reward), and the table of them.
using ChallengeRow = facts::ChallengeRow;
inline constexpr const auto& table = facts::challenges;
static_assert(table.size() == category_count * challenges_per_category);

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
