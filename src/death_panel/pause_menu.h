// The pause menu of the game scene: the pause button opens it and freezes the game clock;
// continue, Button_pause_2, restart and quit are the ways out, each with the clock back at 1.
#pragma once

#include "shared/game_script.h"
#include "shared/press_feedback.h"

// Playing and paused differ in which of these objects are shown.
struct PauseMenuObjects {
    ObjectRef continued, restart, quit, background, button_1, button_2;
    void bind(FieldBinder& f) {
        f("continued", continued);
        f("restart", restart);
        f("quit", quit);
        f("background", background);
        f("button_1", button_1);
        f("button_2", button_2);
    }
};

// Freezes the game and opens the menu when a press on it ends, wherever the finger is by then.
class Button_pause final : public GameScript {
public:
    PauseMenuObjects menu;  // continued ... button_2
    Clip click;

    void bind(FieldBinder& f) override {
        menu.bind(f);
        f("click", click);
    }
    void on_start() override { AudioS = own_sound_player(); }
    void on_press() override { feedback_.press(object()); }
    void on_release() override;

    // True while the menu this button opened is on screen.
    bool menu_open() const;

private:
    [[maybe_unused]] int paused = 0;
    PressFeedback feedback_{feedback::Button_pause};
};

// Undoes everything the pause button did, in one release.
class Button_pause_2 final : public GameScript {
public:
    ObjectRef pause_button_1;
    PauseMenuObjects menu;  // continued ... button_2

    void bind(FieldBinder& f) override {
        f("pause_button_1", pause_button_1);
        menu.bind(f);
    }
    void on_press() override { feedback_.press(object()); }
    void on_release() override;

private:
    [[maybe_unused]] int paused = 0;
    PressFeedback feedback_{feedback::Button_pause_2};
};

// A menu button that acts on a completed click; press and release give only the feedback.
class MenuButton : public GameScript {
public:
    void on_press() override { feedback_.press(object()); }
    void on_release() override { feedback_.release(object()); }

protected:
    explicit MenuButton(FeedbackScales scales) : feedback_(scales) {}

private:
    PressFeedback feedback_;
};

// Continue: unfreezes the clock and closes the menu (its own object last).
class button_continued final : public MenuButton {
public:
    button_continued() : MenuButton(feedback::button_continued) {}
    ObjectRef restart, quit, background, button_1, button_2;

    void bind(FieldBinder& f) override {
        f("restart", restart);
        f("quit", quit);
        f("background", background);
        f("button_1", button_1);
        f("button_2", button_2);
    }
    void on_click() override;
};

// Restart: a fresh game scene (not counted as a game).
class button_restart final : public MenuButton {
public:
    button_restart() : MenuButton(feedback::button_restart) {}
    void on_click() override;
};

// Quit: the main menu.
class button_quit final : public MenuButton {
public:
    button_quit() : MenuButton(feedback::button_quit) {}
    void on_click() override;
};
