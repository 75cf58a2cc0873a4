#include "platform/sdl/sdl_painter.h"

#include <SDL_image.h>
#ifndef BALLCLIMB_FONT_FILE
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/sdl/fill_geometry.h"

namespace {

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
#ifndef BALLCLIMB_FONT_FILE
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
#endif

bool ends_with_svg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".svg";
}

// SVGs are rasterised at the drawn size in whole pixels, so that a sprite is copied, or turned,
// pixel for pixel, with no stretch first; only one past the raster limits is smaller, its shape
// kept.
std::pair<int, int> raster_size(float w, float h) {
    int rw = std::clamp(static_cast<int>(std::lround(w)), 1, kMaxRaster);
    int rh = std::clamp(static_cast<int>(std::lround(h)), 1, kMaxRaster);
    if (static_cast<long long>(rw) * rh > kMaxRasterTexels) {
        const double by = std::sqrt(static_cast<double>(kMaxRasterTexels) / (static_cast<double>(rw) * rh));
        rw = std::max(1, static_cast<int>(static_cast<double>(rw) * by));
        rh = std::max(1, static_cast<int>(static_cast<double>(rh) * by));
    }
    return {rw, rh};
}

// A size close enough to stand in for another while a size animation runs (at most 1/8 off).
bool near_size(int have, int want) { return std::abs(have - want) * 8 <= want; }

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

// Which blocks of kSmoothBlock x kSmoothBlock texels of an ARGB8888 surface are smooth: every
// channel of each texel within kSmoothStep of its right and lower neighbours, over the block and
// the next block's first column and row (the texels a bilinear sample there reads; texels past
// the surface's edge read as transparent). A turned sample there takes its nearest texel, which
// bilinear sampling would change by a few levels at most: a blade's shading is smooth, its edges
// are not.
constexpr int kSmoothShift = 4;  // blocks of 16 x 16 texels
constexpr int kSmoothStep = 2;
// How many rows ahead a turned sprite's texels are fetched (draw_turned).
constexpr int kPrefetchRows = 4;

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

// What a painter keeps of a raster besides its pixels (`turned_here`: it turns the raster itself,
// which wants the smooth blocks).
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

// Bilinear sample of an ARGB8888 surface at texel coordinates (u, v) in 16.16 fixed point,
// texel centres at whole numbers; texels outside the surface read as transparent.
inline Uint32 sample(const Uint32* px, int pitch_px, int w, int h, int u, int v) {
    const int x = u >> 16, y = v >> 16;
    const unsigned fx = static_cast<unsigned>(u & 0xffff) >> 8, fy = static_cast<unsigned>(v & 0xffff) >> 8;
    auto at = [&](int xx, int yy) -> Uint32 {
        return xx >= 0 && yy >= 0 && xx < w && yy < h ? px[yy * pitch_px + xx] : 0u;
    };
    const Uint32 p00 = at(x, y), p10 = at(x + 1, y), p01 = at(x, y + 1), p11 = at(x + 1, y + 1);
    if ((p00 | p10 | p01 | p11) == 0) return 0;
    // Two channels at a time: 0x00ff00ff masks keep red/blue and alpha/green apart.
    auto lerp = [](Uint32 a, Uint32 b, unsigned f) -> Uint32 {
        const Uint32 rb = ((a & 0xff00ffu) * (256 - f) + (b & 0xff00ffu) * f) >> 8;
        const Uint32 ag = (((a >> 8) & 0xff00ffu) * (256 - f) + ((b >> 8) & 0xff00ffu) * f) >> 8;
        return (rb & 0xff00ffu) | ((ag & 0xff00ffu) << 8);
    };
    return lerp(lerp(p00, p10, fx), lerp(p01, p11, fx), fy);
}

// sample() for a sample whose four texels all lie inside the surface.
inline Uint32 sample_inside(const Uint32* px, int pitch_px, int u, int v) {
    const Uint32* at = px + (v >> 16) * pitch_px + (u >> 16);
    const Uint32 p00 = at[0], p10 = at[1], p01 = at[pitch_px], p11 = at[pitch_px + 1];
    if ((p00 | p10 | p01 | p11) == 0) return 0;
    const unsigned fx = static_cast<unsigned>(u & 0xffff) >> 8, fy = static_cast<unsigned>(v & 0xffff) >> 8;
    if (p00 == p10 && p00 == p01 && p00 == p11) return p00;  // inside a flat area
    auto lerp = [](Uint32 a, Uint32 b, unsigned f) -> Uint32 {
        const Uint32 rb = ((a & 0xff00ffu) * (256 - f) + (b & 0xff00ffu) * f) >> 8;
        const Uint32 ag = (((a >> 8) & 0xff00ffu) * (256 - f) + ((b >> 8) & 0xff00ffu) * f) >> 8;
        return (rb & 0xff00ffu) | ((ag & 0xff00ffu) << 8);
    };
    return lerp(lerp(p00, p10, fx), lerp(p01, p11, fx), fy);
}

// A sprite's colour: each channel of a texel scaled by it, as the renderer's colour and alpha
// modulation do.
struct Tint {
    unsigned r, g, b, a;
    bool plain() const { return (r & g & b & a) == 255; }
    Uint32 apply(Uint32 p) const {
        if (plain() || p == 0) return p;
        auto scale = [](Uint32 v, unsigned by) { return (v * by + 127) / 255; };
        return (scale(p >> 24, a) << 24) | (scale((p >> 16) & 0xff, r) << 16) | (scale((p >> 8) & 0xff, g) << 8) |
               scale(p & 0xff, b);
    }
};

// `s` blended over `d` (ARGB8888, straight alpha), as the software renderer blends.
inline Uint32 blend_over(Uint32 d, Uint32 s) {
    const Uint32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    const Uint32 rb = (d & 0xff00ffu) + ((((s & 0xff00ffu) - (d & 0xff00ffu)) * a) >> 8);
    const Uint32 g = (d & 0xff00u) + ((((s & 0xff00u) - (d & 0xff00u)) * a) >> 8);
    const Uint32 da = a + (((d >> 24) * (255 - a)) >> 8);
    return (rb & 0xff00ffu) | (g & 0xff00u) | (da << 24);
}

