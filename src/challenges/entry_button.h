// The main menu's button to the challenge board. Its light shows, from outside the board, that
// a reward is waiting: it is worked out once, at the start hook, from the same challenge table
// the board uses.
#pragma once

#include "shared/button.h"

class button_chalenges final : public MenuButton {
public:
    button_chalenges() : MenuButton("button_chalenges") {}
    ObjectRef challenge_true;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;

private:
    int score = 0;  // "score1"
    int floor1 = 0, floor2 = 0, floor3 = 0, floor4 = 0;
    int cash = 0;  // "сash1", the coins counter, not the balance
    int game = 0, levels = 0;
};
