// What a frame costs in pixels: the game scene with the novice bot playing, drawn by the real SDL
// host. Beside each figure, in the same frames, the same draw list drawn by a plain reference
// loop (SdlHost::render_reference): the ratio of the game's frame to it is the figure to watch,
// as it holds across machines. Frames with a big saw in view are counted apart.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench.h"
#include "game/autoplay.h"
#include "platform/sdl/fill_geometry.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_painter.h"
#include "shared/scenes.h"

namespace {

// Main-thread CPU time: what the frame costs this process, whatever else the machine runs.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of the whole process: a driver's own threads (llvmpipe's) count too.
double process_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// True when one of the big saws shows in the list's view.
bool saw_in_view(const DrawList& list) {
    for (const DrawItem& item : list.items)
        if (item.kind == DrawItem::Kind::image && item.image.find("saw") != std::string::npos &&
            item.w > list.view_w * 0.5f && item.h > list.view_w * 0.5f &&  // a blade, not its glow
            item.cy - item.h * 0.5f < list.view_y + list.view_h && item.cy + item.h * 0.5f > list.view_y)
            return true;
    return false;
}

struct Frames {
    Samples game, reference, game_process;            // milliseconds, every frame of play
    Samples saw_game, saw_reference;                  // those with a big saw in view
    Samples clear_game, clear_reference;              // and those without
    Samples saws_placed_game, saws_placed_reference;  // drawing only, the four saws placed in view
    double worst = 0;                                 // the worst frame of the game scene but its first
    double worst_prepare = 0;                         // the artwork of a scene prepared at its load
};

// The big saws of a scene (the sprites wider than half the view), placed as a chase brings them
// into view: the top of each blade 60% down the view, turned as the clock turns them.
std::vector<DrawItem> placed_saws(const DrawList& sprites, const DrawList& list, double time) {
    std::vector<DrawItem> saws;
    for (const DrawItem& item : sprites.items) {
        if (item.kind != DrawItem::Kind::image || item.image.find("saw") == std::string::npos ||
            item.w <= list.view_w * 0.5f)
            continue;
        DrawItem saw = item;
        saw.cy = list.view_y + list.view_h * 0.6f + saw.h * 0.5f;
        saw.angle_deg = static_cast<float>(std::fmod(-90.0 * time + 17.0 * static_cast<double>(saws.size()), 360.0));
        saws.push_back(saw);
    }
    return saws;
}

// Seed 11's world at w x h, played by the novice bot, which looks and taps before each physics
// step, as the app hands it over.
struct NovicePlaying {
    NovicePlaying(int w, int h) : engine(*world.engine), bot(novice(), error) {
        engine.set_window_size(w, h);
        bot.attach(hooks);
        engine.set_before_physics_step([this](Engine& e, long long) { hooks.before_physics_step(e); });
    }
    NovicePlaying(const NovicePlaying&) = delete;
    NovicePlaying& operator=(const NovicePlaying&) = delete;
    static AppOptions novice() {
        AppOptions options;
        options.extra.emplace_back("--autoplay", "novice");
        return options;
    }
    BenchWorld world{11};
    Engine& engine;
    std::string error;
    Autoplay bot;
    AppHooks hooks;
};

// Plays the game scene as the novice player (whose games end on the saws, so that they come
// into view) for up to `frames` frames and times each: the game's frame (engine step, draw
// list, drawing), then, for the software renderer, the same list drawn by the reference loop.
// A scene's artwork is prepared when it loads, as the app does.
template <class Draw, class Reference, class Prepare>
Frames play(int w, int h, int frames, Draw draw, Reference reference, Prepare prepare) {
    Frames out;
    NovicePlaying game(w, h);
    Engine& engine = game.engine;
    if (!engine.load_scene_now(scene::game)) return out;
    std::uint64_t prepared = 0;
    double spent = 0;
    DrawList sprites;
    bool first = true;
    for (int i = 0; i < frames && spent < 30000; ++i) {
        if (engine.scene_loads() != prepared) {  // at a scene load, before its first frame
            const double t = thread_ms();
            sprites = engine.scene_sprites();
            prepare(sprites);
            prepared = engine.scene_loads();
            out.worst_prepare = std::max(out.worst_prepare, thread_ms() - t);
        }
        const double t0 = thread_ms(), p0 = process_ms();
        engine.step(1.0 / 60);
        const DrawList list = engine.draw_list();
        draw(list);
        const double t1 = thread_ms(), p1 = process_ms();
        reference(list);
        const double t2 = thread_ms();
        spent += t2 - t0;
        if (engine.scene() && engine.scene()->index() != scene::game) continue;  // the menu between games
        if (!first) out.worst = std::max(out.worst, t1 - t0);
        first = false;
        if (i % 4 == 0) {  // every fourth frame again, the saws placed in view
            DrawList with_saws = list;
            const std::vector<DrawItem> saws = placed_saws(sprites, list, engine.clock().time());
            with_saws.items.insert(with_saws.items.begin() +
                                       std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(with_saws.items.size())),
                                   saws.begin(), saws.end());
            const double s0 = thread_ms();
            draw(with_saws);
            const double s1 = thread_ms();
            reference(with_saws);
            const double s2 = thread_ms();
            if (!saws.empty()) {
                out.saws_placed_game.push_back(s1 - s0);
                out.saws_placed_reference.push_back(s2 - s1);
            }
            spent += s2 - s0;
        }
        out.game.push_back(t1 - t0);
        out.reference.push_back(t2 - t1);
        out.game_process.push_back(p1 - p0);
        const bool saw = saw_in_view(list);
        (saw ? out.saw_game : out.clear_game).push_back(t1 - t0);
        (saw ? out.saw_reference : out.clear_reference).push_back(t2 - t1);
    }
    return out;
}