// Blends n samples of a turned raster into a row of pixels: the samples at (fu, fv),
// (fu + du, fv + dv), ... in 16.16 fixed point, all four texels of each inside the raster. A
// sample in a smooth block (`smooth`, smooth_w blocks a row) takes its nearest texel; any other
// is bilinear.
void blend_turned_span(const Uint32* px, int pitch_px, const Uint8* smooth, int smooth_w, int fu, int fv, int du,
                       int dv, int ahead_u, int ahead_v, Uint32* row, int n, const Tint& tint) {
    const bool plain = tint.plain();
    auto in_smooth_block = [&](int u, int v) {
        return smooth &&
               smooth[static_cast<std::size_t>(v >> (16 + kSmoothShift)) * static_cast<std::size_t>(smooth_w) +
                      static_cast<std::size_t>(u >> (16 + kSmoothShift))] != 0;
    };
    auto nearest = [&](int u, int v) { return px[((v + 0x8000) >> 16) * pitch_px + ((u + 0x8000) >> 16)]; };
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // The colour as 16-bit lanes scaled to 256 for a full channel, and 255 in the alpha lane of a
    // sample, so that the blend's alpha comes out as a + d_a * (1 - a).
    const __m128i tint16 = _mm_setr_epi16(
        static_cast<short>(tint.b + (tint.b >> 7)), static_cast<short>(tint.g + (tint.g >> 7)),
        static_cast<short>(tint.r + (tint.r >> 7)), static_cast<short>(tint.a + (tint.a >> 7)), 0, 0, 0, 0);
    const __m128i alpha_full = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 0);
    const __m128i colour_only = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i v256 = _mm_set1_epi16(256);
    const auto base = reinterpret_cast<std::uintptr_t>(px);
    for (int i = 0; i < n; ++i, fu += du, fv += dv) {
        _mm_prefetch(
            reinterpret_cast<const char*>(
                base + static_cast<std::uintptr_t>(static_cast<std::intptr_t>((fv + ahead_v) >> 16) * pitch_px * 4 +
                                                   static_cast<std::intptr_t>((fu + ahead_u) >> 16) * 4)),
            _MM_HINT_T0);
        if (in_smooth_block(fu, fv)) {
            const Uint32 p = nearest(fu, fv);
            if (plain && (p >> 24) == 255)
                row[i] = p;
            else
                row[i] = blend_over(row[i], tint.apply(p));
            continue;
        }
        const Uint32* at = px + (fv >> 16) * pitch_px + (fu >> 16);
        const __m128i top8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
        const __m128i bottom8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + pitch_px));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(top8, bottom8), zero)) == 0xffff) continue;
        // Between the rows, then between the columns, with 7-bit weights (products fit 16 bits).
        const __m128i fy = _mm_set1_epi16(static_cast<short>((fv & 0xffff) >> 9));
        const __m128i fx = _mm_set1_epi16(static_cast<short>((fu & 0xffff) >> 9));
        const __m128i top = _mm_unpacklo_epi8(top8, zero), bottom = _mm_unpacklo_epi8(bottom8, zero);
        const __m128i mid = _mm_add_epi16(top, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(bottom, top), fy), 7));
        const __m128i right = _mm_srli_si128(mid, 8);
        __m128i texel = _mm_add_epi16(mid, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(right, mid), fx), 7));
        if (!plain) texel = _mm_srli_epi16(_mm_mullo_epi16(texel, tint16), 8);
        const int a = _mm_extract_epi16(texel, 3);
        if (a == 0) continue;
        if (a >= 255) {
            row[i] = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(texel, zero))) | 0xff000000u;
            continue;
        }
        // d + (s - d) * a as (s * a + d * (256 - a)) / 256, the alpha lane taking s = 255.
        const __m128i s = _mm_or_si128(_mm_and_si128(texel, colour_only), alpha_full);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row[i])), zero);
        const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
        const __m128i blended =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, wa), _mm_mullo_epi16(d, _mm_sub_epi16(v256, wa))), 8);
        row[i] = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(blended, zero)));
    }
#else
    // No prefetch without SSE2 (the browser's build): the rows ahead go unused.
    (void)ahead_u;
    (void)ahead_v;
    for (int i = 0; i < n; ++i, fu += du, fv += dv) {
        const Uint32 p = in_smooth_block(fu, fv) ? nearest(fu, fv) : sample_inside(px, pitch_px, fu, fv);
        row[i] = plain && (p >> 24) == 255 ? p : blend_over(row[i], tint.apply(p));
    }
#endif
}

// A font file SDL_ttf can open: a regular file (a pipe in its place would hold the game) that we
// may read.
bool font_at(const std::string& path) {
    std::string error;
    return outside::is_regular_file(path, error) && std::ifstream(path, std::ios::binary).good();
}

std::string find_font_file() {
#ifdef BALLCLIMB_FONT_FILE
    // A build with no fontconfig (the browser's) ships the font with its data, at this path.
    if (font_at(BALLCLIMB_FONT_FILE)) return BALLCLIMB_FONT_FILE;
    return {};
#else
    std::string found;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"))) {
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (!found.empty() && font_at(found)) return found;
    if (font_at(kFallbackFont)) return kFallbackFont;
    return {};
#endif
}

SDL_FRect centre_rect(float cx, float cy, float w, float h) { return SDL_FRect{cx - w * 0.5f, cy - h * 0.5f, w, h}; }

}  // namespace

// ---------------------------------------------------------------- AssetStore

AssetStore::AssetStore(std::string assets_dir, bool ttf_ok) : assets_dir_(std::move(assets_dir)), ttf_ok_(ttf_ok) {}

AssetStore::~AssetStore() {
    for (auto& [size, font] : fonts_)
        if (font) TTF_CloseFont(font);
    for (auto& [path, surface] : pngs_)
        if (surface) SDL_FreeSurface(surface);
}

std::string AssetStore::full_path(const std::string& rel) const {
    if (assets_dir_.empty() || (!rel.empty() && rel.front() == '/')) return rel;
    return assets_dir_ + "/" + rel;
}

void AssetStore::report_missing(const std::string& rel, const char* why) {
    if (reported_.insert(rel).second) log_format("image %s: %s", full_path(rel).c_str(), why);
}

SDL_Surface* AssetStore::png(const std::string& rel) {
    auto it = pngs_.find(rel);
    if (it != pngs_.end()) return it->second;
    // Read whole first, without blocking: a pipe or a device in the image's place is refused.
    std::string bytes, error;
    SDL_Surface* surface = nullptr;
    if (!outside::read_asset(full_path(rel), bytes, error)) {
        report_missing(rel, error.c_str());
    } else {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
        if (!surface) report_missing(rel, IMG_GetError());
    }
    pngs_.emplace(rel, surface);
    return surface;
}

const std::string* AssetStore::svg_source(const std::string& rel) {
    auto it = svgs_.find(rel);
    if (it == svgs_.end()) {
        std::optional<std::string> text;
        std::string bytes, error;
        if (outside::read_asset(full_path(rel), bytes, error))
            text = std::move(bytes);
        else
            report_missing(rel, error.c_str());
        it = svgs_.emplace(rel, std::move(text)).first;
    }
    return it->second ? &*it->second : nullptr;
}

TTF_Font* AssetStore::font(int px) {
    if (!ttf_ok_) return nullptr;
    if (!font_file_) {
        font_file_ = find_font_file();
        if (font_file_->empty()) log_format("no font found (DejaVu Sans Bold); text is not drawn");
    }
    if (font_file_->empty()) return nullptr;
    px = std::clamp(px, 1, kMaxFontPx);
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(font_file_->c_str(), px);
    if (!f) {
        log_format("cannot open font %s: %s; text is not drawn", font_file_->c_str(), TTF_GetError());
        font_file_ = std::string();  // do not retry every frame
    }
    fonts_.emplace(px, f);
    return f;
}

// ---------------------------------------------------------------- Painter

// A big sprite takes a tenth of a second and more to rasterise (a saw at 2400 pixels): what a
// scene prepares at its load is rasterised here, off the frames; a frame that needs one of these
// rasters before it is done waits for that one alone.
#ifndef __EMSCRIPTEN__
struct Painter::Rasteriser {
    struct Job {
        ImageKey key;
        std::string source;
    };
    struct Done {
        ImageKey key;
        SDL_Surface* argb = nullptr;
        RasterFacts facts;
    };

