/*
 * Keeps the two things that flow down the object tree: whether each object is live, and where it
 * stands in the world. A change of activation walks from the object to its descendants and tells
 * the scene of each one whose state flips. World transforms are cached: a move marks the caches
 * below it stale, and the next read fills them again from the parent down. A new local position is
 * also reported to the scene, object by object, after the caches are marked.
 */
#include "platform/scene/object.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine.h"
#include "platform/scene/physics.h"
#include "platform/scene/scene.h"
#include "platform/script.h"

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), id_(scene.engine().next_object_id()) {}

// Defined here because the owned scripts and body are only declared in the header, and deleting
// them needs their full classes.
GameObject::~GameObject() = default;

bool GameObject::is_exactly(const Script& s, const std::type_info& type) { return typeid(s) == type; }

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    // A root has no parent to ask, so being in the live scene stands in for a live parent.
    refresh_hierarchy(parent_ ? parent_->active_in_hierarchy_ : in_scene_);
}

void GameObject::refresh_hierarchy(bool parent_live) {
    bool live = parent_live && active_self_ && in_scene_ && !destroyed_;
    if (live != active_in_hierarchy_) {
        // Set before the scene is told, so whatever it calls in response already reads the new
        // state.
        active_in_hierarchy_ = live;
        if (live) {
            ++times_live_;
            scene_->object_went_live(*this);
        } else {
            scene_->object_went_dead(*this);
        }
    }
    // Runs even when this object did not change. Parents are reported before their children, going
    // live and going dead alike.
    for (auto& c : children_) c->refresh_hierarchy(live);
}

void GameObject::set_local_position(Vec3 p) {
    local_position_ = p;
    // Must come before sync_bodies(): the scene would otherwise read the old world position from
    // the cache.
    transform_changed();
    sync_bodies();
}

void GameObject::transform_changed() {
    if (!world_known_) return;
    world_known_ = false;
    for (auto& c : children_) c->transform_changed();
}

Extent shape_extent(const ShapeDef& sh, Vec3 p, Vec3 s, float angle) {
    if (sh.kind == ShapeDef::Kind::circle) {
        // An uneven scale leaves a circle round, using the larger magnitude: radius 0.5 at scale
        // (2, -3) becomes 1.5.
        const float r = sh.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        const Vec2 at{p.x + sh.offset.x * s.x, p.y + sh.offset.y * s.y};
        return {at.x - r, at.y - r, at.x + r, at.y + r};
    }
    // Starts inside out so that the first corner added sets all four sides.
    Extent b{1e30f, 1e30f, -1e30f, -1e30f};
    // Most shapes stand upright: cos 0 and sin 0 are 1 and 0 exactly, without the calls.
    const float c = angle != 0 ? std::cos(angle) : 1.0f, sn = angle != 0 ? std::sin(angle) : 0.0f;
    auto add = [&](float lx, float ly) {
        lx *= s.x;
        ly *= s.y;
        const float x = p.x + lx * c - ly * sn, y = p.y + lx * sn + ly * c;
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    };
    if (sh.kind == ShapeDef::Kind::box) {
        // The box's own angle turns it about its centre before the offset, and the object's scale
        // and angle come after, in add.
        const float hw = sh.size.x / 2, hh = sh.size.y / 2, a = sh.angle_deg * 3.14159265f / 180;
        const float ca = a != 0 ? std::cos(a) : 1.0f, sa = a != 0 ? std::sin(a) : 0.0f;
        for (auto [dx, dy] : {std::pair{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}})
            add(sh.offset.x + dx * ca - dy * sa, sh.offset.y + dx * sa + dy * ca);
    } else {
        for (Vec2 q : sh.points) add(q.x + sh.offset.x, q.y + sh.offset.y);
    }
    return b;
}

namespace {
Vec2 rotated(float x, float y, float a) {
    if (a == 0) return {x, y};
    float c = std::cos(a), s = std::sin(a);
    return {x * c - y * s, x * s + y * c};
}
}  // namespace

// Scales, turns, then shifts; depth is only added. With w at (1, 2), scale 2 and a quarter turn,
// local (3, 0) becomes (6, 0), then (0, 6), then (1, 8).
Vec3 GameObject::through(const WorldTransform& w, Vec3 local) {
    const float x = local.x * w.scale.x, y = local.y * w.scale.y;
    Vec2 d{x, y};
    if (w.angle != 0) d = {x * w.cos - y * w.sin, x * w.sin + y * w.cos};  // rotated(x, y, w.angle)
    return {w.position.x + d.x, w.position.y + d.y, w.position.z + local.z};
}

const GameObject::WorldTransform& GameObject::fill_world() const {
    WorldTransform w;
    if (!parent_) {
        w.position = local_position_;
        w.scale = local_scale_;
        w.angle = angle_;
    } else {
        const WorldTransform& p = parent_->world();
        w.position = through(p, local_position_);
        w.scale = {p.scale.x * local_scale_.x, p.scale.y * local_scale_.y, p.scale.z * local_scale_.z};
        w.angle = p.angle + angle_;
    }
    if (w.angle != 0) {
        w.cos = std::cos(w.angle);
        w.sin = std::sin(w.angle);
    }
    world_ = w;
    world_known_ = true;
    return world_;
}

Vec3 GameObject::point_to_world(Vec3 local) const { return through(world(), local); }

// Undoes through() in reverse order: (1, 8) goes back to (0, 6), (6, 0) and (3, 0). An axis scaled
// to 0 cannot be undone and gives 0 instead of dividing by it.
Vec3 GameObject::point_to_local(Vec3 world) const {
    const WorldTransform& w = this->world();
    Vec3 origin = w.position;
    Vec3 s = w.scale;
    Vec2 d = rotated(world.x - origin.x, world.y - origin.y, -w.angle);
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, world.z - origin.z};
}

void GameObject::set_position(Vec3 world) { set_local_position(parent_ ? parent_->point_to_local(world) : world); }

void GameObject::sync_bodies() {
    if (!in_scene_) return;
    scene_->object_moved(*this);
    for (auto& c : children_) c->sync_bodies();
}

GameObject* GameObject::find_child(std::string_view name) const {
    for (auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (auto* f = c->find_child(name)) return f;
    }
    return nullptr;
}

void GameObject::set_text(std::string text) {
    if (label_) label_->text = std::move(text);
}

const std::string& GameObject::text() const {
    // Static, so the reference returned for an object without a label stays valid.
    static const std::string none;
    return label_ ? label_->text : none;
}
