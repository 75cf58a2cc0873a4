#include "platform/app/app.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <type_traits>

#include <unistd.h>

#include "platform/adverts.h"
#include "platform/app/save_banner.h"
#include "platform/float_text.h"
#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/scene/scene.h"
#include "platform/sdl/sdl_host.h"
#include "platform/store/settings_store.h"

namespace {

constexpr int lowest_hz = 30, highest_hz = 240;  // a headless run's simulated frame rates
constexpr int smallest_window = 64, largest_window = 16384;
// Frames --frame-times keeps for its median and p99 when the run has no --frames: an hour at 60 Hz.
constexpr long long timed_frames_kept = 60 * 60 * 60;
// While a close is held for progress that could not be saved, the store is tried again every
// this many frames (half a second at 60 Hz): freeing some space then saves and closes. The
// window closes by itself after the longest hold, so that a quit asked by the system (a logout's
// SIGTERM) is held only for as long as the banner needs to be read.
constexpr long long closing_retry_frames = 30;
constexpr double longest_closing_hold = 6;

void print_help(const AppIdentity& who, const std::vector<ExtraFlag>& extra) {
    std::string h = "Usage: " + who.name +
                    " [options]\n"
                    "  --help                 show this help and exit\n"
                    "  --version              show the version and exit\n"
                    "  --windowed             play in a window (the default)\n"
                    "  --fullscreen           play full screen\n"
                    "  --window-size WxH      the window's size in pixels (default 540x960; also a headless\n"
                    "                         run's picture)\n"
                    "  --data-dir DIR         keep the progress store in DIR (default $XDG_DATA_HOME/" +
                    who.data_folder +
                    ")\n"
                    "  --seed N               seed the random draws (replays and tests)\n"
                    "  --mute                 start with the sound off\n"
                    "  --headless             no window, no sound device; a simulated 60 Hz clock\n"
                    "  --hz N                 a headless run's clock steps 1/N s a frame (30 to 240; default 60);\n"
                    "                         the game, timed input and the bots play the same at any N\n"
                    "  --frames N             run N frames, then exit\n"
                    "  --frame-times          at exit, print the times between frames shown in the window on\n"
                    "                         stderr: median, p99, worst, frames over 16.7 and 33 ms\n"
                    "  --logic-times          at exit, print on stderr what the frames' logic took (the\n"
                    "                         scripts, physics and draw list, not the painting): the sum,\n"
                    "                         median and p99 a frame, and the draw items (also headless)\n"
                    "  --input FILE           timed input, one action a line:\n"
                    "                         '<seconds> press|release|release-off|tap <object name>'\n"
                    "                         (release lifts the finger over the object, a click; release-off\n"
                    "                         lifts it away, a release and no click; 'tap advert_close'\n"
                    "                         closes an advert once it can be closed)\n"
                    "  --screenshot FILE.png  save the last frame as a PNG\n"
                    "  --dump-store           print the progress store as JSON on stdout at exit\n"
                    "  --import-store FILE    replace the progress with a JSON file of the --dump-store form\n";
    for (auto& f : extra) {
        std::string words;
        for (const std::string& w : f.optional_words) words += (words.empty() ? "" : "|") + w;
        std::string left = f.name + (f.value.empty() ? "" : " " + f.value) + (words.empty() ? "" : " [" + words + "]");
        h += "  " + left + std::string(left.size() < 21 ? 21 - left.size() : 1, ' ') + "  " + f.help + "\n";
    }
    if (!who.controls.empty()) h += "\n" + who.controls;
    std::fputs(h.c_str(), stdout);
}

template <class T>
bool parse_number(const std::string& s, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        return text_to_double(s, out);
    } else {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    }
}

// Whether a PNG can be written at `path`: its folder exists and takes new files, and the path
// itself is not a folder or a file we may not replace.
bool screenshot_writable(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        why = "its folder " + folder.string() + " does not exist";
        return false;
    }
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        why = "it is a symbolic link, and the game never writes through one";
        return false;
    }
    if (fs::is_directory(p, ec)) {
        why = "it is a folder";
        return false;
    }
    bool exists = fs::exists(p, ec);
    if (::access((exists ? p : folder).c_str(), W_OK) != 0) {
        why = exists ? "the file cannot be replaced" : "its folder " + folder.string() + " takes no new files";
        return false;
    }
    return true;
}

}  // namespace

