// The main menu's button to the challenge board. Its light shows, from outside the board, that
// a reward is waiting: it is worked out once, at the start hook, from the same challenge table
// the board uses.
#pragma once

#include <array>

#include "challenges/challenge_table.h"
#include "shared/button.h"

class button_chalenges final : public MenuButton {
public:
    button_chalenges() : MenuButton("button_chalenges") {}
    ObjectRef challenge_true;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;

private:
    // Each category's counter (fields score, cash, game, levels: "cash" is the coins counter,
    // not the balance) and current challenge index (floor1 ... floor4), by the challenge table.
    std::array<int, challenges::category_count> counter_{}, current_{};
};
