// The main menu's button to the ball collection. It owns the offer light, switched on at the
// start of each visit when some unbought skin is affordable right now.
#pragma once

#include <array>

#include "collection/skin_offers.h"
#include "shared/button.h"

class Buttons_ball final : public MenuButton {
public:
    Buttons_ball() : MenuButton("Buttons_ball") {}

    ObjectRef lightB;  // the offer light; the scene starts it inactive
    int cash = 0;
    int emerald = 0;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;

    // The bought flags as read at the start hook, skin 2 first.
    const std::array<int, skin_offers.size()>& bought_flags() const { return bought_; }

private:
    std::array<int, skin_offers.size()> bought_{};  // ball_2_bought ... ball_24_bought
};