    // `software`: the rasters are turned by the painter itself, which wants their smooth blocks.
    explicit Rasteriser(bool software) : software(software), thread([this] { run(); }) {}
    ~Rasteriser() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        for (Done& d : done)
            if (d.argb) SDL_FreeSurface(d.argb);
    }

    // `ahead`: for a scene still to come, rasterised once the current scene's artwork is done. A
    // raster asked for ahead and then by the current scene moves up to the current scene's turn.
    void ask(const ImageKey& key, const std::string& source, bool ahead) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (!pending.insert(key).second) {
                if (ahead) return;
                auto it = std::find_if(later.begin(), later.end(), [&](const Job& j) { return j.key == key; });
                if (it == later.end()) return;  // already in the current scene's turn, or being made
                jobs.push_back(std::move(*it));
                later.erase(it);
            } else {
                (ahead ? later : jobs).push_back({key, source});
            }
        }
        wake.notify_all();
    }
    bool is_pending(const ImageKey& key) {
        std::lock_guard<std::mutex> hold(mutex);
        return pending.count(key) > 0;
    }
    // Waits until the raster for `key` is done (a hold ends: the frame cannot go on without it).
    void wait_for(const ImageKey& key) {
        std::unique_lock<std::mutex> hold(mutex);
        release(hold);
        finished.wait(
            hold, [&] { return std::any_of(done.begin(), done.end(), [&](const Done& d) { return d.key == key; }); });
    }
    // Waits until every raster asked for is done (a hold ends).
    void wait_for_all() {
        std::unique_lock<std::mutex> hold(mutex);
        release(hold);
        finished.wait(hold, [&] { return jobs.empty() && later.empty() && !busy; });
    }
    // While held, no raster is started.
    void hold(bool held) {
        std::unique_lock<std::mutex> lock(mutex);
        if (held)
            this->held = true;
        else
            release(lock);
    }
    std::vector<Done> take() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<Done> out;
        out.swap(done);
        for (const Done& d : out) pending.erase(d.key);
        return out;
    }

private:
    void release(std::unique_lock<std::mutex>&) {
        held = false;
        wake.notify_all();
    }
    void run() {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            wake.wait(hold, [this] { return stop || (!held && (!jobs.empty() || !later.empty())); });
            if (stop) return;
            std::deque<Job>& from = jobs.empty() ? later : jobs;
            Job job = std::move(from.front());
            from.pop_front();
            busy = true;
            hold.unlock();
            Done d;
            d.key = job.key;
            d.argb = raster_svg(job.source, std::get<1>(job.key), std::get<2>(job.key));
            if (d.argb) d.facts = facts_of(d.argb, software);
            hold.lock();
            busy = false;
            done.push_back(std::move(d));
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<Job> jobs;   // the current scene's
    std::deque<Job> later;  // scenes still to come
    std::vector<Done> done;
    std::set<ImageKey> pending;  // asked for and not taken yet
    bool busy = false;           // a raster is being made
    bool held = false;           // no raster is started (tests)
    bool stop = false;
    const bool software;
    std::thread thread;
};
#else
struct Painter::Rasteriser {};
#endif

Painter::Painter(SDL_Renderer* renderer, AssetStore& assets, std::function<SDL_Surface*()> target, bool as_gpu)
    : renderer_(renderer), assets_(assets), target_(std::move(target)) {
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    software_ = !as_gpu && known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    tile_cap_ = kMaxTile;
    if (known && info.max_texture_width > 0) tile_cap_ = std::min(tile_cap_, info.max_texture_width);
    if (known && info.max_texture_height > 0) tile_cap_ = std::min(tile_cap_, info.max_texture_height);
}

void Painter::Cached::release() {
    for (const Tile& t : tiles) SDL_DestroyTexture(t.texture);
    if (texture && tiles.empty()) SDL_DestroyTexture(texture);
    tiles.clear();
    if (pixels) SDL_FreeSurface(pixels);
    texture = nullptr;
    pixels = nullptr;
}

Painter::~Painter() {
    rasteriser_.reset();  // its unfinished work is dropped
    for (auto& [key, c] : images_) c.release();
    for (auto& [key, c] : texts_) c.release();
    if (scratch_) SDL_DestroyTexture(scratch_);
}

void Painter::draw(const DrawList& list) {
    ++frame_;
    take_finished_rasters();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);

    // A list without a view (not laid out yet) uses the whole window.
    float vx = list.view_x, vy = list.view_y, vw = list.view_w, vh = list.view_h;
    if (vw <= 0 || vh <= 0) {
        vx = vy = 0;
        vw = static_cast<float>(list.window_w);
        vh = static_cast<float>(list.window_h);
    }
    const int x0 = static_cast<int>(std::lround(vx)), y0 = static_cast<int>(std::lround(vy));
    const SDL_Rect view{x0, y0, static_cast<int>(std::lround(vx + vw)) - x0,
                        static_cast<int>(std::lround(vy + vh)) - y0};
    view_ = SDL_FRect{static_cast<float>(view.x), static_cast<float>(view.y), static_cast<float>(view.w),
                      static_cast<float>(view.h)};
    filled_ = 0;
    clear(list, view);
    SDL_RenderSetClipRect(renderer_, &view);
    wanted_before_.swap(wanted_);
    wanted_.clear();

    find_occluders(list);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const DrawItem& item = list.items[i];
        // Wholly transparent (a glow faded out): every way an item is drawn blends it by its
        // alpha, so there is nothing to draw.
        if (item.colour.a == 0) continue;
        switch (item.kind) {
            case DrawItem::Kind::image: draw_image(item, i); break;
            case DrawItem::Kind::rect: draw_rect(item); break;
            case DrawItem::Kind::text: draw_text(item); break;
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    evict_stale();
}

// Black bars around the view, if any, and the view in the scene's colour. A view that fills the
// window (a phone's, or a window of a phone's shape) is one clear, which a GPU does fastest of
// all. What an opaque sprite covers is not filled at all: only the rest of the view, and the bars.
void Painter::clear(const DrawList& list, const SDL_Rect& view) {
    const Colour& bg = list.background;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const bool fills_window = view.x <= 0 && view.y <= 0 && view.x + view.w >= out_w && view.y + view.h >= out_h;
    const SDL_Rect covered = opaque_cover(list, view);
    if (covered.w <= 0 || covered.h <= 0) {
        if (fills_window) {
            SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
            SDL_RenderClear(renderer_);
        } else {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
            SDL_RenderFillRect(renderer_, &view);
            filled_ += static_cast<double>(view.w) * view.h;
        }
        filled_ += static_cast<double>(out_w) * out_h;
        return;
    }
    // What lies around a rectangle inside another: the bands above and below it, and to its sides.
    auto fill_around = [this](const SDL_Rect& outer, const SDL_Rect& inner) {
        const SDL_Rect parts[] = {{outer.x, outer.y, outer.w, inner.y - outer.y},
                                  {outer.x, inner.y + inner.h, outer.w, outer.y + outer.h - inner.y - inner.h},
                                  {outer.x, inner.y, inner.x - outer.x, inner.h},
                                  {inner.x + inner.w, inner.y, outer.x + outer.w - inner.x - inner.w, inner.h}};
        for (const SDL_Rect& part : parts) {
            if (part.w <= 0 || part.h <= 0) continue;
            SDL_RenderFillRect(renderer_, &part);
            filled_ += static_cast<double>(part.w) * part.h;
        }
    };
    if (!fills_window) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        fill_around(SDL_Rect{0, 0, out_w, out_h}, view);
    }
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    fill_around(view, covered);
}

