#include "gameplay/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "gameplay/chasers.h"
#include "platform/engine.h"
#include "platform/scene/physics.h"
#include "platform/store/settings_store.h"
#include "shared/progress_store.h"

namespace {

// How the bot plays; tuned on the floor sets.
struct Style {
    float ball_radius = 0.45f;
    float column_half_width = 3.1f;  // inside the walls
    float look_ahead = 9.0f;         // how far above the ball it plans
    float rise_speed = 7.0f;         // it taps again when rising slower than this
    float hover_speed = -2.0f;       // under a ledge it only keeps itself from falling faster
    float steer_gain = 3.0f;         // wanted sideways speed per unit of distance to the gap
    float max_side_speed = 6.0f;
    float side_slack = 2.0f;     // sideways speed error it lets pass without a tap
    double held_seconds = 0.05;  // a tap presses the control this long
    float saw_margin = 0.6f;
    float look_ahead_time = 0.4f;  // seconds ahead it puts the ball it aims for
    float still_speed = 0.05f;     // slower than this the ball lies still
    double still_seconds = 1.0;    // a ball that lies still this long gets a tap, as a person gives it
};
constexpr Style style;

float spacing = 15.0f;

// The saw whose edge is nearest to where the ball was last seen: what caught it. A small saw is
// named with the floor it belongs to.
std::string nearest_saw(const Scene& scene, Vec2 at) {
    std::string name;
    float best = 1e9f;
    std::function<void(const GameObject&, const GameObject&)> visit = [&](const GameObject& o, const GameObject& root) {
        if (!o.active_in_hierarchy()) return;
        if (o.compare_tag("saw")) {
            Vec3 p = o.position();
            Vec3 s = o.world_scale();
            float d = 1e9f;
            for (const ShapeDef& sh : o.shapes)
                if (sh.kind == ShapeDef::Kind::circle)
                    d = std::min(d, std::hypot(p.x + sh.offset.x * s.x - at.x, p.y + sh.offset.y * s.y - at.y) -
                                        sh.radius * std::max(std::fabs(s.x), std::fabs(s.y)));
            if (d < best) {
                best = d;
                name = &o == &root ? o.name() : o.name() + " of " + root.name();
            }
        }
        for (auto& c : o.children()) visit(*c, root);
    };
    scene.for_each_live_root([&](const GameObject& r) { visit(r, r); });
    return name;
}

}  // namespace

float danger_cue(const Scene& scene) {
    const GameObject* glow = scene.find("saw_glow");
    if (!glow || !glow->active_in_hierarchy() || !glow->sprite) return 0;
    return glow->sprite->colour.a / 255.0f;
}

const PlayerModel* find_player_model(std::string_view name) {
    for (const PlayerModel& m : player_models)
        if (m.name == name) return &m;
    return nullptr;
}

std::string GameResult::json() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"floors\": %d, \"score\": %d, \"coins\": %d, \"emeralds\": %d, \"seconds\": %.2f, \"death\": "
                  "\"%s\", \"layout\": %d, \"record\": %.2f, \"alive\": %.3f, \"played\": %.3f, "
                  "\"teeth_seconds\": %.3f, \"respawns\": [",
                  floors, score, coins, emeralds, seconds, death.c_str(), layout, record, alive, played, teeth_seconds);
    std::string out = buf;
    for (std::size_t i = 0; i < respawns.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.3f", i ? ", " : "", respawns[i]);
        out += buf;
    }
    out += "], \"respawn_layouts\": [";
    for (std::size_t i = 0; i < respawn_layouts.size(); ++i)
        out += (i ? ", " : "") + std::to_string(respawn_layouts[i]);
    out += "], \"falls\": [";
    for (std::size_t i = 0; i < falls.size(); ++i) out += (i ? ", " : "") + std::to_string(falls[i]);
    out += "], \"respawn_deaths\": [";
    for (std::size_t i = 0; i < respawn_deaths.size(); ++i) out += (i ? ", \"" : "\"") + respawn_deaths[i] + "\"";
    out += "], \"respawn_tapped\": [";
    for (std::size_t i = 0; i < respawn_tapped.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.3f", i ? ", " : "", respawn_tapped[i]);
        out += buf;
    }
    std::snprintf(
        buf, sizeof buf,
        "], \"tapped\": %.3f, \"cue_starts\": %d, \"cue_seconds\": %.3f, \"cue_to_death\": %.3f, \"first_tap\": %.3f, "
        "\"from_death\": %.3f, \"from_death_taps\": %d}",
        tapped, cue_starts, cue_seconds, cue_to_death, first_tap, from_death, from_death_taps);
    return out + buf;
}

