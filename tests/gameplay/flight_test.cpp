// The ball's untapped path, which the danger cue starts from: where it meets a big saw's blade,
// and where a ledge or the time looked ahead ends it first.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gameplay/flight.h"

namespace {

// A blade whose top lies at height `top`, wide under the column.
Blade blade_with_top(float top) { return {{0, top - 9}, 9}; }

// Seconds a ball dropped from rest takes to fall `h` under gravity `g` (no damping).
float fall_seconds(float h, float g = 30) { return std::sqrt(2 * h / g); }

struct FlightCase {
    std::string_view what;
    Flight flight;
    std::vector<SolidBox> solid;
    float teeth_top;
    // When it meets them, between these seconds; nothing: it never does within the horizon.
    std::optional<std::pair<float, float>> within;
};

std::pair<float, float> about(float seconds) { return {seconds - 0.02f, seconds + 0.02f}; }

const float r = 0.45f;
const FlightCase flight_cases[] = {
    {"at rest over open space, 3 above the teeth", {{0, 3 + r}, {0, 0}, r, 3 + r}, {}, 0, about(fall_seconds(3))},
    {"a ledge under it: it lands first", {{0, 3 + r}, {0, 0}, r, 3 + r}, {{-1, 1, 1, 1.4f}}, 0, std::nullopt},
    {"a ledge beside its path is no shelter",
     {{0, 3 + r}, {0, 0}, r, 3 + r},
     {{1.5f, 1, 3.2f, 1.4f}},
     0,
     about(fall_seconds(3))},
    {"rising: the blades follow its record up, and it comes back down into them",
     {{0, 3 + r}, {0, 9}, r, 3 + r},
     {},
     0,
     about(0.3f + fall_seconds(3))},
    // It rises 0.55 to the underside (about 0.065 s at 9 up) and comes off it downwards at a third
    // of its speed, about 2: it meets the teeth about 0.32 s later, far sooner than the 0.73 s of a
    // ball that rose freely.
    {"a ledge's underside sends it back down at once",
     {{0, 3 + r}, {0, 9}, r, 3 + r},
     {{-1, 4, 1, 4.4f}},
     0,
     std::pair{0.35f, 0.45f}},
    {"too far above to meet them within the horizon", {{0, 60}, {0, 0}, r, 60}, {}, 0, std::nullopt},
    {"drifting into a wall changes nothing of the fall", {{3, 3 + r}, {8, 0}, r, 3 + r}, {}, 0, about(fall_seconds(3))},
};

TEST(Flight, TheUntappedPathMeetsTheTeethUnlessALedgeOrTheHorizonEndsItFirst) {
    FlightRules rules;
    rules.step = 1.0f / 240;
    rules.horizon = 1.5f;
    for (const FlightCase& c : flight_cases) {
        SCOPED_TRACE(std::string(c.what));
        const std::optional<float> got = seconds_to_teeth(c.flight, c.solid, {blade_with_top(c.teeth_top)}, rules);
        ASSERT_EQ(got.has_value(), c.within.has_value());
        if (got) {
            EXPECT_GE(*got, c.within->first);
            EXPECT_LE(*got, c.within->second);
        }
    }
}

TEST(Flight, NoBladeNoDanger) {
    EXPECT_FALSE(seconds_to_teeth({{0, 1}, {0, -5}, r, 1}, {}, {}, FlightRules{}).has_value());
}

// The path as first written: every box looked at in every step. The look ahead skips the boxes
// that cannot touch the ball in a step, and must come to the very same answer.
std::optional<float> every_box_path(const Flight& flight, const std::vector<SolidBox>& solid,
                                    const std::vector<Blade>& blades, const FlightRules& rules) {
    if (blades.empty()) return std::nullopt;
    Vec2 p = flight.position, v = flight.velocity;
    const float r = flight.radius, dt = rules.step;
    const float keep = 1.0f / (1.0f + dt * rules.linear_damping);
    float highest = flight.record;
    for (float t = dt; t <= rules.horizon + dt / 2; t += dt) {
        v.y += rules.gravity * dt;
        v = v * keep;
        const Vec2 was = p;
        p = p + v * dt;
        if (std::fabs(p.x) > rules.wall_x - r) {
            p.x = std::copysign(rules.wall_x - r, p.x);
            v.x = -v.x * rules.restitution;
        }
        for (const SolidBox& b : solid) {
            const float cx = std::clamp(p.x, b.x0, b.x1), cy = std::clamp(p.y, b.y0, b.y1);
            if ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) >= r * r) continue;
            if (was.y - r >= b.y1 - 0.05f) return std::nullopt;
            if (was.y + r <= b.y0 + 0.05f) {
                p.y = b.y0 - r;
                v.y = -std::fabs(v.y) * rules.restitution;
            } else {
                p.x = was.x;
                v.x = -v.x * rules.restitution;
            }
        }
        highest = std::max(highest, p.y);
        const float risen = highest - flight.record;
        for (const Blade& blade : blades)
            if (length(p - Vec2{blade.centre.x, blade.centre.y + risen}) <= blade.radius + r) return t;
    }
    return std::nullopt;
}

TEST(Flight, LookingOnlyAtTheBoxesLevelWithTheBallChangesNoAnswer) {
    std::mt19937 random(20270104);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    int shaped = 0, met = 0;
    for (int n = 0; n < 4000; ++n) {
        // Ledges stacked up a column, as floors are, some overlapping; a ball somewhere among them.
        std::vector<SolidBox> solid;
        const int count = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < count; ++i) {
            const float x = uniform(-3.2f, 2.5f), y = uniform(-25, 25), w = uniform(0.3f, 3), h = uniform(0.1f, 1.5f);
            solid.push_back({x, y, std::min(x + w, 3.2f), y + h});
        }
        const Flight flight{
            {uniform(-2.7f, 2.7f), uniform(-10, 10)}, {uniform(-12, 12), uniform(-15, 20)}, r, uniform(-10, 12)};
        std::vector<Blade> blades;
        for (int i = 0, k = std::uniform_int_distribution<int>(1, 4)(random); i < k; ++i)
            blades.push_back({{uniform(-3, 3), uniform(-40, -8)}, uniform(1, 9)});
        FlightRules rules;
        rules.linear_damping = uniform(0, 0.5f);
        const std::optional<float> want = every_box_path(flight, solid, blades, rules);
        const std::optional<float> got = seconds_to_teeth(flight, solid, blades, rules);
        ASSERT_EQ(got.has_value(), want.has_value()) << "case " << n;
        if (want) {
            ASSERT_EQ(*got, *want) << "case " << n;
            ++met;
        }
        if (want != every_box_path(flight, {}, blades, rules)) ++shaped;  // the ledges changed the answer
    }
    // The teeth were met, and the ledges mattered, often enough for the comparison to mean something.
    EXPECT_GT(met, 400);
    EXPECT_GT(shaped, 400);
}

}  // namespace
