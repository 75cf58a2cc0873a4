/*
 * Runs the scene's objects in a Box2D world. Adding an object builds a body from its data, with
 * its colliders fixed at their world scale, and each collider is checked first because Box2D
 * asserts on degenerate shapes. Box2D reports contacts per pair of fixtures while it works; these
 * are counted per pair of objects, and the first touch of a pair is queued until the caller takes
 * the list after a step. Bodies and fixtures carry the bare address of their object, so an object
 * has to be removed from here before it is destroyed.
 */
#include "platform/scene/physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "platform/log.h"
#include "platform/scene/object.h"

namespace {

constexpr float deg = 3.14159265358979f / 180.0f;
// Far beyond any tower the game builds; floats keep their precision for contacts up to here.
constexpr float farthest = 1e7f;
// Box2D asks a polygon's area to exceed its epsilon; a margin keeps rounding on the safe side.
constexpr float least_area = 1e3f * b2_epsilon;

// NaN and the infinities fail; the limit itself passes.
bool in_range(float v) { return std::isfinite(v) && std::fabs(v) <= farthest; }

// Positive when b points counter-clockwise from a, negative when clockwise, 0 when they are in
// line.
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

GameObject* owner(b2Fixture* f) { return reinterpret_cast<GameObject*>(f->GetUserData().pointer); }

}  // namespace

// Repeats the steps by which Box2D builds a polygon, so that a bad one is refused with a reason
// instead of stopping the program. The points may come in any order, since the hull is worked out
// here. `why` is written only on failure.
bool polygon_is_valid(const std::vector<Vec2>& points, std::string& why) {
    if (points.size() < 3 || points.size() > static_cast<std::size_t>(b2_maxPolygonVertices)) {
        why = "a polygon takes 3 to " + std::to_string(b2_maxPolygonVertices) + " points";
        return false;
    }
    for (Vec2 p : points)
        if (!in_range(p.x) || !in_range(p.y)) {
            why = "a point lies out of range";
            return false;
        }
    // Merge near points, as the physics does.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<Vec2> ps;
    for (Vec2 p : points) {
        bool unique = true;
        // Compares with the points kept so far, not with those merged away: of three points in a
        // row 0.6 weld apart, the second merges into the first, while the third is 1.2 weld from
        // the first and stays.
        for (Vec2 q : ps) unique = unique && ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y)) >= weld * weld;
        if (unique) ps.push_back(p);
    }
    if (ps.size() < 3) {
        why = "fewer than 3 of its points are apart (points closer than " + std::to_string(weld) + " merge)";
        return false;
    }
    // The convex hull, by gift wrapping from the rightmost point.
    std::size_t i0 = 0;
    // The rightmost point, the lowest of them on a tie, is sure to be a corner of the hull.
    for (std::size_t i = 1; i < ps.size(); ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    std::vector<std::size_t> hull;
    std::size_t ih = i0;
    for (;;) {
        hull.push_back(ih);
        std::size_t ie = 0;
        for (std::size_t j = 1; j < ps.size(); ++j) {
            // The candidate is still the current corner itself, which gives no direction to
            // compare, so the next point replaces it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            Vec2 r{ps[ie].x - ps[ih].x, ps[ie].y - ps[ih].y}, v{ps[j].x - ps[ih].x, ps[j].y - ps[ih].y};
            float c = cross(r, v);
            // Takes the point lying clockwise of the line to the candidate, so the hull runs
            // counter-clockwise. From (1, 0) with candidate (0, 0), the point (0, 1) gives r =
            // (-1, 0), v = (-1, 1) and c = -1, and wins. In line, the farther point wins, which
            // drops points in the middle of an edge.
            if (c < 0 || (c == 0 && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y)) ie = j;
        }
        ih = ie;
        // The walk ends back at its first corner; the size test ends it if rounding keeps it from
        // getting there.
        if (ie == i0 || hull.size() > ps.size()) break;
    }
    if (hull.size() < 3) {
        why = "its points lie on one line";
        return false;
    }
    // Sums a fan of triangles from the first corner, each positive because the hull is
    // counter-clockwise: a unit square gives 0.5 + 0.5.
    double area = 0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i) {
        Vec2 a = ps[hull[0]], b = ps[hull[i]], c = ps[hull[i + 1]];
        area += 0.5 * cross({b.x - a.x, b.y - a.y}, {c.x - a.x, c.y - a.y});
    }
    if (!(area > least_area)) {
        why = "its points enclose almost no area (they lie nearly on one line)";
        return false;
    }
    return true;
}

