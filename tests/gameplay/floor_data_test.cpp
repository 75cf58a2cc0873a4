// The floor sets of the game scene: 32 templates per colour theme, each building cleanly, with one
// generation trigger and one score marker, and everything inside its 15-unit slice of the column.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "gameplay/control.h"

namespace {

constexpr float column_half_width = 3.2f;  // inner faces of the walls
const char* colours[] = {"green", "violet", "yellow", "light_blue", "orange", "pink"};

struct Extent {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    void add(Vec2 centre, Vec2 half) {
        x0 = std::min(x0, centre.x - half.x);
        x1 = std::max(x1, centre.x + half.x);
        y0 = std::min(y0, centre.y - half.y);
        y1 = std::max(y1, centre.y + half.y);
    }
};

// Half extents of a w x h rectangle turned by `deg`.
Vec2 turned(Vec2 size, float deg) {
    float a = deg * 3.14159265f / 180, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return {size.x / 2 * c + size.y / 2 * s, size.x / 2 * s + size.y / 2 * c};
}

// Everything an object and its children draw or collide with, over the whole path of a moving one.
void measure(const ObjectDef& d, Vec2 origin, Extent& e, int& generation, int& score) {
    Vec2 at{origin.x + d.position.x, origin.y + d.position.y};
    Vec2 sway = d.motion ? Vec2{std::fabs(d.motion->amplitude.x), std::fabs(d.motion->amplitude.y)} : Vec2{};
    auto add = [&](Vec2 centre, Vec2 half) { e.add(centre, half + sway); };
    if (d.sprite) add(at, turned(d.sprite->size, d.angle_deg));
    for (const ShapeDef& s : d.shapes) {
        Vec2 c = at + s.offset;
        if (s.kind == ShapeDef::Kind::circle)
            add(c, {s.radius, s.radius});
        else if (s.kind == ShapeDef::Kind::box)
            add(c, turned(s.size, d.angle_deg + s.angle_deg));
        else
            for (Vec2 p : s.points) add(c + p, {});
    }
    generation += d.tag == "generation";
    score += d.tag == "score+";
    for (const ObjectDef& c : d.children) measure(c, at, e, generation, score);
}

TEST(GameplayFloorData, EveryThemeHas32FloorsThatFitTheColumnAndTheSpacing) {
    GameWorld w;
    SceneLibrary& library = w.engine().library();
    for (const char* colour : colours) {
        for (int item = 0; item < 32; ++item) {
            char name[40];
            std::snprintf(name, sizeof name, "floor_%s_%02d", colour, item);
            SCOPED_TRACE(name);
            TemplateDef* t = nullptr;
            ASSERT_NO_THROW(t = &library.find_template(name, "the floor data test"));
            EXPECT_NO_THROW(w.engine().check_template(*t)) << "its scripts and references bind";
            Extent e;
            int generation = 0, score = 0;
            measure(t->root, {}, e, generation, score);
            EXPECT_EQ(generation, 1);
            EXPECT_EQ(score, 1);
            EXPECT_GE(e.y0, 0.0f);
            EXPECT_LT(e.y1, control::floor_spacing);
            EXPECT_GE(e.x0, -column_half_width - 1e-4f);
            EXPECT_LE(e.x1, column_half_width + 1e-4f);
        }
    }
}

}  // namespace
