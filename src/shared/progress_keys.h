// The keys under which the game keeps the player's progress, byte for byte as the game has
// always written them (existing exports and saves depend on the exact spelling, odd as it is).
#pragma once

#include <cstddef>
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

// The key of a challenge category's current challenge index.
inline std::string challenge_index(int category) { return "floor" + std::to_string(category); }
inline std::string ball_bought(int skin) { return "ball_" + std::to_string(skin) + "_bought"; }

namespace detail {
// The number written in decimal without leading zeros at the start of `text`, if it lies in
// [lo, hi]; `rest` receives what follows it.
inline std::optional<int> leading_number(std::string_view text, int lo, int hi, std::string_view& rest) {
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

// The type the game keeps under a key of its own; nullopt for any other key.
inline std::optional<KeyType> key_type(std::string_view key) {
    using namespace std::string_view_literals;
    constexpr std::string_view integers[] = {
        keys::save_Cash, keys::save_Emerald, keys::Choose_ball, keys::score, keys::maxScore,
        keys::score1,    keys::cash1,        keys::levels,      keys::game,  keys::daily_save,
        keys::ad,        keys::is_paused,    keys::sound_off,
    };
    if (key == keys::floorY || key == keys::MaxFloorY) return KeyType::floating;
    for (std::string_view k : integers)
        if (key == k) return KeyType::integer;

    std::string_view rest;
    if (key.starts_with("floor"sv) &&
        keys::detail::leading_number(key.substr(5), keys::first_challenge_category, keys::last_challenge_category,
                                     rest) &&
        rest.empty())
        return KeyType::integer;
    if (key.starts_with("ball_"sv) &&
        keys::detail::leading_number(key.substr(5), keys::first_ball_for_sale, keys::last_ball, rest) &&
        rest == "_bought"sv)
        return KeyType::integer;
    return std::nullopt;
}

namespace keys {
using ::key_type;
using ::KeyType;
}  // namespace keys
