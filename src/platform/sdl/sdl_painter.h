// Drawing a DrawList onto an SDL_Renderer, with the caches that needs. Internal to the SDL
// host (includes SDL headers).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/draw_list.h"

// What does not depend on a renderer: decoded PNGs, SVG source text, fonts, and which paths
// were already reported missing. One per host, shared by its painters.
class AssetStore {
public:
    AssetStore(std::string assets_dir, bool ttf_ok);
    ~AssetStore();
    AssetStore(const AssetStore&) = delete;
    AssetStore& operator=(const AssetStore&) = delete;

    std::string full_path(const std::string& rel) const;
    // Decoded once; nullptr when the file cannot be loaded (reported once).
    SDL_Surface* png(const std::string& rel);
    // The SVG file's text, read once; nullptr when unreadable (reported once).
    const std::string* svg_source(const std::string& rel);
    // Reports a path on stderr, once per path.
    void report_missing(const std::string& rel, const char* why);
    // The bold sans font at a pixel size; nullptr when no font is available (reported once).
    TTF_Font* font(int px);

private:
    std::string assets_dir_;
    bool ttf_ok_;
    std::map<std::string, SDL_Surface*> pngs_;
    std::map<std::string, std::optional<std::string>> svgs_;
    std::set<std::string> reported_;
    std::optional<std::string> font_file_;  // set once looked up; empty string = none found
    std::map<int, TTF_Font*> fonts_;
};

// Draws lists onto one renderer and owns the textures made for it.
class Painter {
public:
    Painter(SDL_Renderer* renderer, AssetStore& assets);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Clears black, fills the view with the background, clips to the view and draws the
    // items in order. Does not present.
    void draw(const DrawList& list);

private:
    struct Cached {
        SDL_Texture* texture = nullptr;
        std::uint64_t last_used = 0;
        bool keep = false;  // never evicted (PNGs: one texture per file)
    };
    using ImageKey = std::tuple<std::string, int, int>;           // path, raster w, raster h
    using TextKey = std::tuple<std::string, int, std::uint32_t>;  // text, px, rgb

    void draw_image(const DrawItem& item);
    void draw_rect(const DrawItem& item);
    void draw_text(const DrawItem& item);
    void draw_missing(const DrawItem& item);
    SDL_Texture* image_texture(const std::string& path, float w, float h);
    SDL_Texture* text_texture(const DrawItem& item, int px);
    void evict_stale();

    SDL_Renderer* renderer_;
    AssetStore& assets_;
    std::uint64_t frame_ = 0;
    std::map<ImageKey, Cached> images_;
    std::map<TextKey, Cached> texts_;
};
