// --autoplay [PLAYER], --games N and --respawns N: the bot plays from the main menu on, through the same buttons and
// controls a player uses, as the player model named (one of player_models, the expert by default); with --games it
// prints one JSON line per game and stops after N; with --respawns it pays one emerald for a respawn up to N times a
// game, while it has emeralds; with --floor-cap it gives a game up at N floors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gameplay/autopilot.h"
#include "platform/app/app.h"

std::vector<ExtraFlag> autoplay_flags();
// The players --autoplay takes, from player_models, as a sentence says them: "novice, casual, ... or steady".
std::string autoplay_player_names();

class Autoplay {
public:
    // Reads --autoplay / --games from the options; inactive when neither was given.
    explicit Autoplay(const AppOptions& options, std::string& error);
    ~Autoplay();
    bool active() const { return active_; }
    // The floors at which it gives a game up (0: never).
    long long floor_cap() const { return floor_cap_; }
    // Hooks the bot into the app's loop.
    void attach(AppHooks& hooks);

private:
    void before_step(Engine& engine);
    void end_game(const GameResult& last);
    void tap(Engine& engine, const char* button);
    bool active_ = false;
    const PlayerModel* model_ = &expert_player;
    long long games_left_ = -1;  // -1: play on forever
    long long respawns_per_game_ = 0;
    long long floor_cap_ = 0;
    std::unique_ptr<Autopilot> pilot_;
    double waited_ = 0;
    int last_scene_ = -1;
    std::uint64_t last_loads_ = 0;
    double button_wait_ = -1;  // seconds after which the button in view is tapped (-1: not drawn yet)
    double last_look_ = -1;    // game-clock time of the last look (-1: none yet)
    // From the burst that ended the last game to the next first kick: its game-clock time, the taps since.
    double death_at_ = -1, pending_from_ = -1;
    int pending_taps_ = 0;
    long taps_at_death_ = 0;
    double from_death_ = -1;
    int from_death_taps_ = -1;
    bool declined_ = false, acted_ = false, given_up_ = false;
    bool panel_up_ = false;
    long long respawns_left_ = 0;
    bool respawned_ = false;                   // the last life began with a paid respawn
    std::vector<double> respawn_lives_;        // this game's: seconds alive after each paid respawn
    std::vector<int> respawn_layouts_;         // and the layout that life ended on
    std::vector<std::string> respawn_deaths_;  // and the saw that ended it
    std::vector<double> respawn_tapped_;       // and the seconds from its first tap to its end
    std::optional<GameResult> last_burst_;
};

// The bot started on an app already running (the page's demo, and the browser tests' way to a
// death): it takes over as `player` (a name --autoplay takes) in place of the one in `bot`, with
// its hooks in `hooks`, or with "" stops. "" when done, else what is wrong (and no bot plays).
std::string switch_autoplay(std::unique_ptr<Autoplay>& bot, AppHooks& hooks, const std::string& player);
