// The engine: owns the current scene and the services every script reaches (store, clock,
// random, sound), runs one step per frame and turns fingers into press, release and click.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/device.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/playbacks.h"
#include "platform/random.h"
#include "platform/scene/draw_list.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_data.h"

class AdService;
class ScriptRegistry;
class SettingsStore;

// The part of the world the scene's camera shows: its centre and half extents, world units.
struct WorldView {
    float x = 0, y = 0, half_w = 0, half_h = 0;
    float bottom() const { return y - half_h; }
    float top() const { return y + half_h; }
};

struct EngineConfig {
    std::string scenes_dir, assets_dir;
    double fixed_dt = 1.0 / 60.0;
    int max_steps_per_frame = 5;  // a long stall runs at most this many physics steps
    std::uint64_t seed = 1;
    bool log_scene_loads = false;  // one line on stderr per scene load (headless runs)
};

// The letterboxed game area inside the window, and the reference layout of the UI layer.
struct Viewport {
    int window_w = 1080, window_h = 1920;
    float x = 0, y = 0, w = 1080, h = 1920;
    static constexpr float reference_w = 1080, reference_h = 1920;
    float ui_scale() const;
    static Viewport fit(int window_w, int window_h);
};

class Engine {
public:
    Engine(EngineConfig config, const ScriptRegistry& registry, SettingsStore& settings, AudioOut& audio);
    ~Engine();

    // Loads a scene at once (launch, tests). On broken data: false and a message on stderr;
    // the current scene stays, and so does the clock. A scene that loads lets the screen sleep
    // again (Device::keep_awake): a scene that wants it awake says so itself. With a time scale, the clock runs at it
    // from the new scene's start hooks on.
    bool load_scene_now(int index, std::optional<float> time_scale = std::nullopt);
    // How many scene loads broken data has refused so far.
    int refused_loads() const { return refused_loads_; }
    // Loads a scene after the current step. With a time scale, the clock runs at it once the new
    // scene has loaded, whatever the rest of the step set it to.
    void request_scene(int index, std::optional<float> time_scale = std::nullopt) {
        pending_scene_ = index;
        pending_time_scale_ = time_scale;
    }

    // One frame: physics steps (fixed, accumulated), each followed by its removals and the delayed
    // calls due by its end, then frame hooks, then deferred removals and scene loads.
    void step(double real_seconds);
    // Called in step just before each fixed physics step with the index of the step about to run
    // (physics_steps()): timed input and the bots act here, so that what they do takes effect at
    // the physics step its time falls in, at any frame rate. During the hook and the step the
    // clock's time is the step's (see GameClock::time). A hook that asks for a scene ends the
    // frame's stepping; the time not yet stepped carries into the new scene. A hook that pauses the
    // game before the step's end (timed input) stops the stepping: the same index comes again
    // when the game goes on.
    void set_before_physics_step(std::function<void(Engine&, long long step)> hook) {
        before_physics_step_ = std::move(hook);
    }
    // The time scale was changed by something done `tail` unscaled seconds before the end of this
    // frame (timed input while the game is paused): the clock and the physics take that tail at
    // the new scale, as if the frame had been split there.
    void time_scale_changed(double tail, float old_scale) {
        accumulator_ = std::max(0.0, accumulator_ + clock_.retime_tail(tail, old_scale));
    }
    // The game-clock time the physics has reached: the end of the last fixed step run (the
    // clock's time when the scene loaded, before its first step). What moves after each step
    // moves by it, not by the frame's time.
    double stepped_time() const { return stepped_time_; }
    // The time the clock has moved that no physics step has taken yet.
    double accumulator() const { return accumulator_; }
    // The next scene load starts as one asked for between steps, at this physics time and with
    // this much time not yet stepped: a playback puts back where the recorded game began.
    void resume_physics_at(double stepped, double accumulator) {
        stepped_time_ = stepped;
        accumulator_ = accumulator;
        resume_physics_ = true;
    }
    // The unscaled time at which the physics step about to run (or running) ends.
    double step_end_unscaled() const { return step_end_unscaled_; }
    // While suspended (minimised, in the background, an advert on screen) step does nothing.
    void set_suspended(bool s) { suspended_ = s; }
    bool suspended() const { return suspended_; }

    // Fingers and keys. Pointer positions are window pixels; one in the bars around the game area
    // counts at the area's nearest edge.
    void set_window_size(int w, int h) { viewport_ = Viewport::fit(w, h); }
    const Viewport& viewport() const { return viewport_; }
    void pointer_down(long long finger, float x, float y);
    void pointer_move(long long finger, float x, float y);
    void pointer_up(long long finger, float x, float y);
    // A key goes to the live object that lists it (the highest in order); true when one took it,
    // false when none did (and on_unhandled_key was called).
    bool key_down(const std::string& key);
    void key_up(const std::string& key);
    // As a finger would, on the live object of that name: press, lift (over it or not), tap.
    bool press(std::string_view name);
    bool release(std::string_view name, bool over = true);
    bool tap(std::string_view name);
    // How many times a finger (or the mouse) has pressed an object since the engine started.
    std::uint64_t presses() const { return presses_; }

