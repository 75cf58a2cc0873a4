// What follows the ball up the column: the four saws, each a fixed distance below the highest
// point the ball has reached, and the camera follower that keeps the view on the ball's height.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "gameplay/flight.h"
#include "shared/facts.h"
#include "shared/game_script.h"

class Scene;

// The saws' rows (class, target column x, distance below the record, and how far one may move in
// a physics step: the clock's time at the step's end or the step's duration times its `speed`) are written in
// scenes/facts.json ("saws") and read here from its generated header.
using facts::saw_rows;
using facts::SawRow;
using facts::SawStep;

inline constexpr float saw_depth = 0;
inline constexpr float saw_record_start = -3;

// One saw of the family; registered under each class name with its row.
class ChasingSaw final : public GameScript {
public:
    explicit ChasingSaw(SawRow row) : row_(row) {}

    ObjectRef ball;
    float ballY = saw_record_start;   // the record: the greatest height of the ball seen so far
    float ballY2 = saw_record_start;  // the ball's height this frame
    float speed = 0;                  // top speed, world units per second (frame_speed saws only)
    // A gentle start: at the start of a game the saw stands `start_grace` lower than its distance
    // below the record, and makes it up as the record climbs `start_climb` above the ball's first
    // height, evenly: a first-timer learns the two taps before the teeth can reach a
    // slip. After a respawn it stands `respawn_grace` lower and makes it up evenly as the record
    // climbs `grace_climb` above the respawn height, so that a ball that falls back after the
    // player's first taps falls to the foot of its floor, not into the teeth, and its first slips
    // are forgiven a little. The larger of the two holds; beyond them the chase is as before.
    float start_grace = 0;
    float start_climb = 0;
    float respawn_grace = 0;
    float grace_climb = 0;

    void bind(FieldBinder& f) override;
    void on_start() override;
    // After each physics step, not each frame: the chase is the same at any frame rate.
    void on_physics_step_end() override;

    const SawRow& row() const { return row_; }
    // How much lower than its distance below the record the saw stands at this record.
    float grace(float record) const;
    Vec3 target(float record) const { return {row_.x, record - row_.below - grace(record), saw_depth}; }
    // The chase starts again from `height`: the record becomes it, and the saw stands on its
    // target at once, however far that is and whatever its step (a respawned ball never meets a
    // saw that has to sink through it or that lags behind from before), `respawn_grace` lower.
    void restart_at(float height);

private:
    SawRow row_;
    float start_until_ = -1e30f;  // the record at which the start's grace is made up
    float grace_until_ = -1e30f;  // the record at which the respawn's grace is made up
    void move_towards_target(float record);
};

// Restarts every chasing saw of the scene from `height` (a respawned ball's).
void restart_chase(Scene& scene, float height);

// The height of the highest tooth of the chasing saws as drawn (the top of the highest blade), or
// nothing when the scene has no chasing saw.
std::optional<float> highest_teeth(const Scene& scene);

// The threat made felt, on the camera. The danger cue: when the ball's path, if nobody taps,
// ends in the big saws' teeth within `warn_ahead` seconds (a ledge it lands on first is no
// danger), and has done so for `confirm_for` seconds (not only at the top of a hop that the next
// tap mends), red bars light the screen's edges and a strip over the teeth, the blades run red and
// a low rumble sounds; the nearer the teeth, the deeper the red, pulsing. It goes out once the
// path has been clear for `keep_for` seconds, so that one spell of danger is one warning. Only
// the edges and the blades are tinted, never a pickup. A short shake of the view when the ball
// bursts. It only shows; nothing of the game depends on it.
namespace threat {
inline constexpr int glow_alpha = 230;       // the deepest glow's opacity, of 255
inline constexpr double rumble_every = 2.0;  // seconds, at least, between two rumbles
inline constexpr float pulse_hz = 4;         // the glow's beat while it shows
inline constexpr double shake_seconds = 0.35;
inline constexpr float shake_size = 0.18f;  // world units, at the start of the shake
}  // namespace threat

class ChaseThreat final : public GameScript {
public:
    ObjectRef ball;
    std::vector<ObjectRef> glow;  // screen-edge sprites, tinted here
    Clip rumble;
    float warn_ahead = 1.2f;   // seconds from the teeth at which the path counts as heading in
    float confirm_for = 0.3f;  // seconds the path heads in before the cue starts
    float keep_for = 1.1f;     // seconds the path is clear before the cue goes out

    void bind(FieldBinder& f) override {
        f("ball", ball);
        f("glow", glow);
        f("rumble", rumble);
        f("warn_ahead", warn_ahead);
        f("confirm_for", confirm_for);
        f("keep_for", keep_for);
    }
    void on_start() override;
    // Whether the path heads into the teeth is judged after each physics step (what the cue
    // shows is the same at any frame rate); the glow pulses and the view shakes each frame.
    void on_physics_step_end() override;
    void on_frame() override;
    // The ball has burst: the view shakes for a moment.
    void burst() { shake_left_ = threat::shake_seconds; }
    // The scene's ChaseThreat (on its camera), or nothing.
    static ChaseThreat* of(Scene& scene);
    // Whether the cue shows, and how deep it is (0 to 1).
    bool cue_on() const { return on_; }
    float depth() const { return depth_; }
    // Seconds until the ball's untapped path meets the teeth, as last seen (nothing: it does not).
    std::optional<float> seconds_to_teeth() const { return ahead_; }

private:
    Vec3 rest_;  // the camera's own place on the follower
    bool on_ = false;
    float depth_ = 0;
    std::optional<float> ahead_;
    std::vector<SolidBox> solid_;  // what the look ahead saw, kept for the next step's look
    std::vector<Blade> blades_;
    double heading_since_ = -1, clear_since_ = -1;
    double last_rumble_ = -1e9;
    double shake_left_ = 0;
    void look_ahead(const GameObject& ball);
    void tint(double now);
    void judge(double now);
};

// The camera follower: heads for the ball's current height, up and down, at depth 11.
class Empty final : public GameScript {
public:
    ObjectRef ball;
    float ballY = 0;
    Clip boom;

    static constexpr float depth = 11;

    void bind(FieldBinder& f) override {
        f("ball", ball);
        f("ballY", ballY);
        f("boom", boom);
    }
    void on_start() override { AudioS = own_sound_player(); }
    // After each physics step: the walls ride on it, so it moves with the physics at any frame rate.
    void on_physics_step_end() override;
    using GameScript::Audio;  // public: free for the scene to use
};
