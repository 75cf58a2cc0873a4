#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/log.h"
#include "platform/scene/screen_pose.h"
#include "platform/script.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float phone_aspect_min = 9.0f / 21.0f;  // the tallest phones
constexpr float phone_aspect_max = 9.0f / 16.0f;

// Where fingers made up for keys and for tests live, well away from real finger ids.
long long synthetic_finger(std::string_view name) {
    // The shift keeps the hash below bit 62, so the result stays positive and is at least 2^62.
    // The same name gives the same finger within a run, which is how a release finds its press.
    return static_cast<long long>(0x4000000000000000ull | (std::hash<std::string_view>{}(name) >> 3));
}

bool inside_shape(const ShapeDef& s, float x, float y) {
    x -= s.offset.x;
    y -= s.offset.y;
    switch (s.kind) {
        case ShapeDef::Kind::circle: return x * x + y * y <= s.radius * s.radius;
        case ShapeDef::Kind::box: {
            if (s.angle_deg != 0) {
                // Turns the point back by the box's angle instead of turning the box. For a 4 by 2
                // box at 90 degrees, the point (0, 1.5) becomes (1.5, 0), which is inside the half
                // sizes 2 and 1.
                float a = -s.angle_deg * pi / 180, c = std::cos(a), sn = std::sin(a);
                float rx = x * c - y * sn, ry = x * sn + y * c;
                x = rx;
                y = ry;
            }
            return std::fabs(x) <= s.size.x / 2 && std::fabs(y) <= s.size.y / 2;
        }
        case ShapeDef::Kind::polygon: {
            bool in = false;
            const auto& p = s.points;
            // Even-odd rule: each edge crossed to the right of the point flips the answer. j
            // trails i and starts at the last point, so the closing edge counts too. Level edges
            // fail the first test, which also keeps the division from a zero divisor. An empty
            // list never enters the loop.
            for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
                if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                    in = !in;
            return in;
        }
    }
    return false;
}

// A coordinate outside the span [from, from + size] of the game area, moved to the middle of the
// area's nearest pixel (an object that reaches the area's edge takes it, rounding aside); one
// inside stays as it is.
float into_area(float p, float from, float size) {
    const float inset = std::min(0.5f, size / 2);
    if (p < from) return from + inset;
    if (p > from + size) return from + size - inset;
    return p;
}

}  // namespace

// The smaller ratio lets the whole reference layout fit: an area of 1080 by 2520 gives min(1,
// 1.3125) = 1.
float Viewport::ui_scale() const { return std::min(w / reference_w, h / reference_h); }

Viewport Viewport::fit(int window_w, int window_h) {
    Viewport v;
    // At least one pixel each way, so the aspect division below is defined for a window of size
    // zero.
    v.window_w = std::max(1, window_w);
    v.window_h = std::max(1, window_h);
    float ww = static_cast<float>(v.window_w), wh = static_cast<float>(v.window_h);
    float aspect = ww / wh;
    v.w = ww;
    v.h = wh;
    if (aspect > phone_aspect_max) v.w = wh * phone_aspect_max;  // wide window: bars left and right
    if (aspect < phone_aspect_min) v.h = ww / phone_aspect_min;  // taller than any phone: bars top and bottom
    // Centres the area. A 1920 by 1080 window gets w = 607.5, so x = 656.25 and y = 0.
    v.x = (ww - v.w) / 2;
    v.y = (wh - v.h) / 2;
    return v;
}

Engine::Engine(EngineConfig config, const ScriptRegistry& registry, SettingsStore& settings, AudioOut& audio)
    : config_(std::move(config)),
      registry_(registry),
      own_settings_(settings),
      audio_(audio),
      library_(config_.scenes_dir, config_.assets_dir),
      random_(config_.seed) {}

Engine::~Engine() = default;