    DrawList draw_list() const;
    // Every sprite of the scene, shown or not (inactive, culled, out of view), at the size it
    // would be drawn at now, in the window of the last set_window_size: what a renderer
    // rasterises ahead when a scene loads, so that no frame waits for it. A sprite that turns
    // (its object is turned, or it spins) comes with a non-zero angle.
    DrawList scene_sprites() const;
    // The same for the scene of `index`, built aside and run not at all (no start hooks, nothing
    // stored): what a renderer may rasterise ahead of that scene's first load. Empty when the scene
    // has no file or does not load.
    DrawList scene_sprites(int index);
    // Scene loads so far: a new count means a new scene's artwork to prepare.
    std::uint64_t scene_loads() const { return scene_loads_; }
    // What the camera shows of the world now (the letterboxed game area's shape); a centred view
    // of the default width when there is no scene or camera.
    WorldView world_view() const;
    // Where a point given in an object's own units (its collider's, its sprite's) is on the
    // window, in window pixels as the pointer methods take them.
    Vec2 window_point(const GameObject& o, Vec2 local) const;

    Scene* scene() const { return scene_.get(); }
    GameClock& clock() { return clock_; }
    Random& random() { return random_; }
    // The store the scripts reach: the one the engine was made with, or a playback's (one in
    // memory) from the scene load that swap_store_at_load named it for until one that names none.
    SettingsStore& settings() { return *settings_; }
    // Called before a scene load (in before_scene_load, or before request_scene), that load and
    // those after it run on `store`; nullptr: on the engine's own again.
    void swap_store_at_load(SettingsStore* store) { next_settings_ = store ? store : &own_settings_; }
    AudioOut& audio() { return audio_; }
    // What the device around the game offers (vibration, the screen kept awake, backups, ...):
    // the one the application hands over, or one that offers nothing.
    Device& device() { return *device_; }
    void set_device(Device& d) { device_ = &d; }
    // The recorded games the application can show again (playbacks.h): none unless it says so.
    Playbacks& playbacks() { return *playbacks_; }
    void set_playbacks(Playbacks& p) { playbacks_ = &p; }
    // The advert service, when the application has one (nullptr otherwise).
    AdService* adverts() const { return adverts_; }
    void set_adverts(AdService* a) { adverts_ = a; }
    SceneLibrary& library() { return library_; }
    const ScriptRegistry& registry() const { return registry_; }
    const EngineConfig& config() const { return config_; }
    // The interpolation fraction between the last two physics steps (for drawing).
    float physics_alpha() const { return static_cast<float>(accumulator_ / config_.fixed_dt); }
    std::uint64_t frame_count() const { return frames_; }
    // The fixed physics steps run so far, in every scene (tests count the work a frame does).
    std::uint64_t physics_steps() const { return physics_steps_; }

    // Loads a clip once per application; an invalid clip when the file is missing, and then
    // `why` says what is wrong when it is more than that (a pipe or a device in its place).
    Clip clip(const std::string& name, std::string& why);
    // Checks every template a scene can instantiate, once per application.
    void check_template(TemplateDef& t);

    // Called after every scene load with its index.
    std::function<void(int)> on_scene_loaded;
    // Called for a key that no object of the scene takes (the app handles quit and such).
    std::function<void(const std::string&)> on_unhandled_key;
    // Called before every scene load, before the new scene is read or built, with its index and
    // the time scale the load names (what a recording of the scene needs of the state it began in).
    std::function<void(int, std::optional<float>)> before_scene_load;
    // What reaches the scene's objects from fingers, keys and the by-name calls alike: a press of
    // an object, and the lift of the finger that pressed it (over it, a click, or away).
    enum class Touch { press, release_over, release_off };
    std::function<void(const GameObject&, Touch)> on_touch;
    // When set, a press it refuses reaches nothing (a playback keeps the player's fingers out).
    std::function<bool(const GameObject&)> touch_gate;

    std::uint64_t next_object_id() { return ++object_ids_; }

private:
    struct Finger {
        std::weak_ptr<GameObject> pressed;
        std::uint64_t times_live = 0;  // the object's count when pressed: hidden since if it differs
    };
    // Whether the object a finger pressed still takes its hooks: live, and not hidden since.
    static bool still_pressed(const GameObject& o, std::uint64_t times_live);
    GameObject* hit_test(float x, float y) const;
    void press_object(GameObject& o, long long finger);
    void release_object(long long finger, bool over);
    void finish_step();

    std::uint64_t scene_loads_ = 0;
    EngineConfig config_;
    const ScriptRegistry& registry_;
    SettingsStore& own_settings_;
    SettingsStore* settings_ = &own_settings_;
    SettingsStore* next_settings_ = nullptr;
    AudioOut& audio_;
    Device no_device_;
    Device* device_ = &no_device_;
    Playbacks no_playbacks_;
    Playbacks* playbacks_ = &no_playbacks_;
    AdService* adverts_ = nullptr;
    SceneLibrary library_;
    GameClock clock_;
    Random random_;
    std::unique_ptr<Scene> scene_;
    int pending_scene_ = -1;
    std::optional<float> pending_time_scale_;
    bool suspended_ = false;
    double accumulator_ = 0;
    double step_end_unscaled_ = 0, stepped_time_ = 0;
    bool resume_physics_ = false;    // resume_physics_at was called for the next load
    bool keep_accumulator_ = false;  // a load asked for during a step carries the time not yet stepped
    std::function<void(Engine&, long long)> before_physics_step_;
    int refused_loads_ = 0;
    std::uint64_t frames_ = 0, object_ids_ = 0, physics_steps_ = 0;
    Viewport viewport_;
    std::map<long long, Finger> fingers_;
    std::uint64_t presses_ = 0;
    std::map<std::string, Clip, std::less<>> clips_;
};
