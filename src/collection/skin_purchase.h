// The purchase buttons, "ball_2_buy", "ball_3_buy" ...: one type, one row of skin_offers each.
// A click buys the skin when the balance covers its price and it is not bought yet; the button
// leaves the scene 0.4 s later, uncovering the skin's selection button.
#pragma once

#include <string>

#include "collection/skin_offers.h"
#include "shared/button.h"

class SkinPurchase final : public Button {
public:
    static constexpr double hide_after = 0.4;  // seconds of game-clock time

    explicit SkinPurchase(const SkinOffer& offer)
        : Button(feedback::purchase_buttons), offer_(offer), flag_key_(keys::ball_bought(offer.skin)) {}

    Clip click_L;  // the refusal click
    Clip buy;

    void bind(FieldBinder& f) override;
    void methods(MethodTable& m) override {
        m("Active", [this] { Active(); });
    }
    void on_start() override;
    void frame() override;
    void on_click() override;
    // Takes the button out of the scene; reached through the delayed call a purchase makes.
    void Active() { object().set_active(false); }

    const SkinOffer& offer() const { return offer_; }
    int balance() const { return balance_; }
    int bought_flag() const { return bought_; }

private:
    void read_store();

    SkinOffer offer_;
    std::string flag_key_;  // "ball_<skin>_bought"
    int balance_ = 0;       // cash or emerald, by the skin's currency
    int bought_ = 0;        // the skin's bought flag
    DelayedCall hide_later_{*this, "Active"};
};
