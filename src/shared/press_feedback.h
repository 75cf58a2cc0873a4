// Press feedback: a button shrinks to its pressed scale when a finger goes down on it and takes
// its released scale, slightly larger, when that finger lifts; some classes also play a clip in
// the release hook. Every button class (or family of classes) has its own row; this table is the
// one place they are written down, and the Button base (shared/button.h) is driven by it.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "platform/object.h"

struct FeedbackScales {
    Vec3 pressed, released;
};

struct FeedbackRow {
    std::string_view class_name;  // the class, or the family's name
    FeedbackScales scales;
    // The clip field played by the release hook after the scale change ("" for none).
    std::string_view release_sound;
    // The classes of a family, each registered under its own name; empty for a single class.
    std::span<const std::string_view> members = {};

    bool covers(std::string_view name) const {
        return name == class_name || std::find(members.begin(), members.end(), name) != members.end();
    }
};

namespace feedback {

// clang-format off
// The members of the three large families, in their declared order.
inline constexpr std::array<std::string_view, 24> selection_buttons = {
    "ball_1", "ball_2", "ball_3", "ball_4", "ball_5", "ball_6",
    "ball_7", "ball_8", "ball_9", "ball_10", "ball_11", "ball_12",
    "lemon_ball", "emerald_ball_14", "aple_ball_15", "eye_ball_16", "lemon_red_ball_17", "mandarine_ball_18",
    "eath_ball_19", "melon_ball_20", "wheel_ball_21", "candy_ball", "diamond_ball", "coin_ball",
};
inline constexpr std::array<std::string_view, 23> purchase_buttons = {
    "ball_2_buy", "ball_3_buy", "ball_4_buy", "ball_5_buy", "ball_6_buy", "ball_7_buy",
    "ball_8_buy", "ball_9_buy", "ball_10_buy", "ball_11_buy", "ball_12_buy", "ball_13_buy",
    "ball_14_buy", "ball_15_buy", "ball_16_buy", "ball_17_buy", "ball_18_buy", "ball_19_buy",
    "ball_20_buy", "ball_21_buy", "ball_22_buy", "ball_23_buy", "ball_24_buy",
};
inline constexpr std::array<std::string_view, 24> challenge_cards = {
    "score_50_points", "score_60_points", "score_70_points", "score_80_points",
    "score_90_points", "score_100_points", "collect_50_coins", "collect_60_coins",
    "collect_70_coins", "collect_80_coins", "collect_90_coins", "collect_100_coins",
    "play_10_games", "play_20_games", "play_30_games", "play_40_games",
    "play_50_games", "play_60_games", "complet_50_levels", "complete_60_levels",
    "complete_70_levels", "complete_80_levels", "complete_90_levels", "complete_100_levels",
};

inline constexpr std::array<FeedbackRow, 18> table = {{
    {"Button_play",       {{1.28f, 1.28f, 1}, {1.315f, 1.315f, 1}},         "click_l"},
    {"Button_settings",   {{1.2f, 1.2f, 1},   {1.27f, 1.27f, 1}},           "click_l"},
    {"Button_back",       {{0.65f, 0.6f, 1},  {0.688f, 0.619f, 1}},         "click_l"},
    {"Buttons_ball",      {{1.2f, 1.2f, 1},   {1.237f, 1.237f, 1}},         "click_l"},
    {"button_chalenges",  {{1.2f, 1.2f, 1},   {1.237f, 1.237f, 1}},         "click_l"},
    {"Button_pause",      {{0.9f, 0.9f, 1},   {0.9733332f, 0.9733332f, 1}}, "click"},
    {"Button_pause_2",    {{0.9f, 0.9f, 1},   {0.9733332f, 0.9733332f, 1}}, ""},
    {"button_continued",  {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}},   ""},
    {"button_restart",    {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}},   ""},
    {"button_quit",       {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}},   ""},
    {"respawn_button",    {{2.3f, 2.3f, 1},   {2.367743f, 2.367743f, 1}},   ""},
    {"respawn_1_button",  {{2, 2, 1},         {2.13195f, 2.13195f, 1}},     ""},
    {"no_thanks",         {{1.58f, 1.58f, 1}, {1.591483f, 1.591483f, 1}},   ""},
    {"ad_30",             {{0.4f, 0.4f, 1},   {0.43714f, 0.43714f, 1}},     ""},
    {"adds_button",       {{0.5f, 0.5f, 1},   {0.55f, 0.55f, 1}},           ""},
    {"selection buttons", {{0.23f, 0.23f, 1}, {0.25f, 0.25f, 1}},           "", selection_buttons},
    {"purchase buttons",  {{0.4f, 0.4f, 1},   {0.4252297f, 0.4252297f, 1}}, "", purchase_buttons},
    {"challenge cards",   {{0.97f, 0.97f, 1}, {1, 1, 1}},                   "", challenge_cards},
}};
// clang-format on

// The row of a class or family member; throws std::out_of_range for a class that has none (a
// button registered without a row is a programming error, caught by every test that loads it).
const FeedbackRow& row(std::string_view class_name);
// The row of a class or family member, or nullptr for a class without press feedback.
const FeedbackRow* find_row(std::string_view class_name);

}  // namespace feedback
