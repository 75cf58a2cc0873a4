/*
 * Runs the game on SDL: it opens the window, turns SDL's events into HostEvents, draws DrawLists
 * on screen or into an offscreen surface, and saves them as PNG. SdlHost::create builds an Impl
 * step by step, and Impl's destructor takes down whatever was reached, so an early return needs no
 * clean-up of its own. The methods of SdlHost mostly forward to that Impl. Two painters can exist
 * side by side, one on the window's renderer and one on the offscreen renderer, both drawing from
 * the same AssetStore. Without a window, the offscreen one does the preparing and the drawing.
 */
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_painter.h"

namespace {

// SDL turns SIGINT and SIGTERM into a quit, which saves the progress and ends the run; a closed
// terminal (SIGHUP) ends it the same way instead of killing it with its last values unsaved.
volatile std::sig_atomic_t hung_up = 0;
// Only sets a flag, because a signal handler may do very little safely; poll_events turns the flag
// into a quit event and clears it.
extern "C" void on_hangup(int) { hung_up = 1; }

void quit_on_hangup() {
#ifdef SIGHUP
    // A run started under nohup ignores hangups, and goes on doing so.
    if (std::signal(SIGHUP, on_hangup) == SIG_IGN) std::signal(SIGHUP, SIG_IGN);
#endif
}

// Returns null for a key the game has no name for, and translate then sends no event. Android's
// back button shares "escape", and the keypad's Enter shares "return". The names are string
// literals, so the pointer stays valid.
const char* key_name(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_a: return "a";
        case SDLK_d: return "d";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "escape";
        case SDLK_SPACE: return "space";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "return";
        default: return nullptr;
    }
}

// The bench's plain loop (render_reference): each image rasterised once at its drawn size.
struct ReferenceLoop {
    struct Raster {
        SDL_Texture* texture = nullptr;
        bool opaque = false;
    };
    // By image name and rounded size: the same picture at 40x40 and at 41x40 is two entries.
    // Nothing is evicted; the entries go with the loop.
    std::map<std::tuple<std::string, int, int>, Raster> rasters;

    // The textures belong to the renderer given to draw, so this has to run while that renderer
    // still exists; Offscreen::release sees to the order.
    ~ReferenceLoop() {
        for (auto& [key, r] : rasters)
            if (r.texture) SDL_DestroyTexture(r.texture);
    }

    // Clears to the background, then copies the image items in list order, later ones over earlier
    // ones. Items of other kinds are passed over.
    void draw(SDL_Renderer* renderer, AssetStore& assets, const DrawList& list) {
        SDL_SetRenderDrawColor(renderer, list.background.r, list.background.g, list.background.b, 255);
        SDL_RenderClear(renderer);
        for (const DrawItem& item : list.items) {
            // Checked before rounding: a width of 0.9 is skipped although it would round to 1.
            // What passes is therefore at least 1 pixel each way.
            if (item.kind != DrawItem::Kind::image || item.w < 1 || item.h < 1) continue;
            const int w = static_cast<int>(std::lround(item.w)), h = static_cast<int>(std::lround(item.h));
            // The entry is made before the raster is tried. If any step below fails, its texture
            // stays null and the image is skipped on later draws instead of being decoded again
            // each time.
            auto [it, added] = rasters.try_emplace({item.image, w, h});
            if (added) {
                const std::string* source = assets.svg_source(item.image);
                SDL_RWops* rw = source ? SDL_RWFromConstMem(source->data(), static_cast<int>(source->size())) : nullptr;
                SDL_Surface* drawn = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
                // IMG_LoadSizedSVG_RW leaves the stream open, so it is closed here whether or not
                // the load worked. The stream only reads the bytes of source and does not own
                // them.
                if (rw) SDL_RWclose(rw);
                // The SVG loader keeps the picture's proportions, so its surface can be smaller
                // than asked: a square image asked for at 100x50 comes back about 50x50. It is
                // stretched onto a surface of exactly w by h.
                SDL_Surface* sized =
                    drawn ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
                if (sized) {
                    // The stretch needs both surfaces in the same 32-bit format, hence the
                    // conversion first.
                    SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
                    if (argb) SDL_SoftStretchLinear(argb, nullptr, sized, nullptr);
                    if (argb) SDL_FreeSurface(argb);
                    // Looks for the first pixel that is not fully opaque. The pitch counts bytes,
                    // so the row is found on a byte pointer before it is read as 32-bit pixels. In
                    // ARGB8888 the top byte is alpha: 0xFF336699 >> 24 gives 0xff and the scan
                    // goes on, 0x80336699 gives 0x80 and ends it.
                    bool opaque = true;
                    for (int y = 0; y < h && opaque; ++y)
                        for (int x = 0; x < w && opaque; ++x)
                            opaque = (reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sized->pixels) +
                                                                      y * sized->pitch)[x] >>
                                      24) == 0xff;
                    it->second.texture = SDL_CreateTextureFromSurface(renderer, sized);
                    it->second.opaque = opaque;
                    SDL_FreeSurface(sized);
                }
                if (drawn) SDL_FreeSurface(drawn);
            }
            if (!it->second.texture) continue;
            // An opaque raster drawn at full alpha covers what is under it, so it can be copied
            // without blending. Either a see-through pixel or an item alpha below 255 calls for
            // blending.
            SDL_SetTextureBlendMode(it->second.texture, it->second.opaque && item.colour.a == 255
                                                            ? SDL_BLENDMODE_NONE
                                                            : SDL_BLENDMODE_BLEND);
            // Items with the same image and size share one texture, so blend mode, tint and alpha
            // are set again for each item; otherwise it would keep those of the last one drawn.
            SDL_SetTextureColorMod(it->second.texture, item.colour.r, item.colour.g, item.colour.b);
            SDL_SetTextureAlphaMod(it->second.texture, item.colour.a);
            // Items are placed by their centre. With cx 100 and w 30.6 the left edge is
            // lround(84.7) = 85 and the width 31.
            const SDL_Rect to{static_cast<int>(std::lround(item.cx - item.w * 0.5f)),
                              static_cast<int>(std::lround(item.cy - item.h * 0.5f)), w, h};
            SDL_RenderCopy(renderer, it->second.texture, nullptr, &to);
        }
    }
};