void RigidBody::apply_impulse(Vec2 impulse) {
    // The last argument wakes a sleeping body, which would otherwise ignore the impulse.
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

// Freezes a dynamic body where it is until release(). The mass data is read before the type
// changes, because Box2D zeroes it for a kinematic body. A second hold() returns early, or it
// would save those zeros over the real values. Box2D allows no change of type during a step.
void RigidBody::hold() {
    if (!body_ || held_ || body_->GetType() != b2_dynamicBody) return;
    b2MassData md;
    body_->GetMassData(&md);
    held_mass_ = md.mass;
    held_inertia_ = md.I;
    held_centre_ = {md.center.x, md.center.y};
    // A kinematic body at rest stays put: gravity and contacts move only dynamic bodies.
    body_->SetType(b2_kinematicBody);
    body_->SetLinearVelocity({0, 0});
    body_->SetAngularVelocity(0);
    held_ = true;
}

void RigidBody::release() {
    if (!body_ || !held_) return;
    held_ = false;
    // Must come before SetMassData, which Box2D ignores on a body that is not dynamic. The change
    // also recomputes the mass from the fixtures' density, so a mass set by BodyDef would be lost
    // without the saved values: a body of 2 by density but set to 5 would come back as 2.
    body_->SetType(b2_dynamicBody);
    b2MassData md;
    md.mass = held_mass_;
    md.I = held_inertia_;
    md.center = {held_centre_.x, held_centre_.y};
    body_->SetMassData(&md);
    body_->SetLinearVelocity({0, 0});
    body_->SetAngularVelocity(0);
    body_->SetAwake(true);
}

// Only takes notes: the world is locked while it steps, so bodies cannot be created, destroyed or
// moved from these callbacks. A contact counts as a trigger when either fixture is a sensor. Ends
// also arrive outside a step, when a body is destroyed or disabled.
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

Vec2 PhysicsWorld::gravity() const {
    const b2Vec2 g = world_->GetGravity();
    return {g.x, g.y};
}

PhysicsWorld::PhysicsWorld(Vec2 gravity)
    : world_(std::make_unique<b2World>(b2Vec2{gravity.x, gravity.y})), listener_(std::make_unique<Listener>(*this)) {
    world_->SetContactListener(listener_.get());
}

// The world holds a bare pointer to the listener, so it is cleared before either of them is
// destroyed.
PhysicsWorld::~PhysicsWorld() { world_->SetContactListener(nullptr); }

void PhysicsWorld::add(GameObject& o) {
    // An object with shapes but no body data still gets a body, of the default fixed type; one
    // with neither gets none, and a second add changes nothing.
    if (o.body_ || (o.shapes.empty() && !o.body_def)) return;
    BodyDef bd = o.body_def.value_or(BodyDef{});
    b2BodyDef def;
    switch (bd.type) {
        // A fixed object with a motion has to travel, which a static body does not do in a step.
        case BodyDef::Type::fixed: def.type = o.motion ? b2_kinematicBody : b2_staticBody; break;
        case BodyDef::Type::kinematic: def.type = b2_kinematicBody; break;
        case BodyDef::Type::dynamic: def.type = b2_dynamicBody; break;
    }
    Vec3 p = o.position();
    // Checked before CreateBody, so a refused object leaves nothing behind in the world.
    if (!in_range(p.x) || !in_range(p.y) || !in_range(o.world_angle())) {
        refuse(o, "its position or angle is out of range; it gets no body");
        return;
    }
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
    float sx = std::fabs(s.x), sy = std::fabs(s.y);
    for (const ShapeDef& sh : o.shapes) {
        // The world scale can make a valid collider degenerate; Box2D would abort on it.
        std::vector<Vec2> corners;
        // A box's corners are worked out only for the check; the fixture itself comes from
        // SetAsBox. A box of size (2, 1) at scale (1, 0.0001) has its upper and lower corners
        // 0.0001 apart, so with Box2D's usual slop they merge, two points remain and it is
        // refused.
        if (sh.kind == ShapeDef::Kind::box) {
            float hx = sh.size.x * sx / 2, hy = sh.size.y * sy / 2, c = std::cos(sh.angle_deg * deg),
                  sn = std::sin(sh.angle_deg * deg);
            for (Vec2 k : {Vec2{-hx, -hy}, Vec2{hx, -hy}, Vec2{hx, hy}, Vec2{-hx, hy}})
                corners.push_back({sh.offset.x * sx + k.x * c - k.y * sn, sh.offset.y * sy + k.x * sn + k.y * c});
        } else if (sh.kind == ShapeDef::Kind::polygon) {
            for (Vec2 q : sh.points) corners.push_back({(q.x + sh.offset.x) * sx, (q.y + sh.offset.y) * sy});
        }
        std::string why;
        if (sh.kind == ShapeDef::Kind::circle
                ? !(in_range(sh.radius * std::max(sx, sy)) && in_range(sh.offset.x * sx) && in_range(sh.offset.y * sy))
                : !polygon_is_valid(corners, why)) {
            // The circle's test writes no reason, so an empty `why` means a circle out of range.
            // The other colliders are still added.
            refuse(o, "a collider at its world scale cannot be simulated (" +
                          (why.empty() ? std::string("out of range") : why) + "); it is left out");
            continue;
        }
        b2FixtureDef fd;
        fd.density = bd.density;
        fd.friction = bd.friction;
        fd.restitution = bd.restitution;
        fd.isSensor = sh.trigger;
        fd.filter.groupIndex = static_cast<int16>(bd.group);
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&o);
        // CreateFixture copies the shape, so these need to last only until that call.
        b2CircleShape circle;
        b2PolygonShape poly;
        switch (sh.kind) {
            case ShapeDef::Kind::circle:
                circle.m_radius = sh.radius * std::max(sx, sy);
                circle.m_p = {sh.offset.x * sx, sh.offset.y * sy};
                fd.shape = &circle;
                break;
            case ShapeDef::Kind::box:
                poly.SetAsBox(sh.size.x * sx / 2, sh.size.y * sy / 2, {sh.offset.x * sx, sh.offset.y * sy},
                              sh.angle_deg * deg);
                fd.shape = &poly;
                break;
            case ShapeDef::Kind::polygon: {
                std::vector<b2Vec2> pts;
                for (Vec2 q : corners) pts.push_back({q.x, q.y});
                poly.Set(pts.data(), static_cast<int>(pts.size()));
                fd.shape = &poly;
                break;
            }
        }
        body->CreateFixture(&fd);
    }
    if (bd.mass > 0 && def.type == b2_dynamicBody) {
        b2MassData md;
        body->GetMassData(&md);
        if (md.mass > 0) {
            // Inertia grows in step with mass, as if the density had changed: mass 2 and inertia
            // 0.5, set to mass 6, give inertia 1.5. It has to be scaled before md.mass is
            // overwritten, and the test above keeps the division from meeting a zero.
            md.I *= bd.mass / md.mass;
            md.mass = bd.mass;
            body->SetMassData(&md);
        }
    }
    o.body_ = std::make_unique<RigidBody>();
    o.body_->body_ = body;
    if (def.type != b2_staticBody) moving_.push_back(&o);
}

