// The skin selection buttons: one type, one row per skin. A click makes the button's skin the
// skin in use; every frame each button shows its selection marker while its skin is the one
// stored. Two members also keep a balance label: ball_1 the coins (with a coin marker of a
// colour theme drawn at random), lemon_ball the emeralds.
#pragma once

#include <array>
#include <string_view>

#include "shared/button.h"
#include "shared/skins.h"

enum class BalanceLabel { none, coins, emeralds };

struct SkinChoice {
    std::string_view class_name;
    int skin;
    bool flushes;  // the emerald skins make the choice durable at once
    BalanceLabel label;
};

// clang-format off
inline constexpr std::array<SkinChoice, skin_count> skin_choices = {{
    {"ball_1", 1, false, BalanceLabel::coins},
    {"ball_2", 2, false, BalanceLabel::none},   {"ball_3", 3, false, BalanceLabel::none},
    {"ball_4", 4, false, BalanceLabel::none},   {"ball_5", 5, false, BalanceLabel::none},
    {"ball_6", 6, false, BalanceLabel::none},   {"ball_7", 7, false, BalanceLabel::none},
    {"ball_8", 8, false, BalanceLabel::none},   {"ball_9", 9, false, BalanceLabel::none},
    {"ball_10", 10, false, BalanceLabel::none}, {"ball_11", 11, false, BalanceLabel::none},
    {"ball_12", 12, false, BalanceLabel::none},
    {"lemon_ball", 13, true, BalanceLabel::emeralds},
    {"emerald_ball_14", 14, true, BalanceLabel::none},   {"aple_ball_15", 15, true, BalanceLabel::none},
    {"eye_ball_16", 16, true, BalanceLabel::none},       {"lemon_red_ball_17", 17, true, BalanceLabel::none},
    {"mandarine_ball_18", 18, true, BalanceLabel::none}, {"eath_ball_19", 19, true, BalanceLabel::none},
    {"melon_ball_20", 20, true, BalanceLabel::none},     {"wheel_ball_21", 21, true, BalanceLabel::none},
    {"candy_ball", 22, true, BalanceLabel::none},        {"diamond_ball", 23, true, BalanceLabel::none},
    {"coin_ball", 24, true, BalanceLabel::none},
}};
// clang-format on

class SkinSelection final : public Button {
public:
    explicit SkinSelection(const SkinChoice& row) : Button(feedback::selection_buttons), row_(row) {}

    ObjectRef choose;  // the selection marker of this skin
    // ball_1 only: the coin balance, its label and the coin markers of the six themes.
    int cash = 0;
    LabelRef cashText;
    CoinMarkers coin_markers;
    // lemon_ball only: the emerald balance and its label.
    int emerald = 0;
    LabelRef emeraldText;
    Clip click_L;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void frame() override;
    void on_click() override;

    const SkinChoice& row() const { return row_; }
    int ball_choose() const { return ball_choose_; }
    int color() const { return color_; }

private:
    void show_balance();

    SkinChoice row_;
    int ball_choose_ = 0;  // the skin index last read, or last stored here
    int color_ = 0;        // ball_1: the colour theme of this visit
};
