// The application around the engine: command-line options, the SDL host (a window, or headless
// with a simulated 60 Hz clock), timed input files, screenshots, and the main loop as one
// step() per frame so that a loop we do not own (a browser's) can drive it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adverts.h"
#include "platform/app/frame_driver.h"
#include "platform/app/frame_times.h"
#include "platform/app/host_events.h"
#include "platform/engine.h"

class ScriptRegistry;
class SettingsStore;
class SdlHost;

// What the game calls itself, given by its main(): the program name (usage, --version, the
// prefix of messages), the window title and icon, and the data folder the help names.
struct AppIdentity {
    std::string name;         // one lowercase word, as the program is started
    std::string title;        // the window title
    std::string data_folder;  // the store's folder under $XDG_DATA_HOME
    std::string version;
    std::string icon;      // the window icon, a PNG under assets/; none when empty
    std::string controls;  // how to play, for --help: lines of text, each ending in '\n'
};

struct AppOptions {
    AppIdentity identity;  // set by the game before parsing
    int first_scene = 0;   // the scene opened at launch (tests start elsewhere)
    bool headless = false, fullscreen = false, mute = false, dump_store = false;
    int window_w = 540, window_h = 960;  // the window's size (and a headless run's picture), in pixels
    bool frame_times = false;            // print the times between presented frames at exit
    bool logic_times = false;            // print what the frames' logic took at exit
    std::optional<std::string> data_dir, input_file, screenshot, import_store;
    std::optional<std::uint64_t> seed;
    std::optional<long long> frames;
    int hz = 60;                                             // a headless run's simulated frames a second
    std::vector<std::pair<std::string, std::string>> extra;  // game flags that were given
    // The timed input of input_file, when the caller has read it already (main reads every input
    // before it opens the store).
    std::optional<std::vector<TimedInput>> inputs;
};

// A flag the game adds to the engine's own.
struct ExtraFlag {
    std::string name;   // "--games"
    std::string value;  // "N" when it takes a value, "" when not
    std::string help;
    // For a flag without a value: words it may be followed by, taken as its value ("" if none).
    std::vector<std::string> optional_words = {};
};

enum class ParseOutcome { run, exit_ok, exit_bad };
// Parses argv; on --help/--version prints and returns exit_ok, on a bad flag sets `message`
// (what is wrong and how to fix it) and returns exit_bad.
ParseOutcome parse_options(int argc, const char* const* argv, const std::vector<ExtraFlag>& extra, AppOptions& out,
                           std::string& message);

// Reads an input file; false with a message naming the file and line on a bad line.
bool read_input_file(const std::string& path, std::vector<TimedInput>& out, std::string& message);
// The same for the text of one; `path` only names it in the message.
bool parse_input_text(std::string_view text, const std::string& path, std::vector<TimedInput>& out,
                      std::string& message);

struct AppHooks {
    std::function<void(Engine&)> before_step;              // each frame, before the engine steps
    std::function<void(Engine&)> started;                  // once the engine is made, before the first scene
    std::function<void(Engine&)> before_physics_step;      // before each fixed physics step (the bots)
    std::function<bool(Engine&)> finished;                 // true ends the run (exit 0)
    std::function<void(Engine&, const HostEvent&)> event;  // focus, background, keys, after the engine's handling
    HousePromoter house_promotion;                         // what our own adverts promote (optional)
    // Why the progress is not being kept where the store's file is copied to (the browser's
    // lasting storage), "" while it is: the window's banner says so too (optional).
    std::function<std::string()> storage_trouble;
    // The wall clock a window's frames are timed by, in seconds: the host's when empty (tests
    // give a clock of their own, one that jumps).
    std::function<double()> wall_clock;
};

class App {
public:
    App(const AppOptions& options, const ScriptRegistry& registry, SettingsStore& settings, std::string source_dir,
        AppHooks hooks = {});
    ~App();
    // Creates the host and opens scene 0; false when SDL cannot start or the scene is broken.
    bool start();
    // One frame; false once the run is over.
    bool step();
    // start() and step() until the end; the exit code.
    int run();
    // After the last step: saves the screenshot and flushes the store. The exit code: 0; 2 when
    // the screenshot could not be saved or a headless run's scene data broke; 3 when progress of
    // the run could not be saved, in a window as headless (the banner showed it in the window).
    int end();
    // An event from outside the host's queue, handled at once (the browser's page going hidden,
    // when no frame may come to poll for it). After start().
    void deliver(const HostEvent& e) { handle(e); }
    // A key pressed and let go at once, from outside the host (the browser's Back as "escape");
    // true when the game took it (an advert, or an object of the scene that lists the key).
    bool press_key(const std::string& key);
    Engine& engine() { return *engine_; }
    // The frame as the window shows it: the engine's picture, or the advert's, and over it the
    // banner while the progress is not being saved (save_banner.h).
    DrawList picture() const;
    // Why the progress is not being saved now, "" while it is: the store's trouble, else the
    // host storage's (AppHooks::storage_trouble).
    std::string save_trouble() const;
    // The device around the game (the browser's), before start(). Without one, a window's run
    // has a device that offers nothing and a headless run one that records what it is asked.
    void use_device(Device& device) { device_ = &device; }

private:
    void handle(const HostEvent& e);
    void prepare_artwork();  // in window mode, before each frame is presented
    // A window closed while this run's progress cannot be saved stays open with the banner
    // saying so; true when this quit is held.
    bool hold_the_quit();
    bool progress_at_risk() const;
    double wall_seconds() const;

    AppOptions options_;
    const ScriptRegistry& registry_;
    SettingsStore& settings_;
    std::string source_dir_;
    AppHooks hooks_;
    std::unique_ptr<SdlHost> host_;
    // Our own adverts, when the game ships its settings file (assets/settings.json).
    std::unique_ptr<HouseAdService> adverts_;
    Device* device_ = nullptr;
    std::unique_ptr<Device> own_device_;  // outlives the engine, which may call it to the end
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<FrameDriver> driver_;  // the frame itself: adverts, timed input, the engine
    double last_wall_ = 0;
    bool quit_ = false;
    bool closing_ = false;    // the player closed the window and the quit is held (hold_the_quit)
    double closing_for_ = 0;  // seconds the close has been held
    long long frames_ = 0;
    std::unique_ptr<FrameTimes> frame_times_;  // with --frame-times
    // With --logic-times: each frame's logic in seconds (the first timed_frames_kept), their sum
    // and the draw items the frames' pictures held.
    std::vector<float> logic_samples_;
    double logic_seconds_ = 0;
    std::uint64_t logic_items_ = 0;
    // The scene load and the window size the window's artwork was last prepared for.
    std::uint64_t prepared_loads_ = 0;
    int prepared_w_ = 0, prepared_h_ = 0;
    int next_ahead_ = -1;  // the next scene whose artwork to prepare ahead; -1 when all are
    int failure_code_ = 1;
    bool failed_ = false;  // a headless run ended by broken scene data
};
