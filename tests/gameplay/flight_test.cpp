// The ball's untapped path, which the danger cue starts from: where it meets a big saw's blade,
// and where a ledge or the time looked ahead ends it first.
#include <cmath>
#include <optional>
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

}  // namespace
