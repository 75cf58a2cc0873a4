// The painter's draw calls: the clear, rectangles, upright images (tile by tile) and text. Its
// other parts: painter_pixels.cpp (pixel analysis), painter_turning.cpp and painter_gpu.cpp
// (turned sprites), painter_rasteriser.* (the rasterising thread), painter_cache.cpp (the raster
// cache) and asset_store.cpp.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/sdl/painter_rasteriser.h"

using painting::centre_rect;
using painting::kMaxFontPx;
using painting::kMaxTile;

Painter::Painter(SDL_Renderer* renderer, AssetStore& assets, std::function<SDL_Surface*()> target, bool as_gpu)
    : renderer_(renderer), assets_(assets), target_(std::move(target)) {
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    software_ = !as_gpu && known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    tile_cap_ = kMaxTile;
    if (known && info.max_texture_width > 0) tile_cap_ = std::min(tile_cap_, info.max_texture_width);
    if (known && info.max_texture_height > 0) tile_cap_ = std::min(tile_cap_, info.max_texture_height);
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
