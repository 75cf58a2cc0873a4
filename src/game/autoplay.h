// --autoplay and --games N: the bot plays from the main menu on, through the same buttons and
// controls a player uses; with --games it prints one JSON line per game and stops after N.
#pragma once

#include <memory>
#include <vector>

#include "platform/app.h"

class Autopilot;

std::vector<ExtraFlag> autoplay_flags();

class Autoplay {
public:
    // Reads --autoplay / --games from the options; inactive when neither was given.
    explicit Autoplay(const AppOptions& options, std::string& error);
    ~Autoplay();
    bool active() const { return active_; }
    // Hooks the bot into the app's loop.
    void attach(AppHooks& hooks);

private:
    void before_step(Engine& engine);
    bool active_ = false;
    long long games_left_ = -1;  // -1: play on forever
    std::unique_ptr<Autopilot> pilot_;
    double waited_ = 0;
    int last_scene_ = -1;
    bool declined_ = false;
    bool panel_up_ = false;
};
