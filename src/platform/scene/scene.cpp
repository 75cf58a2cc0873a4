/*
 * Runs a live scene: it builds the object tree, sorts scripts into lists by the hooks their
 * classes have, and keeps physics bodies in step with object transforms. Roots enter through
 * go_live() or instantiate(), and add_root() decides whether each may be culled. A fixed step
 * starts new scripts, runs their physics hooks, steers moving ledges, steps the physics, copies
 * poses back, then reports contacts. Destruction has two stages: destroy() only marks a subtree,
 * and end_of_step() unlinks it and purges the raw pointers held in the lists. Until that purge,
 * the loops that call hooks have to check the destroyed flag themselves.
 */
#include "platform/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "platform/engine.h"
#include "platform/scene/scene_builder.h"
#include "platform/script.h"
#include "platform/script_registry.h"

namespace {
constexpr double two_pi = 6.283185307179586;

// Where a moving ledge is at game time t, relative to its parent.
Vec3 motion_point(const GameObject& o, double t) {
    const MotionDef& m = *o.motion;
    // A sine swing about the origin, with phase counted in whole cycles. With period 4 and phase
    // 0, t = 1 gives sin(pi/2) = 1, a full amplitude from the origin; t = 3 gives the opposite
    // end.
    float s = static_cast<float>(std::sin(two_pi * (t / m.period + m.phase)));
    Vec3 origin = o.motion_origin();
    return {origin.x + m.amplitude.x * s, origin.y + m.amplitude.y * s, origin.z};
}
}  // namespace

Scene::Scene(Engine& engine, const SceneDef& def, bool scratch)
    : engine_(&engine),
      index_(def.index),
      file_(def.file),
      background_(def.background),
      cull_reach_(def.cull_reach),
      scratch_(scratch),
      physics_(std::make_unique<PhysicsWorld>(def.gravity)),
      physics_time_(engine.stepped_time()) {}

Scene::~Scene() {
    // Bodies go first, while the objects they point at still exist.
    for_each_object([&](GameObject& o) { physics_->remove(o); });
}

// The hook flags are copied from the class because register_tree() and add_root() read them later,
// so a script must be added before its object's tree is registered.
void Scene::add_script(GameObject& o, std::unique_ptr<Script> s, const ScriptClass& c) {
    s->object_ = &o;
    s->class_name_ = c.name;
    s->wants_frame_ = c.has_frame;
    s->wants_physics_ = c.has_physics;
    s->wants_step_end_ = c.has_step_end;
    o.scripts_.push_back(std::move(s));
}

void Scene::build(const SceneDef& def) {
    SceneBuilder b(*this, def.file);
    for (const ObjectDef& d : def.objects) roots_.push_back(b.make(d, nullptr));
    tree_changed();
    // Binding waits until every root has been made, not just the one being built.
    b.bind_all();
}

void Scene::register_tree(GameObject& o) {
    o.in_scene_ = true;
    // A ledge swings about the local position it has at this moment, so the object must be placed
    // before it is registered.
    o.motion_origin_ = o.local_position_;
    ++object_count_;
    for (auto& s : o.scripts_) {
        if (s->wants_frame_) frame_scripts_.push_back(s.get());
        if (s->wants_physics_) physics_scripts_.push_back(s.get());
        if (s->wants_step_end_) step_end_scripts_.push_back(s.get());
    }
    for (auto& c : o.children_) register_tree(*c);
}

void Scene::go_live() {
    live_ = true;
    // All roots are registered before the first is refreshed, so the script lists and cameras are
    // complete by the time any object becomes active.
    for (auto& r : roots_) add_root(*r);
    for (auto& r : roots_) r->refresh_hierarchy(true);
}

void Scene::add_root(GameObject& r) {
    register_tree(r);
    bool always = r.layer == Layer::ui;
    std::function<void(GameObject&)> visit = [&](GameObject& o) {
        if (o.camera) {
            always = true;
            cameras_.push_back(&o);
        }
        // One hooked script or camera anywhere in the tree keeps the whole root out of culling,
        // because roots are culled as a unit.
        for (auto& s : o.scripts_) always = always || s->wants_frame_ || s->wants_physics_ || s->wants_step_end_;
        for (auto& c : o.children_) visit(*c);
    };
    visit(r);
    (always ? always_roots_ : awake_roots_).push_back(&r);
}

