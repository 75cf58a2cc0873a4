#include "gameplay/flight.h"

#include <algorithm>
#include <cmath>

#include "gameplay/chasers.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"

namespace {

bool overlaps(Vec2 p, float r, const SolidBox& b) {
    const float cx = std::clamp(p.x, b.x0, b.x1), cy = std::clamp(p.y, b.y0, b.y1);
    const float dx = p.x - cx, dy = p.y - cy;
    return dx * dx + dy * dy < r * r;
}

}  // namespace

std::optional<float> seconds_to_teeth(const Flight& flight, const std::vector<SolidBox>& solid,
                                      const std::vector<Blade>& blades, const FlightRules& rules) {
    if (blades.empty()) return std::nullopt;
    Vec2 p = flight.position, v = flight.velocity;
    const float r = flight.radius, dt = rules.step;
    const float keep = 1.0f / (1.0f + dt * rules.linear_damping);  // the physics' damping per step
    float highest = flight.record;
    // What a box does to the ball keeps it between where it was and where it got to in the step
    // (back to the old x, or down under an underside it came up to), so a box out of that band,
    // with room to spare, cannot touch it: only those level with it are looked at, in order.
    constexpr float spare = 0.5f;
    for (float t = dt; t <= rules.horizon + dt / 2; t += dt) {
        v.y += rules.gravity * dt;
        v = v * keep;
        const Vec2 was = p;
        p = p + v * dt;
        if (std::fabs(p.x) > rules.wall_x - r) {  // off a wall
            p.x = std::copysign(rules.wall_x - r, p.x);
            v.x = -v.x * rules.restitution;
        }
        const float low = std::min(was.y, p.y) - r - spare, high = std::max(was.y, p.y) + r + spare;
        for (const SolidBox& b : solid) {
            if (b.y0 > high || b.y1 < low || !overlaps(p, r, b)) continue;
            if (was.y - r >= b.y1 - 0.05f) return std::nullopt;  // lands on it
            if (was.y + r <= b.y0 + 0.05f) {                     // its underside sends the ball back down
                p.y = b.y0 - r;
                v.y = -std::fabs(v.y) * rules.restitution;
            } else {  // its side
                p.x = was.x;
                v.x = -v.x * rules.restitution;
            }
        }
        highest = std::max(highest, p.y);
        const float risen = highest - flight.record;  // the blades follow the record up
        for (const Blade& blade : blades) {
            const Vec2 d = p - Vec2{blade.centre.x, blade.centre.y + risen};
            if (length(d) <= blade.radius + r) return t;
        }
    }
    return std::nullopt;
}

void solid_boxes(const Scene& scene, const GameObject& ball, float low, float high, std::vector<SolidBox>& out) {
    out.clear();
    // A generic lambda handed itself, not a std::function: a direct call per object.
    auto visit = [&](auto& self, const GameObject& o) -> void {
        if (!o.active_in_hierarchy() || &o == &ball) return;
        for (const auto& c : o.children()) self(self, *c);
        if (o.shapes.empty() || o.layer != Layer::world || o.compare_tag("saw")) return;
        for (const ShapeDef& sh : o.shapes) {
            if (sh.trigger) continue;
            const SolidBox b = shape_extent(sh, o.position(), o.world_scale(), o.world_angle());
            if (b.y1 < low || b.y0 > high) continue;
            if (b.y1 - b.y0 > 2 * (b.x1 - b.x0) && b.y1 - b.y0 > 10) continue;  // a wall of the column
            out.push_back(b);
        }
    };
    scene.for_each_live_root([&](const GameObject& root) { visit(visit, root); });  // the culled lie far off
}

void chasing_blades(const Scene& scene, std::vector<Blade>& out) {
    out.clear();
    for (const auto& root : scene.roots()) {
        if (root->destroyed() || !root->active_in_hierarchy() || !root->script<ChasingSaw>()) continue;
        const Vec3 p = root->position(), s = root->world_scale();
        for (const ShapeDef& sh : root->shapes)
            if (sh.kind == ShapeDef::Kind::circle)
                out.push_back({{p.x + sh.offset.x * s.x, p.y + sh.offset.y * s.y},
                               sh.radius * std::max(std::fabs(s.x), std::fabs(s.y))});
    }
}