bool Engine::load_scene_now(int index, std::optional<float> time_scale) {
    if (before_scene_load) before_scene_load(index, time_scale);
    // The new scene's physics starts where the clock's physics is: the time already stepped when
    // the load comes between steps (or is put back by resume_physics_at), the clock's time when it
    // comes from outside (a fresh start).
    const bool between_steps = keep_accumulator_ || std::exchange(resume_physics_, false);
    const double stepped_before = stepped_time_;
    if (!between_steps) stepped_time_ = clock_.time();
    try {
        SceneDef def = library_.read_scene(index);
        auto next = std::make_unique<Scene>(*this, def);
        next->build(def);
        fingers_.clear();
        scene_.reset();  // the old scene's scripts end, its delayed calls are dropped
        if (next_settings_) settings_ = std::exchange(next_settings_, nullptr);
        device_->keep_awake(false);
        scene_ = std::move(next);
        if (!between_steps) accumulator_ = 0;
        if (time_scale) clock_.set_time_scale(*time_scale);  // before the new scene's start hooks
        if (config_.log_scene_loads) log_line("scene " + std::to_string(index) + " loaded (" + def.file + ")");
        ++scene_loads_;
        // A load asked for between steps starts at the time the physics reached, so that the
        // delayed calls its start hooks set fall on the same steps at any frame rate.
        if (between_steps) clock_.begin_step(stepped_time_);
        scene_->go_live();
        scene_->run_starts();
        clock_.end_step();
        if (on_scene_loaded) on_scene_loaded(index);
        return true;
    } catch (const SceneError& e) {
        stepped_time_ = stepped_before;
        ++refused_loads_;
        log_line(std::string("cannot load scene ") + std::to_string(index) + ": " + e.what() +
                 (scene_ ? "; staying in scene " + std::to_string(scene_->index()) : std::string()));
        return false;
    }
}

// Tries the template out in a throwaway scene, so broken data surfaces as a SceneError here.
void Engine::check_template(TemplateDef& t) {
    if (t.checked) return;
    t.checked = true;  // set first: templates may refer to each other
    try {
        SceneDef scratch_def;
        scratch_def.file = t.file;
        Scene scratch(*this, scratch_def, /*scratch=*/true);
        scratch.instantiate(t.root, {});
    } catch (const SceneError& e) {
        // Cleared again so that a later check reports the error once more instead of passing.
        t.checked = false;
        std::string m = e.what();
        // Messages from an instance name the template; say which file holds it.
        const std::string prefix = "template \"" + t.name + "\"";
        // For a template "gem" held in gems.txt, the message 'template "gem" has no sprite'
        // becomes 'gems.txt has no sprite'.
        if (m.rfind(prefix, 0) == 0) m = t.file + m.substr(prefix.size());
        throw SceneError(m);
    }
}

Clip Engine::clip(const std::string& name, std::string& why) {
    why.clear();
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    Clip c{name, -1};
    std::string path = library_.clip_path(name, why);
    if (!path.empty()) c.id = audio_.load(path);
    // Only valid clips are remembered, so a failed name is looked up again on the next call and
    // sets why afresh.
    if (c.valid()) clips_.emplace(name, c);
    return c;
}

void Engine::step(double real_seconds) {
    if (suspended_ || !scene_) return;
    ++frames_;
    clock_.advance(real_seconds);
    scene_->run_starts();
    const double fixed = config_.fixed_dt;
    const double wanted = accumulator_ + clock_.delta();
    accumulator_ = std::min(wanted, fixed * config_.max_steps_per_frame);
    // The physics keeps its own time, a sum of whole steps, so that it is the same number at any
    // frame rate; a stall that drops time starts it again from the clock.
    if (wanted > accumulator_) stepped_time_ = clock_.time() - accumulator_;
    while (accumulator_ + 1e-9 >= fixed && pending_scene_ < 0) {
        // The step ends `accumulator_ - fixed` (scaled) before the frame does.
        const double ahead = accumulator_ - fixed;
        const float scale = clock_.time_scale();
        step_end_unscaled_ = clock_.unscaled_time() - (scale > 0 ? ahead / scale : 0);
        clock_.begin_step(stepped_time_ + fixed);
        if (before_physics_step_) {
            before_physics_step_(*this, static_cast<long long>(physics_steps_));
            if (accumulator_ + 1e-9 < fixed) {  // paused by it before this step's end
                clock_.end_step();
                break;
            }
        }
        scene_->fixed_step(static_cast<float>(fixed));
        // What the step destroyed (a coin taken) leaves the physics before the next step, as it
        // does at 60 Hz, however many steps the frame runs: the bodies left meet the same contacts.
        scene_->end_of_step();
        ++physics_steps_;
        accumulator_ -= fixed;
        stepped_time_ += fixed;
        // Delayed calls due by the step's end run after it, whatever the frame rate: a ball hidden
        // 0.2 s after a contact is hidden after the same step at 30 Hz as at 144.
        scene_->run_starts();
        scene_->run_delayed(stepped_time_);
        clock_.end_step();
    }
    if (accumulator_ < 0) accumulator_ = 0;
    step_end_unscaled_ = clock_.unscaled_time();
    scene_->run_starts();
    scene_->run_delayed(stepped_time_);  // a call due later than the steps have reached waits for its step
    scene_->run_frame();
    if (GameObject* cam = scene_->camera(); cam && scene_->cull_reach())
        scene_->update_culling(cam->position().y, *scene_->cull_reach());
    finish_step();
}