GameObject* Scene::camera() const {
    for (GameObject* c : cameras_)
        if (c->active_in_hierarchy_ && !c->destroyed_) return c;
    return nullptr;
}

void Scene::set_culled(GameObject& root, bool culled) {
    std::function<void(GameObject&)> visit = [&](GameObject& o) {
        o.culled_ = culled;
        if (culled) {
            physics_->remove(o);
        } else if (o.active_in_hierarchy_ && o.layer == Layer::world && (!o.shapes.empty() || o.body_def)) {
            // A culled ledge has not been moving, so it is put where its path has reached by now.
            // This precedes add(), which makes the body at the object's current transform.
            if (o.motion) {
                o.local_position_ = motion_point(o, physics_time_);
                o.transform_changed();
            }
            physics_->add(o);
            o.previous_position_ = o.position();
        }
        for (auto& c : o.children_) visit(*c);
    };
    visit(root);
}

// With centre 100 and reach 30, a root at height 135 goes to sleep and is stored under 135; it
// wakes once the centre is within 105 to 165. A distance of exactly the reach counts as near in
// both passes.
void Scene::update_culling(float centre_y, float reach) {
    auto far = [&](const GameObject& r) { return std::fabs(r.local_position_.y - centre_y) > reach; };
    for (std::size_t i = 0; i < awake_roots_.size();) {
        GameObject* r = awake_roots_[i];
        if (!r->destroyed_ && far(*r)) {
            set_culled(*r, true);
            sleeping_.emplace(r->local_position_.y, r);
            // The last root fills the gap, so the index stays put to examine it next. The order of
            // awake roots is therefore not kept.
            awake_roots_[i] = awake_roots_.back();
            awake_roots_.pop_back();
        } else {
            ++i;
        }
    }
    auto lo = sleeping_.lower_bound(centre_y - reach), hi = sleeping_.upper_bound(centre_y + reach);
    for (auto it = lo; it != hi;) {
        GameObject* r = it->second;
        it = sleeping_.erase(it);
        set_culled(*r, false);
        awake_roots_.push_back(r);
    }
}

GameObject* Scene::instantiate(const TemplateDef& t, Vec3 world_position) {
    return instantiate(t.root, world_position);
}

// The position is set before add_root(), which records it as the motion origin, and before the
// refresh that can lead to a body being made. A scratch scene stops short of both.
GameObject* Scene::instantiate(const ObjectDef& def, Vec3 world_position) {
    SceneBuilder b(*this, "template \"" + def.name + "\"");
    auto o = b.make(def, nullptr);
    b.bind_all();
    o->local_position_ = world_position;
    o->angle_ = 0;  // instances come with no rotation
    o->transform_changed();
    roots_.push_back(o);
    tree_changed();
    if (!scratch_) {
        add_root(*o);
        o->refresh_hierarchy(live_);
    }
    return o.get();
}

void Scene::object_went_live(GameObject& o) {
    if (scratch_) return;
    if (o.culled_) return;  // it comes back with its bodies when it is near again
    // Only the world has physics: colliders of the UI are for touch alone.
    if (!o.body_ && o.layer == Layer::world && (!o.shapes.empty() || o.body_def)) physics_->add(o);
    physics_->set_enabled(o, true);
    // A script can be queued more than once if its object is switched off and on before starting;
    // run_starts() skips the repeats.
    for (auto& s : o.scripts_)
        if (!s->started_) pending_start_.push_back(s.get());
}

void Scene::object_went_dead(GameObject& o) {
    if (scratch_) return;
    physics_->set_enabled(o, false);
}

void Scene::object_moved(GameObject& o) {
    if (o.body_) {
        Vec3 p = o.position();
        physics_->set_transform(o, {p.x, p.y}, o.world_angle());
        // The previous position jumps along with the object, so a direct move leaves no distance
        // between the two.
        o.previous_position_ = p;
    }
}