// The part of the view that an upright sprite of the list, drawn at full alpha, covers with opaque
// texels (its opaque band): nothing of the background colour would be seen there. Only a raster
// already made counts (one still being made is not drawn, or drawn from a near size). Empty when
// none covers a whole row or column of the view.
SDL_Rect Painter::opaque_cover(const DrawList& list, const SDL_Rect& view) {
    SDL_Rect best{0, 0, 0, 0};
    for (const DrawItem& item : list.items) {
        if (item.kind != DrawItem::Kind::image || item.colour.a != 255 || item.w <= 0 || item.h <= 0 ||
            std::fmod(item.angle_deg, 360.0f) != 0)
            continue;
        auto it = images_.find(key_of(item.image, item.w, item.h));
        if (it == images_.end() || !it->second.texture) continue;
        const RasterFacts& f = it->second.facts;
        if (f.opaque.w <= 0 || f.opaque.h <= 0) continue;
        SDL_FRect dst = centre_rect(item.cx, item.cy, item.w, item.h);
        if (f.w == static_cast<int>(std::lround(dst.w)) && f.h == static_cast<int>(std::lround(dst.h)))
            dst = SDL_FRect{std::round(dst.x), std::round(dst.y), static_cast<float>(f.w), static_cast<float>(f.h)};
        // Where the opaque band lands, in whole pixels inside it; stretched, less the texel a
        // bilinear sample at its edge reads beyond it.
        const float sx = dst.w / static_cast<float>(f.w), sy = dst.h / static_cast<float>(f.h);
        const float reach = sx == 1.0f && sy == 1.0f ? 0.0f : 1.0f;
        const int x0 = static_cast<int>(std::ceil(dst.x + (static_cast<float>(f.opaque.x) + reach) * sx));
        const int y0 = static_cast<int>(std::ceil(dst.y + (static_cast<float>(f.opaque.y) + reach) * sy));
        const int x1 = static_cast<int>(std::floor(dst.x + (static_cast<float>(f.opaque.x + f.opaque.w) - reach) * sx));
        const int y1 = static_cast<int>(std::floor(dst.y + (static_cast<float>(f.opaque.y + f.opaque.h) - reach) * sy));
        const SDL_Rect band{x0, y0, x1 - x0, y1 - y0};
        SDL_Rect inside{};
        if (!SDL_IntersectRect(&band, &view, &inside)) continue;
        if (inside.w != view.w && inside.h != view.h) continue;
        if (static_cast<long long>(inside.w) * inside.h > static_cast<long long>(best.w) * best.h) best = inside;
    }
    return best;
}

// Adds the part of a box inside the view to the frame's fill.
void Painter::count_fill(float x0, float y0, float x1, float y1) {
    const float w = std::min(x1, view_.x + view_.w) - std::max(x0, view_.x);
    const float h = std::min(y1, view_.y + view_.h) - std::max(y0, view_.y);
    if (w > 0 && h > 0) filled_ += static_cast<double>(w) * h;
}

double Painter::fill_screens() const {
    const double view = static_cast<double>(view_.w) * view_.h;
    return view > 0 ? filled_ / view : 0;
}

void Painter::draw_rect(const DrawItem& item) {
    if (item.w <= 0 || item.h <= 0) return;
    const SDL_FRect r = centre_rect(item.cx, item.cy, item.w, item.h);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, item.colour.r, item.colour.g, item.colour.b, item.colour.a);
    SDL_RenderFillRectF(renderer_, &r);
    count_fill(r.x, r.y, r.x + r.w, r.y + r.h);
}

void Painter::draw_missing(const DrawItem& item) {
    const SDL_FRect r = centre_rect(item.cx, item.cy, item.w, item.h);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 255, 0, 255, 255);
    SDL_RenderFillRectF(renderer_, &r);
    count_fill(r.x, r.y, r.x + r.w, r.y + r.h);
}

// An SVG is rasterised at the size it is drawn; a PNG has one raster, its own.
Painter::ImageKey Painter::key_of(const std::string& path, float w, float h) {
    if (!ends_with_svg(path)) return ImageKey{path, 0, 0};
    const auto [rw, rh] = raster_size(w, h);
    return ImageKey{path, rw, rh};
}

Painter::Cached* Painter::image_texture(const std::string& path, float w, float h) {
    const ImageKey key = key_of(path, w, h);
    const bool svg = std::get<1>(key) > 0;
    if (svg) wanted_.insert(key);
    if (auto it = images_.find(key); it != images_.end()) {
        it->second.last_used = frame_;
        return &it->second;
    }
#ifndef __EMSCRIPTEN__
    if (svg && rasteriser_ && rasteriser_->is_pending(key)) {  // prepared, and needed now
        rasteriser_->wait_for(key);
        take_finished_rasters();
        if (auto it = images_.find(key); it != images_.end()) {
            it->second.last_used = frame_;
            return &it->second;
        }
    }
#endif
    // A size new this frame may be one step of an animation: a raster near it does for now.
    if (svg && !wanted_before_.count(key)) {
        for (auto it = images_.lower_bound(ImageKey{path, 0, 0}); it != images_.end() && std::get<0>(it->first) == path;
             ++it) {
            if (near_size(std::get<1>(it->first), std::get<1>(key)) &&
                near_size(std::get<2>(it->first), std::get<2>(key))) {
                it->second.last_used = frame_;
                return &it->second;
            }
        }
    }
    return make_image(key);
}

Painter::Cached* Painter::make_image(const ImageKey& key) {
    const std::string& path = std::get<0>(key);
    const bool svg = std::get<1>(key) > 0;
    SDL_Surface* argb = nullptr;  // owned here
    if (svg) {
        if (const std::string* source = assets_.svg_source(path)) {
            argb = raster_svg(*source, std::get<1>(key), std::get<2>(key));
            if (!argb) assets_.report_missing(path, SDL_GetError());
        }
    } else if (SDL_Surface* png = assets_.png(path)) {
        argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    }
    if (!argb) return nullptr;  // not cached: the asset store keeps the failure
    ++rasters_made_;
    return adopt(key, argb, facts_of(argb, software_));
}

// Makes the texture of a raster (ARGB8888, owned from here on) and caches it. With the software
// renderer, a raster prepared for a turned sprite gets no texture: the painter turns it from
// memory.
Painter::Cached* Painter::adopt(const ImageKey& key, SDL_Surface* argb, RasterFacts facts) {
    const std::string& path = std::get<0>(key);
    Cached made;
    if (!software_ || !turned_.count(key)) {
        if (!make_textures(made, argb)) {
            assets_.report_missing(path, SDL_GetError());
            made.release();
            SDL_FreeSurface(argb);
            return nullptr;
        }
    }
    made.last_used = frame_;
    made.keep = std::get<1>(key) == 0;
    made.facts = std::move(facts);
    made.path = path;
    if (software_)
        made.pixels = argb;  // turned from memory by draw_turned
    else
        SDL_FreeSurface(argb);
    return &images_.insert_or_assign(key, std::move(made)).first->second;
}

