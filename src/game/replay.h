// Replays: every game of the game scene recorded as where it began (the seed and the random
// draws taken so far, the clock, the progress) and what reached its objects, stamped by the
// physics step it fell in; a recording played back runs the same game again, step for step.
//
// The file is text of our own:
//   ballclimb-replay 1                       the magic and the format's version
//   game 0.1.0                               the game's version that recorded it
//   data 5f0c...                             the scene data's version (data_version below)
//   seed 42 draws 118                        the run's seed and the draws taken before the game
//   clock <time> <unscaled> <scale> <load>   the clock's bits as hex; the load's time scale or -
//   physics <stepped> <ahead>                 the physics' time and the time not yet stepped, as hex
//   cap 0                                    the bot's floor cap in that run (0: none)
//   store {...}                              the progress at the game's start (--dump-store form)
//   object Right_button                      the objects touched, numbered from 0 in order
//   i 12a3b40d2e                             inputs: steps since the last, then object and kind
//   end 3600 stopped 42                      steps played, how it ended (left, stopped), score
//   check 0123456789abcdef                   FNV-1a 64 of every byte before this line
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "platform/clock.h"
#include "platform/playbacks.h"
#include "platform/random.h"

class Autopilot;
class Engine;
class SettingsStore;

namespace replay {

inline constexpr std::string_view magic = "ballclimb-replay";
inline constexpr int format_version = 1;
// A ten-minute game takes a few tens of KB; nothing real comes near this.
inline constexpr std::size_t max_bytes = 4u << 20;
// The files kept next to the progress store.
inline constexpr const char* last_file = "last.replay";
inline constexpr const char* best_file = "best.replay";

// One thing that reached an object: a press, or the lift of its finger over it (a click) or off it.
struct Input {
    long long step = 0;  // physics steps since the game's scene loaded
    char kind = 'p';     // 'p' press, 'r' release over (a click), 'o' release off
    int object = 0;      // index into Recording::objects
};

struct Recording {
    std::string game_version, data_version;
    std::uint64_t seed = 0, draws = 0;
    double clock = 0, unscaled = 0;
    double stepped = 0, ahead = 0;  // the physics' time at the load, and the clock's time not yet stepped
    float scale = 1;
    std::optional<float> load_scale;
    int floor_cap = 0;
    std::string store = "{}";
    std::vector<std::string> objects;
    std::vector<Input> inputs;
    bool ended = false;
    long long end_step = 0;
    std::string end_how;  // "left" (the scene was left) or "stopped" (the run ended in it)
    int score = 0;
};

// Whether an object's name can be written in a recording: 1 to 200 bytes, no space or line break.
bool plain_name(std::string_view name);
std::string to_text(const Recording& r);
// False with `error` (what is wrong, said for a player) on anything but a whole, unchanged
// recording of a format this game reads.
bool from_text(std::string_view text, Recording& out, std::string& error);
bool read_file(const std::string& path, Recording& out, std::string& error);

// The version of the game scene's data: a hash of scene 3's file and every template file, as
// this game would load them ("" when they cannot be read).
std::string data_version(const std::filesystem::path& scenes_dir);

// Writes `text` to `path` as the store writes its files: never through a link or onto anything
// but a plain file, to a new file beside it that is synced and renamed over it.
bool write_file(const std::filesystem::path& path, const std::string& text, std::string& error);

// What --replay-info prints.
std::string describe(const Recording& r);

// The flags: --record FILE, --replay FILE, --replay-info FILE.
std::vector<ExtraFlag> flags();

// Records every game of the game scene of a run: to `record_file` when given, and as the last
// and (by its score) the best game in `keep_dir` when that is not empty.
class Recorder {
public:
    Recorder(std::optional<std::string> record_file, std::filesystem::path keep_dir, std::string game_version,
             int floor_cap);
    void attach(Engine& engine);
    // At the run's end: a game still in play ends here.
    void finish();
    // The recording being made or the last one made (tests, and the death panel's playback).
    const Recording& current() const { return rec_; }
    // While held (a playback on screen) no game begins; one in play still ends at the next load.
    void hold(bool held) { held_ = held; }
    // Whether a game is being recorded now.
    bool recording() const { return recording_; }
    // This run's scene data version (data_version of the engine's scenes), worked out once: it
    // reads and hashes every template file. "" before attach, or while the data does not read.
    const std::string& scene_data_version();

private:
    void begin(Engine& engine, std::optional<float> load_scale);
    void end(Engine& engine, const char* how);
    void keep(const std::string& text);