Autopilot::Autopilot(Engine& engine, const PlayerModel& model, std::uint64_t seed)
    : engine_(engine),
      model_(model),
      tap_interval_(1.0 / model.taps_per_second),
      aim_random_(static_cast<std::uint32_t>(seed * 2654435761u + 97)),
      aim_error_(0.0f, model.aim_noise > 0 ? model.aim_noise : 1.0f) {}

double Autopilot::reaction() {
    const double mean = model_.reaction_delay;
    if (!model_.human) return mean;
    return std::max(mean * 0.4, mean + model_.human->reaction_sd * unit_(aim_random_));
}

double Autopilot::button_delay(double fallback) {
    constexpr double reading = 0.5;  // a moment to see what the button says
    return model_.human ? reading + reaction() : fallback;
}

std::optional<GameResult> Autopilot::take_result() {
    auto r = result_;
    result_.reset();
    return r;
}

void Autopilot::new_game() {
    in_game_ = true;
    ball_seen_ = false;
    start_time_ = engine_.clock().time();
    ProgressStore store(engine_.settings());
    start_cash_ = store.get_int(keys::save_Cash);
    start_emeralds_ = store.get_int(keys::save_Emerald);
    best_y_ = 0;
    ready_at_ = start_time_;
    held_ = nullptr;
    planned_.clear();
    bursting_ = false;
    capped_ = false;
    played_in_game_ = teeth_seconds_ = 0;
    last_look_ = start_time_;
    falls_ = {};
    fall_ = 0;
    scene_ = engine_.scene();
    roots_looked_at_ = 0;
    bursts_counted_ = 0;
    bursts_ = bursts_seen();
    life_start_ = start_time_;
    scene_loads_ = engine_.scene_loads();
    freeze_until_ = -1;
    last_tap_ = -1e9;
    danger_ = false;
    cue_ = 0;
    cue_starts_ = 0;
    cue_seconds_ = 0;
    last_cue_start_ = life_first_tap_ = first_tap_ = -1;
    still_for_ = 0;
    first_tap_at_ = start_time_;
    // In its first game it reads the hint first: its first decisions come a reaction before that
    // first tap. Later games it knows, and plays at once.
    if (const HumanTraits* h = model_.human; h && games_begun_ == 0)
        first_tap_at_ += std::max(0.5, h->first_tap * (1 + 0.2 * unit_(aim_random_))) - model_.reaction_delay;
    ++games_begun_;
}

void Autopilot::tap(const char* control) {
    if (watch_only_) return;
    const double now = engine_.clock().time();
    if (model_.human && uniform_(aim_random_) < model_.human->wrong_half)
        control = std::string_view(control) == "left_control" ? "right_control" : "left_control";
    if (first_tap_ < 0) first_tap_ = now - start_time_;
    if (life_first_tap_ < 0) life_first_tap_ = now;
    last_tap_ = now;
    ++taps_;
    if (held_) engine_.release(held_);
    engine_.press(control);
    held_ = control;
    held_since_ = now;
}

void Autopilot::decide(const char* control) {
    const double now = engine_.clock().time();
    ready_at_ = now + tap_interval_;
    if (const HumanTraits* h = model_.human) {
        const double interval = danger_ && h->hurried_interval > 0 ? h->hurried_interval : h->min_interval;
        ready_at_ = now + interval;
        aim_ = aim_error_(aim_random_);  // where it means to go next is a new guess
        planned_.push_back({now + reaction(), control});
    } else if (model_.reaction_delay <= 0)
        tap(control);
    else
        planned_.push_back({now + model_.reaction_delay, control});
}