// The texture of a raster, or, for one longer than a texture may be, the textures of its tiles.
bool Painter::make_textures(Cached& made, SDL_Surface* argb) {
    if (argb->w <= tile_cap_ && argb->h <= tile_cap_) {
        made.texture = SDL_CreateTextureFromSurface(renderer_, argb);
        if (made.texture) SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
        return made.texture != nullptr;
    }
    for (const fill::Box& b : fill::tiles(argb->w, argb->h, tile_cap_)) {
        SDL_Surface* part =
            SDL_CreateRGBSurfaceWithFormatFrom(static_cast<Uint8*>(argb->pixels) + b.y0 * argb->pitch + b.x0 * 4, b.w(),
                                               b.h(), 32, argb->pitch, SDL_PIXELFORMAT_ARGB8888);
        SDL_Texture* texture = part ? SDL_CreateTextureFromSurface(renderer_, part) : nullptr;
        if (part) SDL_FreeSurface(part);
        if (!texture) return false;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        made.tiles.push_back(Cached::Tile{texture, SDL_Rect{b.x0, b.y0, b.w(), b.h()}});
    }
    made.texture = made.tiles.front().texture;
    return true;
}

void Painter::take_finished_rasters() {
#ifndef __EMSCRIPTEN__
    if (!rasteriser_) return;
    for (Rasteriser::Done& d : rasteriser_->take()) {
        when_made_.erase(d.key);
        if (!d.argb) {
            assets_.report_missing(std::get<0>(d.key), "cannot be rasterised");
            continue;
        }
        if (images_.count(d.key)) {  // made meanwhile
            SDL_FreeSurface(d.argb);
            continue;
        }
        if (Cached* c = adopt(d.key, d.argb, std::move(d.facts))) c->prepared = true;
    }
#endif
}

void Painter::prepare(const DrawList& sprites, ArtworkWanted wanted) {
    // The scenes take turns (menu, game, menu): what one prepared stays for its next visit, until
    // the window changes size and every size with it.
    if (sprites.window_w != prepared_w_ || sprites.window_h != prepared_h_) {
        for (auto& [key, c] : images_) c.prepared = false;
        turned_.clear();
        prepared_w_ = sprites.window_w;
        prepared_h_ = sprites.window_h;
#ifdef __EMSCRIPTEN__
        ahead_.clear();  // sizes for the old window
#endif
    }
    const bool ahead = wanted == ArtworkWanted::later;
    for (const DrawItem& item : sprites.items) {
        if (item.kind != DrawItem::Kind::image || item.w <= 0 || item.h <= 0) continue;
        const ImageKey key = key_of(item.image, item.w, item.h);
        if (item.angle_deg != 0) turned_.insert(key);
        auto it = images_.find(key);
#ifndef __EMSCRIPTEN__
        const bool svg = std::get<1>(key) > 0;
        if (it == images_.end() && svg) {
            if (const std::string* source = assets_.svg_source(item.image)) {
                if (!rasteriser_) rasteriser_ = std::make_unique<Rasteriser>(software_);
                if (!rasteriser_->is_pending(key)) ++rasters_made_;
                rasteriser_->ask(key, *source, ahead);
                if (wanted == ArtworkWanted::when_made) when_made_.insert(key);
            }
            continue;
        }
#endif
        // Made here and now: not for a scene still to come, which would cost this frame; the
        // browser build makes those a few a frame (rasterise_ahead).
        if (ahead && it == images_.end()) {
#ifdef __EMSCRIPTEN__
            ahead_.push_back(key);
#endif
            continue;
        }
        Cached* c = it != images_.end() ? &it->second : make_image(key);
        if (c) {
            c->prepared = true;
            c->last_used = frame_;
        }
    }
}

// Whether a frame leaves the raster out for now: it was prepared to be shown once made, and it
// is not made yet.
bool Painter::shown_when_made(const ImageKey& key) {
#ifndef __EMSCRIPTEN__
    return when_made_.count(key) && rasteriser_ && rasteriser_->is_pending(key);
#else
    (void)key;
    return false;
#endif
}

bool Painter::rasterise_ahead(double budget_ms) {
#ifdef __EMSCRIPTEN__
    const Uint64 start = SDL_GetPerformanceCounter();
    const double ticks_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000;
    bool made = false;
    while (!ahead_.empty()) {
        if (made && static_cast<double>(SDL_GetPerformanceCounter() - start) >= budget_ms * ticks_per_ms) break;
        const ImageKey key = std::move(ahead_.front());
        ahead_.pop_front();
        if (images_.count(key)) continue;  // its scene came first and made it
        made = true;
        if (Cached* c = make_image(key)) {
            c->prepared = true;
            c->last_used = frame_;
        }
    }
    return !ahead_.empty();
#else
    (void)budget_ms;
    return false;
#endif
}

void Painter::hold_rasterising(bool held) {
#ifndef __EMSCRIPTEN__
    if (!rasteriser_ && !held) return;
    if (!rasteriser_) rasteriser_ = std::make_unique<Rasteriser>(software_);
    rasteriser_->hold(held);
#else
    (void)held;
#endif
}

void Painter::finish_rasterising() {
#ifndef __EMSCRIPTEN__
    if (rasteriser_) rasteriser_->wait_for_all();
#endif
}

void Painter::draw_image(const DrawItem& item, std::size_t index) {
    if (item.w <= 0 || item.h <= 0) return;
    if (!when_made_.empty() && shown_when_made(key_of(item.image, item.w, item.h))) return;
    Cached* image = image_texture(item.image, item.w, item.h);
    if (!image) {
        draw_missing(item);
        return;
    }
    if (!image->texture) {  // kept in memory only, for turning
        draw_turned(*image, item, index);
        return;
    }
    SDL_SetTextureBlendMode(image->texture, SDL_BLENDMODE_BLEND);
    if (std::fmod(item.angle_deg, 360.0f) == 0) {
        draw_upright(*image, item);
    } else if (software_) {
        draw_turned(*image, item, index);
    } else {
        draw_turned_on_gpu(*image, item, index);
    }
}

