// The launch sequence and the buttons that only load a scene (and play a sound).
#pragma once

#include "shared/button.h"
#include "shared/game_script.h"
#include "shared/scenes.h"

// One step of the launch sequence: the scene that carries it opens the next one after a fixed
// wait of game-clock time. The start-up scene's eClick and the loading scene's loading are the
// two rows registered in register_menus.
struct LaunchStep {
    double wait;
    int next_scene;
};

class LaunchWait final : public GameScript {
public:
    explicit LaunchWait(LaunchStep step) : step_(step) {}
    void methods(MethodTable& m) override {
        m("LoadLevel", [this] { LoadLevel(); });
    }
    void on_start() override { invoke(load_level_later_, step_.wait); }
    void LoadLevel() { load_scene(step_.next_scene); }

private:
    LaunchStep step_;
    DelayedCall load_level_later_{*this, "LoadLevel"};
};

// The main menu's play button: counts a game and opens the game scene.
class Button_play final : public MenuButton {
public:
    Button_play() : MenuButton("Button_play") {}
    int game = 0;  // the games counter as last stored here
    void bind(FieldBinder& f) override {
        f("game", game);
        MenuButton::bind(f);
    }
    void on_click() override;
};

// The main menu's gear: plays `click` and opens the settings panel (settings_panel.h).
class Button_settings final : public MenuButton {
public:
    Button_settings() : MenuButton("Button_settings") {}
    ObjectRef panel;  // the settings panel, hidden until the gear is clicked
    void bind(FieldBinder& f) override {
        f("panel", panel);
        MenuButton::bind(f);
    }
    void on_click() override {
        Audio(click);
        panel.set_active(true);
    }
};

class Button_back final : public MenuButton {
public:
    Button_back() : MenuButton("Button_back") {}
    void on_click() override;
};

// Opens the further scene; it has no start hook, so it fetches its sound player on each click.
class circle_balls final : public GameScript {
public:
    Clip click;
    void bind(FieldBinder& f) override { f("click", click); }
    void on_click() override;
};

class circle_balls_challebge final : public GameScript {
public:
    Clip click_L;
    void bind(FieldBinder& f) override { f("click_L", click_L); }
    void on_start() override { AudioS = own_sound_player(); }
    void on_click() override;
};