// The debris of a burst is on screen at once: each burst adds one more first piece to the scene's
// roots. Only the roots added since the last look are read, so the cost does not grow with the tower.
int Autopilot::bursts_seen() {
    const auto& roots = engine_.scene()->roots();
    bool removed = roots.size() < roots_looked_at_ ||
                   (roots_looked_at_ > 0 && roots[roots_looked_at_ - 1].get() != last_root_looked_at_);
    if (removed) roots_looked_at_ = 0, bursts_counted_ = 0;  // some were removed: count them all again
    for (; roots_looked_at_ < roots.size(); ++roots_looked_at_)
        bursts_counted_ += roots[roots_looked_at_]->name() == "dead_ball_0";
    last_root_looked_at_ = roots_looked_at_ > 0 ? roots[roots_looked_at_ - 1].get() : nullptr;
    return bursts_counted_;
}

// The floor whose 15-unit slice holds height y: the item number ends its template's name.
int Autopilot::floor_item_at(float y) const {
    for (const auto& r : engine_.scene()->roots()) {
        const std::string& n = r->name();
        if (n.size() < 3 || n.compare(0, 6, "floor_") != 0) continue;
        float y0 = r->position().y;
        if (y >= y0 && y < y0 + spacing) return std::atoi(n.c_str() + n.size() - 2);
    }
    return -1;
}

void Autopilot::before_step() {
    Scene* scene = engine_.scene();
    if (!scene || scene->index() != 3) {
        in_game_ = false;
        return;
    }
    GameObject* ball = scene->find("Ball");
    if (!ball) return;
    if (!in_game_ || scene != scene_ || engine_.scene_loads() != scene_loads_) new_game();
    GameObject* panel = scene->find("hearth");
    bool hidden = !ball->active_in_hierarchy() || (panel && panel->active_in_hierarchy());
    int bursts = bursts_seen();
    if (bursts > bursts_) bursting_ = true;
    bursts_ = bursts;
    if (hidden) bursting_ = false;
    if (floor_cap_ > 0 && ball_seen_ && best_y_ >= floor_cap_ * spacing) {
        // The game is let go here: its result, as if it had ended, and no more taps.
        if (!capped_) result_ = result_now(scene, let_go_at_cap);
        capped_ = true;
        return;
    }
    if (hidden || bursting_) {
        if (ball_seen_) {
            result_ = result_now(scene, nearest_saw(*scene, last_pos_));
            ball_seen_ = false;
        }
        if (held_) engine_.release(held_);
        held_ = nullptr;
        planned_.clear();
        return;
    }
    steer(*ball);
}

// What the game stands at now, for a result.
GameResult Autopilot::result_now(Scene* scene, std::string death) {
    GameResult r;
    r.floors = static_cast<int>(std::floor(best_y_ / spacing));
    GameObject* score = scene->find("scoreText");
    r.score = score ? std::atoi(score->text().c_str()) : 0;
    ProgressStore store(engine_.settings());
    r.coins = store.get_int(keys::save_Cash) - start_cash_;
    r.emeralds = store.get_int(keys::save_Emerald) - start_emeralds_;
    r.seconds = engine_.clock().time() - start_time_;
    r.death = std::move(death);
    r.layout = floor_item_at(last_pos_.y);
    r.record = best_y_;
    r.alive = engine_.clock().time() - life_start_;
    r.played = played_in_game_;
    r.teeth_seconds = teeth_seconds_;
    r.falls = falls_;
    r.cue_starts = cue_starts_;
    r.cue_seconds = cue_seconds_;
    r.tapped = life_first_tap_ >= 0 ? engine_.clock().time() - life_first_tap_ : -1;
    r.cue_to_death = last_cue_start_ >= 0 ? engine_.clock().time() - last_cue_start_ : -1;
    r.first_tap = first_tap_;
    return r;
}

void Autopilot::seen_shapes(float view_y, std::vector<Box>& solid, std::vector<Box>& saws) const {
    const float view_half_h = 10.0f;  // a little more than a tall phone shows
    // A generic lambda handed itself, not a std::function: a direct call per object.
    auto visit = [&](auto& self, const GameObject& o) -> void {
        if (!o.active_in_hierarchy()) return;
        for (auto& c : o.children()) self(self, *c);
        if (o.shapes.empty() || o.layer != Layer::world || o.name() == "Ball") return;
        Vec3 p = o.position();
        Vec3 s = o.world_scale();
        float a = o.world_angle();
        const bool saw = o.compare_tag("saw");
        for (const ShapeDef& sh : o.shapes) {
            if (sh.trigger && !saw) continue;  // pickups and markers are flown through
            const Extent e = shape_extent(sh, p, s, a);
            const Box b{e.x0, e.y0, e.x1, e.y1};
            if (b.y1 < view_y - view_half_h || b.y0 > view_y + view_half_h) continue;  // off screen
            (saw ? saws : solid).push_back(b);
        }
    };
    engine_.scene()->for_each_live_root([&](const GameObject& r) { visit(visit, r); });
}

