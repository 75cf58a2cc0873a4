// What the death panel says of the game that ended, and its way straight into the next one: the
// score, the best score and "NEW BEST", and play again.
#pragma once

#include "shared/button.h"

// Fills the panel's scores in every frame the panel is up, the first one included. The best that
// stood when the game began is read at the scene's start, so this sits on an object live from
// then on (the panel's own objects start only when it first opens, after the saw contact has
// stored a beaten best).
class PanelScores final : public GameScript {
public:
    ObjectRef panel;  // the panel's backdrop, shown while the panel is up
    LabelRef score_text, best_text;
    ObjectRef new_best;  // shown when this game beat the best that stood when it began
    ObjectRef watch;     // WatchLastGame, shown where the game just played can be watched
    void bind(FieldBinder& f) override {
        f("panel", panel);
        f("score_text", score_text);
        f("best_text", best_text);
        f("new_best", new_best);
        f("watch", watch);
    }
    void on_start() override;
    void on_frame() override;

    // The score of a game stored at its last saw contact beats the best that stood when it began;
    // an equal score does not.
    static bool beaten(int score, int best_at_start) { return score > best_at_start; }

private:
    int best_at_start_ = 0;
};

// A way out of the death panel that ends the game: a tap while a paid respawn is on its way does
// nothing, so the paid one is not thrown away; otherwise it clicks and the choice is made.
class PanelExit : public Button {
public:
    explicit PanelExit(const char* name) : Button(name) {}
    ObjectRef respawn, respawn_1;  // the two offers
    Clip click;

    void bind(FieldBinder& f) override {
        f("respawn", respawn);
        f("respawn_1", respawn_1);
        f("click", click);
    }
    void on_click() final;

private:
    virtual void choose() = 0;
};

// Play again: a new game from the death panel in one tap, counted as the main menu's play counts
// it.
class PlayAgain final : public PanelExit {
public:
    PlayAgain() : PanelExit("PlayAgain") {}

private:
    void choose() override;
};

// "WATCH": the game that just ended played back from its start, on a store of its own; the game
// is over once it is tapped (no respawn follows), and the playback's end or its close button
// leads on to the main menu, where "no thanks" leads.
class WatchLastGame final : public PanelExit {
public:
    WatchLastGame() : PanelExit("WatchLastGame") {}

private:
    void choose() override;
};