ParseOutcome parse_options(int argc, const char* const* argv, const std::vector<ExtraFlag>& extra, AppOptions& out,
                           std::string& message) {
    auto value_of = [&](int& i, const std::string& flag, std::string& v) {
        if (i + 1 >= argc) {
            message = flag + " needs a value (see --help)";
            return false;
        }
        v = argv[++i];
        return true;
    };
    bool hz_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v;
        if (a == "--help" || a == "-h") {
            print_help(out.identity, extra);
            return ParseOutcome::exit_ok;
        } else if (a == "--version") {
            std::printf("%s %s\n", out.identity.name.c_str(), out.identity.version.c_str());
            return ParseOutcome::exit_ok;
        } else if (a == "--windowed")
            out.fullscreen = false;
        else if (a == "--fullscreen")
            out.fullscreen = true;
        else if (a == "--headless")
            out.headless = true;
        else if (a == "--mute")
            out.mute = true;
        else if (a == "--dump-store")
            out.dump_store = true;
        else if (a == "--frame-times")
            out.frame_times = true;
        else if (a == "--logic-times")
            out.logic_times = true;
        else if (a == "--window-size") {
            if (!value_of(i, a, v)) return ParseOutcome::exit_bad;
            const std::size_t x = v.find('x');
            int w = 0, h = 0;
            const bool ok = x != std::string::npos && parse_number(v.substr(0, x), w) &&
                            parse_number(v.substr(x + 1), h) && w >= smallest_window && w <= largest_window &&
                            h >= smallest_window && h <= largest_window;
            if (!ok) {
                message = "--window-size wants WIDTHxHEIGHT in pixels, each from " + std::to_string(smallest_window) +
                          " to " + std::to_string(largest_window) + " (such as 1080x1920), not '" + v + "'";
                return ParseOutcome::exit_bad;
            }
            out.window_w = w;
            out.window_h = h;
        } else if (a == "--data-dir" || a == "--input" || a == "--screenshot" || a == "--import-store") {
            if (!value_of(i, a, v)) return ParseOutcome::exit_bad;
            if (v.empty()) {
                message = a + " needs a non-empty value";
                return ParseOutcome::exit_bad;
            }
            (a == "--data-dir"     ? out.data_dir
             : a == "--input"      ? out.input_file
             : a == "--screenshot" ? out.screenshot
                                   : out.import_store) = v;
        } else if (a == "--seed") {
            std::uint64_t s;
            if (!value_of(i, a, v)) return ParseOutcome::exit_bad;
            if (!parse_number(v, s)) {
                message = "--seed wants a whole number from 0 to 18446744073709551615, not '" + v + "'";
                return ParseOutcome::exit_bad;
            }
            out.seed = s;
        } else if (a == "--frames") {
            long long n;
            if (!value_of(i, a, v)) return ParseOutcome::exit_bad;
            if (!parse_number(v, n) || n < 1) {
                message = "--frames wants a whole number of frames, 1 or more, not '" + v + "'";
                return ParseOutcome::exit_bad;
            }
            out.frames = n;
        } else if (a == "--hz") {
            int n;
            if (!value_of(i, a, v)) return ParseOutcome::exit_bad;
            if (!parse_number(v, n) || n < lowest_hz || n > highest_hz) {
                message = "--hz wants a whole number of frames a second from " + std::to_string(lowest_hz) + " to " +
                          std::to_string(highest_hz) + ", not '" + v + "'";
                return ParseOutcome::exit_bad;
            }
            out.hz = n;
            hz_given = true;
        } else {
            bool known = false;
            for (auto& f : extra) {
                if (f.name != a) continue;
                known = true;
                if (!f.value.empty() && !value_of(i, a, v)) return ParseOutcome::exit_bad;
                if (f.value.empty() && i + 1 < argc && !f.optional_words.empty() && argv[i + 1][0] != '-') {
                    // A word after it is one of its words, or a mistake in it (not some stray word).
                    const auto& words = f.optional_words;
                    if (std::find(words.begin(), words.end(), argv[i + 1]) == words.end()) {
                        std::string list;
                        for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
                        message = a + " takes one of " + list + " (or nothing), not '" + argv[i + 1] + "'";
                        return ParseOutcome::exit_bad;
                    }
                    v = argv[++i];
                }
                out.extra.emplace_back(a, v);
            }
            if (!known) {
                message = "unknown option '" + a + "' (see --help)";
                return ParseOutcome::exit_bad;
            }
        }
    }
    if (hz_given && !out.headless) {
        message = "--hz sets a headless run's clock (add --headless); a window follows its display";
        return ParseOutcome::exit_bad;
    }
    return ParseOutcome::run;
}

