// Recorded games shown again from inside the game: the application keeps the recordings and plays
// one back on a store of its own (so that nothing of the player's progress changes), and the scene
// scripts ask it through this. The engine's own offers none.
#pragma once

#include <string>

class Playbacks {
public:
    virtual ~Playbacks() = default;

    enum class Game { last, best };  // the game just played, and the best one kept

    // Whether that game can be shown now.
    virtual bool has(Game game) const {
        (void)game;
        return false;
    }
    // Shows the game from the next scene load on, and when it ends or is left, loads `back_to`.
    // False when it cannot (has() is false).
    virtual bool watch(Game game, int back_to) {
        (void)game;
        (void)back_to;
        return false;
    }
    // Whether a playback is on screen.
    virtual bool watching() const { return false; }
    // Leaves the playback on screen for the scene it was started from.
    virtual void leave() {}
    // The recording on screen, as its file holds it ("" when none): what the player may keep or
    // share from the playback's screen.
    virtual std::string recording() const { return {}; }
};