    std::optional<std::string> record_file_;
    std::filesystem::path keep_dir_;
    std::string game_version_, data_version_;
    int floor_cap_;
    Engine* engine_ = nullptr;
    bool recording_ = false, said_trouble_ = false, held_ = false;
    std::uint64_t base_ = 0;
    Recording rec_;
};

// Plays a recording back: the game scene loads where the recording began, on a store of the
// player's own in memory holding the progress the recording began with, its inputs are delivered
// before the physics step they fell in, and the player's fingers reach nothing but the playback's
// own controls (objects tagged `control_tag`). With --replay the whole run is the playback (its
// end prints the game's line, as --autoplay --games prints it, and stops the run); inside the game
// a Watch plays it and goes back.
class Player final : public Playbacks {
public:
    static constexpr const char* control_tag = "PlaybackControl";

    explicit Player(Recording r);
    ~Player() override;
    // --replay: the app's options (the game scene first, the recording's seed) and hooks.
    void adjust(AppOptions& options) const;
    void attach(AppHooks& hooks);
    bool failed() const { return failed_; }

    // Takes the engine over for the load of the game scene about to happen (in before_scene_load,
    // or before the run's first load): the store, the random draws, the clock, the touches.
    void begin(Engine& engine);
    // Each frame before the engine steps: the inputs of a paused game, which runs no step.
    void frame(Engine& engine);
    // Before each physics step: the watcher reads the game, then the step's inputs go in.
    void step(Engine& engine);
    // Whether the recording has played to its end (or the game scene was left, or it is stuck).
    bool done(Engine& engine);
    // Lets go of the engine: the touches and steps, and the store from the next load on.
    void end(Engine& engine);
    // The game's line as of its last burst ("" before one).
    const std::string& end_line() const { return last_line_; }
    // The progress of the playback: what the recording began with, as the game has changed it.
    SettingsStore& store() { return *store_; }

    // --replay's Playbacks: a playback is on screen, and its close button ends the run.
    bool watching() const override { return true; }
    void leave() override { left_ = true; }
    std::string recording() const override { return to_text(rec_); }

private:
    void deliver(Engine& engine, long long step);

    Recording rec_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Autopilot> watcher_;
    std::size_t next_ = 0;
    std::uint64_t base_ = 0;
    long long last_here_ = -1;
    int stalled_ = 0;        // frames the game has not moved
    std::string last_line_;  // the game's line as of its last burst
    bool delivering_ = false, failed_ = false, printed_ = false, left_ = false;
};

// The playbacks of the game's own recordings from inside it (the settings' best game, the death
// panel's game just played). A playback starts at the next scene load, the game scene's, on the
// Player's store; the recorder records nothing meanwhile. At the recording's end, or at its close
// button, the scene it was started from loads again on the player's store, with the clock and
// the random draws where they stood before it.
class Watch final : public Playbacks {
public:
    // `keep_dir`: where the recorder keeps the last and best games ("" for none).
    Watch(Recorder& recorder, std::filesystem::path keep_dir);
    ~Watch() override;
    // After the recorder's attach.
    void attach(Engine& engine);
    // Each frame, before the engine steps (the app's before_step).
    void frame(Engine& engine);
    // Before each physics step (the app's before_physics_step).
    void step(Engine& engine);
    // Called with the game's line when a playback ends (its recording played to the end, or left).
    std::function<void(const std::string&)> on_end;

    // Plays a recording from elsewhere (the text of a shared link's file) as watch() plays one of
    // ours, and then shows the main menu: "" when it plays, else why it cannot (it does not read,
    // it was made on other scene data, a playback is on already).
    std::string play_shared(std::string_view text);

    bool has(Game game) const override;
    bool watch(Game game, int back_to) override;
    bool watching() const override { return player_ != nullptr || pending_.has_value() || given_.has_value(); }
    void leave() override;
    std::string recording() const override { return player_ ? player_->recording() : std::string(); }

private:
    void scene_load(Engine& engine, int index, std::optional<float> time_scale);
    bool take(Game game, Recording& out) const;

    Recorder& recorder_;
    std::filesystem::path keep_dir_;
    Engine* engine_ = nullptr;
    std::function<void(int, std::optional<float>)> inner_;  // the recorder's before_scene_load
    std::optional<Game> pending_;
    std::optional<Recording> given_;  // the recording play() was given, until its load
    std::unique_ptr<Player> player_;
    int back_to_ = 0;
    bool leaving_ = false;
    GameClock clock_before_;
    Random random_before_;
};

}  // namespace replay
