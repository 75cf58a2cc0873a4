// Where a respawn puts the ball across its floor: over solid floor, never in mid air over a gap,
// with room around it. The generator (scripts/make_game_scene.py) refuses a floor where the same
// rule finds no place.
#pragma once

#include "platform/math.h"

class GameObject;

// The margins of a respawn's place (scenes/facts.json, "respawn_room").
namespace respawn_room {
inline constexpr float ledge = 0.1f;     // no solid of the floor within this of the ball
inline constexpr float saw = 0.2f;       // no small saw within this, edge to edge, of the ball's column
inline constexpr float above = 1.0f;     // that column reaches from the floor's foot to this over the ball
inline constexpr float footing = 0.15f;  // the ball's centre this far inside the ends of the ledge under it
inline constexpr float step = 0.05f;     // the places tried, outwards from the middle
}  // namespace respawn_room

// The x at which a ball of `radius` at height `y` stands over a ledge of `floor` (the floor's
// ledges and small saws are its descendants; its foot is its own height) with its room around it,
// within `half_width` of the column's middle: 0 when that will do, else the nearest such x, tried
// outwards by respawn_room::step, the right before the left. 0 when no x will.
float respawn_x(const GameObject& floor, float y, float radius, float half_width);

// Whether a ledge of `floor` lies under a ball of `radius` at (x, y), as respawn_x asks.
bool over_a_ledge(const GameObject& floor, Vec2 at, float radius);
