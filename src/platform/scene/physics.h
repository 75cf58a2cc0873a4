// 2D rigid-body physics over Box2D. Only this header's own types reach the game: RigidBody for
// impulses and velocities; bodies and fixtures are made from the objects' collider data.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"

class b2Body;
class b2World;
class GameObject;

class RigidBody {
public:
    // An instantaneous change of momentum at the centre of mass.
    void apply_impulse(Vec2 impulse);
    Vec2 velocity() const;
    void set_velocity(Vec2 v);
    float mass() const;
    bool is_dynamic() const;
    // Holds a dynamic body where it stands until release(): at rest, out of gravity's reach and
    // moved by nothing that touches it (it meets only dynamic bodies meanwhile, as a wall would).
    // Release gives it back its mass, at rest; an impulse then moves it as before. Holding a body
    // that is not dynamic, or one already held, does nothing.
    void hold();
    void release();
    bool held() const { return held_; }

private:
    friend class PhysicsWorld;
    b2Body* body_ = nullptr;
    bool held_ = false;
    // The mass it had when held, given back at the release (its type's change would recompute it).
    float held_mass_ = 0, held_inertia_ = 0;
    Vec2 held_centre_;
};

// Whether the physics can make a convex collider of these points, with its own rules: points
// closer than half a linear slop merge, at least three must remain off one line, and the hull
// they span must enclose some area. False with `why` (for a message) otherwise.
bool polygon_is_valid(const std::vector<Vec2>& points, std::string& why);

struct ContactEvent {
    GameObject* a;
    GameObject* b;
    bool trigger;  // one of the two is a trigger collider
};

class PhysicsWorld {
public:
    explicit PhysicsWorld(Vec2 gravity);
    Vec2 gravity() const;
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Makes the body and fixtures of an object that declares colliders or a body, at its world
    // transform. Objects that a script moves get kinematic bodies. An object whose world
    // transform is out of range gets no body, and a collider that its parents' scale makes
    // degenerate is left out, each said once on stderr.
    void add(GameObject& o);
    void remove(GameObject& o);
    void set_enabled(GameObject& o, bool enabled);
    void set_transform(GameObject& o, Vec2 position, float angle);

    // One fixed step; contacts that began during it are collected, object pairs counted once.
    void step(float dt);
    std::vector<ContactEvent> take_began_contacts();
    // Calls f(object, position, angle) for every awake dynamic or kinematic body after a step.
    template <class F>
    void for_each_moving(F&& f);

    int body_count() const;
    int enabled_body_count() const;

private:
    class Listener;
    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    std::vector<GameObject*> moving_;  // objects whose bodies are not static
    friend class Listener;
    void note_begin(GameObject* a, GameObject* b, bool trigger);
    void note_end(GameObject* a, GameObject* b, bool trigger);
    std::map<std::pair<GameObject*, GameObject*>, int> touching_;
    std::vector<ContactEvent> began_;
    std::set<std::string> reported_;  // what was refused, said once
    void refuse(const GameObject& o, const std::string& why);
    void pose_of(GameObject& o, Vec2& p, float& angle) const;
};

template <class F>
void PhysicsWorld::for_each_moving(F&& f) {
    for (GameObject* o : moving_) {
        Vec2 p;
        float a;
        pose_of(*o, p, a);
        f(*o, p, a);
    }
}