bool read_input_file(const std::string& path, std::vector<TimedInput>& out, std::string& message) {
    std::string text, error;
    if (!outside::read_file(path, outside::max_input_bytes, text, error)) {
        message = "cannot read input file " + path + ": it " + error;
        return false;
    }
    return parse_input_text(text, path, out, message);
}

bool parse_input_text(std::string_view text, const std::string& path, std::vector<TimedInput>& out,
                      std::string& message) {
    std::istringstream in{std::string(text)};
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream ls(line);
        std::string at, action, name;
        if (!(ls >> at) || at[0] == '#') continue;
        std::getline(ls >> action >> std::ws, name);
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        double t;
        bool known = action == "press" || action == "release" || action == "release-off" || action == "tap";
        bool ok = parse_number(at, t) && t >= 0 && known && !name.empty();
        if (!ok) {
            message = path + ":" + std::to_string(n) +
                      ": expected '<seconds> press|release|release-off|tap <object name>', found '" +
                      outside::shorten(line) + "'";
            return false;
        }
        out.push_back({t, action, name});
    }
    std::stable_sort(out.begin(), out.end(), [](const TimedInput& a, const TimedInput& b) { return a.at < b.at; });
    return true;
}

App::App(const AppOptions& options, const ScriptRegistry& registry, SettingsStore& settings, std::string source_dir,
         AppHooks hooks)
    : options_(options),
      registry_(registry),
      settings_(settings),
      source_dir_(std::move(source_dir)),
      hooks_(std::move(hooks)) {}

App::~App() = default;

bool App::start() {
    std::vector<TimedInput> inputs;
    // A screenshot that cannot be saved is known before the run, not after it.
    if (options_.screenshot) {
        std::string why;
        if (!screenshot_writable(*options_.screenshot, why)) {
            log_line("cannot save the screenshot " + *options_.screenshot + ": " + why +
                     "; give a path to a .png file in a folder you can write");
            failure_code_ = 2;
            return false;
        }
    }
    if (options_.inputs) {
        inputs = *options_.inputs;
    } else if (options_.input_file) {
        std::string message;
        if (!read_input_file(*options_.input_file, inputs, message)) {
            log_line(message);
            failure_code_ = 2;  // a bad input file is a bad flag
            return false;
        }
    }
    HostOptions ho;
    ho.headless = options_.headless;
    ho.fullscreen = options_.fullscreen;
    ho.mute = options_.mute;
    ho.title = options_.identity.title;
    ho.assets_dir = source_dir_ + "/assets";
    ho.icon_path = options_.identity.icon;
    ho.window_w = options_.window_w;
    ho.window_h = options_.window_h;
    host_ = SdlHost::create(ho);
    if (!host_) return false;
    if (options_.headless) host_->set_offscreen_size(options_.window_w, options_.window_h);
    if (options_.frame_times)
        frame_times_ = std::make_unique<FrameTimes>(
            static_cast<std::size_t>(std::min(options_.frames.value_or(timed_frames_kept), timed_frames_kept)));
    if (options_.logic_times)
        logic_samples_.reserve(
            static_cast<std::size_t>(std::min(options_.frames.value_or(timed_frames_kept), timed_frames_kept)));
    EngineConfig c;
    c.scenes_dir = source_dir_ + "/scenes";
    c.assets_dir = source_dir_ + "/assets";
    c.seed = options_.seed.value_or(std::random_device{}());
    c.log_scene_loads = options_.headless;
    engine_ = std::make_unique<Engine>(c, registry_, settings_, host_->audio());
    if (!device_ && options_.headless) device_ = (own_device_ = std::make_unique<RecordingDevice>()).get();
    if (device_) engine_->set_device(*device_);
    driver_ = std::make_unique<FrameDriver>(*engine_);
    driver_->set_inputs(std::move(inputs));
    if (hooks_.before_step) driver_->set_before_step(hooks_.before_step);
    if (hooks_.before_physics_step) driver_->set_before_physics_step(hooks_.before_physics_step);
    const std::string ad_settings = source_dir_ + "/assets/settings.json";
    if (std::filesystem::exists(ad_settings)) {
        adverts_ = HouseAdService::from_settings(ad_settings, c.assets_dir);
        if (hooks_.house_promotion) adverts_->set_promoter(hooks_.house_promotion);
        driver_->set_adverts(adverts_.get());
    }
    int w, h;
    host_->drawable_size(w, h);
    engine_->set_window_size(w, h);
    if (hooks_.started) hooks_.started(*engine_);
    if (!engine_->load_scene_now(options_.first_scene)) {
        failure_code_ = 2;  // broken scene data is bad outside input; the message said where
        return false;
    }
    last_wall_ = wall_seconds();
    return true;
}

