/*
 * Ties game objects to Box2D bodies. add builds a body from an object's definitions and world
 * pose, and stores the object's address in the body and its fixtures; remove undoes this and must
 * run before the object goes away. While Box2D works, the listener passes fixture contacts to
 * note_begin and note_end, which count them per pair of objects. New pairs wait in a queue until
 * take_began_contacts collects them, normally after step.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "platform/object.h"

namespace {

constexpr float deg = 3.14159265358979f / 180.0f;

// The address that add stored in the fixture; null for a fixture without one.
GameObject* owner(b2Fixture* f) { return reinterpret_cast<GameObject*>(f->GetUserData().pointer); }

}  // namespace

void RigidBody::apply_impulse(Vec2 impulse) {
    // The true wakes a sleeping body, which would otherwise ignore the impulse.
    if (body_) body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

Vec2 RigidBody::velocity() const {
    if (!body_) return {};
    b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void RigidBody::set_velocity(Vec2 v) {
    if (body_) body_->SetLinearVelocity({v.x, v.y});
}

float RigidBody::mass() const { return body_ ? body_->GetMass() : 0.0f; }

bool RigidBody::is_dynamic() const { return body_ && body_->GetType() == b2_dynamicBody; }

// Box2D calls this in the middle of a step, when the world is locked and bodies cannot be created
// or destroyed, so it only records. EndContact also comes from destroying or disabling a body that
// is touching another.
class PhysicsWorld::Listener final : public b2ContactListener {
public:
    explicit Listener(PhysicsWorld& w) : world_(w) {}
    void BeginContact(b2Contact* c) override {
        world_.note_begin(owner(c->GetFixtureA()), owner(c->GetFixtureB()),
                          c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor());
    }
    void EndContact(b2Contact* c) override {
        world_.note_end(owner(c->GetFixtureA()), owner(c->GetFixtureB()),
                        c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor());
    }

private:
    PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld(Vec2 gravity)
    : world_(std::make_unique<b2World>(b2Vec2{gravity.x, gravity.y})), listener_(std::make_unique<Listener>(*this)) {
    world_->SetContactListener(listener_.get());
}

// The world holds a plain pointer to the listener, so it is cleared before either is destroyed.
PhysicsWorld::~PhysicsWorld() { world_->SetContactListener(nullptr); }

void PhysicsWorld::add(GameObject& o) {
    // A second add does nothing, and an object with neither shapes nor a body definition gets no
    // body.
    if (o.body_ || (o.shapes.empty() && !o.body_def)) return;
    BodyDef bd = o.body_def.value_or(BodyDef{});
    b2BodyDef def;
    switch (bd.type) {
        // A fixed object that has a motion must be able to move, which a static body does not do
        // under velocity, so it becomes kinematic.
        case BodyDef::Type::fixed: def.type = o.motion ? b2_kinematicBody : b2_staticBody; break;
        case BodyDef::Type::kinematic: def.type = b2_kinematicBody; break;
        case BodyDef::Type::dynamic: def.type = b2_dynamicBody; break;
    }
    Vec3 p = o.position();
    def.position = {p.x, p.y};
    def.angle = o.world_angle();
    def.linearDamping = bd.linear_damping;
    def.angularDamping = bd.angular_damping;
    def.gravityScale = bd.gravity_scale;
    def.fixedRotation = bd.fixed_rotation;
    def.bullet = bd.bullet;
    def.enabled = o.active_in_hierarchy();
    def.userData.pointer = reinterpret_cast<uintptr_t>(&o);
    b2Body* body = world_->CreateBody(&def);
    Vec3 s = o.world_scale();
    // A mirrored object has a negative scale, but radii and box sizes must stay positive.
    float sx = std::fabs(s.x), sy = std::fabs(s.y);
    for (const ShapeDef& sh : o.shapes) {
        b2FixtureDef fd;
        fd.density = bd.density;
        fd.friction = bd.friction;
        fd.restitution = bd.restitution;
        fd.isSensor = sh.trigger;
        fd.filter.groupIndex = static_cast<int16>(bd.group);
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&o);
        // Declared outside the switch because fd.shape points at one of them until CreateFixture,
        // which makes its own copy.
        b2CircleShape circle;
        b2PolygonShape poly;
        switch (sh.kind) {
            case ShapeDef::Kind::circle:
                // A circle cannot become an ellipse, so the larger scale is used: radius 0.5 at
                // scale (2, 3) gives 1.5.
                circle.m_radius = sh.radius * std::max(sx, sy);
                circle.m_p = {sh.offset.x * sx, sh.offset.y * sy};
                fd.shape = &circle;
                break;
            case ShapeDef::Kind::box:
                // SetAsBox wants half sizes, hence the division by 2: a width of 4 at scale 1
                // passes 2.
                poly.SetAsBox(sh.size.x * sx / 2, sh.size.y * sy / 2, {sh.offset.x * sx, sh.offset.y * sy},
                              sh.angle_deg * deg);
                fd.shape = &poly;
                break;
            case ShapeDef::Kind::polygon: {
                std::vector<b2Vec2> pts;
                for (Vec2 q : sh.points) pts.push_back({(q.x + sh.offset.x) * sx, (q.y + sh.offset.y) * sy});
                poly.Set(pts.data(), static_cast<int>(pts.size()));
                fd.shape = &poly;
                break;
            }
        }
        body->CreateFixture(&fd);
    }
    // Replaces the mass that came from density and scales the rotational inertia by the same
    // factor. From mass 2 and inertia 0.5, a wanted mass of 6 gives inertia 1.5. The inertia is
    // scaled first, while md.mass still holds the old value.
    if (bd.mass > 0 && def.type == b2_dynamicBody) {
        b2MassData md;
        body->GetMassData(&md);
        if (md.mass > 0) {
            md.I *= bd.mass / md.mass;
            md.mass = bd.mass;
            body->SetMassData(&md);
        }
    }
    o.body_ = std::make_unique<RigidBody>();
    o.body_->body_ = body;
    if (def.type != b2_staticBody) moving_.push_back(&o);
}

void PhysicsWorld::remove(GameObject& o) {
    if (!o.body_) return;
    // This calls back into note_end for each touching contact, so the listener and touching_ must
    // still be in working order.
    world_->DestroyBody(o.body_->body_);  // ends its contacts first
    o.body_.reset();
    moving_.erase(std::remove(moving_.begin(), moving_.end(), &o), moving_.end());
    // Any count left under this address would hide the first contact of a later object allocated
    // at the same place.
    for (auto it = touching_.begin(); it != touching_.end();)
        it = (it->first.first == &o || it->first.second == &o) ? touching_.erase(it) : std::next(it);
}

void PhysicsWorld::set_enabled(GameObject& o, bool enabled) {
    if (!o.body_) return;
    b2Body* b = o.body_->body_;
    // Enabling a body that is already enabled must not reach the lines below, which would stop it
    // in mid-flight.
    if (b->IsEnabled() == enabled) return;
    b->SetEnabled(enabled);
    if (enabled) {
        // A body that comes back (a respawned ball) comes back at rest.
        b->SetLinearVelocity({0, 0});
        b->SetAngularVelocity(0);
    }
}

void PhysicsWorld::set_transform(GameObject& o, Vec2 position, float angle) {
    if (!o.body_) return;
    o.body_->body_->SetTransform({position.x, position.y}, angle);
    o.body_->body_->SetAwake(true);  // a sleeping body moved by hand would find no new contacts
}

// 8 velocity and 3 position iterations for each step.
void PhysicsWorld::step(float dt) { world_->Step(dt, 8, 3); }

std::vector<ContactEvent> PhysicsWorld::take_began_contacts() {
    // The swap empties the queue, so each event is handed out once.
    std::vector<ContactEvent> out;
    out.swap(began_);
    return out;
}

void PhysicsWorld::note_begin(GameObject* a, GameObject* b, bool trigger) {
    if (!a || !b || a == b) return;
    // Ordering by address gives (a, b) and (b, a) the same entry, whichever way round Box2D
    // reports them.
    auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    // Objects with several fixtures can touch at several places: the first contact takes the count
    // from 0 to 1 and queues an event, a second takes it to 2 silently. The event's trigger flag
    // is therefore that of the first fixture pair.
    if (touching_[key]++ == 0) began_.push_back({a, b, trigger});
}

void PhysicsWorld::note_end(GameObject* a, GameObject* b, bool /*trigger*/) {
    if (!a || !b || a == b) return;
    auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    auto it = touching_.find(key);
    // The pair is forgotten when its last contact ends, so touching again queues a new event.
    // Using find keeps an unmatched end from creating an entry.
    if (it != touching_.end() && --it->second <= 0) touching_.erase(it);
}

// The object must have a body; unlike the setters, this does not check.
void PhysicsWorld::pose_of(GameObject& o, Vec2& p, float& angle) const {
    b2Body* b = o.body_->body_;
    p = {b->GetPosition().x, b->GetPosition().y};
    angle = b->GetAngle();
}

int PhysicsWorld::body_count() const { return world_->GetBodyCount(); }

// Walks Box2D's whole body list, so the cost grows with the number of bodies.
int PhysicsWorld::enabled_body_count() const {
    int n = 0;
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) n += b->IsEnabled() ? 1 : 0;
    return n;
}