// Copies only the part of the texture that falls inside the view. A renderer asked to copy a
// whole texture that reaches past its target stretches all of it first, seen or not.
// A raster cut into tiles is copied tile by tile, each piece to where its texels go: pixel for
// pixel the pieces meet exactly.
void Painter::draw_upright(const Cached& image, const DrawItem& item) {
    const int tw = image.facts.w, th = image.facts.h;
    SDL_FRect dst = centre_rect(item.cx, item.cy, item.w, item.h);
    if (tw == static_cast<int>(std::lround(dst.w)) && th == static_cast<int>(std::lround(dst.h))) {
        // Pixel for pixel: whole-pixel places, so the copy is a plain blit.
        dst = SDL_FRect{std::round(dst.x), std::round(dst.y), static_cast<float>(tw), static_cast<float>(th)};
    }
    const float x0 = std::max(dst.x, view_.x), y0 = std::max(dst.y, view_.y);
    const float x1 = std::min(dst.x + dst.w, view_.x + view_.w), y1 = std::min(dst.y + dst.h, view_.y + view_.h);
    if (x0 >= x1 || y0 >= y1) return;
    const float sx = static_cast<float>(tw) / dst.w, sy = static_cast<float>(th) / dst.h;
    // The source in whole texels that covers the visible part, and where those texels land.
    const int u0 = std::clamp(static_cast<int>(std::floor((x0 - dst.x) * sx)), 0, tw - 1);
    const int v0 = std::clamp(static_cast<int>(std::floor((y0 - dst.y) * sy)), 0, th - 1);
    const int u1 = std::clamp(static_cast<int>(std::ceil((x1 - dst.x) * sx)), u0 + 1, tw);
    const int v1 = std::clamp(static_cast<int>(std::ceil((y1 - dst.y) * sy)), v0 + 1, th);
    const SDL_Rect src{u0, v0, u1 - u0, v1 - v0};
    const Cached::Tile whole{image.texture, SDL_Rect{0, 0, tw, th}};
    const Cached::Tile* first = image.tiles.empty() ? &whole : image.tiles.data();
    const Cached::Tile* last = image.tiles.empty() ? &whole + 1 : image.tiles.data() + image.tiles.size();
    for (const Cached::Tile* t = first; t != last; ++t) {
        SDL_SetTextureColorMod(t->texture, item.colour.r, item.colour.g, item.colour.b);
        SDL_SetTextureAlphaMod(t->texture, item.colour.a);
    }
    auto copy = [&](const SDL_Rect& texels, SDL_BlendMode mode) {
        for (const Cached::Tile* t = first; t != last; ++t) {
            SDL_Rect from{};
            if (!SDL_IntersectRect(&texels, &t->at, &from)) continue;
            const SDL_FRect to{dst.x + static_cast<float>(from.x) / sx, dst.y + static_cast<float>(from.y) / sy,
                               static_cast<float>(from.w) / sx, static_cast<float>(from.h) / sy};
            count_fill(to.x, to.y, to.x + to.w, to.y + to.h);
            from.x -= t->at.x;
            from.y -= t->at.y;
            SDL_SetTextureBlendMode(t->texture, mode);
            SDL_RenderCopyF(renderer_, t->texture, &from, &to);
        }
    };
    // Opaque artwork at full alpha needs no blending: a copy is cheaper than a blend. The opaque
    // band of the part drawn is copied; what lies outside it (a soft edge) is blended, in pieces
    // that meet exactly when the sprite is drawn pixel for pixel.
    SDL_Rect inner{};
    const bool whole_pixels = sx == 1.0f && sy == 1.0f;
    if (item.colour.a != 255 || !SDL_IntersectRect(&src, &image.facts.opaque, &inner) ||
        (!whole_pixels && !SDL_RectEquals(&inner, &src))) {
        copy(src, SDL_BLENDMODE_BLEND);
        return;
    }
    copy(inner, SDL_BLENDMODE_NONE);
    const int src_x1 = src.x + src.w, src_y1 = src.y + src.h, in_x1 = inner.x + inner.w, in_y1 = inner.y + inner.h;
    copy(SDL_Rect{src.x, src.y, src.w, inner.y - src.y}, SDL_BLENDMODE_BLEND);
    copy(SDL_Rect{src.x, in_y1, src.w, src_y1 - in_y1}, SDL_BLENDMODE_BLEND);
    copy(SDL_Rect{src.x, inner.y, inner.x - src.x, inner.h}, SDL_BLENDMODE_BLEND);
    copy(SDL_Rect{in_x1, inner.y, src_x1 - in_x1, inner.h}, SDL_BLENDMODE_BLEND);
}