// An offscreen software surface with its renderer and that renderer's textures.
struct Offscreen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<Painter> painter;
    std::unique_ptr<ReferenceLoop> reference;

    // Frees from the users down to what they use: the two texture holders, then the renderer, then
    // the surface it draws into. The pointers are nulled so that a second call does nothing and
    // ensure_offscreen can start again.
    void release() {
        reference.reset();
        painter.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        renderer = nullptr;
        surface = nullptr;
    }
};

}  // namespace

// All the state behind SdlHost. The ok flags record which libraries came up, so that the
// destructor shuts down those and no others.
struct SdlHost::Impl {
    HostOptions options;
    bool sdl_ok = false, img_ok = false, ttf_ok = false, audio_subsystem_ok = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<AssetStore> assets;
    std::unique_ptr<Painter> painter;  // for the window's renderer
    Offscreen offscreen;               // for screenshots, kept while the size stays
    std::unique_ptr<SdlAudio> audio;
    // The size reported by drawable_size when there is no renderer to ask. The offscreen surface
    // itself takes its size from the list being drawn.
    int offscreen_w = 1080, offscreen_h = 1920;
    bool rasterising_held = false;  // hold_rasterising, for painters made later
    bool mouse_down = false;
    Uint64 start_counter = 0;
    // A browser follows a tap with a mouse click of its own (for pages that know no touch); the
    // game has seen the tap already. Fingers on the glass, and the moment the last one left.
    int fingers_down = 0;
    // In SDL's event clock, and updated by finger movement too, not just by the finger leaving. It
    // means nothing until touched is set.
    Uint32 last_finger_ms = 0;
    bool touched = false;

    // Says whether a mouse press is the browser's echo of a touch. With the last finger event at
    // 5000 ms, a press at 5300 is dropped and one at 6000 counts. Without touched, the initial 0
    // in last_finger_ms would swallow real clicks in the first second. The unsigned subtraction
    // stays right when the millisecond clock wraps.
    bool compatibility_click(Uint32 at_ms) const {
#ifdef __EMSCRIPTEN__
        constexpr Uint32 kClickAfterTouchMs = 1000;
        return fingers_down > 0 || (touched && at_ms - last_finger_ms < kClickAfterTouchMs);
#else
        (void)at_ms;
        return false;  // SDL itself tells its own mouse-from-touch events apart (SDL_TOUCH_MOUSEID)
#endif
    }

