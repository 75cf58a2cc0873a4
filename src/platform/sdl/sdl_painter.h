// Drawing a DrawList onto an SDL_Renderer, with the caches that needs. Internal to the SDL
// host (includes SDL headers).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/scene/draw_list.h"
#include "platform/sdl/fill_geometry.h"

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

// What a painter knows of a raster besides its pixels, found once when it is made.
struct RasterFacts {
    // The largest band of whole columns (or rows) whose every pixel is opaque, in texels: the
    // part of it a copy covers is drawn without blending when untinted.
    SDL_Rect opaque{};
    // How far from the texture's centre painted texels reach, in texels: a turned sprite is
    // sampled only inside that disc (a saw stays a disc, not its square).
    float painted_radius = 0;
    // The radius of the disc about the centre inside which a sample is opaque whatever the turn,
    // in texels (0: none).
    float opaque_radius = 0;
    int w = 0, h = 0;  // the raster's size
    // For a software renderer, which turns sprites itself: one flag per block of texels, row by
    // row, smooth_w blocks a row, set where the block is smooth enough to sample by the nearest
    // texel.
    std::vector<std::uint8_t> smooth;
    int smooth_w = 0;
};

// Draws lists onto one renderer and owns the textures made for it.
class Painter {
public:
    // `target`, when given, returns the surface a software renderer draws into: turned sprites
    // are then blended straight into it.
    // `as_gpu`: draws as it would on a GPU, whatever the renderer (the bench counts that fill).
    Painter(SDL_Renderer* renderer, AssetStore& assets, std::function<SDL_Surface*()> target = {}, bool as_gpu = false);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Clears black, fills the view with the background, clips to the view and draws the
    // items in order. Does not present.
    void draw(const DrawList& list);
    // Rasterises every image of the list at its size (a scene's sprites, Engine::scene_sprites)
    // and keeps those rasters however long they go unused, as long as the window keeps its size:
    // the scenes come back (menu, game, menu), and so does their artwork. A list for another
    // window size makes the rasters kept for the old one ordinary cache entries.
    // `wanted`: when the frames want them. A scene still to come has them rasterised on the
    // thread once the current scene's are done; in the browser build, which has no thread, a few
    // a frame by rasterise_ahead (never all in one frame).
    //
    // With the software renderer, the raster of a turned sprite (a saw) is kept in memory only:
    // the painter turns it from there, and a texture of it (the size of three screens for the
    // big saws) would only cost its copy, a frame's time, when it is made.
    void prepare(const DrawList& sprites, ArtworkWanted wanted = ArtworkWanted::now);
    // While held, the rasterising thread starts no raster, unless a frame must wait for one
    // (tests: artwork that is still being made).
    void hold_rasterising(bool held);
    // Waits until every raster asked of the thread is made (ends a hold); the next draw takes them.
    void finish_rasterising();
    // The browser build, which has no thread: makes rasters asked for a scene still to come, in
    // the order asked, until `budget_ms` of this frame are spent (at least one). False when none
    // is left to make (always on the desktop, whose thread makes them).
    bool rasterise_ahead(double budget_ms);
    // How many images were rasterised (or decoded) so far, or handed to the rasterising thread:
    // tests count the work.
    std::uint64_t rasters_made() const { return rasters_made_; }
    // The pixels the last draw filled (cleared, copied, blended or turned), in views: what a
    // GPU's fill costs, and a software renderer's.
    double fill_screens() const;

private:
    // Owned by the cache that holds it, which calls release() before dropping it.
    struct Cached {
        SDL_Texture* texture = nullptr;  // the raster's, or its first tile's
        // A raster longer than a texture may be is cut into tiles, each a texture of its own
        // (the texels it holds in `at`); empty for a raster in one texture.
        struct Tile {
            SDL_Texture* texture;
            SDL_Rect at;
        };
        std::vector<Tile> tiles;
        std::uint64_t last_used = 0;
        bool keep = false;      // never evicted (PNGs: one texture per file)
        bool prepared = false;  // named by a prepare for this window size: kept
        RasterFacts facts;
        std::string path;  // the image's asset path (images only)
        // The raster as ARGB8888 in memory, kept by the software renderer, which turns sprites
        // itself.
        SDL_Surface* pixels = nullptr;
        void release();
    };
    using ImageKey = std::tuple<std::string, int, int>;           // path, raster w, raster h (0, 0 for PNGs)
    using TextKey = std::tuple<std::string, int, std::uint32_t>;  // text, px, rgb

