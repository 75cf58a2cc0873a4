// What a frame costs in pixels: the game scene with the bot playing, drawn by the real SDL host.
// Beside each figure, in the same frames, the same draw list drawn as unrotated sprites (what a
// plain blit of everything costs) and an empty frame (clear and background): the ratios of the
// game's frame to those are the figures to watch, as they hold across machines.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench.h"
#include "game/autoplay.h"
#include "platform/sdl/sdl_host.h"
#include "shared/scenes.h"

namespace {

// Main-thread CPU time: what the frame costs this process, whatever else the machine runs.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

DrawList unrotated(const DrawList& list) {
    DrawList plain = list;
    for (DrawItem& item : plain.items) item.angle_deg = 0;
    return plain;
}

DrawList empty(const DrawList& list) {
    DrawList none = list;
    none.items.clear();
    return none;
}

struct Frames {
    Samples game, plain, none;  // milliseconds
};

// Plays the game scene with the bot for up to `frames` frames (fewer when they are slow) and
// times each: the game's frame (engine step, draw list, drawing), then the same list unrotated,
// then an empty one. `draw` draws a list the way the host under test does.
template <class Draw>
Frames play(int w, int h, int frames, Draw draw) {
    Frames out;
    BenchWorld world(11);
    Engine& engine = *world.engine;
    engine.set_window_size(w, h);
    AppOptions options;
    options.extra.emplace_back("--autoplay", "");
    std::string error;
    Autoplay bot(options, error);
    AppHooks hooks;
    bot.attach(hooks);
    if (!engine.load_scene_now(scene::game)) return out;
    // The first frames rasterise the artwork once; they are start-up, not frames.
    for (int i = 0; i < 5; ++i) {
        hooks.before_step(engine);
        engine.step(1.0 / 60);
        draw(engine.draw_list());
    }
    double spent = 0;
    for (int i = 0; i < frames && spent < 20000; ++i) {
        hooks.before_step(engine);
        double t0 = thread_ms();
        engine.step(1.0 / 60);
        DrawList list = engine.draw_list();
        draw(list);
        double t1 = thread_ms();
        const DrawList plain = unrotated(list), none = empty(list);
        double t2 = thread_ms();
        draw(plain);
        double t3 = thread_ms();
        draw(none);
        double t4 = thread_ms();
        if (engine.scene() && engine.scene()->index() != scene::game) continue;  // the menu between games
        out.game.push_back(t1 - t0);
        out.plain.push_back(t3 - t2);
        out.none.push_back(t4 - t3);
        spent += t4 - t0;
    }
    return out;
}

void print(const char* what, int w, int h, const Frames& f) {
    if (f.game.empty()) {
        std::printf("  %s %dx%d: no frame of the game scene was drawn\n", what, w, h);
        return;
    }
    const double game = percentile(f.game, 0.5), plain = percentile(f.plain, 0.5), none = percentile(f.none, 0.5);
    std::printf(
        "  %-8s %4dx%-4d  game %8.2f ms (%6.1f fps)   unrotated %7.2f ms   empty %6.2f ms   "
        "game/unrotated %5.2f x   game/empty %6.2f x   (%zu frames, p99 %.2f ms)\n",
        what, w, h, game, 1000.0 / game, plain, none, game / plain, game / none, f.game.size(),
        percentile(f.game, 0.99));
}

void software_figures() {
    std::puts("Pixels: the game scene, the bot playing, main-thread CPU a frame (software renderer, offscreen):");
    HostOptions ho;
    ho.headless = true;
    ho.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    auto host = SdlHost::create(ho);
    if (!host) {
        std::puts("  (the SDL host did not start)");
        return;
    }
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
        Frames f = play(w, h, 600, [&](const DrawList& list) { host->render_offscreen(list); });
        print("software", w, h, f);
    }
}

void opengl_figures() {
    HostOptions ho;
    ho.hidden = true;
    ho.vsync = false;
    ho.sound = false;
    ho.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    auto host = SdlHost::create(ho);  // says on stderr why, when it cannot
    const std::string name = host ? host->renderer_name() : std::string();
    if (name.rfind("opengl", 0) != 0) {
        std::printf("  opengl: skipped, no OpenGL context here (%s)\n",
                    host ? ("the window renderer is \"" + name + "\"").c_str() : "no window can be opened");
        return;
    }
    int w = 0, h = 0;
    host->drawable_size(w, h);
    Frames f = play(w, h, 600, [&](const DrawList& list) { host->present(list); });
    print("opengl", w, h, f);
}

const bool registered = [] {
    extra_figures().push_back([] {
        software_figures();
        opengl_figures();
    });
    return true;
}();

}  // namespace