void print_software(int w, int h, const Frames& f) {
    if (f.game.empty()) {
        std::printf("  software %dx%d: no frame of the game scene was drawn\n", w, h);
        return;
    }
    auto line = [w, h](const char* what, const Samples& game, const Samples& reference) {
        if (game.empty()) {
            std::printf("  software %4dx%-4d %-12s none in these frames\n", w, h, what);
            return;
        }
        const double g = percentile(game, 0.5), r = percentile(reference, 0.5);
        std::printf(
            "  software %4dx%-4d %-12s game %7.2f ms (%6.1f fps)  reference %7.2f ms  game/reference %5.2f x  "
            "(%zu frames, p99 %.2f ms)\n",
            w, h, what, g, 1000.0 / g, r, g / r, game.size(), percentile(game, 0.99));
    };
    line("all frames", f.game, f.reference);
    line("saws in view", f.saw_game, f.saw_reference);
    line("no saw", f.clear_game, f.clear_reference);
    if (!f.saws_placed_game.empty()) {
        const double sg = percentile(f.saws_placed_game, 0.5), sr = percentile(f.saws_placed_reference, 0.5);
        std::printf(
            "  software %4dx%-4d 4 saws placed in view, drawing only: game %7.2f ms  reference %7.2f ms  "
            "game/reference %5.2f x  (%zu frames, p99 %.2f ms)\n",
            w, h, sg, sr, sg / sr, f.saws_placed_game.size(), percentile(f.saws_placed_game, 0.99));
    }
    std::printf(
        "  software %4dx%-4d worst game frame %.2f ms (the first after a load aside); scene artwork "
        "prepared at a load: worst %.2f ms\n",
        w, h, f.worst, f.worst_prepare);
}

// One big saw alone over the game scene's background, turned a little further each time: what
// the painter's turning costs against the reference's upright copy of the same sprite, with no
// other saw in front of it to hide part of it.
void one_saw_figure(SdlHost& host, int w, int h) {
    BenchWorld world(11);
    world.engine->set_window_size(w, h);
    if (!world.engine->load_scene_now(scene::game)) return;
    world.engine->step(1.0 / 60);
    DrawList background = world.engine->draw_list();
    const DrawList sprites = world.engine->scene_sprites();
    const std::vector<DrawItem> saws = placed_saws(sprites, background, 0.3);
    if (saws.empty() || background.items.empty()) return;
    background.items.resize(1);
    DrawList one = background;
    one.items.push_back(saws.front());
    host.prepare(sprites);
    host.render_offscreen(one);  // waits for the saw's raster
    host.render_reference(one);
    Samples turned, upright;
    for (int k = 0; k < 200; ++k) {
        one.items.back().angle_deg = 1.0f + 3.7f * static_cast<float>(k);
        const double t0 = thread_ms();
        host.render_offscreen(one);
        const double t1 = thread_ms();
        host.render_reference(one);
        const double t2 = thread_ms();
        host.render_offscreen(background);
        const double t3 = thread_ms();
        turned.push_back((t1 - t0) - (t3 - t2));
        upright.push_back((t2 - t1) - (t3 - t2));
    }
    const double g = percentile(turned, 0.5), r = percentile(upright, 0.5);
    std::printf(
        "  software %4dx%-4d one saw alone (%.0f px), drawing it only: turned %.2f ms, reference upright %.2f ms, "
        "turned/upright %.2f x\n",
        w, h, saws.front().w, g, r, g / r);
}

void software_figures() {
    std::puts(
        "Pixels: the game scene, the novice bot playing, main-thread CPU a frame (software renderer, offscreen);\n"
        "  reference: a plain loop, each SVG rasterised once at its drawn size, opaque art copied, turned\n"
        "  sprites drawn upright:");
    HostOptions ho;
    ho.headless = true;
    ho.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    auto host = SdlHost::create(ho);
    if (!host) {
        std::puts("  (the SDL host did not start)");
        return;
    }
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
        Frames f = play(
            w, h, 6000, [&](const DrawList& list) { host->render_offscreen(list); },
            [&](const DrawList& list) { host->render_reference(list); },
            [&](const DrawList& sprites) { host->prepare(sprites); });
        print_software(w, h, f);
        one_saw_figure(*host, w, h);
    }
}

