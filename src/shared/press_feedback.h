// Press feedback: a button shrinks to its pressed scale when a finger goes down on it and takes
// its released scale, slightly larger, when that finger lifts; some classes also play a clip in
// the release hook. Every button class (or family of classes) has its own row; this table is the
// one place they are written down, and the Button base (shared/button.h) is driven by it.
#pragma once

#include <algorithm>
#include <array>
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
};

namespace feedback {

// The rows of the three large families. Their members are listed once, in their own tables
// (skin_choices, skin_offers, the challenge table), and each member's type asks for its
// family's row.
inline constexpr std::string_view selection_buttons = "selection buttons";
inline constexpr std::string_view purchase_buttons = "purchase buttons";
inline constexpr std::string_view challenge_cards = "challenge cards";

// clang-format off
inline constexpr std::array<FeedbackRow, 24> table = {{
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
    {"PlayAgain",         {{0.94f, 0.94f, 1}, {1, 1, 1}},                   ""},
    {"ad_30",             {{0.4f, 0.4f, 1},   {0.43714f, 0.43714f, 1}},     ""},
    {"adds_button",       {{0.5f, 0.5f, 1},   {0.55f, 0.55f, 1}},           ""},
    {"SoundSwitch",       {{0.96f, 0.96f, 1}, {1, 1, 1}},                   ""},
    {"SettingsClose",     {{0.9f, 0.9f, 1},   {1, 1, 1}},                   ""},
    {"FullScreenSwitch",  {{0.96f, 0.96f, 1}, {1, 1, 1}},                   ""},
    {"BackupSave",        {{0.96f, 0.96f, 1}, {1, 1, 1}},                   ""},
    {"BackupRestore",     {{0.96f, 0.96f, 1}, {1, 1, 1}},                   ""},
    {selection_buttons,   {{0.23f, 0.23f, 1}, {0.25f, 0.25f, 1}},           ""},
    {purchase_buttons,    {{0.4f, 0.4f, 1},   {0.4252297f, 0.4252297f, 1}}, ""},
    {challenge_cards,     {{0.97f, 0.97f, 1}, {1, 1, 1}},                   ""},
}};
// clang-format on

// The row of a class or family; throws std::out_of_range for a name that has none (a button
// made without a row is a programming error, caught by every test that loads it). A member of
// a family has no row of its own: ask the button (Button::feedback_row).
const FeedbackRow& row(std::string_view name);
// The row of a class or family, or nullptr for a name without one.
const FeedbackRow* find_row(std::string_view name);

}  // namespace feedback