    // Also runs on an Impl that create gave up on halfway, so any pointer here may be null. The
    // painters were built on the renderers and the assets, so they go before either.
    ~Impl() {
        painter.reset();
        offscreen.release();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        assets.reset();  // fonts close before TTF_Quit
        audio.reset();   // chunks free and the mixer closes before SDL_Quit
        if (ttf_ok) TTF_Quit();
        if (img_ok) IMG_Quit();
        if (sdl_ok) SDL_Quit();
    }

    // Three sources in turn: the renderer's output size, the window's size if that query fails,
    // and the offscreen size when there is no renderer.
    void drawable_size(int& w, int& h) const {
        w = offscreen_w;
        h = offscreen_h;
        if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) != 0 && window) SDL_GetWindowSize(window, &w, &h);
    }

    // Window points to drawable pixels (they differ on high-DPI screens).
    void point_scale(float& sx, float& sy) const {
        // The scale stays 1 on an axis whose size is unknown or zero, which also avoids a division
        // by zero. A window 540 points wide with 1080 drawable pixels gives sx = 2, so a click at
        // x = 100 lands on pixel 200.
        sx = sy = 1.0f;
        if (!window) return;
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        drawable_size(dw, dh);
        if (ww > 0 && dw > 0) sx = static_cast<float>(dw) / static_cast<float>(ww);
        if (wh > 0 && dh > 0) sy = static_cast<float>(dh) / static_cast<float>(wh);
    }

    // Makes the offscreen surface, renderer and painter for this size, or keeps those at hand if
    // the size is the same. A new size drops everything cached on the old renderer, the reference
    // loop's rasters included. On failure nothing is left half made, and callers must not touch
    // offscreen.painter.
    bool ensure_offscreen(int w, int h) {
        if (offscreen.surface && offscreen.surface->w == w && offscreen.surface->h == h) return true;
        offscreen.release();
        offscreen.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (offscreen.surface) offscreen.renderer = SDL_CreateSoftwareRenderer(offscreen.surface);
        if (!offscreen.renderer) {
            log_format("cannot make a %dx%d offscreen renderer: %s", w, h, SDL_GetError());
            offscreen.release();
            return false;
        }
        // The painter gets the raw surface pointer, valid until release, which resets the painter
        // before it frees the surface.
        offscreen.painter =
            std::make_unique<Painter>(offscreen.renderer, *assets, [s = offscreen.surface] { return s; });
        if (rasterising_held) offscreen.painter->hold_rasterising(true);
        return true;
    }

    // A software renderer draws into the window's surface (SDL fetches it again after a resize).
    std::unique_ptr<Painter> window_painter() {
        return std::make_unique<Painter>(renderer, *assets, [w = window] { return SDL_GetWindowSurface(w); });
    }

    // Appends at most one HostEvent to out for an SDL event, and none for events the game does not
    // follow. It also keeps the finger and mouse state that later events are judged by, so events
    // must come through here in the order SDL gave them.
    void translate(const SDL_Event& e, std::vector<HostEvent>& out) {
        using K = HostEvent::Kind;
        auto simple = [&out](K kind) {
            HostEvent ev;
            ev.kind = kind;
            out.push_back(ev);
        };
        auto pointer = [&out](K kind, long long finger, float x, float y) {
            HostEvent ev;
            ev.kind = kind;
            ev.finger = finger;
            ev.x = x;
            ev.y = y;
            out.push_back(ev);
        };
        switch (e.type) {
            case SDL_QUIT: simple(K::quit); break;
            // Both stages of leaving the foreground are reported, so background can arrive twice
            // in a row.
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_DIDENTERBACKGROUND: simple(K::background); break;
            case SDL_APP_DIDENTERFOREGROUND: simple(K::foreground); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST: simple(K::focus_lost); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: simple(K::focus_gained); break;
                    case SDL_WINDOWEVENT_MINIMIZED: simple(K::background); break;
                    case SDL_WINDOWEVENT_RESTORED: simple(K::foreground); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: simple(K::resized); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Auto-repeat is dropped: a held key gives one key_down and, on release, one
                // key_up.
                if (e.key.repeat) break;
                if (const char* name = key_name(e.key.keysym.sym)) {
                    HostEvent ev;
                    ev.kind = e.type == SDL_KEYDOWN ? K::key_down : K::key_up;
                    ev.key = name;
                    out.push_back(ev);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL gives finger positions as fractions of the window, so they are multiplied by
                // the drawable size: x = 0.5 on 1080 pixels is 540. Mouse positions come in window
                // points and go through point_scale instead.
                int dw = 0, dh = 0;
                drawable_size(dw, dh);
                const K kind = e.type == SDL_FINGERDOWN ? K::pointer_down
                               : e.type == SDL_FINGERUP ? K::pointer_up
                                                        : K::pointer_move;
                if (kind == K::pointer_down) ++fingers_down;
                // The count is kept from going below zero, since a stray up would otherwise cancel
                // out a later finger.
                if (kind == K::pointer_up && fingers_down > 0) --fingers_down;
                touched = true;
                last_finger_ms = e.tfinger.timestamp;
                pointer(kind, static_cast<long long>(e.tfinger.fingerId), e.tfinger.x * static_cast<float>(dw),
                        e.tfinger.y * static_cast<float>(dh));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // Only the press is tested. A dropped press leaves mouse_down unset, so its
                // release is dropped by the next check, while the release of a press that was let
                // through still arrives even if a finger has touched since.
                if (down && compatibility_click(e.button.timestamp)) break;
                if (!down && !mouse_down) break;  // an up whose down we never saw
                mouse_down = down;
                float sx = 1, sy = 1;
                point_scale(sx, sy);
                // The mouse is pointer -1.
                pointer(down ? K::pointer_down : K::pointer_up, -1, static_cast<float>(e.button.x) * sx,
                        static_cast<float>(e.button.y) * sy);
                break;
            }
            case SDL_MOUSEMOTION: {
                // Movement counts only as a drag, between a press that was passed on and its
                // release.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down) break;
                float sx = 1, sy = 1;
                point_scale(sx, sy);
                pointer(K::pointer_move, -1, static_cast<float>(e.motion.x) * sx, static_cast<float>(e.motion.y) * sy);
                break;
            }
            case SDL_RENDER_DEVICE_RESET:
                // Every texture of the window renderer is gone: start its caches afresh.
                if (renderer) painter = window_painter();
                break;
            default: break;
        }
    }
};