// The software renderer turns a sprite by turning the whole texture into a new surface, then
// clipping: a saw three screens wide of which a band of teeth shows costs forty times what it
// draws. Here only the pixels inside the view and inside the sprite's painted disc are turned,
// sampled bilinearly as the renderer would. When the painter knows the surface the renderer draws
// into, each sample is blended straight into it (one pass over the pixels, as an upright copy
// makes); otherwise the samples go to a scratch texture that is then blended like any upright
// sprite.
void Painter::draw_turned(Cached& image, const DrawItem& item, std::size_t index) {
    const SDL_Surface* src = image.pixels;
    if (!src) return;
    const float a = item.angle_deg * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float su = static_cast<float>(src->w) / item.w, sv = static_cast<float>(src->h) / item.h;
    // The turned rectangle's bounds, and those of the disc its painted texels lie in, inside the
    // view, in whole pixels.
    const float reach = image.facts.painted_radius / std::min(su, sv);
    const float ex = std::min(std::abs(c) * item.w * 0.5f + std::abs(s) * item.h * 0.5f, reach);
    const float ey = std::min(std::abs(s) * item.w * 0.5f + std::abs(c) * item.h * 0.5f, reach);
    SDL_Surface* target = target_surface();
    float right = view_.x + view_.w, bottom = view_.y + view_.h;
    if (target) {
        right = std::min(right, static_cast<float>(target->w));
        bottom = std::min(bottom, static_cast<float>(target->h));
    }
    const int x0 = static_cast<int>(std::floor(std::max({item.cx - ex, view_.x, 0.0f})));
    const int y0 = static_cast<int>(std::floor(std::max({item.cy - ey, view_.y, 0.0f})));
    const int x1 = static_cast<int>(std::ceil(std::min(item.cx + ex, right)));
    const int y1 = static_cast<int>(std::ceil(std::min(item.cy + ey, bottom)));
    if (x0 >= x1 || y0 >= y1) return;
    const int bw = x1 - x0, bh = y1 - y0;

    // Where the turned pixels go: a row of the target (blended there), or of the scratch texture.
    Uint8* out = nullptr;
    int out_pitch = 0;
    SDL_Texture* scratch = nullptr;
    if (target) {
        SDL_RenderFlush(renderer_);  // what was drawn before lies under the saw
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        out = static_cast<Uint8*>(target->pixels) + y0 * target->pitch + x0 * 4;
        out_pitch = target->pitch;
    } else {
        scratch = scratch_texture(bw, bh);
        void* locked = nullptr;
        if (!scratch || SDL_LockTexture(scratch, nullptr, &locked, &out_pitch) != 0) return;
        out = static_cast<Uint8*>(locked);
    }
    const Tint tint{item.colour.r, item.colour.g, item.colour.b, item.colour.a};

    // A screen point p lands on texel (u, v) = S * R(-angle) * (p - centre) + size / 2, texel
    // centres at whole numbers, in 16.16 fixed point; one pixel to the right adds (du, dv).
    const float step_u = c * su, step_v = -s * sv;
    const int du = static_cast<int>(step_u * 65536.0f), dv = static_cast<int>(step_v * 65536.0f);
    // The texels a few rows further down are asked of the memory ahead of their use: a turned
    // raster is read across its rows, where the processor's own prefetching does not follow.
    const int ahead_u = static_cast<int>(s * su * 65536.0f * static_cast<float>(kPrefetchRows));
    const int ahead_v = static_cast<int>(c * sv * 65536.0f * static_cast<float>(kPrefetchRows));
    const auto* px = static_cast<const Uint32*>(src->pixels);
    const int pitch_px = src->pitch / 4;
    const Uint8* smooth = image.facts.smooth.empty() ? nullptr : image.facts.smooth.data();
    const float cu = static_cast<float>(src->w) * 0.5f - 0.5f, cv = static_cast<float>(src->h) * 0.5f - 0.5f;
    const float r2 = image.facts.painted_radius * image.facts.painted_radius;

    // The opaque discs of the sprites drawn after this one that reach into its bounds: what lies
    // under them is never seen.
    hiding_.clear();
    for (const Disc& d : occluders_)
        if (d.item > index && d.cx + d.r > static_cast<float>(x0) && d.cx - d.r < static_cast<float>(x1) &&
            d.cy + d.r > static_cast<float>(y0) && d.cy - d.r < static_cast<float>(y1))
            hiding_.push_back(d);

    // The pixels x of a row whose texel u + x * step lies in [lo, hi], as [first, last).
    auto within = [bw](float u, float step, float lo, float hi, int& first, int& last) {
        if (step == 0) {
            if (u < lo || u > hi) first = last = 0;
            return;
        }
        float from = (lo - u) / step, to = (hi - u) / step;
        if (from > to) std::swap(from, to);
        first = std::max(first, static_cast<int>(std::ceil(std::max(from, -1.0f))));
        last = std::min(last, static_cast<int>(std::floor(std::min(to, static_cast<float>(bw)))) + 1);
    };
    std::vector<std::pair<int, int>>& hidden = hidden_spans_;
    for (int y = 0; y < bh; ++y) {
        const float dx = static_cast<float>(x0) + 0.5f - item.cx, dy = static_cast<float>(y0 + y) + 0.5f - item.cy;
        const float u = (dx * c + dy * s) * su + cu;
        const float v = (-dx * s + dy * c) * sv + cv;
        auto* row = reinterpret_cast<Uint32*>(out + y * out_pitch);
        if (!target) std::fill(row, row + bw, 0u);  // the scratch is transparent but where drawn
        // The span of the row inside the painted disc: |(u, v) + x * step - centre| <= radius.
        const float qa = step_u * step_u + step_v * step_v, qb = 2 * (step_u * (u - cu) + step_v * (v - cv));
        const float qc = (u - cu) * (u - cu) + (v - cv) * (v - cv) - r2, disc = qb * qb - 4 * qa * qc;
        if (disc < 0 || qa <= 0) continue;
        const float root = std::sqrt(disc);
        const int first = std::max(0, static_cast<int>(std::floor((-qb - root) / (2 * qa))));
        const int last = std::min(bw, static_cast<int>(std::ceil((-qb + root) / (2 * qa))) + 1);
        if (first >= last) continue;
        // Inside it, where all four texels of a sample lie in the raster (two pixels of margin
        // for the fixed-point steps), no texel needs a bounds check.
        int safe_first = first, safe_last = last;
        within(u, step_u, 2.0f, static_cast<float>(src->w) - 3.0f, safe_first, safe_last);
        within(v, step_v, 2.0f, static_cast<float>(src->h) - 3.0f, safe_first, safe_last);
        safe_first = std::min(safe_first, last);
        safe_last = std::clamp(safe_last, safe_first, last);
        const int fu0 = static_cast<int>(u * 65536.0f), fv0 = static_cast<int>(v * 65536.0f);

        // The pixels of [from, to) whose centres lie in a later sprite's opaque disc are left out.
        hidden.clear();
        const float py = static_cast<float>(y0 + y) + 0.5f;
        for (const Disc& d : hiding_) {
            const float h2 = d.r * d.r - (py - d.cy) * (py - d.cy);
            if (h2 <= 0) continue;
            const float half = std::sqrt(h2), at = d.cx - static_cast<float>(x0) - 0.5f;
            const int hide_from = std::max(first, static_cast<int>(std::ceil(at - half)));
            const int hide_to = std::min(last, static_cast<int>(std::floor(at + half)) + 1);
            if (hide_from < hide_to) hidden.emplace_back(hide_from, hide_to);
        }
        std::sort(hidden.begin(), hidden.end());
        hidden.emplace_back(last, last);
        int from = first;
        for (const auto& [hide_from, hide_to] : hidden) {
            const int to = std::max(from, hide_from);
            filled_ += to - from;
            int x = from, fu = fu0 + x * du, fv = fv0 + x * dv;
            const int sf = std::clamp(safe_first, from, to), sl = std::clamp(safe_last, sf, to);
            if (!target) {
                for (; x < sf; ++x, fu += du, fv += dv) row[x] = sample(px, pitch_px, src->w, src->h, fu, fv);
                for (; x < sl; ++x, fu += du, fv += dv) row[x] = sample_inside(px, pitch_px, fu, fv);
                for (; x < to; ++x, fu += du, fv += dv) row[x] = sample(px, pitch_px, src->w, src->h, fu, fv);
            } else {
                for (; x < sf; ++x, fu += du, fv += dv)
                    row[x] = blend_over(row[x], tint.apply(sample(px, pitch_px, src->w, src->h, fu, fv)));
                blend_turned_span(px, pitch_px, smooth, image.facts.smooth_w, fu, fv, du, dv, ahead_u, ahead_v, row + x,
                                  sl - x, tint);
                fu += (sl - x) * du;
                fv += (sl - x) * dv;
                for (x = sl; x < to; ++x, fu += du, fv += dv)
                    row[x] = blend_over(row[x], tint.apply(sample(px, pitch_px, src->w, src->h, fu, fv)));
            }
            from = std::max(from, hide_to);
        }
    }
    if (target) {
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        return;
    }
    SDL_UnlockTexture(scratch);
    SDL_SetTextureColorMod(scratch, item.colour.r, item.colour.g, item.colour.b);
    SDL_SetTextureAlphaMod(scratch, item.colour.a);
    const SDL_Rect from{0, 0, bw, bh}, to{x0, y0, bw, bh};
    SDL_RenderCopy(renderer_, scratch, &from, &to);
    filled_ += static_cast<double>(bw) * bh;
}

