#include "platform/sdl/sdl_painter.h"

#include <SDL_image.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace {

// Texture entries not used for this many draws are dropped.
constexpr std::uint64_t kStaleAfter = 120;
constexpr int kMaxRaster = 4096;
constexpr int kMaxFontPx = 1024;
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool ends_with_svg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".svg";
}

// SVGs are rasterised at the drawn size rounded up to the next of a few sizes per octave
// (at most 1/8 larger), so a size animation does not rasterise every frame.
int raster_bucket(float px) {
    int n = std::clamp(static_cast<int>(std::ceil(px)), 1, kMaxRaster);
    if (n <= 64) return (n + 7) / 8 * 8;
    int step = 8;
    while (step * 16 <= n) step <<= 1;
    return std::min((n + step - 1) / step * step, kMaxRaster);
}

std::string find_font_file() {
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
    if (!found.empty()) {
        if (std::ifstream probe(found, std::ios::binary); probe) return found;
    }
    if (std::ifstream probe(kFallbackFont, std::ios::binary); probe) return kFallbackFont;
    return {};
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
    SDL_Surface* surface = IMG_Load(full_path(rel).c_str());
    if (!surface) report_missing(rel, IMG_GetError());
    pngs_.emplace(rel, surface);
    return surface;
}

const std::string* AssetStore::svg_source(const std::string& rel) {
    auto it = svgs_.find(rel);
    if (it == svgs_.end()) {
        std::optional<std::string> text;
        if (std::ifstream in(full_path(rel), std::ios::binary); in) {
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        } else {
            report_missing(rel, "cannot read the file");
        }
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

Painter::Painter(SDL_Renderer* renderer, AssetStore& assets) : renderer_(renderer), assets_(assets) {}

Painter::~Painter() {
    for (auto& [key, c] : images_) SDL_DestroyTexture(c.texture);
    for (auto& [key, c] : texts_) SDL_DestroyTexture(c.texture);
}

void Painter::draw(const DrawList& list) {
    ++frame_;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);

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
    const Colour& bg = list.background;
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderFillRect(renderer_, &view);
    SDL_RenderSetClipRect(renderer_, &view);

    for (const DrawItem& item : list.items) {
        switch (item.kind) {
            case DrawItem::Kind::image: draw_image(item); break;
            case DrawItem::Kind::rect: draw_rect(item); break;
            case DrawItem::Kind::text: draw_text(item); break;
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    evict_stale();
}

void Painter::draw_rect(const DrawItem& item) {
    if (item.w <= 0 || item.h <= 0) return;
    const SDL_FRect r = centre_rect(item.cx, item.cy, item.w, item.h);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, item.colour.r, item.colour.g, item.colour.b, item.colour.a);
    SDL_RenderFillRectF(renderer_, &r);
}

void Painter::draw_missing(const DrawItem& item) {
    const SDL_FRect r = centre_rect(item.cx, item.cy, item.w, item.h);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 255, 0, 255, 255);
    SDL_RenderFillRectF(renderer_, &r);
}

SDL_Texture* Painter::image_texture(const std::string& path, float w, float h) {
    const bool svg = ends_with_svg(path);
    const ImageKey key{path, svg ? raster_bucket(w) : 0, svg ? raster_bucket(h) : 0};
    if (auto it = images_.find(key); it != images_.end()) {
        it->second.last_used = frame_;
        return it->second.texture;
    }
    SDL_Texture* texture = nullptr;
    if (svg) {
        if (const std::string* source = assets_.svg_source(path)) {
            SDL_RWops* rw = SDL_RWFromConstMem(source->data(), static_cast<int>(source->size()));
            SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, std::get<1>(key), std::get<2>(key)) : nullptr;
            if (rw) SDL_RWclose(rw);
            if (surface) {
                texture = SDL_CreateTextureFromSurface(renderer_, surface);
                SDL_FreeSurface(surface);
            }
            if (!texture) assets_.report_missing(path, SDL_GetError());
        }
    } else if (SDL_Surface* surface = assets_.png(path)) {
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        if (!texture) assets_.report_missing(path, SDL_GetError());
    }
    if (!texture) return nullptr;  // not cached: the asset store keeps the failure
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    images_.emplace(key, Cached{texture, frame_, !svg});
    return texture;
}

void Painter::draw_image(const DrawItem& item) {
    if (item.w <= 0 || item.h <= 0) return;
    SDL_Texture* texture = image_texture(item.image, item.w, item.h);
    if (!texture) {
        draw_missing(item);
        return;
    }
    SDL_SetTextureColorMod(texture, item.colour.r, item.colour.g, item.colour.b);
    SDL_SetTextureAlphaMod(texture, item.colour.a);
    const SDL_FRect dst = centre_rect(item.cx, item.cy, item.w, item.h);
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, item.angle_deg, nullptr, SDL_FLIP_NONE);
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
    texts_.emplace(key, Cached{texture, frame_, false});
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
}

void Painter::evict_stale() {
    auto sweep = [this](auto& cache) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (!it->second.keep && frame_ - it->second.last_used > kStaleAfter) {
                SDL_DestroyTexture(it->second.texture);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(images_);
    sweep(texts_);
}
