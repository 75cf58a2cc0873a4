/*
 * Moves the saws and the camera follower after the ball, and turns the gap between ball and saws
 * into glow, rumble and shake. Each saw keeps the greatest ball height as its record and heads for
 * a target derived from it, so a falling ball never lowers the saws; only a restart can. The
 * threat script measures the blades as they stand in the scene and shares no state with the saws.
 */
#include "gameplay/chasers.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

void ChasingSaw::bind(FieldBinder& f) {
    f("ball", ball);
    f("ballY", ballY);
    f("ballY2", ballY2);
    if (row_.step == SawStep::frame_speed) f("speed", speed);
    f("respawn_grace", respawn_grace);
    f("grace_climb", grace_climb);
}

void ChasingSaw::on_frame() {
    if (!ball) return;
    ballY2 = ball->local_position().y;
    if (ballY2 > ballY) {
        move_towards_target(ballY2);
        ballY = ballY2;
    } else if (ballY2 < ballY) {
        move_towards_target(ballY);
        ballY2 = ballY;
    }
    // Equal: the saw stays where it is this frame, even short of its target.
}

// With clock_time the step limit grows as the game runs: at 10 seconds a saw may cover 10 units in
// one frame. With frame_speed it is a steady rate, whatever the frame length.
void ChasingSaw::move_towards_target(float record) {
    float largest = row_.step == SawStep::clock_time ? static_cast<float>(clock().time()) : clock().delta() * speed;
    object().set_position(move_towards(object().position(), target(record), largest));
}

void ChasingSaw::restart_at(float height) {
    ballY = height;
    ballY2 = height;
    // Must be set before target() is called below, which reads it. With height 100 and grace_climb
    // 10, the full grace applies at record 100, half at 105 and none from 110.
    grace_until_ = height + grace_climb;
    object().set_position(target(height));
}

void restart_chase(Scene& scene, float height) {
    for (const auto& root : scene.roots())
        if (ChasingSaw* saw = root->destroyed() ? nullptr : root->script<ChasingSaw>()) saw->restart_at(height);
}

std::optional<float> highest_teeth(const Scene& scene) {
    std::optional<float> top;
    for (const auto& root : scene.roots()) {
        if (root->destroyed() || !root->script<ChasingSaw>()) continue;
        // The blade is drawn by the saw or by a child of it (hanging below the saw's point).
        auto blade_top = [&](const GameObject& o) {
            if (!o.sprite) return;
            const float t = o.position().y + o.sprite->size.y / 2 * std::fabs(o.world_scale().y);
            top = top ? std::max(*top, t) : t;
        };
        blade_top(*root);
        for (const auto& child : root->children()) blade_top(*child);
    }
    return top;
}

void ChaseThreat::on_start() {
    AudioS = own_sound_player();
    rest_ = object().local_position();
}

void ChaseThreat::on_frame() {
    const std::optional<float> teeth = highest_teeth(scene());
    const GameObject* b = ball.get();
    const bool playing = b && b->active_in_hierarchy() && teeth;
    // Without a ball in play or a saw, the gap counts as glow_from, so nothing is near and the
    // glow keeps its last opacity.
    const float gap = playing ? b->position().y - *teeth : glow_from;
    if (GameObject* g = glow.get(); g && g->sprite) {
        const float span = glow_from - glow_full;
        // With glow_from 2.5 and glow_full 0.5, a gap of 1.5 gives depth 0.5 and opacity 85.
        const float depth = span > 0 ? std::clamp((glow_from - gap) / span, 0.0f, 1.0f) : 0.0f;
        if (playing) g->sprite->colour.a = static_cast<unsigned char>(depth * threat::glow_alpha + 0.5f);
    }
    const bool near = playing && gap < glow_from;
    const double now = clock().time();
    // Sounds only on the frame the ball comes near. An approach within two seconds of the last
    // rumble stays silent, even if the ball then lingers.
    if (near && !near_ && now - last_rumble_ >= threat::rumble_every) {
        Audio(rumble);
        last_rumble_ = now;
    }
    near_ = near;
    // Starting from the rest place each frame keeps the wobble from adding up and puts the camera
    // back exactly when it ends.
    Vec3 at = rest_;
    if (shake_left_ > 0) {
        // A quick wobble that dies away; drawn from the clock, not from the game's random draws.
        const float size = threat::shake_size * static_cast<float>(shake_left_ / threat::shake_seconds);
        const float t = static_cast<float>(now);
        at.x += size * std::sin(t * 71.0f);
        at.y += size * std::cos(t * 53.0f);
        shake_left_ -= clock().delta();
    }
    object().set_local_position(at);
}

ChaseThreat* ChaseThreat::of(Scene& scene) {
    GameObject* camera = scene.camera();
    return camera ? camera->script<ChaseThreat>() : nullptr;
}

void Empty::on_frame() {
    if (!ball) return;
    ballY = ball->local_position().y;
    object().set_position(move_towards(object().position(), {0, ballY, depth}, static_cast<float>(clock().time())));
}