// A GPU turns a texture for the cost of the pixels it covers, and a big saw covers three views:
// the turned sprite is drawn as triangles instead, only where its painted disc reaches inside the
// view and not under an opaque disc drawn after it, in bands of rows. Each piece samples the
// texture as the whole turned quad would (the same affine map), so what shows is unchanged.
void Painter::draw_turned_on_gpu(const Cached& image, const DrawItem& item, std::size_t index) {
    const RasterFacts& f = image.facts;
    const float su = static_cast<float>(f.w) / item.w, sv = static_cast<float>(f.h) / item.h;
    const auto quad = fill::turned_quad(item.cx, item.cy, item.w, item.h, item.angle_deg);
    float qx0 = quad[0].x, qy0 = quad[0].y, qx1 = qx0, qy1 = qy0;
    for (const fill::Point& p : quad) {
        qx0 = std::min(qx0, p.x), qy0 = std::min(qy0, p.y), qx1 = std::max(qx1, p.x), qy1 = std::max(qy1, p.y);
    }
    const fill::Box bounds{static_cast<int>(std::floor(std::max(qx0, view_.x))),
                           static_cast<int>(std::floor(std::max(qy0, view_.y))),
                           static_cast<int>(std::ceil(std::min(qx1, view_.x + view_.w))),
                           static_cast<int>(std::ceil(std::min(qy1, view_.y + view_.h)))};
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return;
    std::vector<fill::Disc> hiding;
    for (const Disc& d : occluders_)
        if (d.item > index) hiding.push_back(fill::Disc{d.cx, d.cy, d.r});
    const fill::Disc painted{item.cx, item.cy, f.painted_radius / std::min(su, sv)};
    const std::vector<fill::Box> boxes = fill::visible_boxes(bounds, painted, hiding, kTurnedBand);

    const float a = item.angle_deg * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float half_w = static_cast<float>(f.w) * 0.5f, half_h = static_cast<float>(f.h) * 0.5f;
    const SDL_Color colour{item.colour.r, item.colour.g, item.colour.b, item.colour.a};
    const Cached::Tile whole{image.texture, SDL_Rect{0, 0, f.w, f.h}};
    const Cached::Tile* first = image.tiles.empty() ? &whole : image.tiles.data();
    const Cached::Tile* last = image.tiles.empty() ? &whole + 1 : image.tiles.data() + image.tiles.size();
    for (const Cached::Tile* t = first; t != last; ++t) {
        // The tile's own turned quad: its texels land there.
        const float tcx = (static_cast<float>(t->at.x) + static_cast<float>(t->at.w) * 0.5f - half_w) / su;
        const float tcy = (static_cast<float>(t->at.y) + static_cast<float>(t->at.h) * 0.5f - half_h) / sv;
        const auto tq =
            fill::turned_quad(item.cx + c * tcx - s * tcy, item.cy + s * tcx + c * tcy,
                              static_cast<float>(t->at.w) / su, static_cast<float>(t->at.h) / sv, item.angle_deg);
        const std::vector<fill::Point> tile_quad(tq.begin(), tq.end());
        vertices_.clear();
        indices_.clear();
        for (const fill::Box& b : boxes) {
            const auto x0 = static_cast<float>(b.x0), y0 = static_cast<float>(b.y0);
            const auto x1 = static_cast<float>(b.x1), y1 = static_cast<float>(b.y1);
            const std::vector<fill::Point> piece =
                fill::clip_convex({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, tile_quad);
            if (piece.empty()) continue;
            filled_ += fill::area(piece);
            const int base = static_cast<int>(vertices_.size());
            for (const fill::Point& p : piece) {
                // The texel under p: S * R(-angle) * (p - centre) + size / 2, then within the tile.
                const float dx = p.x - item.cx, dy = p.y - item.cy;
                const float u = (dx * c + dy * s) * su + half_w, v = (-dx * s + dy * c) * sv + half_h;
                // SDL refuses a whole call for one coordinate past the texture's edge, where a
                // corner cut on the quad's edge may land by a rounding.
                const float tu = (u - static_cast<float>(t->at.x)) / static_cast<float>(t->at.w);
                const float tv = (v - static_cast<float>(t->at.y)) / static_cast<float>(t->at.h);
                vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, colour,
                                               SDL_FPoint{std::clamp(tu, 0.0f, 1.0f), std::clamp(tv, 0.0f, 1.0f)}});
            }
            for (int k = 2; k < static_cast<int>(piece.size()); ++k) {
                indices_.push_back(base);
                indices_.push_back(base + k - 1);
                indices_.push_back(base + k);
            }
        }
        if (indices_.empty()) continue;
        // The colour rides on the vertices; the texture's own modulation stays neutral.
        SDL_SetTextureColorMod(t->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(t->texture, 255);
        SDL_SetTextureBlendMode(t->texture, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, t->texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    }
}

// The opaque discs of a list's sprites whose rasters are ready, for draw_turned to leave out
// what they hide. Only a frame that turns a sprite needs them.
void Painter::find_occluders(const DrawList& list) {
    occluders_.clear();
    if (std::none_of(list.items.begin(), list.items.end(), [](const DrawItem& item) {
            return item.kind == DrawItem::Kind::image && std::fmod(item.angle_deg, 360.0f) != 0;
        }))
        return;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const DrawItem& item = list.items[i];
        if (item.kind != DrawItem::Kind::image || item.colour.a != 255 || item.w <= 0 || item.h <= 0) continue;
        auto it = images_.find(key_of(item.image, item.w, item.h));
        if (it == images_.end() || it->second.facts.opaque_radius <= 0) continue;
        const RasterFacts& f = it->second.facts;
        const float scale = std::min(item.w / static_cast<float>(f.w), item.h / static_cast<float>(f.h));
        occluders_.push_back(Disc{i, item.cx, item.cy, f.opaque_radius * scale});
    }
}

SDL_Surface* Painter::target_surface() const {
    if (!software_ || !target_) return nullptr;
    SDL_Surface* target = target_();
    // Turned pixels are blended into 32-bit surfaces with 8-bit channels in ARGB order (alpha, if
    // any, in the top byte); anything else goes through the renderer.
    if (!target || !target->pixels || target->format->BytesPerPixel != 4 || target->format->Rmask != 0x00ff0000u ||
        target->format->Gmask != 0x0000ff00u || target->format->Bmask != 0x000000ffu ||
        (target->format->Amask != 0 && target->format->Amask != 0xff000000u))
        return nullptr;
    return target;
}

SDL_Texture* Painter::scratch_texture(int w, int h) {
    if (scratch_ && scratch_w_ >= w && scratch_h_ >= h) return scratch_;
    if (scratch_) SDL_DestroyTexture(scratch_);
    // Grown, never shrunk: made again only when a larger part is turned.
    scratch_w_ = std::max(w, scratch_w_);
    scratch_h_ = std::max(h, scratch_h_);
    scratch_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratch_w_, scratch_h_);
    if (scratch_) SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    return scratch_;
}

SDL_Texture* Painter::text_texture(const DrawItem& item, int px) {
    const Colour& c = item.colour;
    const std::uint32_t rgb = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    const TextKey key{item.text, px, rgb};
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.last_used = frame_;
        return it->second.texture;
    }
    TTF_Font* font = assets_.font(px);
    if (!font) return nullptr;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, item.text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    Cached made;
    made.texture = texture;
    made.last_used = frame_;
    texts_.emplace(key, std::move(made));
    return texture;
}

void Painter::draw_text(const DrawItem& item) {
    if (item.text.empty() || item.font_px < 0.5f) return;
    const int px = std::clamp(static_cast<int>(std::lround(item.font_px)), 1, kMaxFontPx);
    SDL_Texture* texture = text_texture(item, px);
    if (!texture) return;
    int tw_i = 0, th_i = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw_i, &th_i);
    float tw = static_cast<float>(tw_i), th = static_cast<float>(th_i);
    if (item.w > 0 && tw > item.w) {  // too wide for its box: shrink to fit
        th *= item.w / tw;
        tw = item.w;
    }
    float x = item.cx - tw * 0.5f;
    if (item.w > 0) {
        if (item.align == TextAlign::left) x = item.cx - item.w * 0.5f;
        if (item.align == TextAlign::right) x = item.cx + item.w * 0.5f - tw;
    }
    const SDL_FRect dst{x, item.cy - th * 0.5f, tw, th};
    const SDL_FPoint pivot{item.cx - dst.x, item.cy - dst.y};  // rotate about the item centre
    SDL_SetTextureAlphaMod(texture, item.colour.a);
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, item.angle_deg, &pivot, SDL_FLIP_NONE);
    count_fill(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
}

void Painter::evict_stale() {
    auto sweep = [this](auto& cache) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (!it->second.keep && !it->second.prepared && frame_ - it->second.last_used > kStaleAfter) {
                it->second.release();
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(images_);
    sweep(texts_);
}
