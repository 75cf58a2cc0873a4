// A bot that plays the game scene through the same path a player uses: it presses the two
// steering controls, and it reads only what is on screen (the ball's position from frame to
// frame, the solid shapes, saws and pickups in view, the score label). It is the evidence that
// the column can be climbed, a demo in the window (--autoplay), and with a player model a
// stand-in for slower, later, less precise thumbs than its own.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

class Engine;
class GameObject;
class Scene;

// What a person does that the bot does not, from how people were seen to play: a reaction drawn
// anew for each decision, a thumb that drifts off where it means, wrong halves, freezes, a late
// first tap and hurried taps while the danger cue glows. Seconds of the game clock throughout.
struct HumanTraits {
    double reaction_sd;         // of the reaction, drawn per decision around the model's reaction_delay
    double min_interval;        // between two taps at least
    float bias_sd;              // a slowly drifting aim bias (Ornstein-Uhlenbeck), world units
    double bias_time;           // and its time constant
    double wrong_half;          // share of taps that land on the other half of the screen
    double hesitation_rate;     // freezes a second at the start of play
    double hesitation_halving;  // seconds of play after which the rate is half as high (0: never)
    double hesitation_seconds;  // how long a freeze lasts, about
    float anticipation;         // seconds ahead it puts the ball it aims for (the bot: 0.4)
    double first_tap;           // seconds from its first game's first frame to its first tap, about
    double hurried_interval;    // while the danger cue shows, the shorter least interval (0: no hurry)
};

inline constexpr HumanTraits first_timer_traits{0.12, 0.26, 0.4f, 1.5, 0.08, 0.25, 120, 0.4, 0.0f, 2.5, 0.16};
inline constexpr HumanTraits steady_traits{0.08, 0.20, 0.0f, 1.5, 0.02, 0.03, 0, 0.3, 0.4f, 1.0, 0};

// How a player's thumb falls short of the bot's: it taps what it saw `reaction_delay` seconds
// ago, at most `taps_per_second`, and aims at a point off the one it means by a normal error of
// `aim_noise` world units. A blind one taps either side at random, as a first-time player does.
// A human one adds the traits above (and its taps_per_second is only a bound of its decisions).
struct PlayerModel {
    std::string_view name;
    double reaction_delay;  // seconds from seeing to the tap (a human one's mean)
    int taps_per_second;
    float aim_noise;     // standard deviation of the aim, world units
    bool blind = false;  // taps a random side after a random pause of up to twice its interval
    const HumanTraits* human = nullptr;
};

inline constexpr std::array<PlayerModel, 6> player_models = {{
    {"novice", 0.30, 4, 0.4f},
    {"casual", 0.25, 5, 0.3f},
    {"expert", 0.0, 10, 0.0f},  // the bot itself: a quick thumb that sees at once
    {"tapper", 0.0, 4, 0.0f, true},
    {"first-timer", 0.40, 4, 0.6f, false, &first_timer_traits},  // a new player's first games
    {"steady", 0.30, 5, 0.35f, false, &steady_traits},           // a player who has the hang of it
}};
inline constexpr const PlayerModel& expert_player = player_models[2];
// The model of that name, or nothing.
const PlayerModel* find_player_model(std::string_view name);

// How strongly the danger cue shows, 0 (not at all) to 1: what a player sees of the saws' threat
// (today the alpha of the HUD's red glow, `saw_glow`). The models read the cue through this only.
float danger_cue(const Scene& scene);

// One burst of the ball: what the game stood at, and how it came about.
struct GameResult {
    int floors = 0;  // floors climbed: the ball's best height in floor spacings
    int score = 0;   // as the score label shows it
    int coins = 0;   // picked up in this game
    int emeralds = 0;
    double seconds = 0;        // game-clock time from the scene's start to the death
    std::string death;         // the saw that caught the ball
    int layout = -1;           // the item of the floor template the ball burst on (0: the starting floor)
    double alive = 0;          // game-clock seconds from the ball's last appearance (start or respawn)
    float record = 0;          // the ball's best height when it burst
    double played = 0;         // seconds of this game with the ball in play (every life)
    double teeth_seconds = 0;  // of those, the seconds with a chasing saw's teeth inside the view
    // How often the ball fell 1, 2, ... 10 units below its record (each time it came that far down
    // again after being higher): how deep the slips go, against the saws' reach.
    std::array<int, 10> falls{};
    // Filled by the caller: each paid respawn of the game, the seconds alive after it and the
    // layout of the burst that ended that life.
    std::vector<double> respawns;
    std::vector<int> respawn_layouts;
    std::vector<std::string> respawn_deaths;  // and the saw that ended it
    std::vector<double> respawn_tapped;       // and the seconds from its first tap to its end (-1: none)
    int cue_starts = 0;                       // times the danger cue came on (from nothing) in play
    double cue_seconds = 0;                   // seconds in play with the cue showing
    double tapped = -1;                       // seconds from this life's first tap to the burst (-1: no tap)
    double cue_to_death = -1;  // seconds from the start of the cue showing at the burst to the burst (-1: none)
    double first_tap = -1;     // game-clock seconds from the scene's start to the first kick (-1: none)
    // Filled by the caller: from the burst that ended the game before to this game's first kick,
    // seconds of frames and taps (buttons and the kick), or -1 for the first game of a run.
    double from_death = -1;
    int from_death_taps = -1;
    std::string json() const;
};

