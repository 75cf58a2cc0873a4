// The challenge board's controller: draws the four current challenges on the first visit ever,
// keeps each category's current card shown, lights a category while its challenge is met, and
// shows the wallet with a coin marker of a theme drawn afresh on each visit.
#pragma once

#include <array>
#include <vector>

#include "challenges/challenge_table.h"
#include "shared/game_script.h"
#include "shared/skins.h"

class challenge_controll final : public GameScript {
public:
    LabelRef cashText, emeraldText;
    std::array<ObjectRef, challenges::category_count> lights;              // challenge1_true ...
    std::array<std::vector<ObjectRef>, challenges::category_count> cards;  // floor1 ... floor4
    CoinMarkers coin_markers;                                              // greenCoin ... pinkCoin

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_frame() override;

    // What the board last read, for tests and the screenshot tool.
    int current(int category) const { return challenge_[category - 1]; }
    int counter(int category) const;
    int colour_theme() const { return color; }

private:
    int emerald = 0, cash = 0, color = 0;
    // Each category's counter (fields score1, cash1, game, levels), by the challenge table.
    std::array<int, challenges::category_count> counters_{};
    std::array<int, challenges::category_count> challenge_{};  // challenge1 ... challenge4
    int daily = 0;

    void read_counters();
    void show_wallet();
    void show_current_cards();
};
