// The game controller: the script on the ball. It steers the ball, takes the pickups, stacks the
// floors as the ball climbs, runs the death sequence at a saw and keeps the head-up display.
#pragma once

#include <array>
#include <deque>
#include <string_view>
#include <vector>

#include "shared/facts.h"
#include "shared/game_script.h"
#include "shared/skins.h"

class RigidBody;

// The game's tuning constants, each written once (the shared ones in scenes/facts.json).
namespace control {
inline constexpr float kick_speed_limit = 20;     // above it a tap only pushes sideways
inline constexpr float booster_speed_limit = 30;  // above it a booster only sounds
inline constexpr Vec2 booster_impulse{0, 10};
inline constexpr float floor_spacing = facts::floor_spacing;
// The inner faces of the walls, either side of x 0.
inline constexpr float column_half_width = facts::column_half_width;
inline constexpr float floor_depth = -1;
inline constexpr int first_random_floor = 1, last_random_floor = 31;  // item 0 is the starting floor
inline constexpr int debris_pieces = 8;
inline constexpr double hide_ball_after = 0.2;  // seconds after the saw contact
inline constexpr double panel_after = 1.0;
// A floor whose top lies this far below both the highest saw's bottom and the respawn height can
// never be reached again (nothing climbs down past a saw), so it is released.
inline constexpr float release_margin = 15;
// The floors' edge saws (the small saws beside their gaps) are named so by the scene generator.
inline constexpr std::string_view edge_saw_name = "edge_saw";
}  // namespace control

// The six floor template arrays, greenObjects ... pinkObjects, one per colour theme.
class FloorSets {
public:
    void bind(FieldBinder& f) {
        for (int i = 0; i < theme_count; ++i) f(floor_set_fields[i], sets_[i]);
    }
    // Item `item` of the theme's array; nullptr when the scene gives no such template.
    const TemplateRef* item(int theme, int item) const;

private:
    std::array<std::vector<TemplateRef>, theme_count> sets_;
};

class Control final : public GameScript {
public:
    int time = 0;  // read from the scene data, used by nothing
    int levels = 0;
    int game = 0;  // read from the scene data, used by nothing (play and play again count games)
    int cash1 = 0;
    Clip boom, bust, jump, coin, emeraldS, bounce;
    FloorSets floor_sets;      // greenObjects ... pinkObjects
    CoinMarkers coin_markers;  // greenCoin ... pinkCoin
    std::vector<TemplateRef> dead_ball;
    ObjectRef ball;
    ObjectRef hearth, dead_background, respawn_1, respawn, no_thanks;
    ObjectRef button_pause;
    ObjectRef learning;
    ObjectRef tap_to_go;  // the cue shown while a respawned ball waits for its first tap
    SkinSlots skins;      // ball_1 ... ball_24
    float velocity = 0;   // the ball's speed as sampled at the last physics step
    float sizeX = 0;      // read from the scene data, used by nothing
    float verticalImpulse = 0;
    float horizontalImpulse = 0;
    int Cash = 0;
    int emerald = 0;
    int score = 0;
    int maxScore = 0;
    LabelRef cashText, scoreText, emeraldText;
    int ball_type = 0;
    float floorY = 0;
    // A gentle start of the floors: the first `gentle_floors` floors stacked in a game come without
    // their edge saws, so that a first-timer's first floors are the plain climb.
    int gentle_floors = 0;

    void bind(FieldBinder& f) override;
    void methods(MethodTable& m) override;
    void on_start() override;
    void on_physics_step() override;
    // Keeps the screen awake exactly while the game is in play: not paused, not over.
    void on_frame() override;
    void on_trigger_enter(GameObject& other) override;
    void on_collision_enter(GameObject& other) override;

    // Bound to the two steering controls of the scene.
    void LeftButtonDown();
    void RightButtonDown();
    // Free for the scene to bind: back to the main menu.
    void LoadScene();

    // A respawn: where across its floor a ball coming back at height `y` stands over a ledge (0
    // when there is no floor there), and the wait that follows: the ball holds still, and with it
    // the chase, until the first tap on either control, which lets it go and kicks it as ever.
    float respawn_x(float y) const;
    void wait_for_first_tap();
    // The floor a respawn comes back into loses its small saws: the emerald buys a clear floor,
    // not one more try at the saw that burst the ball (or at its neighbour) before the taps.
    void clear_saws_of_floor_at(float y);
    bool waiting_for_tap() const { return waiting_; }

private:
    int color = 0;
    int level = 0;
    [[maybe_unused]] int paused = 0;
    int score1 = 0;
    ObjectRef floor1;
    ObjectRef floor3;  // the last debris piece made; kept, read by nothing
    [[maybe_unused]] ObjectRef floor2;
    RigidBody* rb = nullptr;
    std::deque<ObjectRef> floors_;  // the floors this game stacked, lowest first
    int floors_stacked_ = 0;
    GameObject* floor_at(float y) const;  // the stacked floor whose span holds height `y`, or none
    enum class SawsToDisarm { edge_saws, all };
    void disarm_saws(GameObject& floor, SawsToDisarm which);
    // From the saw contact until a respawn shows the ball again the game is over: a score marker
    // the bursting ball passes then counts for nothing (it would count after the scores were
    // stored). `hidden_` says that the ball was hidden since.
    bool over_ = false, hidden_ = false;
    bool waiting_ = false;  // respawned and held until the first tap

    void Active();
    void dead();
    DelayedCall hide_ball_later_{*this, "Active"};
    DelayedCall open_panel_later_{*this, "dead"};

    void kick(float side);
    void take_coin(GameObject& coin_object);
    void use_booster();
    void pass_score_marker(GameObject& marker);
    void take_emerald(GameObject& emerald_object);
    void stack_next_floor(GameObject& trigger);
    // Destroys the floors out of reach for good, so that memory does not grow with the tower.
    void release_unreachable_floors();
    void hit_saw();
};
