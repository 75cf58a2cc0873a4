// Turned sprites on the software renderer, sampled from the raster in memory and blended straight
// into the target, and the opaque discs that hide parts of turned sprites (a GPU's triangles are
// in painter_gpu.cpp).
#include <algorithm>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/sdl/fill_geometry.h"
#include "platform/sdl/painter_parts.h"

using painting::kPrefetchRows;
using painting::kSmoothShift;

namespace {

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

#ifdef __SSE2__
// Blends the bilinear sample at (fu, fv) (16.16 fixed point, all four texels inside the raster)
// into `dst`, its colour scaled by `tint16` unless `plain`.
inline void blend_bilinear(const Uint32* px, int pitch_px, int fu, int fv, bool plain, __m128i tint16, Uint32& dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_full = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 0);
    const __m128i colour_only = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i v256 = _mm_set1_epi16(256);
    const Uint32* at = px + (fv >> 16) * pitch_px + (fu >> 16);
    const __m128i top8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    const __m128i bottom8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + pitch_px));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(top8, bottom8), zero)) == 0xffff) return;
    // Between the rows, then between the columns, with 7-bit weights (products fit 16 bits).
    const __m128i fy = _mm_set1_epi16(static_cast<short>((fv & 0xffff) >> 9));
    const __m128i fx = _mm_set1_epi16(static_cast<short>((fu & 0xffff) >> 9));
    const __m128i top = _mm_unpacklo_epi8(top8, zero), bottom = _mm_unpacklo_epi8(bottom8, zero);
    const __m128i mid = _mm_add_epi16(top, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(bottom, top), fy), 7));
    const __m128i right = _mm_srli_si128(mid, 8);
    __m128i texel = _mm_add_epi16(mid, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(right, mid), fx), 7));
    if (!plain) texel = _mm_srli_epi16(_mm_mullo_epi16(texel, tint16), 8);
    const int a = _mm_extract_epi16(texel, 3);
    if (a == 0) return;
    if (a >= 255) {
        dst = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(texel, zero))) | 0xff000000u;
        return;
    }
    // d + (s - d) * a as (s * a + d * (256 - a)) / 256, the alpha lane taking s = 255.
    const __m128i s = _mm_or_si128(_mm_and_si128(texel, colour_only), alpha_full);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst)), zero);
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i blended =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, wa), _mm_mullo_epi16(d, _mm_sub_epi16(v256, wa))), 8);
    dst = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(blended, zero)));
}
#endif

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
    // The colour as 16-bit lanes scaled to 256 for a full channel, and 255 in the alpha lane of a
    // sample, so that the blend's alpha comes out as a + d_a * (1 - a).
    const __m128i tint16 = _mm_setr_epi16(
        static_cast<short>(tint.b + (tint.b >> 7)), static_cast<short>(tint.g + (tint.g >> 7)),
        static_cast<short>(tint.r + (tint.r >> 7)), static_cast<short>(tint.a + (tint.a >> 7)), 0, 0, 0, 0);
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
        blend_bilinear(px, pitch_px, fu, fv, plain, tint16, row[i]);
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

}  // namespace