void Scene::destroy(GameObject& o) {
    if (o.destroyed_) return;
    std::function<void(GameObject&)> mark = [&](GameObject& x) {
        x.destroyed_ = true;
        for (auto& c : x.children_) mark(*c);
    };
    mark(o);
    tree_changed();
    // The shared pointer keeps the object alive until end_of_step(), so hooks still running on it
    // this step do not lose it.
    to_destroy_.push_back(o.shared_from_this());
}

GameObject* Scene::find(std::string_view name) const {
    for (const auto& [n, o] : found_)
        if (n == name) return o;
    GameObject* found = nullptr;
    for (auto& r : roots_) {
        if (r->destroyed_) continue;
        if (r->name_ == name) {
            found = r.get();
            break;
        }
        found = r->find_child(name);
        if (found && !found->destroyed_) break;
        found = nullptr;
    }
    // Misses are stored as null and answered from here too. When 32 names are held, the next new
    // one empties the list first.
    if (found_.size() >= 32) found_.clear();  // a few names are asked for again and again, not many
    found_.emplace_back(std::string(name), found);
    return found;
}

void Scene::schedule(Script& s, std::string_view method, double due) {
    // The script is a raw pointer owned by its object, so it may be used only after the weak owner
    // has been locked.
    delayed_.push_back({due, ++delayed_seq_, s.object_->weak_from_this(), &s, std::string(method)});
}

void Scene::run_starts() {
    // Starting can create objects whose scripts start in the same pass.
    for (std::size_t i = 0; i < pending_start_.size(); ++i) {
        Script* s = pending_start_[i];
        // Entries skipped here are dropped by the clear below; an object that is inactive now is
        // queued again when it next goes live.
        if (s->started_ || s->object_->destroyed_ || !s->object_->active_in_hierarchy_) continue;
        // Set before the hook, so that a second entry for the same script does not start it again.
        s->started_ = true;
        s->on_start();
    }
    pending_start_.clear();
}

namespace {
bool runs(const Script* s) { return s->started() && !s->object().destroyed() && s->object().active_in_hierarchy(); }
}  // namespace

void Scene::fixed_step(float dt) {
    run_starts();
    for (std::size_t i = 0; i < physics_scripts_.size(); ++i)
        if (runs(physics_scripts_[i])) physics_scripts_[i]->on_physics_step();
    const double t = physics_time_;  // physics steps keep their own time: several may run in one frame
    physics_time_ += dt;
    physics_->for_each_moving([&](GameObject& o, Vec2 p, float) {
        if (!o.motion || o.destroyed_ || !o.body_) return;
        // A moving ledge: the velocity that takes it to the next point of its path in one step.
        Vec3 path = motion_point(o, t + dt);
        Vec3 next = o.parent_ ? o.parent_->point_to_world(path) : path;
        // The body is driven by velocity rather than placed. From x = 2 to 2.1 in a step of 0.02
        // this gives 5 units per second, which lands it on the path when the step ends.
        o.body_->set_velocity({(next.x - p.x) / dt, (next.y - p.y) / dt});
    });
    // Saved before the step, because the write-back below changes what position() returns.
    for_each_moving_previous();
    physics_->step(dt);
    physics_->for_each_moving([&](GameObject& o, Vec2 p, float a) {
        if (o.destroyed_ || !o.active_in_hierarchy_) return;
        Vec3 w = o.position();
        // Exact comparison is intended: a body that did not move costs no transform update.
        if (w.x == p.x && w.y == p.y && o.world_angle() == a) return;
        // Write the body's pose back without moving the body again.
        Vec3 target{p.x, p.y, w.z};
        if (!o.parent_) {
            o.local_position_ = target;
            o.angle_ = a;
        } else {
            Vec3 local = o.parent_->point_to_local(target);
            o.local_position_ = {local.x, local.y, o.local_position_.z};
            // Physics works in world space, so the parent's share is taken off: a world angle of
            // 0.5 under a parent at 0.2 is stored as 0.3. The depth stays the object's own.
            o.angle_ = a - o.parent_->world_angle();
        }
        o.transform_changed();
    });
    for (const ContactEvent& c : physics_->take_began_contacts()) {
        // Either side may have been destroyed by an earlier hook of this step.
        auto dispatch = [&](GameObject& self, GameObject& other) {
            for (std::size_t i = 0; i < self.scripts_.size(); ++i) {
                // Checked again before each script, since the previous one's hook may have
                // destroyed either object.
                if (self.destroyed_ || other.destroyed_) return;
                Script* s = self.scripts_[i].get();
                if (!runs(s)) continue;
                if (c.trigger)
                    s->on_trigger_enter(other);
                else
                    s->on_collision_enter(other);
            }
        };
        dispatch(*c.a, *c.b);
        dispatch(*c.b, *c.a);
    }
    for (std::size_t i = 0; i < step_end_scripts_.size(); ++i)
        if (runs(step_end_scripts_[i])) step_end_scripts_[i]->on_physics_step_end();
}