void App::handle(const HostEvent& e) {
    using K = HostEvent::Kind;
    switch (e.kind) {
        case K::pointer_down:
        case K::pointer_move:
        case K::pointer_up:
        case K::key_down:
        case K::key_up: driver_->input(e); break;
        case K::quit: quit_ = true; break;
        case K::background:
            settings_.flush();
            driver_->set_background(true);
            break;
        case K::foreground:
            driver_->set_background(false);
            // The time away is no game time, nor a frame.
            if (const double now = wall_seconds(); std::isfinite(now)) last_wall_ = now;
            if (frame_times_) frame_times_->restart();
            break;
        case K::resized: {
            int w, h;
            host_->drawable_size(w, h);
            engine_->set_window_size(w, h);
            break;
        }
        case K::focus_lost:
        case K::focus_gained: break;
    }
    if (hooks_.event) hooks_.event(*engine_, e);
}

bool App::press_key(const std::string& key) {
    HostEvent e;
    e.kind = HostEvent::Kind::key_down;
    e.key = key;
    const bool taken = driver_->input(e);
    if (hooks_.event) hooks_.event(*engine_, e);
    e.kind = HostEvent::Kind::key_up;
    handle(e);
    return taken;
}

// What rasterising ahead may take of a frame, where a frame does it (the browser build): the
// launch screens and a menu waiting for a tap have the time, a phone slowed down has some left.
constexpr double ahead_budget_ms = 8;

// A new scene, or a new window size, has its artwork rasterised before its first frame is drawn:
// the frame that first shows a big sprite does not wait for it. The run's first scene shows at
// once, its pictures as they are made: a window that opens blank while they are rasterised is the
// slowest start of all. Then, one piece a frame, what later scenes will need.
void App::prepare_artwork() {
    const Viewport& v = engine_->viewport();
    if (engine_->scene_loads() != prepared_loads_ || v.window_w != prepared_w_ || v.window_h != prepared_h_) {
        if (v.window_w != prepared_w_ || v.window_h != prepared_h_) next_ahead_ = 0;
        host_->prepare(engine_->scene_sprites(), prepared_loads_ == 0 ? ArtworkWanted::when_made : ArtworkWanted::now);
        prepared_loads_ = engine_->scene_loads();
        prepared_w_ = v.window_w;
        prepared_h_ = v.window_h;
    } else if (engine_->library().read_templates_ahead()) {
        // Then, one a frame, the template files (every floor of every theme), which the game
        // scene needs: read at once, they would hold one frame for a few frames' time.
    } else if (next_ahead_ >= 0) {
        // Then, one a frame, the other scenes' artwork, rasterised behind the current
        // scene's: the first visit of a scene (the first game after the menu) finds it made.
        // The current scene's own were handed over at its load: no need to build it again.
        if (engine_->scene() && engine_->scene()->index() == next_ahead_) ++next_ahead_;
        DrawList ahead = engine_->scene_sprites(next_ahead_);
        if (ahead.items.empty()) {
            next_ahead_ = -1;  // past the last scene
        } else {
            host_->prepare(ahead, ArtworkWanted::later);
            ++next_ahead_;
        }
    } else {
        // A host with no rasterising thread (the browser's) makes them now, a few a frame: the
        // launch screens' and the menu's frames make the game's artwork before the tap on play.
        host_->rasterise_ahead(ahead_budget_ms);
    }
}

std::string App::save_trouble() const {
    if (const auto& why = settings_.not_saved_because()) return *why;
    return hooks_.storage_trouble ? hooks_.storage_trouble() : std::string();
}

