// The pause menu of the game scene: the pause button opens it and freezes the game clock;
// continue, Button_pause_2, restart and quit are the ways out, each with the clock back at 1.
#pragma once

#include "shared/button.h"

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

// Freezes the game and opens the menu when a press on it ends, wherever the finger is by then;
// its release clip `click` follows the pause work.
class Button_pause final : public Button {
public:
    Button_pause() : Button("Button_pause") {}
    PauseMenuObjects menu;  // continued ... button_2

    void bind(FieldBinder& f) override {
        menu.bind(f);
        Button::bind(f);  // click
    }

    // True while the menu this button opened is on screen.
    bool menu_open() const;

private:
    void released() override;
    [[maybe_unused]] int paused = 0;
};

// Undoes everything the pause button did, in one release.
class Button_pause_2 final : public Button {
public:
    Button_pause_2() : Button("Button_pause_2") {}
    ObjectRef pause_button_1;
    PauseMenuObjects menu;  // continued ... button_2

    void bind(FieldBinder& f) override {
        f("pause_button_1", pause_button_1);
        menu.bind(f);
    }

private:
    void released() override;
    [[maybe_unused]] int paused = 0;
};

// Continue: unfreezes the clock and closes the menu (its own object last).
class button_continued final : public Button {
public:
    button_continued() : Button("button_continued") {}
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
class button_restart final : public Button {
public:
    button_restart() : Button("button_restart") {}
    void on_click() override;
};

// Quit: the main menu.
class button_quit final : public Button {
public:
    button_quit() : Button("button_quit") {}
    void on_click() override;
};
