// The raster cache: images rasterised at their drawn size (cut into tiles when longer than a
// texture), texts rendered once, and the eviction of what goes unused.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/sdl/fill_geometry.h"
#include "platform/sdl/painter_rasteriser.h"

namespace painting {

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

}  // namespace painting

using painting::ends_with_svg;
using painting::facts_of;
using painting::kStaleAfter;
using painting::near_size;
using painting::raster_size;
using painting::raster_svg;

void Painter::Cached::release() {
    for (const Tile& t : tiles) SDL_DestroyTexture(t.texture);
    if (texture && tiles.empty()) SDL_DestroyTexture(texture);
    tiles.clear();
    if (pixels) SDL_FreeSurface(pixels);
    texture = nullptr;
    pixels = nullptr;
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