void Engine::finish_step() {
    scene_->end_of_step();
    if (pending_scene_ >= 0) {
        int index = pending_scene_;
        auto time_scale = pending_time_scale_;
        pending_scene_ = -1;
        pending_time_scale_.reset();
        keep_accumulator_ = true;
        load_scene_now(index, time_scale);
        keep_accumulator_ = false;
    }
}

// ---- input ----------------------------------------------------------------------------------

GameObject* Engine::hit_test(float x, float y) const {
    if (!scene_) return nullptr;
    // A touch in the bars beside (or above and below) the game area counts at the area's nearest
    // edge: on a wide screen the steering halves reach the screen's edges, so a thumb there steers.
    // Inside the area nothing moves, and a window of the area's own shape has no bars at all.
    x = into_area(x, viewport_.x, viewport_.w);
    y = into_area(y, viewport_.y, viewport_.h);
    ScreenCamera cam = find_camera(*scene_, viewport_);
    GameObject* best = nullptr;
    long long best_rank = 0;
    std::function<void(GameObject&)> visit = [&](GameObject& o) {
        if (!o.active_in_hierarchy() || o.destroyed() || o.culled_) return;
        for (auto& c : o.children()) visit(*c);
        if (o.shapes.empty()) return;
        ScreenPose p = screen_pose(o, viewport_, cam);
        if (p.sx == 0 || p.sy == 0) return;
        float dx = x - p.x, dy = p.y - y;  // y up
        if (p.angle != 0) {
            float c = std::cos(-p.angle), s = std::sin(-p.angle);
            float rx = dx * c - dy * s, ry = dx * s + dy * c;
            dx = rx;
            dy = ry;
        }
        float lx = dx / p.sx, ly = dy / p.sy;
        bool hit = false;
        for (const ShapeDef& s : o.shapes) hit = hit || inside_shape(s, lx, ly);
        if (!hit) return;
        // UI above world, then higher order, then the later object.
        long long rank = ((o.layer == Layer::ui ? 1LL : 0LL) << 62) +
                         (static_cast<long long>(o.order) + (1LL << 31)) * (1LL << 28) +
                         static_cast<long long>(o.id() & ((1ULL << 28) - 1));
        if (!best || rank > best_rank) {
            best = &o;
            best_rank = rank;
        }
    };
    scene_->for_each_live_root(visit);
    return best;
}

Vec2 Engine::window_point(const GameObject& o, Vec2 local) const {
    ScreenCamera cam = scene_ ? find_camera(*scene_, viewport_) : ScreenCamera{};
    ScreenPose p = screen_pose(o, viewport_, cam);
    // The inverse of hit_test's mapping: scale, turn, then y down.
    float dx = local.x * p.sx, dy = local.y * p.sy;
    // With p at (100, 200), scale 2 and no turn, the local point (3, 4) lands on (106, 192).
    float c = std::cos(p.angle), s = std::sin(p.angle);
    return {p.x + dx * c - dy * s, p.y - (dx * s + dy * c)};
}

