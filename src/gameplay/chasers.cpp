#include "gameplay/chasers.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

void ChasingSaw::bind(FieldBinder& f) {
    f("ball", ball);
    f("ballY", ballY);
    f("ballY2", ballY2);
    if (row_.step == SawStep::frame_speed) f("speed", speed);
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

void ChasingSaw::move_towards_target(float record) {
    float largest = row_.step == SawStep::clock_time ? static_cast<float>(clock().time()) : clock().delta() * speed;
    object().set_position(move_towards(object().position(), target(record), largest));
}

void ChasingSaw::restart_at(float height) {
    ballY = height;
    ballY2 = height;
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

void Empty::on_frame() {
    if (!ball) return;
    ballY = ball->local_position().y;
    object().set_position(move_towards(object().position(), {0, ballY, depth}, static_cast<float>(clock().time())));
}
