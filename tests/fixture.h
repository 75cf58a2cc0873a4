// A headless game world for tests: real scenes (or scenes written by the test), a store in a
// temporary directory, a recording sound player and a simulated 60 Hz clock.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collection/house_promotion.h"
#include "game/register.h"
#include "game/store_file.h"
#include "platform/adverts.h"
#include "platform/app/device.h"
#include "platform/app/frame_driver.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"
#include "shared/progress_store.h"

#ifndef BALLCLIMB_SOURCE_DIR
#define BALLCLIMB_SOURCE_DIR "."
#endif

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ =
            std::filesystem::temp_directory_path() / ("ballclimb-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& p) const { return path_ / p; }
    void write(const std::string& relative, const std::string& text) const {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

inline constexpr double frame_seconds = 1.0 / 60.0;

// Built under AddressSanitizer (scripts/sanitize: clang, with UndefinedBehaviorSanitizer beside
// it), where a scene load costs some forty times what it costs in the plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_sanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_sanitizers = true;
#else
inline constexpr bool under_sanitizers = false;
#endif
#else
inline constexpr bool under_sanitizers = false;
#endif

// How many seeded bot games a test plays: `full` in the plain build (scripts/test), which checks
// the figures, and `sanitized` under the sanitizers, which play the first of the same games with
// the same checks to look for memory and undefined-behaviour errors in them.
constexpr int bot_games(int full, int sanitized) { return under_sanitizers ? sanitized : full; }

class GameWorld {
public:
    // The game's own scenes and scripts.
    // `store_options` as the store is opened with (a test's own VFS).
    explicit GameWorld(std::uint64_t seed = 1, StoreOptions store_options = {})
        : GameWorld(seed, BALLCLIMB_SOURCE_DIR "/scenes", game_registry(), std::move(store_options)) {}
    // Scenes from elsewhere (tests that write their own) with the given scripts, and the game's
    // assets or others.
    GameWorld(std::uint64_t seed, std::string scenes_dir, const ScriptRegistry& registry,
              StoreOptions store_options = {}, std::string assets_dir = BALLCLIMB_SOURCE_DIR "/assets")
        : store_path_(dir_ / "progress.db"), registry_(registry), store_options_(std::move(store_options)) {
        settings_ = open_progress_store(store_path_, store_options_);
        config_.scenes_dir = std::move(scenes_dir);
        config_.assets_dir = std::move(assets_dir);
        config_.seed = seed;
        start_engine();
    }

    // Ends this run and starts the game again on the same store file, as the player's next run
    // does: the store closed and opened again, a new engine with no scene and no advert service,
    // nothing played yet. `muted`: the run starts with the sound off, as `--mute` starts it.
    void restart(bool muted = false) {
        driver_.reset();
        engine_.reset();
        adverts_.reset();
        settings_.reset();
        audio_.paths.clear();  // the new engine loads its clips again
        audio_.played.clear();
        audio_.set_muted(muted);
        settings_ = open_progress_store(store_path_, store_options_);
        start_engine();
    }

    static const ScriptRegistry& game_registry() {
        static ScriptRegistry r = [] {
            ScriptRegistry x;
            register_game_scripts(x);
            return x;
        }();
        return r;
    }

    Engine& engine() { return *engine_; }
    // The device around the game: offers nothing unless the test says so, records every call.
    // The same device across restart(), as the player's next run is on the same phone.
    RecordingDevice& device() { return device_; }
    ProgressStore store() { return ProgressStore(*settings_); }
    SettingsStore& settings() { return *settings_; }
    const std::filesystem::path& store_path() const { return store_path_; }
    const TempDir& dir() const { return dir_; }

    bool load(int scene) { return engine_->load_scene_now(scene); }
    int scene_index() const { return engine_->scene() ? engine_->scene()->index() : -1; }
    // Frames of the app, on the simulated clock: the app's own frame, adverts and timed input too.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) driver_->frame(frame_seconds);
    }
    FrameDriver& driver() { return *driver_; }
    // Timed input, as an input file gives the app.
    void timed_input(std::vector<TimedInput> inputs) { driver_->set_inputs(std::move(inputs)); }

    // Our own advert service with the given game identifier and the game's creative, on the
    // simulated clock, promoting what the game promotes.
    HouseAdService& use_adverts(const std::string& game_id) {
        HouseAdCreative creative;
        std::string message;
        const std::string assets = BALLCLIMB_SOURCE_DIR "/assets";
        if (!read_house_ads(assets + "/" + HouseAdService::creative_file, assets, creative, message))
            throw std::runtime_error(message);
        adverts_ = std::make_unique<HouseAdService>(game_id, std::move(creative));
        adverts_->set_promoter(house_promoter(*settings_));
        driver_->set_adverts(adverts_.get());
        return *adverts_;
    }
    HouseAdService* adverts() { return adverts_.get(); }
    // Another advert service (a scripted one), held by the frame as the app holds its own.
    void use_adverts(AdService& service) { driver_->set_adverts(&service); }
    void run_seconds(double s) { step(static_cast<int>(s / frame_seconds + 0.5)); }

    GameObject& object(const std::string& name) {
        GameObject* o = engine_->scene() ? engine_->scene()->find(name) : nullptr;
        if (!o) throw std::runtime_error("no object named " + name + " in the scene");
        return *o;
    }
    template <class T>
    T& script(const std::string& name) {
        T* s = object(name).script<T>();
        if (!s) throw std::runtime_error("object " + name + " has no script of that type");
        return *s;
    }
    bool press(const std::string& name) { return engine_->press(name); }
    bool release(const std::string& name, bool over = true) { return engine_->release(name, over); }
    bool tap(const std::string& name) { return engine_->tap(name); }

    // Pins the next random draws of the scripts, in order: `next_draws({3, 1})` makes the next
    // draw give 3 and the one after it 1, whatever their ranges (a value outside its draw's range
    // throws std::logic_error). `draws_left()` says how many were not drawn yet.
    void next_draws(std::initializer_list<int> values) { engine_->random().queue(values); }
    std::size_t draws_left() { return engine_->random().queued(); }

    // Names of the clips played since the last call, in order.
    std::vector<std::string> take_sounds() {
        std::vector<std::string> out;
        for (int id : audio_.played) out.push_back(std::filesystem::path(audio_.paths[id]).stem().string());
        audio_.played.clear();
        return out;
    }

    // A second, read-only view of the store file, opened as the game opens it: it sees only
    // what was flushed.
    std::unique_ptr<SettingsStore> reopen_store() const {
        StoreOptions look;
        look.read_only = true;
        return open_progress_store(store_path_, look);
    }

private:
    void start_engine() {
        engine_ = std::make_unique<Engine>(config_, registry_, *settings_, audio_);
        engine_->set_device(device_);
        engine_->set_window_size(540, 960);
        driver_ = std::make_unique<FrameDriver>(*engine_);
    }

    TempDir dir_;
    std::filesystem::path store_path_;
    const ScriptRegistry& registry_;
    StoreOptions store_options_;
    EngineConfig config_;
    RecordingAudio audio_;
    RecordingDevice device_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<HouseAdService> adverts_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<FrameDriver> driver_;
};