// Returns null when video, the window or a renderer cannot be had. Missing sound, PNG support,
// fonts or an icon are logged and the run goes on. The hints come first because SDL reads the
// video driver's while it starts.
std::unique_ptr<SdlHost> SdlHost::create(const HostOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;

    // Headless runs hear nothing: no audio device is opened (opening even the dummy one, and
    // waiting for its thread at exit, is most of a headless run's start-up).
    if (options.headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // Touches and the mouse each arrive once, as themselves.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Textures take their scaling filter when they are created, so this linear setting has to come
    // before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // With this, Android's back button arrives as the key SDLK_AC_BACK, which key_name calls
    // "escape", instead of closing the activity.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");

    // Audio is left out here and started on its own below, so that a machine without sound still
    // gets its window. sdl_ok is not set yet, so the destructor would not call SDL_Quit; it is
    // called here.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_format("cannot start SDL video: %s", SDL_GetError());
        SDL_Quit();
        return nullptr;
    }
    impl->sdl_ok = true;
    quit_on_hangup();
    const bool sound = options.sound && !options.headless;
    // Muted, the audio starts when the sound is turned on (SdlAudio), if it ever is.
    if (sound && !options.mute) impl->audio_subsystem_ok = start_sdl_audio();

    impl->img_ok = true;  // IMG_Quit is safe whatever IMG_Init managed
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) log_format("SDL_image has no PNG support: %s", IMG_GetError());
    impl->ttf_ok = TTF_Init() == 0;
    if (!impl->ttf_ok) log_format("cannot start SDL_ttf: %s; text is not drawn", TTF_GetError());
    // Comes after TTF_Init, whose result it is given, and before the painters, which are built on
    // it.
    impl->assets = std::make_unique<AssetStore>(options.assets_dir, impl->ttf_ok);

    if (!options.headless) {
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
        impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.window_w, options.window_h, flags);
        if (!impl->window) {
            log_format("cannot open a window: %s", SDL_GetError());
            return nullptr;
        }
        if (!options.icon_path.empty()) {
            const std::string icon = impl->assets->full_path(options.icon_path);
            if (SDL_Surface* surface = IMG_Load(icon.c_str())) {
                SDL_SetWindowIcon(impl->window, surface);
                SDL_FreeSurface(surface);
            } else {
                log_format("cannot load icon %s: %s", icon.c_str(), IMG_GetError());
            }
        }
        // The software renderer draws into the window's surface, which SDL by default gives an
        // OpenGL context of its own on X11 (a second GL set-up, and llvmpipe's threads busy at every
        // present): a plain surface is all it needs.
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        // The hint can also come from the environment. It is read before the renderer is created
        // because both the framebuffer hint and the renderer flags depend on it.
        const bool software = driver && SDL_strcasecmp(driver, "software") == 0;
        if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        impl->renderer = SDL_CreateRenderer(impl->window, -1,
                                            (software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) |
                                                (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        // The second try leaves out vsync. If software was asked for in the first place, there is
        // nothing further to fall back on.
        if (!impl->renderer && !software) {
            log_format("no accelerated renderer (%s); using software", SDL_GetError());
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!impl->renderer) {
            log_format("cannot create a renderer: %s", SDL_GetError());
            return nullptr;
        }
        impl->painter = impl->window_painter();
    }

    using Device = SdlAudio::Device;
    // Muted counts as open although the audio subsystem has not been tried: SdlAudio starts it on
    // the first unmute. Unavailable is left for sound that was wanted at once and failed to start.
    const Device device = !sound                                     ? Device::none
                          : options.mute || impl->audio_subsystem_ok ? Device::open
                                                                     : Device::unavailable;
    impl->audio = std::make_unique<SdlAudio>(device, options.mute, options.assets_dir);
    // The clock starts once everything is set up, so seconds_since_start leaves out the time spent
    // starting.
    impl->start_counter = SDL_GetPerformanceCounter();
    return std::unique_ptr<SdlHost>(new SdlHost(std::move(impl)));
}

