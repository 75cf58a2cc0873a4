// Pixel analysis of a raster, found once when it is made: its opaque band, how far its painted
// texels reach, its opaque disc and its smooth blocks; and the rasterising of an SVG.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/sdl/painter_parts.h"

namespace painting {

namespace {

const Uint32* row_of(const SDL_Surface* s, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
}

// The longest run of true in `flags`, as [first, first + length).
std::pair<int, int> longest_run(const std::vector<char>& flags) {
    int best = 0, best_at = 0;
    for (int i = 0, n = static_cast<int>(flags.size()); i < n;) {
        if (!flags[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && flags[static_cast<std::size_t>(j)]) ++j;
        if (j - i > best) {
            best = j - i;
            best_at = i;
        }
        i = j;
    }
    return {best_at, best};
}

// The larger of the longest band of whole columns and the longest band of whole rows whose every
// pixel is opaque, of an ARGB8888 surface. Artwork often has one soft edge (a background's last
// column only partly covered by the drawing): the rest of it is still copied without blending.
SDL_Rect opaque_band(const SDL_Surface* argb) {
    std::vector<char> columns(static_cast<std::size_t>(argb->w), 1), rows(static_cast<std::size_t>(argb->h), 1);
    for (int y = 0; y < argb->h; ++y) {
        const Uint32* row = row_of(argb, y);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) != 0xff) {
                columns[static_cast<std::size_t>(x)] = 0;
                rows[static_cast<std::size_t>(y)] = 0;
            }
    }
    const auto [cx, cw] = longest_run(columns);
    const auto [ry, rh] = longest_run(rows);
    if (cw == 0 && rh == 0) return SDL_Rect{0, 0, 0, 0};
    if (cw * argb->h >= rh * argb->w) return SDL_Rect{cx, 0, cw, argb->h};
    return SDL_Rect{0, ry, argb->w, rh};
}

// How far from the centre of an ARGB8888 surface (texel centres at whole numbers) its painted
// texels reach, plus the one texel a bilinear sample reaches beyond them.
float painted_radius(const SDL_Surface* argb) {
    const float cx = static_cast<float>(argb->w) * 0.5f - 0.5f, cy = static_cast<float>(argb->h) * 0.5f - 0.5f;
    float most = -1;
    for (int y = 0; y < argb->h; ++y) {
        const Uint32* row = row_of(argb, y);
        int first = 0, last = argb->w - 1;
        while (first <= last && (row[first] >> 24) == 0) ++first;
        while (last >= first && (row[last] >> 24) == 0) --last;
        if (first > last) continue;
        const float dy = static_cast<float>(y) - cy;
        const float dx = std::max(std::abs(static_cast<float>(first) - cx), std::abs(static_cast<float>(last) - cx));
        most = std::max(most, dx * dx + dy * dy);
    }
    return most < 0 ? 0 : std::sqrt(most) + 1.5f;
}

constexpr int kSmoothStep = 2;

// Which blocks of kSmoothBlock x kSmoothBlock texels of an ARGB8888 surface are smooth: every
// channel of each texel within kSmoothStep of its right and lower neighbours, over the block and
// the next block's first column and row (the texels a bilinear sample there reads; texels past
// the surface's edge read as transparent). A turned sample there takes its nearest texel, which
// bilinear sampling would change by a few levels at most: a blade's shading is smooth, its edges
// are not.
std::vector<Uint8> smooth_blocks(const SDL_Surface* argb, int& blocks_w) {
    constexpr int block = 1 << kSmoothShift;
    blocks_w = (argb->w + block - 1) / block;
    const int blocks_h = (argb->h + block - 1) / block;
    std::vector<Uint8> smooth(static_cast<std::size_t>(blocks_w) * static_cast<std::size_t>(blocks_h), 1);
    // A texel unlike a neighbour spoils its block, and the blocks whose last row or column
    // reaches it.
    auto spoil = [&](int x, int y) {
        const int bx = x >> kSmoothShift, by = y >> kSmoothShift;
        const bool left = bx > 0 && (x & (block - 1)) == 0, up = by > 0 && (y & (block - 1)) == 0;
        auto at = [&](int i, int j) {
            smooth[static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks_w) + static_cast<std::size_t>(i)] = 0;
        };
        at(bx, by);
        if (left) at(bx - 1, by);
        if (up) at(bx, by - 1);
        if (left && up) at(bx - 1, by - 1);
    };
    auto near = [](Uint32 a, Uint32 b) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
            if (d > kSmoothStep || d < -kSmoothStep) return false;
        }
        return true;
    };
    for (int y = 0; y < argb->h; ++y) {
        const Uint32* row = row_of(argb, y);
        const Uint32* next = y + 1 < argb->h ? row_of(argb, y + 1) : nullptr;
        int x = 0;
#ifdef __SSE2__
        // Four texels at a time while their right neighbours and the next row are there.
        if (next) {
            const __m128i step = _mm_set1_epi8(static_cast<char>(kSmoothStep)), zero = _mm_setzero_si128();
            auto differ = [&](__m128i a, __m128i b) {
                const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
                return _mm_subs_epu8(d, step);
            };
            for (; x + 5 <= argb->w; x += 4) {
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
                const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + x));
                const __m128i bad = _mm_or_si128(differ(here, right), differ(here, down));
                const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(bad, zero));
                if (same == 0xffff) continue;
                for (int k = 0; k < 4; ++k)
                    if (((same >> (4 * k)) & 0xf) != 0xf) spoil(x + k, y);
            }
        }