    static ImageKey key_of(const std::string& path, float w, float h);
    bool shown_when_made(const ImageKey& key);
    void draw_image(const DrawItem& item, std::size_t index);
    void draw_rect(const DrawItem& item);
    void draw_text(const DrawItem& item);
    void draw_missing(const DrawItem& item);
    void draw_upright(const Cached& image, const DrawItem& item);
    void draw_turned(Cached& image, const DrawItem& item, std::size_t index);
    void draw_turned_on_gpu(const Cached& image, const DrawItem& item, std::size_t index);
    void find_hiding(std::size_t index, int x0, int y0, int x1, int y1);
    void add_pieces(const Cached::Tile& t, const RasterFacts& f, const DrawItem& item,
                    const std::vector<fill::Box>& boxes);
    SDL_Rect opaque_cover(const DrawList& list, const SDL_Rect& view);
    void clear(const DrawList& list, const SDL_Rect& view);
    void count_fill(float x0, float y0, float x1, float y1);
    void find_occluders(const DrawList& list);
    SDL_Texture* scratch_texture(int w, int h);
    SDL_Surface* target_surface() const;
    Cached* image_texture(const std::string& path, float w, float h);
    Cached* make_image(const ImageKey& key);
    Cached* adopt(const ImageKey& key, SDL_Surface* argb, RasterFacts facts);
    bool make_textures(Cached& made, SDL_Surface* argb);
    void take_finished_rasters();
    struct Rasteriser;
    SDL_Texture* text_texture(const DrawItem& item, int px);
    void evict_stale();

    SDL_Renderer* renderer_;
    AssetStore& assets_;
    bool software_ = false;  // the renderer draws with the CPU
    std::function<SDL_Surface*()> target_;
    // Where the software renderer's turned sprites are drawn before they are blended.
    SDL_Texture* scratch_ = nullptr;
    // The opaque discs of this frame's sprites (the list's item, its centre and radius in pixels),
    // those that hide the sprite being turned, and the hidden parts of one of its rows.
    struct Disc {
        std::size_t item;
        float cx, cy, r;
    };
    std::vector<Disc> occluders_;
    std::vector<fill::Disc> hiding_;
    std::vector<std::pair<int, int>> hidden_spans_;
    std::vector<SDL_Vertex> vertices_;  // the pieces of a sprite turned on a GPU
    std::vector<int> indices_;
    double filled_ = 0;  // pixels filled by this draw
    int tile_cap_ = 0;   // the longest side of a texture
    int scratch_w_ = 0, scratch_h_ = 0;
    std::uint64_t frame_ = 0;
    SDL_FRect view_{};  // the clip of the list being drawn
    std::map<ImageKey, Cached> images_;
    // The raster sizes asked for in this draw and the one before: a size asked for twice in a
    // row gets its own raster; one that changes every frame (an animation) stretches a near one.
    std::set<ImageKey> wanted_, wanted_before_;
    std::map<TextKey, Cached> texts_;
    std::uint64_t rasters_made_ = 0;
    // Rasterises a scene's prepared artwork on a thread of its own while its frames run (none
    // in the browser build, which prepares it at once).
    std::unique_ptr<Rasteriser> rasteriser_;
    int prepared_w_ = 0, prepared_h_ = 0;  // the window size of the last prepare
    // Prepared rasters that frames leave out until they are made (ArtworkWanted::when_made).
    std::set<ImageKey> when_made_;
    // Prepared for sprites that turn: with the software renderer, kept without a texture.
    std::set<ImageKey> turned_;
#ifdef __EMSCRIPTEN__
    // Rasters asked for scenes still to come, made a few a frame by rasterise_ahead.
    std::deque<ImageKey> ahead_;
#endif
};