SdlHost::SdlHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is complete: the unique_ptr needs the whole type to delete it.
SdlHost::~SdlHost() = default;

AudioOut& SdlHost::audio() { return *impl_->audio; }

void SdlHost::drawable_size(int& w, int& h) const { impl_->drawable_size(w, h); }

// A size with a zero or negative side is ignored as a whole, and the earlier one stays.
void SdlHost::set_offscreen_size(int w, int h) {
    if (w > 0 && h > 0) {
        impl_->offscreen_w = w;
        impl_->offscreen_h = h;
    }
}

// Drains SDL's queue without waiting. A pending hangup is added last, after the input that came
// before it.
std::vector<HostEvent> SdlHost::poll_events() {
    std::vector<HostEvent> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) impl_->translate(e, out);
    if (hung_up) {
        // Cleared so that one hangup gives one quit, not one at every poll.
        hung_up = 0;
        HostEvent quit;
        quit.kind = HostEvent::Kind::quit;
        out.push_back(quit);
    }
    return out;
}

// Where there is a renderer there is a painter too, as create makes them together.
void SdlHost::present(const DrawList& list) {
    if (!impl_->renderer) return;  // headless
    impl_->painter->draw(list);
    SDL_RenderPresent(impl_->renderer);
}

// Without a window the work goes to the offscreen painter, sized from the list. It is of use only
// while later lists keep that size, as another size starts a new painter.
void SdlHost::prepare(const DrawList& sprites, ArtworkWanted wanted) {
    if (impl_->painter)
        impl_->painter->prepare(sprites, wanted);
    else if (sprites.window_w > 0 && sprites.window_h > 0 &&
             impl_->ensure_offscreen(sprites.window_w, sprites.window_h))
        impl_->offscreen.painter->prepare(sprites, wanted);
}

// The setting is stored as well as passed on, because the offscreen painter may not exist yet;
// ensure_offscreen applies it when it makes one.
void SdlHost::hold_rasterising(bool held) {
    impl_->rasterising_held = held;
    if (impl_->painter) impl_->painter->hold_rasterising(held);
    if (impl_->offscreen.painter) impl_->offscreen.painter->hold_rasterising(held);
}

// Serves the window's painter alone: headless it does nothing and returns false.
bool SdlHost::rasterise_ahead(double budget_ms) { return impl_->painter && impl_->painter->rasterise_ahead(budget_ms); }

// Ends the hold too, so an offscreen painter made afterwards does not start out held.
void SdlHost::finish_rasterising() {
    impl_->rasterising_held = false;
    if (impl_->painter) impl_->painter->finish_rasterising();
    if (impl_->offscreen.painter) impl_->offscreen.painter->finish_rasterising();
}

