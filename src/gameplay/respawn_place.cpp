#include "gameplay/respawn_place.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/scene/object.h"

namespace {

// A solid of the floor: its box at the middle of its path, and how far the path sways either way.
struct Solid {
    Vec2 centre, half, sway;
};
// A small saw: its blade's centre at the middle of its path, its radius and its sway.
struct Saw {
    Vec2 centre;
    float radius;
    Vec2 sway;
};

struct FloorShapes {
    std::vector<Solid> solids;
    std::vector<Saw> saws;
};

FloorShapes shapes_of(const GameObject& floor) {
    FloorShapes out;
    std::function<void(const GameObject&)> visit = [&](const GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        for (const auto& c : o.children()) visit(*c);
        if (o.shapes.empty()) return;
        const GameObject* parent = o.parent();
        // A moving ledge or saw is taken at the middle of its path, with its sway either side.
        Vec3 p = o.position();
        Vec2 sway{};
        if (o.motion) {
            p = parent ? parent->point_to_world(o.motion_origin()) : o.motion_origin();
            const Vec3 ps = parent ? parent->world_scale() : Vec3{1, 1, 1};
            sway = {std::fabs(o.motion->amplitude.x * ps.x), std::fabs(o.motion->amplitude.y * ps.y)};
        }
        const Vec3 s = o.world_scale();
        const float a = o.world_angle();
        for (const ShapeDef& sh : o.shapes) {
            if (sh.trigger) continue;  // pickups and markers hold nothing up
            if (sh.kind == ShapeDef::Kind::circle) {
                const float r = sh.radius * std::max(std::fabs(s.x), std::fabs(s.y));
                const Vec2 c{p.x + sh.offset.x * s.x, p.y + sh.offset.y * s.y};
                if (o.compare_tag("saw"))
                    out.saws.push_back({c, r, sway});
                else
                    out.solids.push_back({c, {r, r}, sway});
                continue;
            }
            // The box around the shape's corners, turned with the object.
            const Extent e = shape_extent(sh, p, s, a);
            out.solids.push_back(
                {{(e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2}, {(e.x1 - e.x0) / 2, (e.y1 - e.y0) / 2}, sway});
        }
    };
    visit(floor);
    return out;
}

bool footing_under(const FloorShapes& f, Vec2 at, float radius) {
    for (const Solid& s : f.solids)
        if (s.centre.y + s.half.y + s.sway.y < at.y - radius &&
            std::fabs(at.x - s.centre.x) <= s.half.x - s.sway.x - respawn_room::footing)
            return true;
    return false;
}

// Whether a ball at `at` stands over a ledge with its room around it (the generator's rule).
bool room_at(const FloorShapes& f, Vec2 at, float radius, float foot) {
    for (const Solid& s : f.solids) {
        const float dx = std::max(0.0f, std::fabs(at.x - s.centre.x) - s.half.x - s.sway.x);
        const float dy = std::max(0.0f, std::fabs(at.y - s.centre.y) - s.half.y - s.sway.y);
        if (std::hypot(dx, dy) - radius < respawn_room::ledge) return false;
    }
    // The ball's column, from the floor's foot to a little over it: where it drops back after a tap.
    const float top = at.y + respawn_room::above;
    for (const Saw& s : f.saws)
        for (int t = -20; t <= 20; ++t) {
            const Vec2 c = s.centre + s.sway * (static_cast<float>(t) / 20);
            const float d = std::hypot(std::fabs(c.x - at.x), std::max({0.0f, foot - c.y, c.y - top}));
            if (d - s.radius - radius < respawn_room::saw) return false;
        }
    return footing_under(f, at, radius);
}

}  // namespace

bool over_a_ledge(const GameObject& floor, Vec2 at, float radius) {
    return footing_under(shapes_of(floor), at, radius);
}

float respawn_x(const GameObject& floor, float y, float radius, float half_width) {
    const FloorShapes f = shapes_of(floor);
    const float foot = floor.position().y;
    const float widest = half_width - radius - respawn_room::ledge;
    for (int k = 0; k * respawn_room::step <= widest + 1e-4f; ++k) {
        const float d = static_cast<float>(k) * respawn_room::step;
        if (room_at(f, {d, y}, radius, foot)) return d;
        if (k > 0 && room_at(f, {-d, y}, radius, foot)) return -d;
    }
    return 0;
}