#endif
        for (; x < argb->w; ++x) {
            const Uint32 right = x + 1 < argb->w ? row[x + 1] : 0u, down = next ? next[x] : 0u;
            if (!near(row[x], right) || !near(row[x], down)) spoil(x, y);
        }
    }
    // The last column and row border transparent texels beyond the edge: compared above.
    return smooth;
}

// The radius of the disc about the centre of an ARGB8888 surface in which every texel is opaque,
// less the reach of a bilinear sample: whatever the turn, a sample inside it is opaque. 0 when
// the centre itself is not.
float opaque_radius(const SDL_Surface* argb) {
    const int cx = argb->w / 2, cy = argb->h / 2;
    float least = static_cast<float>(std::min(cx, cy));  // the surface's edge bounds it too
    for (int y = 0; y < argb->h; ++y) {
        const float dy = static_cast<float>(std::abs(y - cy));
        if (dy >= least) continue;
        const Uint32* row = row_of(argb, y);
        // Outward from the centre column to the nearest texel that is not opaque, no further than
        // the disc found so far.
        const int reach = static_cast<int>(std::ceil(std::sqrt(least * least - dy * dy)));
        int dx = 0;
        while (dx <= reach && (cx - dx < 0 || (row[cx - dx] >> 24) == 0xff) &&
               (cx + dx >= argb->w || (row[cx + dx] >> 24) == 0xff))
            ++dx;
        if (dx <= reach) least = std::min(least, std::sqrt(dy * dy + static_cast<float>(dx * dx)));
    }
    return std::max(0.0f, least - 2.0f);
}

}  // namespace

RasterFacts facts_of(const SDL_Surface* argb, bool turned_here) {
    RasterFacts f;
    f.w = argb->w;
    f.h = argb->h;
    f.opaque = opaque_band(argb);
    f.painted_radius = painted_radius(argb);
    f.opaque_radius = opaque_radius(argb);
    if (turned_here) f.smooth = smooth_blocks(argb, f.smooth_w);
    return f;
}

// SDL_image keeps a drawing's aspect ratio when asked for a size: asked for 600x1050 a drawing
// of another shape comes back 263x1050. What it gives is stretched once, here, to the size asked
// for, so that every frame copies it pixel for pixel.
SDL_Surface* raster_svg(const std::string& source, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(source.data(), static_cast<int>(source.size()));
    SDL_Surface* drawn = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!drawn) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(drawn);
    if (!argb || (argb->w == w && argb->h == h)) return argb;
    SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (sized && SDL_SoftStretchLinear(argb, nullptr, sized, nullptr) != 0) {
        SDL_FreeSurface(sized);
        sized = nullptr;
    }
    SDL_FreeSurface(argb);
    return sized;
}

}  // namespace painting