DrawList App::picture() const {
    DrawList list = driver_->picture();
    if (const std::string why = save_trouble(); !why.empty()) draw_save_banner(list, save_banner_for(why, closing_));
    return list;
}

bool App::progress_at_risk() const { return settings_.not_saved_because() && !settings_.unsaved_keys().empty(); }

// Nobody sees a headless run's window, and a second close is the player's answer: it goes.
bool App::hold_the_quit() {
    if (options_.headless || closing_) return false;
    settings_.flush();
    if (!progress_at_risk()) return false;
    closing_ = true;
    quit_ = false;
    return true;
}

double App::wall_seconds() const { return hooks_.wall_clock ? hooks_.wall_clock() : host_->seconds_since_start(); }

bool App::step() {
    if (quit_ && !hold_the_quit()) return false;
    for (const HostEvent& e : host_->poll_events()) handle(e);
    if (quit_ && !hold_the_quit()) return false;
    if (closing_ && (frames_ % closing_retry_frames == 0 || closing_for_ >= longest_closing_hold)) {
        settings_.flush();
        if (!progress_at_risk() || closing_for_ >= longest_closing_hold) return false;
    }
    double dt = 1.0 / options_.hz;
    if (!options_.headless) {
        // A jump of the clock is a frame of a few physics steps at most, one that went back a
        // frame of none (FrameDriver::frame_seconds); the next frame is timed from the new
        // reading, or from the last one when this one is no number.
        const double now = wall_seconds();
        dt = driver_->frame_seconds(now - last_wall_);
        if (std::isfinite(now)) last_wall_ = now;
    }
    using logic_clock = std::chrono::steady_clock;
    const logic_clock::time_point logic_from = options_.logic_times ? logic_clock::now() : logic_clock::time_point();
    driver_->frame(dt);
    ++frames_;
    if (closing_) closing_for_ += dt;
    // What the frame's logic took: the frame and its draw list, which a headless run builds only
    // for this.
    auto logic_done = [&](const DrawList& list) {
        if (!options_.logic_times) return;
        const double took = std::chrono::duration<double>(logic_clock::now() - logic_from).count();
        logic_seconds_ += took;
        logic_items_ += list.items.size();
        if (logic_samples_.size() < logic_samples_.capacity()) logic_samples_.push_back(static_cast<float>(took));
    };
    if (!options_.headless) {
        prepare_artwork();
        if (frames_ == 1) {
            // The run's first frame is its first scene's colour alone: the window shows it at
            // once, and the words and pictures follow from the next frame (the pictures as they
            // are rasterised), like a phone's launch screen.
            DrawList colour = driver_->picture();
            colour.items.clear();
            logic_done(colour);
            host_->present(colour);
        } else {
            const DrawList list = picture();
            logic_done(list);
            host_->present(list);
        }
        if (frame_times_) frame_times_->presented(wall_seconds());
    } else if (options_.logic_times) {
        logic_done(picture());
    }
    if (options_.frames && frames_ >= *options_.frames) return false;
    // Nobody is there to see a scene that would not load: a headless run (a bot that would tap
    // the button again for ever, a test) ends with the message that named the broken file.
    if (options_.headless && engine_->refused_loads() > 0) {
        failed_ = true;
        return false;
    }
    if (hooks_.finished && hooks_.finished(*engine_)) return false;
    return !quit_;
}

int App::end() {
    bool saved = true;
    settings_.flush();  // first: the screenshot shows the banner only for progress really not saved
    if (options_.screenshot && host_ && driver_) saved = host_->save_screenshot(picture(), *options_.screenshot);
    if (frame_times_) log_line(frame_times_->report());
    if (options_.logic_times) {
        const FrameTimeSummary s = summarize_frame_times(logic_samples_);
        log_format("logic times: %lld frames, %.6f s, median %.2f us, p99 %.2f us, %llu draw items", frames_,
                   logic_seconds_, s.median * 1e6, s.p99 * 1e6, static_cast<unsigned long long>(logic_items_));
    }
    if (!saved || failed_) return 2;  // the host says why when the screenshot was not saved
    return settings_.unsaved_keys().empty() ? 0 : 3;
}

int App::run() {
    if (!start()) return failure_code_;
    while (step()) {
    }
    return end();
}