// Adds up the painters alive now. One that has been released no longer counts, so the sum can fall
// after a change of offscreen size, and the rasters of ReferenceLoop are not in it.
std::uint64_t SdlHost::rasters_made() const {
    std::uint64_t made = 0;
    if (impl_->painter) made += impl_->painter->rasters_made();
    if (impl_->offscreen.painter) made += impl_->offscreen.painter->rasters_made();
    return made;
}

// Draws the list offscreen, writes the surface as PNG and reads it back. An existing file is
// emptied on opening, so a failure after that does not leave the old picture in place.
bool SdlHost::save_screenshot(const DrawList& list, const std::string& png_path) {
    if (list.window_w <= 0 || list.window_h <= 0) {
        log_format("cannot save screenshot %s: the list has no size (%dx%d)", png_path.c_str(), list.window_w,
                   list.window_h);
        return false;
    }
    if (!render_offscreen(list)) return false;
    // Never through a link: one put in the picture's place would have the game write wherever it
    // points.
    const int fd = ::open(png_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // Kept before close, which may overwrite errno.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        log_format("cannot save screenshot %s: %s", png_path.c_str(),
                   e == ELOOP ? "it is a symbolic link, and the game never writes through one" : std::strerror(e));
        return false;
    }
    // SDL_TRUE hands the FILE over to the stream. If no stream could be made, the FILE is still
    // ours and is closed on the next line.
    SDL_RWops* out = SDL_RWFromFP(file, SDL_TRUE);
    if (out == nullptr) std::fclose(file);
    // The 1 makes SDL_image close the stream whether or not it saved. That flushes and closes the
    // file, which must happen before it is read back below.
    if (out == nullptr || IMG_SavePNG_RW(impl_->offscreen.surface, out, 1) != 0) {
        log_format("cannot save screenshot %s: %s", png_path.c_str(), IMG_GetError());
        return false;
    }
    // SDL_image does not say when a write fails (a full disk, /dev/full): the picture counts as
    // saved once it reads back whole.
    SDL_Surface* back = IMG_Load(png_path.c_str());
    // Loading must succeed and the size must match; the pixels are not compared.
    const bool whole = back && back->w == list.window_w && back->h == list.window_h;
    if (back) SDL_FreeSurface(back);
    if (!whole) {
        log_format(
            "cannot save screenshot %s: what was written does not read back as the picture (is the disk "
            "full?); give a path on a disk with room",
            png_path.c_str());
        return false;
    }
    return true;
}

// Leaves the picture in offscreen.surface, where save_screenshot picks it up. It returns false for
// a list without a size or when no surface could be made.
bool SdlHost::render_offscreen(const DrawList& list) {
    if (list.window_w <= 0 || list.window_h <= 0 || !impl_->ensure_offscreen(list.window_w, list.window_h))
        return false;
    impl_->offscreen.painter->draw(list);
    // SDL batches its drawing commands; the flush carries them out, so that the surface's pixels
    // are complete when read directly.
    SDL_RenderFlush(impl_->offscreen.renderer);
    return true;
}

// Draws the same list as render_offscreen into the same surface, but through ReferenceLoop instead
// of the painter, so the two can be compared. The loop is made on first use and keeps its rasters
// until the offscreen size changes.
bool SdlHost::render_reference(const DrawList& list) {
    if (list.window_w <= 0 || list.window_h <= 0 || !impl_->ensure_offscreen(list.window_w, list.window_h))
        return false;
    if (!impl_->offscreen.reference) impl_->offscreen.reference = std::make_unique<ReferenceLoop>();
    impl_->offscreen.reference->draw(impl_->offscreen.renderer, *impl_->assets, list);
    SDL_RenderFlush(impl_->offscreen.renderer);
    return true;
}

// Empty when headless, or when SDL cannot describe the renderer.
std::string SdlHost::renderer_name() const {
    SDL_RendererInfo info;
    if (!impl_->renderer || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return {};
    return info.name;
}

// The ticks are subtracted as integers before the division, so no precision is lost on a large
// counter value. 2,500,000 ticks at 1,000,000 a second give 2.5.
double SdlHost::seconds_since_start() const {
    const Uint64 elapsed = SDL_GetPerformanceCounter() - impl_->start_counter;
    return static_cast<double>(elapsed) / static_cast<double>(SDL_GetPerformanceFrequency());
}
