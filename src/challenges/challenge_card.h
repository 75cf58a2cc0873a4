// The 24 challenge cards: one type, each class a row of the challenge table. A click on a shown
// card whose challenge is met claims it: the reward is added to the coin balance, the category's
// counter is cleared, the category's next challenge is drawn, and the card hides itself (the
// board then shows the card of the new challenge). Every click plays `locked`.
//
// The four families differ only by their category's row: which counter and index they use,
// whether a claim flushes, and the points cards' once-per-visit guard. (Five classes declare
// their last three fields in another order; fields bind by name, so nothing else differs.)
#pragma once

#include <vector>

#include "challenges/challenge_table.h"
#include "shared/button.h"

class ChallengeCard final : public Button {
public:
    explicit ChallengeCard(challenges::ChallengeRow row);

    ObjectRef challenge;           // the card as the board shows it
    std::vector<ObjectRef> coins;  // coin markers: the start hook shows one of the first five
    Clip locked;
    LabelRef progressText;  // our own: "37 / 50", how far the player is
    ObjectRef progressBar;  // our own: the track's fill, stretched from its left end to the share met

    void bind(FieldBinder& f) override;
    void on_start() override;
    void frame() override;
    void on_click() override;

    const challenges::ChallengeRow& row() const { return row_; }
    int counter_field() const { return counter_; }
    int index_field() const { return index_; }
    bool paid_this_visit() const { return yes != 0; }

    // The markers a card draws among.
    static constexpr int coin_choices = 5;

private:
    const challenges::ChallengeRow row_;
    const challenges::CategoryRow& category_;
    int counter_ = 0;  // score, cash1, game or levels: the counter as last read
    int cash = 0;      // the coin balance as last read
    int yes = 0;       // points cards: 1 once this card paid in this visit
    int index_ = 0;    // floor1 ... floor4

    bool claimable() const;
    void show_progress();
};
