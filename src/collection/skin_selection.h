// The skin selection buttons: one type, one row per skin. A click makes the button's skin the
// skin in use; every frame each button shows its selection marker while its skin is the one
// stored. Two members also keep a balance label: ball_1 the coins (with a coin marker of a
// colour theme drawn at random), lemon_ball the emeralds.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "shared/button.h"
#include "shared/facts.h"
#include "shared/skins.h"

enum class BalanceLabel { none, coins, emeralds };

struct SkinChoice {
    std::string_view class_name;
    int skin;
    bool flushes;  // the emerald skins make the choice durable at once
    BalanceLabel label;
};

// The rows, from the classes and skins of scenes/facts.json ("skin_choices"): the skins sold for
// emeralds flush their choice, ball_1 (the first skin) keeps the coin balance and the first skin
// sold for emeralds the emerald balance.
constexpr std::array<SkinChoice, skin_count> make_skin_choices() {
    std::array<SkinChoice, skin_count> rows{};
    bool emerald_label_given = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const facts::SkinChoice& c = facts::skin_choices[i];
        bool for_emeralds = false;
        for (const facts::SkinOffer& o : facts::skin_offers)
            if (o.skin == c.skin) for_emeralds = o.currency == facts::Currency::emeralds;
        BalanceLabel label = BalanceLabel::none;
        if (i == 0) label = BalanceLabel::coins;
        if (for_emeralds && !emerald_label_given) label = BalanceLabel::emeralds, emerald_label_given = true;
        rows[i] = {c.class_name, c.skin, for_emeralds, label};
    }
    return rows;
}
inline constexpr std::array<SkinChoice, skin_count> skin_choices = make_skin_choices();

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
