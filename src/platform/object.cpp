/*
 * Keeps a tree of game objects whose world pose and liveness derive from their parents. World
 * position, angle and scale are computed on request by walking up to the root, while liveness is
 * cached and pushed down by refresh_hierarchy. Changes of either kind are reported to the scene,
 * so setters must be used rather than writing the fields directly.
 */
#include "platform/object.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/script.h"

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), id_(scene.engine().next_object_id()) {}

GameObject::~GameObject() = default;

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    // A root has no parent to ask, so being in the scene stands in for a live parent.
    refresh_hierarchy(parent_ ? parent_->active_in_hierarchy_ : in_scene_);
}

void GameObject::refresh_hierarchy(bool parent_live) {
    bool live = parent_live && active_self_ && in_scene_ && !destroyed_;
    if (live != active_in_hierarchy_) {
        active_in_hierarchy_ = live;
        if (live)
            scene_->object_went_live(*this);
        else
            scene_->object_went_dead(*this);
    }
    // Children follow after this object has reported its own change, so the scene hears of a
    // parent before its descendants.
    for (auto& c : children_) c->refresh_hierarchy(live);
}

void GameObject::set_local_position(Vec3 p) {
    local_position_ = p;
    sync_bodies();
}

Vec3 GameObject::world_scale() const {
    if (!parent_) return local_scale_;
    Vec3 ps = parent_->world_scale();
    return {ps.x * local_scale_.x, ps.y * local_scale_.y, ps.z * local_scale_.z};
}

float GameObject::world_angle() const { return parent_ ? parent_->world_angle() + angle_ : angle_; }

// Scales the local offset, turns it by the parent's angle, then adds the parent's position; z is
// only added. With a parent at (10, 0), scale 2 and a quarter turn, local (1, 0) becomes (2, 0),
// then (0, 2), then (10, 2).
Vec3 GameObject::position() const {
    if (!parent_) return local_position_;
    Vec3 pp = parent_->position();
    Vec3 ps = parent_->world_scale();
    float a = parent_->world_angle();
    float lx = local_position_.x * ps.x, ly = local_position_.y * ps.y;
    if (a != 0) {
        float c = std::cos(a), s = std::sin(a);
        float rx = lx * c - ly * s, ry = lx * s + ly * c;
        lx = rx;
        ly = ry;
    }
    return {pp.x + lx, pp.y + ly, pp.z + local_position_.z};
}

// Undoes position() in reverse order: subtract, turn back, divide by scale. An axis with zero
// scale has no inverse, so its local coordinate becomes 0.
void GameObject::set_position(Vec3 world) {
    if (!parent_) {
        set_local_position(world);
        return;
    }
    Vec3 pp = parent_->position();
    Vec3 ps = parent_->world_scale();
    float a = parent_->world_angle();
    float dx = world.x - pp.x, dy = world.y - pp.y;
    if (a != 0) {
        float c = std::cos(-a), s = std::sin(-a);
        float rx = dx * c - dy * s, ry = dx * s + dy * c;
        dx = rx;
        dy = ry;
    }
    set_local_position({ps.x != 0 ? dx / ps.x : 0, ps.y != 0 ? dy / ps.y : 0, world.z - pp.z});
}

// A parent's move shifts every descendant's world pose, so the whole subtree is reported; an
// object outside the scene ends the walk there.
void GameObject::sync_bodies() {
    if (!in_scene_) return;
    scene_->object_moved(*this);
    for (auto& c : children_) c->sync_bodies();
}

// Depth first: a match deep inside an earlier child is found before a later direct child of the
// same name.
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
    // Gives the returned reference something lasting to point at when there is no label.
    static const std::string none;
    return label_ ? label_->text : none;
}
