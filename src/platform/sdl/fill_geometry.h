// The geometry of what a painter fills on a GPU: the parts of a turned sprite left to draw once
// the opaque discs drawn over it are cut away, and the tiles of a raster longer than a texture
// may be. Plain arithmetic, no SDL: tested on its own.
#pragma once

#include <array>
#include <vector>

namespace fill {

struct Point {
    float x, y;
};

// A disc on the screen, in pixels.
struct Disc {
    float cx, cy, r;
};

// An axis-aligned box in whole pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

// The corners, in order round it, of a w x h rectangle about (cx, cy) turned by `angle_deg`
// clockwise on the screen (y down), as SDL_RenderCopyEx turns it.
std::array<Point, 4> turned_quad(float cx, float cy, float w, float h, float angle_deg);

// A convex polygon cut to the inside of a convex polygon (either winding): what of `poly` lies
// inside `by`. Empty when nothing does.
std::vector<Point> clip_convex(const std::vector<Point>& poly, const std::vector<Point>& by);

// The area of a polygon, in square pixels.
float area(const std::vector<Point>& poly);

// The boxes, in bands of `band` rows, of the pixels inside `bounds` that may show a sprite whose
// painted texels lie inside `painted`, less those whose centre lies inside one of `hiding` (opaque
// discs drawn after it) in every row of the band. Boxes of a band do not overlap and keep whole
// pixels: drawn, they cover each pixel once.
std::vector<Box> visible_boxes(const Box& bounds, const Disc& painted, const std::vector<Disc>& hiding, int band);

// The tiles, in raster texels, of a w x h raster cut into pieces at most `cap` texels long on a
// side, row by row: they meet exactly, with no gap and no overlap.
std::vector<Box> tiles(int w, int h, int cap);

}  // namespace fill
