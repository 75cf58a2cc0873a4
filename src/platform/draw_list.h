// What the engine hands the renderer each frame: finished rectangles in window pixels.
// The renderer only draws; all layout (camera, anchors, letterboxing) happened before.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"

enum class TextAlign { left, center, right };

struct DrawItem {
    enum class Kind { image, text, rect };
    Kind kind = Kind::image;
    float cx = 0, cy = 0;  // centre, window pixels, y down
    float w = 0, h = 0;    // size, window pixels
    float angle_deg = 0;   // clockwise on screen
    Colour colour;         // tint for images, fill for rects, text colour for text
    std::string image;     // asset path relative to the assets folder (image)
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
