// The screen of a recorded game played back in the game scene: a "REPLAY" mark and a close
// button in a corner, and where the device shares recordings (the browser) a button that saves
// the recording to a file and one that shares it as a link, beside the close. The player's
// fingers reach only these while the playback runs (they are tagged as its controls).
#pragma once

#include "shared/button.h"

// Shows the screen's objects while a playback runs; the scene starts them hidden.
class PlaybackScreen final : public GameScript {
public:
    ObjectRef mark, close, save, share;

    void bind(FieldBinder& f) override {
        f("mark", mark);
        f("close", close);
        f("save", save);
        f("share", share);
    }
    void on_start() override;
};

// Leaves the playback for where it was started from; Back (Escape) does the same.
class PlaybackClose final : public Button {
public:
    PlaybackClose() : Button("PlaybackClose") {}
    Clip click;

    void bind(FieldBinder& f) override {
        f("click", click);
        Button::bind(f);
    }
    void on_click() override;
};

// One type for two buttons: "PlaybackSave" hands the recording to the player as a file,
// "PlaybackShare" as a link that plays it.
class PlaybackShare final : public Button {
public:
    enum class Does { save, share };
    PlaybackShare(std::string name, Does does) : Button(std::move(name)), does_(does) {}
    Clip click;

    void bind(FieldBinder& f) override {
        f("click", click);
        Button::bind(f);
    }
    void on_click() override;

private:
    Does does_;
};