void Scene::for_each_moving_previous() {
    physics_->for_each_moving([&](GameObject& o, Vec2, float) { o.previous_position_ = o.position(); });
}

void Scene::run_delayed(double now) {
    if (delayed_.empty()) return;
    // Due calls in order of due time, then of scheduling; calls scheduled now wait for the next pass.
    std::vector<Delayed> due;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        // The small tolerance absorbs rounding in summed times: a call due at 0.30000000000000004
        // runs when now is 0.3 instead of waiting for another pass.
        if (it->due <= now + 1e-9) {
            due.push_back(std::move(*it));
            it = delayed_.erase(it);
        } else
            ++it;
    }
    std::sort(due.begin(), due.end(),
              [](const Delayed& a, const Delayed& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& d : due) {
        // Holding the lock keeps the owner, and so its script, alive through the call. Being
        // inactive does not stop a delayed call.
        auto owner = d.owner.lock();
        if (!owner || owner->destroyed_) continue;  // a destroyed object's calls are dropped
        if (auto* fn = d.script->method_table().find(d.method)) (*fn)();
    }
}

void Scene::run_frame() {
    run_starts();
    for (std::size_t i = 0; i < frame_scripts_.size(); ++i)
        if (runs(frame_scripts_[i])) frame_scripts_[i]->on_frame();
}

void Scene::detach(GameObject& o) {
    for (auto& c : o.children_) detach(*c);
    physics_->remove(o);
    --object_count_;
    o.active_in_hierarchy_ = false;
    o.in_scene_ = false;
}

void Scene::end_of_step() {
    if (to_destroy_.empty()) return;
    std::set<const Script*> gone;
    auto batch = std::move(to_destroy_);
    to_destroy_.clear();
    tree_changed();
    for (auto& o : batch) {
        // Detaching an object that is not registered would lower object_count_ wrongly.
        if (!o->in_scene_) continue;
        std::function<void(GameObject&)> collect = [&](GameObject& x) {
            if (x.camera) cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), &x), cameras_.end());
            // Scripts are gathered from the whole subtree so the lists can be purged in one pass
            // after the loop. The batch keeps the objects alive until the function returns, after
            // that purge.
            for (auto& s : x.scripts_) gone.insert(s.get());
            for (auto& c : x.children_) collect(*c);
        };
        collect(*o);
        detach(*o);
        if (o->parent_) {
            auto& sib = o->parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
            o->parent_ = nullptr;
            o->transform_changed();
        } else {
            roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end());
            GameObject* r = o.get();
            for (auto* v : {&always_roots_, &awake_roots_}) v->erase(std::remove(v->begin(), v->end(), r), v->end());
            // Searched by pointer, as the key is the height at culling time and the root may have
            // moved since.
            for (auto it = sleeping_.begin(); it != sleeping_.end();)
                it = it->second == r ? sleeping_.erase(it) : std::next(it);
        }
    }
    auto drop = [&](std::vector<Script*>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](Script* s) { return gone.count(s) > 0; }), v.end());
    };
    drop(frame_scripts_);
    drop(physics_scripts_);
    drop(step_end_scripts_);
    drop(pending_start_);
    delayed_.erase(
        std::remove_if(delayed_.begin(), delayed_.end(), [&](const Delayed& d) { return gone.count(d.script) > 0; }),
        delayed_.end());
}
