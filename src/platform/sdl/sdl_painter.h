// Drawing a DrawList onto an SDL_Renderer, with the caches that needs. Internal to the SDL
// host (includes SDL headers).
//
// A frame costs what is seen, on any renderer. The painter's files, by concern: sdl_painter.cpp
// the draw calls; painter_pixels.cpp pixel analysis; painter_turning.cpp (software) and
// painter_gpu.cpp (a GPU) turned sprites; painter_rasteriser.* the rasterising thread;
// painter_cache.cpp the raster cache; asset_store.cpp; fill_geometry.* the cuts.
// - An SVG is rasterised once at its drawn size in whole pixels (SDL_image keeps a drawing's
//   aspect ratio, so its result is stretched once to that size), and every frame copies it pixel
//   for pixel; a size that changes every frame (a press animation) borrows a raster within 1/8 of
//   it. A raster longer than a texture may be (4096, or the renderer's limit; the wall at
//   1080x1920 is 6000 tall) is cut into tiles that meet exactly; only past 16384 a side or
//   16 M texels is a raster made smaller.
// - A scene's artwork is rasterised when the scene loads, never in the frame that first shows it:
//   the app hands Engine::scene_sprites() (every sprite of the scene, shown or not, and those of
//   the templates its scripts may instantiate, at their drawn size) to SdlHost::prepare before
//   the scene's first frame and after a resize, and the rasterising thread makes them while the
//   scene's frames run (a frame that needs one before it is done waits for that one alone).
//   Prepared rasters are kept while the window keeps its size; others go after 120 unused
//   draws. Then, one piece a frame while the launch screen shows, the template files
//   (SceneLibrary::read_templates_ahead) and every other scene's sprites, built aside
//   (Engine::scene_sprites(index)), are made behind the current scene's (ArtworkWanted::later).
//   The browser build, with no threads, makes them for 8 ms of each frame, in the order asked
//   (SdlHost::rasterise_ahead), so the game's artwork is made before the tap on play.
// - The run's first frame is the first scene's colour alone (one clear, as a phone shows a launch
//   colour); its pictures show from the first frame after each is made (ArtworkWanted::when_made).
//   Every later scene waits for what it has not got yet (ArtworkWanted::now).
// - With the software renderer a turning sprite's raster (a saw) has no texture: the painter
//   turns it from memory, even at rest (a big saw's texture, 36 MB at 1080x1920, would only cost
//   a frame its copy).
// - A view that fills the window is one clear in the scene's colour; bars around a letterboxed
//   view are a clear in black and a fill. Where an upright sprite's opaque band covers a whole
//   row or column of the view (the game's background), only the rest of the view is filled.
// - Upright sprites copy only the part of the texture inside the view; at full alpha a raster's
//   largest band of wholly opaque columns (or rows) is copied without blending, the rest blended.
// - Turned sprites on a GPU are triangles (SDL_RenderGeometry) over bands of 8 rows, each cut to
//   the sprite's painted disc, the view and what later opaque discs leave, then to the turned
//   quad (the same picture to a few edge pixels; build/bench_figures fill prints the views filled
//   a frame). On the software renderer, which would turn the whole texture and then clip it, the
//   painter turns only the pixels inside the view and the painted disc, bilinearly as SDL does,
//   with no bounds checks away from the raster's edge, blended straight into the surface the
//   renderer draws into (a scratch texture where the painter does not know it). Texels are
//   fetched a few rows ahead; where a raster is smooth (16 x 16 blocks within 2 levels of their
//   neighbours) a sample takes the nearest texel; what lies under a later sprite's opaque disc is
//   not turned at all. Wholly transparent items (a faded glow) are not drawn.
// - Textures (images, and texts by text, size and colour) are cached; nothing is rasterised or
//   rendered again while it is unchanged.
// - The software renderer asks SDL for a plain window surface (SDL_HINT_FRAMEBUFFER_ACCELERATION
//   0), not one SDL would give an OpenGL context of its own.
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
