// Where the ball's flight takes it if nobody taps: the ball's path under gravity, off the walls
// and the undersides of ledges, until it lands on a ledge, meets a big saw's blade or the time
// looked ahead runs out. The danger cue starts from it: a path that ends in the teeth.
#pragma once

#include <optional>
#include <vector>

#include "platform/math.h"
#include "platform/scene/object.h"

class Scene;

struct Flight {
    Vec2 position, velocity;
    float radius = 0.45f;
    // The ball's record as the chasing saws know it: a path that climbs above it draws the blades up
    // behind it, as the saws do.
    float record = 0;
};

// A solid shape's extent, world units.
using SolidBox = Extent;

// A chasing saw's collider where it stands now.
struct Blade {
    Vec2 centre;
    float radius;
};

struct FlightRules {
    float gravity = -30;       // world units per second squared, the scene's
    float linear_damping = 0;  // the ball's, per second
    float restitution = 0.3f;  // the ball's, off a wall or a ledge's underside
    float wall_x = 3.2f;       // the inner faces of the column's walls
    float step = 1.0f / 60;    // seconds a step of the prediction
    float horizon = 1.5f;      // seconds looked ahead
};

// The seconds until the untapped path meets a blade, or nothing when it lands on a ledge first
// or does not meet one within the horizon.
std::optional<float> seconds_to_teeth(const Flight& flight, const std::vector<SolidBox>& solid,
                                      const std::vector<Blade>& blades, const FlightRules& rules);

// What the path is made of, read off the scene: the solid shapes of the world that the ball
// touches (not triggers, not saws, not the walls, not the ball's own) whose extent lies between
// heights `low` and `high`, and the colliders of the chasing saws. Each fills `out`, cleared
// first: a caller that looks every step keeps one vector for it.
void solid_boxes(const Scene& scene, const GameObject& ball, float low, float high, std::vector<SolidBox>& out);
void chasing_blades(const Scene& scene, std::vector<Blade>& out);