void opengl_figures() {
    // With no display SDL tries each window system in turn before its offscreen one, and
    // Wayland's library says on the terminal that there is no session: the offscreen driver is
    // asked for at once.
    const bool no_display =
        !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER");
    if (no_display) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    struct Unset {
        bool armed;
        ~Unset() {
            if (armed) unsetenv("SDL_VIDEODRIVER");
        }
    } unset{no_display};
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
    Frames f = play(
        w, h, 1200, [&](const DrawList& list) { host->present(list); }, [](const DrawList&) {},
        [&](const DrawList& sprites) { host->prepare(sprites); });
    if (f.game.empty()) return;
    std::printf("  opengl   %4dx%-4d main thread %.2f ms, whole process %.2f ms a frame (%zu frames%s)\n", w, h,
                percentile(f.game, 0.5), percentile(f.game_process, 0.5), f.game.size(),
                no_display ? "; no display: SDL's offscreen driver" : "");
}

// What every item of a list covers inside its view, in views, plus the clear: the fill of a
// painter that hands each sprite to the renderer whole (turned ones as their whole quad).
double whole_fill(const DrawList& list) {
    const std::vector<fill::Point> view{{list.view_x, list.view_y},
                                        {list.view_x + list.view_w, list.view_y},
                                        {list.view_x + list.view_w, list.view_y + list.view_h},
                                        {list.view_x, list.view_y + list.view_h}};
    double filled = 1;
    for (const DrawItem& item : list.items) {
        if (item.kind == DrawItem::Kind::text || item.colour.a == 0 || item.w <= 0 || item.h <= 0) continue;
        const auto quad = fill::turned_quad(item.cx, item.cy, item.w, item.h, item.angle_deg);
        filled += fill::area(fill::clip_convex({quad.begin(), quad.end()}, view)) / (list.view_w * list.view_h);
    }
    return filled;
}

struct Fill {
    Samples software, gpu, whole;
};

void print_fill(const char* what, const Fill& f) {
    if (f.gpu.empty()) {
        std::printf("  %-34s none in these frames\n", what);
        return;
    }
    std::printf("  %-36s software %5.2f  GPU %5.2f  whole sprites %5.2f  (medians of %zu frames; GPU at most %.2f)\n",
                what, percentile(f.software, 0.5), percentile(f.gpu, 0.5), percentile(f.whole, 0.5), f.gpu.size(),
                percentile(f.gpu, 1.0));
}

// Screens of fill a frame, as each path of the painter draws the game scene (the novice bot
// playing at 1080x1920): the software renderer's, and a GPU's (the painter drawing as on a GPU,
// into a software surface: the count is the same whatever draws it), beside what handing every
// sprite over whole would fill.
void fill_figures() {
    const int w = 1080, h = 1920;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* gpu_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Renderer* gpu_renderer = gpu_surface ? SDL_CreateSoftwareRenderer(gpu_surface) : nullptr;
    if (!renderer || !gpu_renderer) {
        std::printf("  fill: no software renderer (%s)\n", SDL_GetError());
        return;
    }
    {
        AssetStore assets(BALLCLIMB_SOURCE_DIR "/assets", false);
        Painter software(renderer, assets, [surface] { return surface; });
        Painter gpu(gpu_renderer, assets, {}, true);
        NovicePlaying game(w, h);
        Engine& engine = game.engine;
        Fill typical, saws_seen, placed;
        if (engine.load_scene_now(scene::game)) {
            std::uint64_t prepared = 0;
            DrawList sprites;
            for (int i = 0; i < 2400; ++i) {
                if (engine.scene_loads() != prepared) {
                    sprites = engine.scene_sprites();
                    software.prepare(sprites);
                    gpu.prepare(sprites);
                    software.finish_rasterising();
                    gpu.finish_rasterising();
                    prepared = engine.scene_loads();
                }
                engine.step(1.0 / 60);
                if (engine.scene() && engine.scene()->index() != scene::game) continue;
                auto count = [&](const DrawList& list, Fill& into) {
                    software.draw(list);
                    gpu.draw(list);
                    into.software.push_back(software.fill_screens());
                    into.gpu.push_back(gpu.fill_screens());
                    into.whole.push_back(whole_fill(list));
                };
                const DrawList list = engine.draw_list();
                count(list, saw_in_view(list) ? saws_seen : typical);
                if (i % 8 == 0) {
                    DrawList with_saws = list;
                    const std::vector<DrawItem> saws = placed_saws(sprites, list, engine.clock().time());
                    with_saws.items.insert(
                        with_saws.items.begin() +
                            std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(list.items.size())),
                        saws.begin(), saws.end());
                    if (!saws.empty()) count(with_saws, placed);
                }
            }
        }
        std::puts("Fill: views filled a frame at 1080x1920, the game scene, the novice bot playing:");
        print_fill("typical (no saw in view)", typical);
        print_fill("big saws in view", saws_seen);
        print_fill("the big saws placed in view, turned", placed);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyRenderer(gpu_renderer);
    SDL_FreeSurface(surface);
    SDL_FreeSurface(gpu_surface);
}

const bool registered = [] {
    extra_figures().push_back({"pixels", software_figures});
    extra_figures().push_back({"opengl", opengl_figures});
    extra_figures().push_back({"fill", fill_figures});
    return true;
}();

}  // namespace
