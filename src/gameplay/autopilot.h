// A bot that plays the game scene through the same path a player uses: it presses the two
// steering controls, and it reads only what is on screen (the ball's position from frame to
// frame, the solid shapes, saws and pickups in view, the score label). It is the evidence that
// the column can be climbed, and a demo in the window (--autoplay).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

class Engine;
class GameObject;

struct GameResult {
    int floors = 0;  // floors climbed: the ball's best height in floor spacings
    int score = 0;   // as the score label shows it
    int coins = 0;   // picked up in this game
    int emeralds = 0;
    double seconds = 0;  // game-clock time from the scene's start to the death
    std::string death;   // the saw that caught the ball
    std::string json() const;
};

class Autopilot {
public:
    explicit Autopilot(Engine& engine) : engine_(engine) {}
    // Looks at the scene and presses or releases a steering control; call once a frame before
    // the engine steps. Does nothing outside the game scene.
    void before_step();
    // The game that just ended (once per game), or nothing.
    std::optional<GameResult> take_result();
    // The best height the ball reached in this game.
    float best_height() const { return best_y_; }
    bool in_game() const { return in_game_; }

private:
    struct Box {
        float x0, y0, x1, y1;
    };
    void new_game();
    void steer(const GameObject& ball);
    void seen_shapes(std::vector<Box>& solid, std::vector<Box>& saws) const;
    void tap(const char* control);

    Engine& engine_;
    bool in_game_ = false, ball_seen_ = false;
    double start_time_ = 0;
    int start_cash_ = 0, start_emeralds_ = 0;
    Vec2 last_pos_{}, velocity_{};
    float best_y_ = 0;
    int cooldown_ = 0;
    const char* held_ = nullptr;
    std::optional<GameResult> result_;
};