void PhysicsWorld::refuse(const GameObject& o, const std::string& why) {
    std::string m = "object \"" + o.name() + "\": " + why;
    // The whole message is the key, so the same complaint is logged once, even when objects of the
    // same name share it.
    if (reported_.insert(m).second) log_line(m);
}

void PhysicsWorld::remove(GameObject& o) {
    if (!o.body_) return;
    world_->DestroyBody(o.body_->body_);  // ends its contacts first
    o.body_.reset();
    moving_.erase(std::remove(moving_.begin(), moving_.end(), &o), moving_.end());
    // Drops the counts that still name this object, so that a later object at the same address
    // does not start out as already touching.
    for (auto it = touching_.begin(); it != touching_.end();)
        it = (it->first.first == &o || it->first.second == &o) ? touching_.erase(it) : std::next(it);
}

void PhysicsWorld::set_enabled(GameObject& o, bool enabled) {
    if (!o.body_) return;
    b2Body* b = o.body_->body_;
    // Enabling a body already enabled must stop here, or the reset below would halt it in
    // mid-movement.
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

// 8 velocity and 3 position iterations per step. New contacts are noted during this call.
void PhysicsWorld::step(float dt) { world_->Step(dt, 8, 3); }

std::vector<ContactEvent> PhysicsWorld::take_began_contacts() {
    std::vector<ContactEvent> out;
    // The swap empties the queue, so each event is handed out once, and those noted later go to
    // the next call.
    out.swap(began_);
    return out;
}

void PhysicsWorld::note_begin(GameObject* a, GameObject* b, bool trigger) {
    if (!a || !b || a == b) return;
    auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    // Counts touching fixture pairs, so an object landing with two colliders goes from 0 to 2 but
    // queues one event. The key is ordered by address to make (a, b) and (b, a) the same pair. The
    // event's trigger flag is that of the first fixture pair to touch.
    if (touching_[key]++ == 0) began_.push_back({a, b, trigger});
}

void PhysicsWorld::note_end(GameObject* a, GameObject* b, bool /*trigger*/) {
    if (!a || !b || a == b) return;
    auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    auto it = touching_.find(key);
    // The pair is forgotten only when its last fixture contact ends, after which a new touch
    // queues an event again.
    if (it != touching_.end() && --it->second <= 0) touching_.erase(it);
}

// The object must have a body; callers check that first.
void PhysicsWorld::pose_of(GameObject& o, Vec2& p, float& angle) const {
    b2Body* b = o.body_->body_;
    p = {b->GetPosition().x, b->GetPosition().y};
    angle = b->GetAngle();
}

int PhysicsWorld::body_count() const { return world_->GetBodyCount(); }

// Walks Box2D's whole body list, since body_count() includes the disabled ones.
int PhysicsWorld::enabled_body_count() const {
    int n = 0;
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) n += b->IsEnabled() ? 1 : 0;
    return n;
}
