#include "gameplay/chasers.h"

#include <algorithm>
#include <cmath>

#include "gameplay/control.h"
#include "gameplay/flight.h"
#include "platform/scene/object.h"
#include "platform/scene/physics.h"
#include "platform/scene/scene.h"

void ChasingSaw::bind(FieldBinder& f) {
    f("ball", ball);
    f("ballY", ballY);
    f("ballY2", ballY2);
    if (row_.step == SawStep::frame_speed) f("speed", speed);
    f("start_grace", start_grace);
    f("start_climb", start_climb);
    f("respawn_grace", respawn_grace);
    f("grace_climb", grace_climb);
}

void ChasingSaw::on_start() {
    if (ball) start_until_ = ball->local_position().y + start_climb;
}

float ChasingSaw::grace(float record) const {
    float g = 0;
    if (start_climb > 0) {
        const float left = std::clamp((start_until_ - record) / start_climb, 0.0f, 1.0f);
        g = start_grace * left;
    }
    if (grace_climb > 0) g = std::max(g, respawn_grace * std::max(0.0f, grace_until_ - record) / grace_climb);
    return g;
}

void ChasingSaw::on_physics_step_end() {
    if (!ball) return;
    ballY2 = ball->local_position().y;
    if (ballY2 > ballY) {
        move_towards_target(ballY2);
        ballY = ballY2;
    } else if (ballY2 < ballY) {
        move_towards_target(ballY);
        ballY2 = ballY;
    }
    // Equal: the saw stays where it is this step, even short of its target.
}

void ChasingSaw::move_towards_target(float record) {
    // The step's end time (the clock's during the step) or its length times the speed.
    float largest = row_.step == SawStep::clock_time ? static_cast<float>(clock().time())
                                                     : static_cast<float>(engine().config().fixed_dt) * speed;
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

void ChaseThreat::look_ahead(const GameObject& b) {
    ahead_.reset();
    const RigidBody* body = b.body();
    if (!body) return;
    float record = b.position().y;
    for (const auto& root : scene().roots())
        if (const ChasingSaw* saw = root->destroyed() ? nullptr : root->script<ChasingSaw>())
            record = std::max(record, saw->ballY);
    Flight flight{{b.position().x, b.position().y}, body->velocity(), 0.45f, record};
    if (!b.shapes.empty() && b.shapes[0].kind == ShapeDef::Kind::circle) flight.radius = b.shapes[0].radius;
    FlightRules rules;
    rules.gravity = scene().physics().gravity().y;
    if (b.body_def) {
        rules.linear_damping = b.body_def->linear_damping;
        rules.restitution = b.body_def->restitution;
    }
    rules.horizon = warn_ahead;
    const float reach = std::fabs(rules.gravity) * warn_ahead * warn_ahead;  // farther than a fall in that time
    solid_boxes(scene(), b, flight.position.y - reach, flight.position.y + reach, solid_);
    chasing_blades(scene(), blades_);
    ahead_ = ::seconds_to_teeth(flight, solid_, blades_, rules);
}

void ChaseThreat::on_physics_step_end() {
    const double now = clock().time();  // the step's end
    judge(now);
    tint(now);
}

void ChaseThreat::judge(double now) {
    const GameObject* b = ball.get();
    const Control* control = b ? b->script<Control>() : nullptr;
    // A respawned ball waiting for its tap is in no danger.
    const bool playing = b && b->active_in_hierarchy() && !(control && control->waiting_for_tap());
    if (playing) {
        look_ahead(*b);
    } else {
        ahead_.reset();
    }
    // The path has headed into the teeth for a moment (not the instant of a hop's top that the
    // next tap mends), and it has not been clear of them for long since.
    const bool heading_in = ahead_.has_value();
    if (heading_in) {
        clear_since_ = -1;
        if (heading_since_ < 0) heading_since_ = now;
    } else {
        heading_since_ = -1;
        if (clear_since_ < 0) clear_since_ = now;
    }
    if (!on_ && heading_in && now - heading_since_ >= confirm_for) {
        on_ = true;
        if (now - last_rumble_ >= threat::rumble_every) {
            Audio(rumble);
            last_rumble_ = now;
        }
    } else if (on_ && (!playing || (!heading_in && now - clear_since_ >= keep_for))) {
        on_ = false;
    }
    // Deeper as the teeth come nearer; while the path is clear the cue waits at its lightest.
    depth_ = !on_ ? 0.0f : heading_in ? std::clamp(1.0f - *ahead_ / warn_ahead, 0.6f, 1.0f) : 0.6f;
}

void ChaseThreat::on_frame() {
    const double now = clock().time();
    tint(now);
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

void ChaseThreat::tint(double now) {
    const float beat = 0.75f + 0.25f * std::sin(static_cast<float>(now) * threat::pulse_hz * 6.2831853f);
    const float a = on_ ? depth_ * beat : 0.0f;
    for (ObjectRef& g : glow)
        if (GameObject* o = g.get(); o && o->sprite)
            o->sprite->colour.a = static_cast<unsigned char>(a * threat::glow_alpha + 0.5f);
    // The blades run red-hot: their tint leaves white towards red by the cue's depth.
    const auto fade = static_cast<unsigned char>(255 - a * 175 + 0.5f);
    for (const auto& root : scene().roots()) {
        if (root->destroyed() || !root->script<ChasingSaw>()) continue;
        auto redden = [&](GameObject& o) {
            if (!o.sprite) return;
            o.sprite->colour.g = fade;
            o.sprite->colour.b = fade;
        };
        redden(*root);
        for (const auto& child : root->children()) redden(*child);
    }
}

ChaseThreat* ChaseThreat::of(Scene& scene) {
    GameObject* camera = scene.camera();
    return camera ? camera->script<ChaseThreat>() : nullptr;
}

void Empty::on_physics_step_end() {
    if (!ball) return;
    ballY = ball->local_position().y;
    object().set_position(move_towards(object().position(), {0, ballY, depth}, static_cast<float>(clock().time())));
}
