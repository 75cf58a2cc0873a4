// Where objects are on the window: the world through the scene's camera, the UI from its
// anchors in the letterboxed game area. Drawing and touch both place objects by it.
#pragma once

#include "platform/engine.h"

// An object's place on the window.
struct ScreenPose {
    float x, y;    // centre, window pixels
    float sx, sy;  // window pixels per local unit
    float angle;   // radians, counter-clockwise
};

// The scene's camera as the window sees it: its centre, world units, and window pixels a unit.
struct ScreenCamera {
    float x = 0, y = 0, ppu = 100;
};

// The first live camera of the scene (of a scene built aside: the first its data leaves active);
// with none, a view of the default width centred on 0.
ScreenCamera find_camera(const Scene& scene, const Viewport& v);
// The screen pose of an object; `offset` shifts world objects (render interpolation).
ScreenPose screen_pose(const GameObject& o, const Viewport& v, const ScreenCamera& cam, Vec2 offset = {});
