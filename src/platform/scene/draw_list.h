// What the engine hands the renderer each frame: finished rectangles in window pixels.
// The renderer only draws; all layout (camera, anchors, letterboxing) happened before.
#pragma once

#include <string>
#include <vector>

#include "platform/asset_name.h"
#include "platform/math.h"

enum class TextAlign { left, center, right };

struct DrawItem {
    enum class Kind { image, text, rect };
    Kind kind = Kind::image;
    float cx = 0, cy = 0;  // centre, window pixels, y down
    float w = 0, h = 0;    // size, window pixels
    float angle_deg = 0;   // clockwise on screen
    Colour colour;         // tint for images, fill for rects, text colour for text
    AssetName image;       // asset path relative to the assets folder (image)
    std::string text;      // text
    float font_px = 0;     // text height in window pixels (text)
    TextAlign align = TextAlign::center;
};

struct DrawList {
    int window_w = 0, window_h = 0;
    // The letterboxed game area inside the window; outside it the renderer fills black.
    float view_x = 0, view_y = 0, view_w = 0, view_h = 0;
    Colour background{30, 30, 46, 255};
    std::vector<DrawItem> items;  // back to front
};

// When the frames want the artwork of a scene's sprites that a host rasterises ahead of them
// (SdlHost::prepare, Engine::scene_sprites).
enum class ArtworkWanted {
    // The scene on screen: a frame that needs a raster not made yet waits for that one.
    now,
    // The scene on screen, whose frames leave out what is not made yet and show it from the
    // frame after it is made: the first scene of a run shows its colour and words at once
    // rather than a blank window while its pictures are rasterised.
    when_made,
    // A scene still to come: rasterised once the current scene's artwork is made, never in a
    // frame.
    later,
};