namespace {

// One sprite turned by the software path, the same for all its rows. A screen point p lands on
// texel (u, v) = S * R(-angle) * (p - centre) + size / 2, texel centres at whole numbers, in
// 16.16 fixed point; one pixel to the right adds (du, dv).
struct Turn {
    const Uint32* px;  // the raster
    int pitch_px, w, h;
    const Uint8* smooth;  // its smooth blocks, or nullptr
    int smooth_w;
    float c, s, su, sv;  // the turn and the scale, screen to texels
    float cu, cv, r2;    // the raster's centre and its painted radius, squared
    float step_u, step_v;
    int du, dv, ahead_u, ahead_v;
    float cx, cy;    // the sprite's centre on the screen
    int x0, y0, bw;  // the part turned: from (x0, y0), bw pixels a row
    Tint tint;
    bool blend;  // blended into the target; otherwise written into a transparent scratch row
};

// The pixels x of a row whose texel u + x * step lies in [lo, hi], as [first, last).
void within(int bw, float u, float step, float lo, float hi, int& first, int& last) {
    if (step == 0) {
        if (u < lo || u > hi) first = last = 0;
        return;
    }
    float from = (lo - u) / step, to = (hi - u) / step;
    if (from > to) std::swap(from, to);
    first = std::max(first, static_cast<int>(std::ceil(std::max(from, -1.0f))));
    last = std::min(last, static_cast<int>(std::floor(std::min(to, static_cast<float>(bw)))) + 1);
}

// Samples pixels [from, to) of a row starting at texel (fu0, fv0): those in [sf, sl) have all
// four texels of their sample inside the raster.
void turn_span(const Turn& t, Uint32* row, int from, int to, int fu0, int fv0, int sf, int sl) {
    int x = from, fu = fu0 + x * t.du, fv = fv0 + x * t.dv;
    if (!t.blend) {
        for (; x < sf; ++x, fu += t.du, fv += t.dv) row[x] = sample(t.px, t.pitch_px, t.w, t.h, fu, fv);
        for (; x < sl; ++x, fu += t.du, fv += t.dv) row[x] = sample_inside(t.px, t.pitch_px, fu, fv);
        for (; x < to; ++x, fu += t.du, fv += t.dv) row[x] = sample(t.px, t.pitch_px, t.w, t.h, fu, fv);
        return;
    }
    for (; x < sf; ++x, fu += t.du, fv += t.dv)
        row[x] = blend_over(row[x], t.tint.apply(sample(t.px, t.pitch_px, t.w, t.h, fu, fv)));
    blend_turned_span(t.px, t.pitch_px, t.smooth, t.smooth_w, fu, fv, t.du, t.dv, t.ahead_u, t.ahead_v, row + x, sl - x,
                      t.tint);
    fu += (sl - x) * t.du;
    fv += (sl - x) * t.dv;
    for (x = sl; x < to; ++x, fu += t.du, fv += t.dv)
        row[x] = blend_over(row[x], t.tint.apply(sample(t.px, t.pitch_px, t.w, t.h, fu, fv)));
}

// Turns row y of the part into `row`, leaving out the pixels whose centres lie in one of `hiding`
// (`hidden`: room for their spans). Returns the pixels sampled.
int turn_row(const Turn& t, const std::vector<fill::Disc>& hiding, std::vector<std::pair<int, int>>& hidden, int y,
             Uint32* row) {
    const float dx = static_cast<float>(t.x0) + 0.5f - t.cx, dy = static_cast<float>(t.y0 + y) + 0.5f - t.cy;
    const float u = (dx * t.c + dy * t.s) * t.su + t.cu;
    const float v = (-dx * t.s + dy * t.c) * t.sv + t.cv;
    if (!t.blend) std::fill(row, row + t.bw, 0u);  // the scratch is transparent but where drawn
    // The span of the row inside the painted disc: |(u, v) + x * step - centre| <= radius.
    const float qa = t.step_u * t.step_u + t.step_v * t.step_v,
                qb = 2 * (t.step_u * (u - t.cu) + t.step_v * (v - t.cv));
    const float qc = (u - t.cu) * (u - t.cu) + (v - t.cv) * (v - t.cv) - t.r2, disc = qb * qb - 4 * qa * qc;
    if (disc < 0 || qa <= 0) return 0;
    const float root = std::sqrt(disc);
    const int first = std::max(0, static_cast<int>(std::floor((-qb - root) / (2 * qa))));
    const int last = std::min(t.bw, static_cast<int>(std::ceil((-qb + root) / (2 * qa))) + 1);
    if (first >= last) return 0;
    // Inside it, where all four texels of a sample lie in the raster (two pixels of margin for
    // the fixed-point steps), no texel needs a bounds check.
    int safe_first = first, safe_last = last;
    within(t.bw, u, t.step_u, 2.0f, static_cast<float>(t.w) - 3.0f, safe_first, safe_last);
    within(t.bw, v, t.step_v, 2.0f, static_cast<float>(t.h) - 3.0f, safe_first, safe_last);
    safe_first = std::min(safe_first, last);
    safe_last = std::clamp(safe_last, safe_first, last);
    const int fu0 = static_cast<int>(u * 65536.0f), fv0 = static_cast<int>(v * 65536.0f);

    // The pixels of [from, to) whose centres lie in a later sprite's opaque disc are left out.
    hidden.clear();
    const float py = static_cast<float>(t.y0 + y) + 0.5f;
    for (const fill::Disc& d : hiding) {
        const float h2 = d.r * d.r - (py - d.cy) * (py - d.cy);
        if (h2 <= 0) continue;
        const float half = std::sqrt(h2), at = d.cx - static_cast<float>(t.x0) - 0.5f;
        const int hide_from = std::max(first, static_cast<int>(std::ceil(at - half)));
        const int hide_to = std::min(last, static_cast<int>(std::floor(at + half)) + 1);
        if (hide_from < hide_to) hidden.emplace_back(hide_from, hide_to);
    }
    std::sort(hidden.begin(), hidden.end());
    hidden.emplace_back(last, last);
    int from = first, sampled = 0;
    for (const auto& [hide_from, hide_to] : hidden) {
        const int to = std::max(from, hide_from);
        sampled += to - from;
        const int sf = std::clamp(safe_first, from, to), sl = std::clamp(safe_last, sf, to);
        turn_span(t, row, from, to, fu0, fv0, sf, sl);
        from = std::max(from, hide_to);
    }
    return sampled;
}

// The sampling of a sprite turned by `c`, `s` (its angle's cosine and sine) from its raster in
// memory, for the part from (x0, y0), bw pixels a row.
Turn turn_of(const SDL_Surface* src, const RasterFacts& facts, const DrawItem& item, float c, float s, int x0, int y0,
             int bw, bool blend) {
    Turn t{};
    t.px = static_cast<const Uint32*>(src->pixels);
    t.pitch_px = src->pitch / 4;
    t.w = src->w;
    t.h = src->h;
    t.smooth = facts.smooth.empty() ? nullptr : facts.smooth.data();
    t.smooth_w = facts.smooth_w;
    t.c = c, t.s = s;
    t.su = static_cast<float>(src->w) / item.w, t.sv = static_cast<float>(src->h) / item.h;
    t.cu = static_cast<float>(src->w) * 0.5f - 0.5f, t.cv = static_cast<float>(src->h) * 0.5f - 0.5f;
    t.r2 = facts.painted_radius * facts.painted_radius;
    t.step_u = c * t.su, t.step_v = -s * t.sv;
    t.du = static_cast<int>(t.step_u * 65536.0f), t.dv = static_cast<int>(t.step_v * 65536.0f);
    // The texels a few rows further down are asked of the memory ahead of their use: a turned
    // raster is read across its rows, where the processor's own prefetching does not follow.
    t.ahead_u = static_cast<int>(s * t.su * 65536.0f * static_cast<float>(kPrefetchRows));
    t.ahead_v = static_cast<int>(c * t.sv * 65536.0f * static_cast<float>(kPrefetchRows));
    t.cx = item.cx, t.cy = item.cy;
    t.x0 = x0, t.y0 = y0, t.bw = bw;
    t.tint = Tint{item.colour.r, item.colour.g, item.colour.b, item.colour.a};
    t.blend = blend;
    return t;
}

}  // namespace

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
    const Turn turn = turn_of(src, image.facts, item, c, s, x0, y0, bw, target != nullptr);
    find_hiding(index, x0, y0, x1, y1);
    for (int y = 0; y < bh; ++y)
        filled_ += turn_row(turn, hiding_, hidden_spans_, y, reinterpret_cast<Uint32*>(out + y * out_pitch));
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

// The opaque discs of the sprites drawn after the list's item `index` that reach into the box
// [x0, x1) x [y0, y1): what lies under them is never seen.
void Painter::find_hiding(std::size_t index, int x0, int y0, int x1, int y1) {
    hiding_.clear();
    for (const Disc& d : occluders_)
        if (d.item > index && d.cx + d.r > static_cast<float>(x0) && d.cx - d.r < static_cast<float>(x1) &&
            d.cy + d.r > static_cast<float>(y0) && d.cy - d.r < static_cast<float>(y1))
            hiding_.push_back(fill::Disc{d.cx, d.cy, d.r});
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
