// What the painter's files share (sdl_painter.cpp, the draw calls, and painter_*.cpp): its limits
// and the helpers more than one of them uses. Internal to the painter.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/sdl/sdl_painter.h"

namespace painting {

// Texture entries not used for this many draws are dropped.
constexpr std::uint64_t kStaleAfter = 120;
// A raster is made at its drawn size up to this long a side, and this many texels in all (a big
// saw at 1080x1920 is 3240 texels square); a longer one is cut into textures kMaxTile long.
constexpr int kMaxRaster = 16384;
constexpr long long kMaxRasterTexels = 4096LL * 4096LL;
constexpr int kMaxTile = 4096;
// A sprite turned on a GPU is cut into bands of this many rows, the parts of each that later
// opaque discs hide left out.
constexpr int kTurnedBand = 8;
constexpr int kMaxFontPx = 1024;
// The smooth blocks of a raster turned in memory (smooth_blocks) are 16 x 16 texels.
constexpr int kSmoothShift = 4;
// How many rows ahead a turned sprite's texels are fetched (draw_turned).
constexpr int kPrefetchRows = 4;

bool ends_with_svg(const std::string& path);
std::pair<int, int> raster_size(float w, float h);
bool near_size(int have, int want);

// What a painter keeps of a raster besides its pixels (`turned_here`: it turns the raster itself,
// which wants the smooth blocks).
RasterFacts facts_of(const SDL_Surface* argb, bool turned_here);
SDL_Surface* raster_svg(const std::string& source, int w, int h);

inline SDL_FRect centre_rect(float cx, float cy, float w, float h) {
    return SDL_FRect{cx - w * 0.5f, cy - h * 0.5f, w, h};
}

}  // namespace painting
