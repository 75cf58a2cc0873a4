// Press feedback: a button shrinks to its pressed scale when a finger goes down on it and takes
// its released scale, slightly larger, when that finger lifts. Every button class has its own
// pair; this table is the one place they are written down.
#pragma once

#include <array>
#include <string_view>

#include "platform/object.h"

struct FeedbackScales {
    Vec3 pressed, released;
};

// The clip a class plays in its release hook, besides the scale change.
enum class ReleaseSound { none, click_l, click };

struct FeedbackRow {
    std::string_view class_name;  // or the family's name
    FeedbackScales scales;
    ReleaseSound release_sound;
};

namespace feedback {
// clang-format off
inline constexpr FeedbackScales Button_play      {{1.28f, 1.28f, 1}, {1.315f, 1.315f, 1}};
inline constexpr FeedbackScales Button_settings  {{1.2f, 1.2f, 1},   {1.27f, 1.27f, 1}};
inline constexpr FeedbackScales Button_back      {{0.65f, 0.6f, 1},  {0.688f, 0.619f, 1}};
inline constexpr FeedbackScales Buttons_ball     {{1.2f, 1.2f, 1},   {1.237f, 1.237f, 1}};
inline constexpr FeedbackScales button_chalenges {{1.2f, 1.2f, 1},   {1.237f, 1.237f, 1}};
inline constexpr FeedbackScales Button_pause     {{0.9f, 0.9f, 1},   {0.9733332f, 0.9733332f, 1}};
inline constexpr FeedbackScales Button_pause_2   {{0.9f, 0.9f, 1},   {0.9733332f, 0.9733332f, 1}};
inline constexpr FeedbackScales button_continued {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}};
inline constexpr FeedbackScales button_restart   {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}};
inline constexpr FeedbackScales button_quit      {{1.6f, 1.6f, 1},   {1.666667f, 1.666667f, 1}};
inline constexpr FeedbackScales respawn_button   {{2.3f, 2.3f, 1},   {2.367743f, 2.367743f, 1}};
inline constexpr FeedbackScales respawn_1_button {{2, 2, 1},         {2.13195f, 2.13195f, 1}};
inline constexpr FeedbackScales no_thanks        {{1.58f, 1.58f, 1}, {1.591483f, 1.591483f, 1}};
inline constexpr FeedbackScales ad_30            {{0.4f, 0.4f, 1},   {0.43714f, 0.43714f, 1}};
inline constexpr FeedbackScales adds_button      {{0.5f, 0.5f, 1},   {0.55f, 0.55f, 1}};
inline constexpr FeedbackScales selection_button {{0.23f, 0.23f, 1}, {0.25f, 0.25f, 1}};
inline constexpr FeedbackScales purchase_button  {{0.4f, 0.4f, 1},   {0.4252297f, 0.4252297f, 1}};
inline constexpr FeedbackScales challenge_card   {{0.97f, 0.97f, 1}, {1, 1, 1}};

inline constexpr std::array<FeedbackRow, 18> table = {{
    {"Button_play",      Button_play,      ReleaseSound::click_l},
    {"Button_settings",  Button_settings,  ReleaseSound::click_l},
    {"Button_back",      Button_back,      ReleaseSound::click_l},
    {"Buttons_ball",     Buttons_ball,     ReleaseSound::click_l},
    {"button_chalenges", button_chalenges, ReleaseSound::click_l},
    {"Button_pause",     Button_pause,     ReleaseSound::click},
    {"Button_pause_2",   Button_pause_2,   ReleaseSound::none},
    {"button_continued", button_continued, ReleaseSound::none},
    {"button_restart",   button_restart,   ReleaseSound::none},
    {"button_quit",      button_quit,      ReleaseSound::none},
    {"respawn_button",   respawn_button,   ReleaseSound::none},
    {"respawn_1_button", respawn_1_button, ReleaseSound::none},
    {"no_thanks",        no_thanks,        ReleaseSound::none},
    {"ad_30",            ad_30,            ReleaseSound::none},
    {"adds_button",      adds_button,      ReleaseSound::none},
    {"selection buttons", selection_button, ReleaseSound::none},
    {"purchase buttons", purchase_button,  ReleaseSound::none},
    {"challenge cards",  challenge_card,   ReleaseSound::none},
}};
// clang-format on
}  // namespace feedback

// The component a button carries: the scale change of its press and release hooks.
class PressFeedback {
public:
    constexpr explicit PressFeedback(FeedbackScales s) : scales_(s) {}
    void press(GameObject& o) const { o.set_local_scale(scales_.pressed); }
    void release(GameObject& o) const { o.set_local_scale(scales_.released); }
    const FeedbackScales& scales() const { return scales_; }

private:
    FeedbackScales scales_;
};
