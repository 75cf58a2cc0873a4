// The SDL host: window (or headless offscreen target), input translation, drawing of a
// DrawList, screenshots and SDL_mixer audio. This folder is the only code that includes SDL
// headers; this header does not, so the engine and the game never see SDL types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/host_events.h"
#include "platform/audio.h"
#include "platform/scene/draw_list.h"

struct HostOptions {
    bool headless = false;  // dummy video driver, no window, no sound device; render offscreen
    bool fullscreen = false;
    std::string title;       // the window title, as the game names itself
    std::string assets_dir;  // absolute path of the assets/ folder; image paths in DrawItem are relative to it
    std::string icon_path;   // relative to assets_dir, a PNG (assets/art/app_icon.png)
    bool mute = false;
    int window_w = 540, window_h = 960;  // initial window size in points (portrait)
    bool hidden = false;                 // a window that is never shown (benchmarks)
    bool vsync = true;                   // present waits for the display (window mode)
    bool sound = true;                   // open a sound device (headless runs never do)
};

class SdlHost {
public:
    // Returns nullptr with a clear message on stderr when SDL cannot start.
    static std::unique_ptr<SdlHost> create(const HostOptions&);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // SDL_mixer-backed; a silent sink (that still hands out clip ids) when no audio device
    // opens. Relative clip paths are looked up under assets_dir first.
    AudioOut& audio();
    // Pixel size of the drawing area (high-DPI aware); in headless mode the offscreen size set
    // by set_offscreen_size (default 1080x1920).
    void drawable_size(int& w, int& h) const;
    void set_offscreen_size(int w, int h);
    // Translated events since the last call; pointer positions in drawable pixels.
    std::vector<HostEvent> poll_events();
    // Draws and presents the list (window mode); a no-op in headless mode.
    void present(const DrawList&);
    // Rasterises a scene's sprites ahead of the frames that show them (Engine::scene_sprites),
    // for the window's renderer, or headless for the offscreen one, and keeps them for the
    // scene. `wanted`: when its frames want them.
    void prepare(const DrawList& sprites, ArtworkWanted wanted = ArtworkWanted::now);
    // While held, the painters' rasterising threads start no raster unless a frame must wait for
    // one; finish_rasterising ends a hold and waits until what was asked is made (tests).
    void hold_rasterising(bool held);
    void finish_rasterising();
    // The browser build, which has no rasterising thread: makes what was prepared for scenes
    // still to come, in the order asked, for about `budget_ms` of this frame. False when nothing
    // is left to make (always on the desktop, whose thread makes it).
    bool rasterise_ahead(double budget_ms);
    // How many images the host's painters have rasterised (or decoded) so far: tests count the
    // work a frame does.
    std::uint64_t rasters_made() const;
    // Renders the list into an offscreen software surface of list.window_w x list.window_h
    // and writes it as a PNG. Works in headless and window mode; a message on stderr and
    // false on failure.
    bool save_screenshot(const DrawList&, const std::string& png_path);
    // Draws the list into that offscreen surface and nothing more (benchmarks, screenshots).
    bool render_offscreen(const DrawList&);
    // The bench's yardstick: draws the list into the offscreen surface as a plain hand-written
    // loop would, with none of the painter's work: every SVG rasterised once at its drawn size
    // and kept, each image copied whole (without blending when all of it is opaque), turned
    // sprites drawn upright (as if turning cost nothing), no text.
    bool render_reference(const DrawList&);
    // The window renderer's SDL driver name ("opengl", "software", ...); empty when headless.
    std::string renderer_name() const;
    // Wall clock since create(), from SDL_GetPerformanceCounter.
    double seconds_since_start() const;

private:
    struct Impl;
    explicit SdlHost(std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl_;
};