class Autopilot {
public:
    // `seed` drives the model's aim error only, never the game's own draws.
    explicit Autopilot(Engine& engine, const PlayerModel& model = expert_player, std::uint64_t seed = 1);
    // Looks at the scene and presses or releases a steering control; call before each physics
    // step (or once a frame): everything it does is timed in seconds of the game clock, so it
    // plays the same however often it looks. Does nothing outside the game scene.
    void before_step();
    // The burst that just happened (once per burst: a respawned ball bursts again), or nothing.
    std::optional<GameResult> take_result();
    // At this many floors it gives the game up (0: never): a cap on very long games, for
    // measurements. The game's result then names `let_go_at_cap` as its death.
    void set_floor_cap(int floors) { floor_cap_ = floors; }
    // Watching only: it follows the game and gives its results, and never taps (a playback).
    void set_watch_only(bool watch) { watch_only_ = watch; }
    static constexpr const char* let_go_at_cap = "let go at the floor cap";
    // The best height the ball reached in this game.
    float best_height() const { return best_y_; }
    bool in_game() const { return in_game_; }
    // Steering taps so far, every game.
    long taps() const { return taps_; }
    // Seconds a person of this model takes to tap a button after it appears: a reaction and a
    // moment to read (`fallback` for the bot's own models, which wait as they always did).
    double button_delay(double fallback);

private:
    struct Box {
        float x0, y0, x1, y1;
    };
    void new_game();
    void steer(const GameObject& ball);
    // The shapes in a view centred at height `view_y`.
    void seen_shapes(float view_y, std::vector<Box>& solid, std::vector<Box>& saws) const;
    void tap(const char* control);
    void decide(const char* control);
    void human_frame(double dt);
    double reaction();
    bool tap_due(double now) const;
    int bursts_seen();
    int floor_item_at(float y) const;
    GameResult result_now(Scene* scene, std::string death);

    Engine& engine_;
    PlayerModel model_;
    double tap_interval_;  // seconds between two taps at least
    std::mt19937 aim_random_;
    std::normal_distribution<float> aim_error_;
    struct PlannedTap {
        double at;  // game-clock seconds
        const char* control;
    };
    std::deque<PlannedTap> planned_;  // seen and meant, not yet done
    // A human model's own state: its drifting bias, a freeze in progress, the last tap.
    std::normal_distribution<double> unit_{0.0, 1.0};
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
    float bias_ = 0, aim_ = 0;
    double freeze_until_ = -1, last_tap_ = -1e9, first_tap_at_ = 0, played_ = 0;
    bool danger_ = false;
    float cue_ = 0;  // the cue the frame before
    int cue_starts_ = 0;
    double cue_seconds_ = 0;
    double last_cue_start_ = -1, life_first_tap_ = -1, first_tap_ = -1;
    int games_begun_ = 0;   // games of this run so far
    double still_for_ = 0;  // seconds the ball has lain still
    long taps_ = 0;
    std::uint64_t scene_loads_ = 0;
    double last_look_ = 0;  // game-clock time of the last look at the ball
    int bursts_ = 0;
    const Scene* scene_ = nullptr;
    std::size_t roots_looked_at_ = 0;
    const GameObject* last_root_looked_at_ = nullptr;
    int bursts_counted_ = 0;
    double life_start_ = 0;
    bool in_game_ = false, ball_seen_ = false;
    double start_time_ = 0;
    int start_cash_ = 0, start_emeralds_ = 0;
    Vec2 last_pos_{}, velocity_{};
    float best_y_ = 0;
    double ready_at_ = 0;  // game-clock time before which it decides nothing new
    int floor_cap_ = 0;
    bool watch_only_ = false;
    double played_in_game_ = 0, teeth_seconds_ = 0;
    std::array<int, 10> falls_{};
    float fall_ = 0;  // below the record, the frame before
    bool capped_ = false;
    const char* held_ = nullptr;
    double held_since_ = 0;
    bool bursting_ = false;  // burst, and not yet hidden by the game
    std::optional<GameResult> result_;
    // A look's working lists, kept from look to look (one a physics step) so that none is
    // allocated anew each time.
    std::vector<Box> seen_solid_, seen_saws_;
    std::vector<std::pair<float, float>> blocked_, gaps_;
};
