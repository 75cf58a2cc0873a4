// The game scene's load, as a tap on play brings it: from the main menu's frame in which the
// tap lands to the game scene's first frame drawn (the load, its artwork prepared, the frame
// drawn by the SDL host on the software renderer offscreen), at a phone's canvas (780 x 1688,
// a 3x phone drawn at 2x). Three cases: the first game of a run with nothing made ahead; the
// first game after the menu's idle frames made what the app makes ahead (the template files,
// the game scene's artwork); and later games (back to the menu and play again).
#include <chrono>
#include <cstdio>

#include "bench/bench.h"
#include "platform/sdl/sdl_host.h"
#include "shared/scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int phone_w = 780, phone_h = 1688;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct LoadTimes {
    double first_frame = 0;  // the tap's frame to the game scene's first frame drawn
    double all_made = 0;     // and to the last of its rasters made (what one thread does alone)
};

// On the main menu, its artwork made: taps play and times the frame the game scene loads in,
// its artwork's preparation and its first drawing, then the rest of its rasters.
LoadTimes tap_play(Engine& engine, SdlHost& host) {
    LoadTimes out;
    if (!engine.tap("Button_play")) std::puts("  (no play button on the menu)");
    const auto t = Clock::now();
    engine.step(1.0 / 60);  // the click asks for the game scene, loaded at the step's end
    host.prepare(engine.scene_sprites(), ArtworkWanted::now);
    host.render_offscreen(engine.draw_list());
    out.first_frame = ms_since(t);
    host.finish_rasterising();
    out.all_made = ms_since(t);
    if (!engine.scene() || engine.scene()->index() != scene::game) std::puts("  (the game scene did not load)");
    return out;
}

// A fresh engine on the main menu, its artwork made and drawn once.
void open_menu(BenchWorld& w, SdlHost& host) {
    w.engine->set_window_size(phone_w, phone_h);
    w.engine->load_scene_now(scene::main_menu);
    host.prepare(w.engine->scene_sprites(), ArtworkWanted::now);
    host.render_offscreen(w.engine->draw_list());
    host.finish_rasterising();
}

void print(const char* what, const LoadTimes& t) {
    std::printf("  %-52s %8.1f ms to its first frame, %8.1f ms to every raster made\n", what, t.first_frame,
                t.all_made);
}

void load_figures() {
    std::printf("Game scene load: a tap on play to the game's first frame (%d x %d, software renderer, offscreen):\n",
                phone_w, phone_h);
    HostOptions ho;
    ho.headless = true;
    ho.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    {
        auto host = SdlHost::create(ho);
        if (!host) {
            std::puts("  (the SDL host did not start)");
            return;
        }
        BenchWorld w;
        open_menu(w, *host);
        print("first game, nothing made ahead", tap_play(*w.engine, *host));
    }
    {
        auto host = SdlHost::create(ho);
        BenchWorld w;
        open_menu(w, *host);
        // What the app does in the frames before the tap: the template files, then the other
        // scenes' artwork, the game's among them.
        while (w.engine->library().read_templates_ahead()) {
        }
        host->prepare(w.engine->scene_sprites(scene::game), ArtworkWanted::later);
        host->finish_rasterising();
        print("first game, after the menu's frames made it ahead", tap_play(*w.engine, *host));
        Samples first, all;
        for (int i = 0; i < 10; ++i) {
            w.engine->load_scene_now(scene::main_menu);
            host->prepare(w.engine->scene_sprites(), ArtworkWanted::now);
            const LoadTimes t = tap_play(*w.engine, *host);
            first.push_back(t.first_frame * 1000);
            all.push_back(t.all_made * 1000);
        }
        std::printf("  %-52s %8.1f ms to its first frame (median of 10), worst %.1f ms\n", "later games",
                    percentile(first, 0.5) / 1000, percentile(first, 1.0) / 1000);
    }
}

const bool registered = [] {
    extra_figures().push_back({"load", load_figures});
    return true;
}();

}  // namespace