// Touch hooks follow the rule of the frame hooks: they reach only live objects, checked before
// each hook, since a hook may hide or destroy its own object. A press ends when its object is
// hidden or destroyed: that finger then brings no release and no click, even if the object is
// live again by the time it lifts.
bool Engine::still_pressed(const GameObject& o, std::uint64_t times_live) {
    return o.active_in_hierarchy() && !o.destroyed() && o.times_live_ == times_live;
}

void Engine::press_object(GameObject& o, long long finger) {
    if (scene_) scene_->run_starts();
    if (!o.active_in_hierarchy() || o.destroyed()) return;
    if (touch_gate && !touch_gate(o)) return;
    if (on_touch) on_touch(o, Touch::press);
    const std::uint64_t times_live = o.times_live_;
    fingers_[finger] = {o.weak_from_this(), times_live};
    ++presses_;
    auto self = o.shared_from_this();
    for (std::size_t i = 0; i < o.scripts().size() && still_pressed(o, times_live); ++i) {
        Script* s = o.scripts()[i].get();
        if (s->started()) s->on_press();
    }
    if (o.on_press && still_pressed(o, times_live)) {
        auto target = o.on_press->target.lock();
        if (target && target->active_in_hierarchy() && !target->destroyed()) o.on_press->call();
    }
}

void Engine::release_object(long long finger, bool over) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    auto o = it->second.pressed.lock();
    const std::uint64_t times_live = it->second.times_live;
    fingers_.erase(it);
    if (!o) return;
    if (on_touch) on_touch(*o, over ? Touch::release_over : Touch::release_off);
    for (std::size_t i = 0; i < o->scripts().size() && still_pressed(*o, times_live); ++i)
        if (o->scripts()[i]->started()) o->scripts()[i]->on_release();
    if (!over) return;
    for (std::size_t i = 0; i < o->scripts().size() && still_pressed(*o, times_live); ++i)
        if (o->scripts()[i]->started()) o->scripts()[i]->on_click();
}

void Engine::pointer_down(long long finger, float x, float y) {
    // A finger already holding an object is ignored until it lifts.
    if (fingers_.count(finger)) return;
    if (GameObject* o = hit_test(x, y)) press_object(*o, finger);
}

void Engine::pointer_move(long long, float, float) {
    // Nothing moves with a finger: release and click are decided where it lifts.
}

void Engine::pointer_up(long long finger, float x, float y) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    auto o = it->second.pressed.lock();
    // The hit test runs before the release hooks, so they cannot change whether this counts as a
    // click. The pressed object must still be the topmost one under the finger.
    release_object(finger, o && hit_test(x, y) == o.get());
}

bool Engine::key_down(const std::string& key) {
    long long finger = synthetic_finger("key:" + key);
    if (!scene_) return false;
    if (fingers_.count(finger)) return true;  // held already: its object has it
    GameObject* best = nullptr;
    scene_->for_each_object([&](GameObject& o) {
        if (!o.active_in_hierarchy() || o.destroyed()) return;
        if (std::find(o.keys.begin(), o.keys.end(), key) == o.keys.end()) return;
        if (!best || o.order >= best->order) best = &o;
    });
    if (best) {
        press_object(*best, finger);
        return true;
    }
    if (on_unhandled_key) on_unhandled_key(key);
    return false;
}

// A key has no position to slide off the object, so lifting it always counts as over.
void Engine::key_up(const std::string& key) { release_object(synthetic_finger("key:" + key), true); }

bool Engine::press(std::string_view name) {
    GameObject* o = scene_ ? scene_->find(name) : nullptr;
    if (!o || !o->active_in_hierarchy()) return false;
    press_object(*o, synthetic_finger(name));
    return true;
}

bool Engine::release(std::string_view name, bool over) {
    long long finger = synthetic_finger(name);
    if (!fingers_.count(finger)) return false;
    release_object(finger, over);
    return true;
}

// Also false when a start hook run by the press hides the object, because no finger is then
// recorded to release.
bool Engine::tap(std::string_view name) { return press(name) && release(name, true); }