void Autopilot::steer(const GameObject& ball) {
    const double now = engine_.clock().time();
    // The game-clock seconds since the last look: a physics step's when it looks before each.
    const double dt = std::max(0.0, now - last_look_);
    last_look_ = now;
    if (ball_seen_ && dt <= 0) return;  // the game's time stands still: nothing has moved
    const bool seen_before = ball_seen_;
    Vec3 p3 = ball.position();
    Vec2 p{p3.x, p3.y};
    if (ball_seen_) {
        Vec2 v = (p - last_pos_) * (1.0f / static_cast<float>(dt));
        velocity_ = velocity_ * 0.3f + v * 0.7f;  // what an eye makes of two looks
    } else {
        velocity_ = {};
        life_start_ = engine_.clock().time();  // it has just appeared: at the start or a respawn
        life_first_tap_ = last_cue_start_ = -1;
        cue_ = 0;
        still_for_ = 0;
    }
    last_pos_ = p;
    ball_seen_ = true;
    best_y_ = std::max(best_y_, p.y);
    const double looked = seen_before ? dt : 0;  // the time this look stands for
    played_in_game_ += looked;
    const float fall = best_y_ - p.y;
    for (std::size_t k = 1; k <= falls_.size(); ++k)
        if (fall_ < static_cast<float>(k) && fall >= static_cast<float>(k)) ++falls_[k - 1];
    fall_ = fall;
    // The view as the camera follower leaves it after each physics step: on the ball's height.
    // (Between two steps of one frame the camera has not moved yet; what it shows has.)
    if (auto teeth = highest_teeth(*engine_.scene()); teeth && *teeth > p.y - engine_.world_view().half_h)
        teeth_seconds_ += looked;
    // The danger cue as drawn: each time it comes on from nothing is a start; a warning is the one
    // still showing at the burst, so one that went out before counts for nothing.
    const float cue = danger_cue(*engine_.scene());
    if (cue_ <= 0 && cue > 0) ++cue_starts_, last_cue_start_ = now;
    if (cue_ > 0 && cue <= 0) last_cue_start_ = -1;
    if (cue > 0) cue_seconds_ += looked;
    cue_ = cue;
    danger_ = cue > 0;
    still_for_ = std::hypot(velocity_.x, velocity_.y) < style.still_speed ? still_for_ + looked : 0;
    if (held_ && now - held_since_ >= style.held_seconds - 1e-6) {
        engine_.release(held_);
        held_ = nullptr;
    }
    if (model_.human) human_frame(dt);
    if (now < freeze_until_) {
        planned_.clear();  // a freeze: nothing is tapped, and what was meant is let go
        return;
    }
    if (!planned_.empty() && planned_.front().at <= now + 1e-6 && tap_due(now)) {
        tap(planned_.front().control);
        planned_.pop_front();
    }
    if (now < ready_at_ - 1e-6) return;
    if (now < first_tap_at_) return;  // still reading the hint
    // A person has a tap or two on the way at most: it decides no more until one is made.
    if (model_.human && planned_.size() >= 2) return;
    if (model_.blind) {
        std::uniform_int_distribution<int> side(0, 1);
        std::uniform_real_distribution<double> pause(0, tap_interval_);
        decide(side(aim_random_) ? "right_control" : "left_control");
        ready_at_ += pause(aim_random_);
        return;
    }

    // This look's shapes, in vectors kept from look to look.
    std::vector<Box>& solid = seen_solid_;
    std::vector<Box>& saws = seen_saws_;
    solid.clear();
    saws.clear();
    seen_shapes(p.y, solid, saws);
    const float r = style.ball_radius;
    // Saws count as solid, with room to spare; walls (the column's sides) are not in the way.
    for (Box s : saws) {
        if (s.y1 < p.y - 2.0f) continue;  // the chasers below are outrun, not dodged
        solid.push_back(
            {s.x0 - style.saw_margin, s.y0 - style.saw_margin, s.x1 + style.saw_margin, s.y1 + style.saw_margin});
    }
    // The lowest obstacle row above the ball.
    float row_bottom = 1e9f;
    for (const Box& b : solid) {
        bool wall = b.x0 <= -style.column_half_width || b.x1 >= style.column_half_width;
        if (wall && b.x1 - b.x0 < 1.0f) continue;
        if (b.y1 > p.y + r * 0.5f && b.y0 < p.y + style.look_ahead)
            row_bottom = std::min(row_bottom, std::max(b.y0, p.y));
    }
    float target_x = 0;
    bool under_ledge = false;
    if (row_bottom < 1e8f) {
        // Free stretches along x in the band of that row.
        std::vector<std::pair<float, float>>& blocked = blocked_;
        blocked.clear();
        for (const Box& b : solid)
            if (b.y0 < row_bottom + 1.2f && b.y1 > row_bottom - 0.1f)
                blocked.push_back({b.x0 - r - 0.1f, b.x1 + r + 0.1f});
        std::sort(blocked.begin(), blocked.end());
        std::vector<std::pair<float, float>>& gaps = gaps_;
        gaps.clear();
        float x = -style.column_half_width + r;
        for (auto [b0, b1] : blocked) {
            if (b0 > x) gaps.push_back({x, b0});
            x = std::max(x, b1);
        }
        if (x < style.column_half_width - r) gaps.push_back({x, style.column_half_width - r});
        const float ahead = model_.human ? model_.human->anticipation : style.look_ahead_time;
        float predicted = p.x + velocity_.x * ahead;
        float best = 1e9f;
        for (auto [g0, g1] : gaps) {
            float cx = std::clamp(predicted, g0 + 0.15f, g1 - 0.15f);
            if (g1 - g0 < 0.3f) cx = (g0 + g1) / 2;
            float d = std::fabs(cx - predicted) - (g1 - g0) * 0.1f;
            if (d < best) {
                best = d;
                target_x = cx;
            }
        }
        if (model_.aim_noise > 0 && !model_.human) target_x += aim_error_(aim_random_);
        bool inside_gap = false;
        for (auto [g0, g1] : gaps) inside_gap = inside_gap || (p.x >= g0 && p.x <= g1);
        under_ledge = !inside_gap && row_bottom - p.y < 3.5f;
    }

    if (model_.human) target_x += aim_ + bias_;  // it aims off, and drifts

    float want_vx = std::clamp((target_x - p.x) * style.steer_gain, -style.max_side_speed, style.max_side_speed);
    float need = want_vx - velocity_.x;
    float rise = under_ledge ? style.hover_speed : style.rise_speed;
    bool want_up = velocity_.y < rise;
    const char* toward = need >= 0 ? "right_control" : "left_control";
    const bool hurried = danger_ && model_.human && model_.human->hurried_interval > 0;
    // A ball that lies still gets a tap, as a person would give it, wherever the plan says to wait.
    const bool lying_still = still_for_ >= style.still_seconds - 1e-6 && planned_.empty();
    if (need > style.side_slack)
        decide("right_control");
    else if (need < -style.side_slack)
        decide("left_control");
    else if (want_up || hurried || lying_still)
        decide(toward);
    if (lying_still) still_for_ = 0;
}

// A human model's frame: its aim bias drifts on the game clock, and it may freeze for a moment,
// less often the longer it has played.
void Autopilot::human_frame(double dt) {
    const HumanTraits& h = *model_.human;
    const double k = dt / h.bias_time;
    bias_ += static_cast<float>(-bias_ * k + h.bias_sd * std::sqrt(2 * k) * unit_(aim_random_));
    played_ += dt;
    const double now = engine_.clock().time();
    if (now < freeze_until_) return;
    double rate = h.hesitation_rate;
    if (h.hesitation_halving > 0) rate *= std::exp2(-played_ / h.hesitation_halving);
    if (uniform_(aim_random_) < rate * dt)
        freeze_until_ = now + h.hesitation_seconds * (0.75 + 0.5 * uniform_(aim_random_));
}

// A human taps no sooner than its least interval after the last tap (shorter while it hurries).
bool Autopilot::tap_due(double now) const {
    const HumanTraits* h = model_.human;
    if (!h) return true;
    const double interval = danger_ && h->hurried_interval > 0 ? h->hurried_interval : h->min_interval;
    return now - last_tap_ >= interval - 1e-6;
}
