// The keys under which the game keeps the player's progress, byte for byte as the game has
// always written them (existing exports and saves depend on the exact spelling, odd as it is),
// and the one table of them (progress_keys, below): each key's type, writers and import rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "shared/skins.h"

enum class KeyType { integer, floating };

namespace keys {

// Integers.
inline constexpr std::string_view save_Cash = "save_Cash";
inline constexpr std::string_view save_Emerald = "save_Emerald";
inline constexpr std::string_view Choose_ball = "Choose_ball";
inline constexpr std::string_view score = "score";
inline constexpr std::string_view maxScore = "maxScore";
inline constexpr std::string_view score1 = "score1";
// Careful: the first letter is the Cyrillic "с" (U+0441, bytes D1 81), not the Latin "c".
// Spelt out in escapes so that nobody "fixes" it; "cash1" with a Latin c is a different key.
inline constexpr std::string_view cash1 =
    "\xD1\x81"
    "ash1";
inline constexpr std::string_view levels = "levels";
inline constexpr std::string_view game = "game";
inline constexpr std::string_view daily_save = "daily_save";
inline constexpr std::string_view ad = "ad";
inline constexpr std::string_view is_paused = "is_paused";
// The sound switch of the main menu's settings: 1 while the player has the sound turned off, 0
// (or absent, as in every store from before the switch) while it is on.
inline constexpr std::string_view sound_off = "sound_off";

// Floats.
inline constexpr std::string_view floorY = "floorY";
inline constexpr std::string_view MaxFloorY = "MaxFloorY";

// Families of integer keys: "floor1" .. "floor4" and "ball_2_bought", "ball_3_bought" .. up to
// the last skin (there is no such key for ball 1).
inline constexpr int first_challenge_category = 1;
inline constexpr int last_challenge_category = 4;
inline constexpr int first_ball_for_sale = 2;
inline constexpr int last_ball = skin_count;

// The text around the number of a family's keys.
inline constexpr std::string_view challenge_index_start = "floor";
inline constexpr std::string_view ball_bought_start = "ball_", ball_bought_end = "_bought";

// The key of a challenge category's current challenge index.
inline std::string challenge_index(int category) {
    return std::string(challenge_index_start) + std::to_string(category);
}
inline std::string ball_bought(int skin) {
    return std::string(ball_bought_start) + std::to_string(skin) + std::string(ball_bought_end);
}

namespace detail {
// The number written in decimal without leading zeros at the start of `text`, if it lies in
// [lo, hi]; `rest` receives what follows it.
constexpr std::optional<int> leading_number(std::string_view text, int lo, int hi, std::string_view& rest) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && n < 3 && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    if (n == 0 || (n > 1 && text[0] == '0') || value < lo || value > hi) return std::nullopt;
    rest = text.substr(n);
    return value;
}
}  // namespace detail

}  // namespace keys

// What an import of the progress (--import-store, the page's importProgress) takes under an
// integer key beside its type, and what the export leaves out: the values the game itself can
// write there, from `lo` to `hi`. Another value is refused with "key "K" holds N" and `refusal`
// (and " lo to hi" when `says_the_range`). A float key takes any finite float.
struct KeyRule {
    std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    std::string_view refusal = "";
    bool says_the_range = false;
};

namespace rule {
inline constexpr KeyRule any{};
inline constexpr KeyRule balance{0, std::numeric_limits<std::int32_t>::max(), ", a negative balance; use 0 or more"};
inline constexpr KeyRule bought{0, 1, "; a skin is bought (1) or not (0)"};
inline constexpr KeyRule sound_switch{0, 1, "; the sound is off (1) or on (0)"};
inline constexpr KeyRule skin{1, skin_count, ", but the skins are numbered", true};
}  // namespace rule

// One row of the table of progress keys: the key (of a family, the text before its number), the
// type it holds, the game folders whose scripts write it, and its import rule. A family's keys
// are `name`, a number from `first` to `last` in decimal without leading zeros, then `suffix`.
struct ProgressKey {
    std::string_view name;
    KeyType type;
    std::string_view writers;
    KeyRule rule = rule::any;
    int first = 0, last = 0;
    std::string_view suffix = "";
};

// Every key the game keeps, once: key_type, the import and the export read this table, and a new
// key is a constant above and a row here.
inline constexpr ProgressKey progress_keys[] = {
    {keys::save_Cash, KeyType::integer,
     "gameplay (Control, a coin), adverts (ad_30), collection (coin skins), challenges (cards)", rule::balance},
    {keys::save_Emerald, KeyType::integer,
     "gameplay (Control, an emerald), death_panel (respawn_1_button), collection (emerald skins)", rule::balance},
    {keys::Choose_ball, KeyType::integer, "collection (ball_1 .. ball_24), menus (main_menu_controll, the first skin)",
     rule::skin},
    {keys::score, KeyType::integer, "gameplay (Control, at the saw)"},
    {keys::maxScore, KeyType::integer, "gameplay (Control, at the saw)"},
    {keys::score1, KeyType::integer, "gameplay (Control, at the saw), challenges (points cards)"},
    {keys::cash1, KeyType::integer, "gameplay (Control, a coin), challenges (coin cards)"},
    {keys::levels, KeyType::integer, "gameplay (Control, a score marker), challenges (level cards)"},
    {keys::game, KeyType::integer, "menus (Button_play), death_panel (play again), challenges (games cards)"},
    {keys::daily_save, KeyType::integer, "challenges (challenge_controll, the first draw)"},
    {keys::ad, KeyType::integer, "adverts (adds_spawn)"},
    {keys::is_paused, KeyType::integer, "death_panel (Button_pause, Button_pause_2)"},
    {keys::sound_off, KeyType::integer, "menus (SoundSwitch)", rule::sound_switch},
    {keys::floorY, KeyType::floating, "gameplay (Control, a new floor)"},
    {keys::MaxFloorY, KeyType::floating, "gameplay (you_score)"},
    {keys::challenge_index_start, KeyType::integer, "challenges (challenge_controll, the cards)", rule::any,
     keys::first_challenge_category, keys::last_challenge_category},
    {keys::ball_bought_start, KeyType::integer, "collection (ball_2_buy .. ball_24_buy)", rule::bought,
     keys::first_ball_for_sale, keys::last_ball, keys::ball_bought_end},
};

// The row of a key the game keeps; nullptr for any other key.
constexpr const ProgressKey* find_progress_key(std::string_view key) {
    for (const ProgressKey& row : progress_keys) {
        if (row.last == 0) {
            if (key == row.name) return &row;
            continue;
        }
        std::string_view rest;
        if (key.starts_with(row.name) &&
            keys::detail::leading_number(key.substr(row.name.size()), row.first, row.last, rest) && rest == row.suffix)
            return &row;
    }
    return nullptr;
}

// The type the game keeps under a key of its own; nullopt for any other key.
inline std::optional<KeyType> key_type(std::string_view key) {
    if (const ProgressKey* row = find_progress_key(key)) return row->type;
    return std::nullopt;
}

namespace keys {
using ::key_type;
using ::KeyType;
}  // namespace keys
