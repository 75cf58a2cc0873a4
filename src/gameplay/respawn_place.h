// Where a respawn puts the ball across its floor: over solid floor, never in mid air over a gap,
// with room around it. The generator (scripts/make_game_scene.py) refuses a floor where the same
// rule finds no place.
#pragma once

#include "platform/math.h"
#include "shared/facts.h"

class GameObject;

// The margins of a respawn's place (scenes/facts.json, "respawn_room", says what each one is):
// ledge, saw, above, footing and step.
namespace respawn_room = facts::respawn_room;

// The x at which a ball of `radius` at height `y` stands over a ledge of `floor` (the floor's
// ledges and small saws are its descendants; its foot is its own height) with its room around it,
// within `half_width` of the column's middle: 0 when that will do, else the nearest such x, tried
// outwards by respawn_room::step, the right before the left. 0 when no x will.
float respawn_x(const GameObject& floor, float y, float radius, float half_width);

// Whether a ledge of `floor` lies under a ball of `radius` at (x, y), as respawn_x asks.
bool over_a_ledge(const GameObject& floor, Vec2 at, float radius);
