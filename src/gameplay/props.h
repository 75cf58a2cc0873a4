// The small scripts around the ball: debris, the emerald chance on a coin, the self-removing
// object, the tap-jump body and the height record of earlier games.
#pragma once

#include "shared/facts.h"
#include "shared/game_script.h"

class RigidBody;

namespace props {
inline constexpr int debris_kick_min = -10, debris_kick_max = 9;  // both included
inline constexpr int emerald_draw_max = 499;                      // draws 1 ... 499
inline constexpr int emerald_winning_number = 2;
inline constexpr float record_below_floor = facts::respawn_depth;  // where a respawn from that floor puts the ball
inline constexpr float record_depth = 1;
}  // namespace props

// A piece of the burst ball: flies off in its own random direction.
class dead_ball final : public GameScript {
public:
    void on_start() override;

private:
    int horizontalImpulse = 0;
    int verticalImpulse = 0;
    RigidBody* rb = nullptr;
};

// A coin that is, once in 499, an emerald instead.
class emeralds_spawn final : public GameScript {
public:
    ObjectRef emerald;
    ObjectRef coin;

    void bind(FieldBinder& f) override {
        f("emerald", emerald);
        f("coin", coin);
    }
    void on_start() override;

private:
    int chance = 0;
    [[maybe_unused]] int emeralds = 0;
};

// Registered as "delete" (a C++ keyword, hence the trailing underscore): removes its object when
// anything not tagged "delete" enters its trigger.
class delete_ final : public GameScript {
public:
    void on_trigger_enter(GameObject& other) override;
};

// A body that jumps when tapped.
class ball_sprain final : public GameScript {
public:
    Clip jump;
    float verticalImpulse = 0;

    void bind(FieldBinder& f) override {
        f("jump", jump);
        f("verticalImpulse", verticalImpulse);
    }
    void on_start() override;
    void on_click() override;
    using GameScript::Audio;

private:
    RigidBody* rb = nullptr;
};

// The height record: a line 7.5 below the best floor height of earlier games.
class you_score final : public GameScript {
public:
    void on_start() override;

private:
    float floorY = 0;
    float MaxfloorY = 0;
};
