// Recording every game, playing one back (--replay), and watching one from inside the game: the
// engine's side of replays. The format itself is read and written in replay.cpp.
#include "game/replay.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "gameplay/autopilot.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene/object.h"
#include "platform/store/settings_store.h"
#include "shared/progress_keys.h"
#include "shared/progress_store.h"
#include "shared/scenes.h"

namespace replay {

namespace {

const char* touch_kind(Engine::Touch t) {
    switch (t) {
        case Engine::Touch::press: return "p";
        case Engine::Touch::release_over: return "r";
        case Engine::Touch::release_off: return "o";
    }
    return "p";
}

std::string score_now(Engine& engine) {
    GameObject* s = engine.scene() ? engine.scene()->find("scoreText") : nullptr;
    return s ? s->text() : std::string();
}

}  // namespace

// ---- recording ----------------------------------------------------------------------------

Recorder::Recorder(std::optional<std::string> record_file, std::filesystem::path keep_dir, std::string game_version,
                   int floor_cap)
    : record_file_(std::move(record_file)),
      keep_dir_(std::move(keep_dir)),
      game_version_(std::move(game_version)),
      floor_cap_(floor_cap) {}

void Recorder::attach(Engine& engine) {
    engine_ = &engine;
    engine.before_scene_load = [this, &engine](int index, std::optional<float> load_scale) {
        if (recording_) end(engine, "left");
        if (index == scene::game && !held_) begin(engine, load_scale);
    };
    engine.on_touch = [this, &engine](const GameObject& o, Engine::Touch t) {
        if (!recording_ || !engine.scene() || engine.scene()->index() != scene::game || !plain_name(o.name())) return;
        auto it = std::find(rec_.objects.begin(), rec_.objects.end(), o.name());
        const int index = static_cast<int>(it - rec_.objects.begin());
        if (it == rec_.objects.end()) rec_.objects.push_back(o.name());
        const long long step = static_cast<long long>(engine.physics_steps() - base_);
        rec_.inputs.push_back({step, touch_kind(t)[0], index});
    };
}

const std::string& Recorder::scene_data_version() {
    if (data_version_.empty() && engine_) data_version_ = data_version(engine_->config().scenes_dir);
    return data_version_;
}

void Recorder::begin(Engine& engine, std::optional<float> load_scale) {
    rec_ = Recording{};
    rec_.game_version = game_version_;
    rec_.data_version = scene_data_version();
    rec_.seed = engine.config().seed;
    rec_.draws = engine.random().draws();
    rec_.clock = engine.clock().time();
    rec_.unscaled = engine.clock().unscaled_time();
    rec_.stepped = engine.stepped_time();
    rec_.ahead = engine.accumulator();
    rec_.scale = engine.clock().time_scale();
    rec_.load_scale = load_scale;
    rec_.floor_cap = floor_cap_;
    rec_.store = ProgressStore::dump_json(engine.settings());
    base_ = engine.physics_steps();
    recording_ = true;
}

void Recorder::end(Engine& engine, const char* how) {
    recording_ = false;
    rec_.ended = true;
    rec_.end_step = static_cast<long long>(engine.physics_steps() - base_);
    rec_.end_how = how;
    rec_.score = std::atoi(score_now(engine).c_str());
    if (rec_.end_step == 0) return;  // a scene left before it ran a step was no game
    const std::string text = to_text(rec_);
    std::string error;
    if (record_file_ && !write_file(*record_file_, text, error)) log_line("--record: " + error);
    if (!keep_dir_.empty()) keep(text);
}

void Recorder::finish() {
    if (recording_ && engine_) end(*engine_, "stopped");
}

// The last game always; the best when it scored more than the one kept (or none is kept). A kept
// best that does not read is set aside, never written over.
void Recorder::keep(const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(keep_dir_, ec)) return;  // no store folder: nothing is kept
    std::string error;
    bool ok = write_file(keep_dir_ / last_file, text, error);
    const fs::path best = keep_dir_ / best_file;
    Recording kept;
    std::string why;
    bool better = true;
    if (fs::exists(fs::symlink_status(best, ec))) {
        if (read_file(best.string(), kept, why)) {
            better = rec_.score > kept.score;
        } else {
            fs::path aside = best.string() + ".damaged";
            for (int i = 2; fs::exists(fs::symlink_status(aside, ec)); ++i)
                aside = best.string() + ".damaged-" + std::to_string(i);
            fs::rename(best, aside, ec);
            if (ec) {
                better = false;  // it stays where it is, unread and unchanged
                error = "cannot set aside the unreadable " + best.string() + ": " + ec.message();
                ok = false;
            } else {
                log_line("the best game's recording " + why + "; it was moved to " + aside.string());
            }
        }
    }
    if (better && ok) ok = write_file(best, text, error);
    if (!ok && !said_trouble_) {
        said_trouble_ = true;
        log_line("the game's recording was not kept: " + error);
    }
}

// ---- playback -----------------------------------------------------------------------------

// Frames a playback waits for a game that does not move (a minute at 60 Hz).
constexpr int stall_frames = 3600;

Player::Player(Recording r) : rec_(std::move(r)), store_(SettingsStore::in_memory()) {
    std::string error;
    if (!ProgressStore::import_json(*store_, rec_.store, error)) {
        log_line("the recording's progress does not read: " + error);
        failed_ = true;
    }
}
Player::~Player() = default;

void Player::adjust(AppOptions& options) const {
    options.first_scene = scene::game;
    options.seed = rec_.seed;
}

void Player::attach(AppHooks& hooks) {
    hooks.started = [this](Engine& e) {
        e.set_playbacks(*this);
        begin(e);
    };
    // Inputs go in before the physics step they were stamped with; a paused game, which runs no
    // step, takes its own (the continue) at the frame's start.
    hooks.before_step = [this](Engine& e) { frame(e); };
    hooks.before_physics_step = [this](Engine& e) { step(e); };
    hooks.finished = [this](Engine& e) {
        const bool over = left_ || done(e);
        if (over && !printed_ && !last_line_.empty()) {
            std::cout << last_line_ << std::endl;
            printed_ = true;
        }
        return over;
    };
    // A lost focus pauses no playback; Escape (which no object of it takes) or closing leaves it.
    hooks.event = [this](Engine&, const HostEvent& e) {
        if (e.kind == HostEvent::Kind::key_down && e.key == "escape") left_ = true;
    };
}

void Player::begin(Engine& engine) {
    engine.swap_store_at_load(store_.get());
    engine.random().seed(rec_.seed);
    engine.random().skip(rec_.draws);
    engine.clock().restore(rec_.clock, rec_.unscaled, rec_.load_scale.value_or(rec_.scale));
    engine.resume_physics_at(rec_.stepped, rec_.ahead);
    base_ = engine.physics_steps();
    engine.touch_gate = [this](const GameObject& o) { return delivering_ || o.compare_tag(control_tag); };
    watcher_ = std::make_unique<Autopilot>(engine, expert_player, rec_.seed);
    watcher_->set_watch_only(true);
    watcher_->set_floor_cap(rec_.floor_cap);
}

void Player::end(Engine& engine) {
    engine.touch_gate = nullptr;
    engine.swap_store_at_load(nullptr);
}

// Every input stamped at or before the step about to run.
void Player::deliver(Engine& engine, long long step) {
    if (!engine.scene() || engine.scene()->index() != scene::game) return;
    const long long here = step - static_cast<long long>(base_);
    delivering_ = true;
    while (next_ < rec_.inputs.size() && rec_.inputs[next_].step <= here) {
        const Input& in = rec_.inputs[next_++];
        const std::string& name = rec_.objects[static_cast<std::size_t>(in.object)];
        if (in.kind == 'p')
            engine.press(name);
        else
            engine.release(name, in.kind == 'r');
    }
    delivering_ = false;
}

void Player::frame(Engine& engine) { deliver(engine, static_cast<long long>(engine.physics_steps())); }

// Before each physics step, as the bot that played it looked: the watcher reads the game, then the
// step's inputs go in.
void Player::step(Engine& engine) {
    watcher_->before_step();
    deliver(engine, static_cast<long long>(engine.physics_steps()));
}

bool Player::done(Engine& engine) {
    if (failed_) return true;
    const long long here = static_cast<long long>(engine.physics_steps() - base_);
    // The game stands still with nothing of the recording due to move it (an advert shown, which
    // a recording does not hold): the playback ends there rather than wait for ever.
    const bool due = next_ < rec_.inputs.size() && rec_.inputs[next_].step <= here;
    stalled_ = here == last_here_ && !due ? stalled_ + 1 : 0;
    last_here_ = here;
    if (stalled_ > stall_frames) {
        log_line("the playback stopped at step " + std::to_string(here) +
                 ": the game waits there for something the recording does not hold (an advert?)");
        failed_ = true;
        return true;
    }
    // A recording with no end (none the game writes) ends at its last input.
    const long long end = rec_.ended ? rec_.end_step : rec_.inputs.empty() ? 0 : rec_.inputs.back().step + 1;
    const bool over = here >= end || !engine.scene() || engine.scene()->index() != scene::game;
    if (auto r = watcher_->take_result()) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "{\"floors\": %d, \"score\": %d, \"coins\": %d, \"emeralds\": %d, \"seconds\": %.2f, "
                      "\"death\": \"%s\"}",
                      r->floors, r->score, r->coins, r->emeralds, r->seconds, r->death.c_str());
        last_line_ = buf;
    }
    return over;
}

// ---- watching from inside the game ----------------------------------------------------------

Watch::Watch(Recorder& recorder, std::filesystem::path keep_dir)
    : recorder_(recorder), keep_dir_(std::move(keep_dir)) {}
Watch::~Watch() = default;

void Watch::attach(Engine& engine) {
    engine_ = &engine;
    engine.set_playbacks(*this);
    inner_ = std::move(engine.before_scene_load);
    engine.before_scene_load = [this, &engine](int index, std::optional<float> time_scale) {
        scene_load(engine, index, time_scale);
    };
}

// The game just played is the recorder's, whole once the load that starts its playback has ended
// it; the best is the file, when it reads and was recorded on this game's scene data.
bool Watch::take(Game game, Recording& out) const {
    if (game == Game::last) {
        out = recorder_.current();
        return out.ended && out.end_step > 0;
    }
    if (keep_dir_.empty() || !engine_) return false;
    std::string why;
    return read_file((keep_dir_ / best_file).string(), out, why) && out.data_version == recorder_.scene_data_version();
}

bool Watch::has(Game game) const {
    if (watching() || !engine_) return false;
    if (game == Game::last)
        return engine_->scene() && engine_->scene()->index() == scene::game && recorder_.recording();
    Recording r;
    return take(game, r);
}

bool Watch::watch(Game game, int back_to) {
    if (!has(game)) return false;
    pending_ = game;
    back_to_ = back_to;
    recorder_.hold(true);
    engine_->request_scene(scene::game);
    return true;
}

std::string Watch::play_shared(std::string_view text) {
    Recording r;
    std::string why;
    if (!engine_) return "the game has not started yet";
    if (watching()) return "a recording is being played already";
    if (text.size() > max_bytes) return "the recording is longer than any game's";
    if (!from_text(text, r, why)) return "the recording " + why;
    if (r.data_version != recorder_.scene_data_version())
        return "the recording was made by another version of the game (" + r.game_version + ")";
    given_ = std::move(r);
    back_to_ = scene::main_menu;
    recorder_.hold(true);
    engine_->request_scene(scene::game);
    return "";
}

void Watch::leave() {
    if (!player_ || leaving_ || !engine_) return;
    leaving_ = true;
    engine_->request_scene(back_to_, 1.0f);
}

void Watch::frame(Engine& engine) {
    if (!player_ || leaving_) return;
    if (player_->done(engine)) {
        leave();
        return;
    }
    player_->frame(engine);
}

void Watch::step(Engine& engine) {
    if (player_ && !leaving_) player_->step(engine);
}

void Watch::scene_load(Engine& engine, int index, std::optional<float> time_scale) {
    if (inner_) inner_(index, time_scale);  // a game in play ends here; while held none begins
    if (pending_ || given_) {
        Recording r;
        const bool ok = given_ ? (r = std::move(*given_), true) : take(*pending_, r);
        pending_.reset();
        given_.reset();
        if (!ok) {
            recorder_.hold(false);  // this load is the player's own game, recorded
            if (inner_ && index == scene::game) inner_(index, time_scale);
            return;
        }
        clock_before_ = engine.clock();
        random_before_ = engine.random();
        player_ = std::make_unique<Player>(std::move(r));
        // The playback is heard as the player has the sound now, not as it was then.
        ProgressStore(player_->store())
            .set_int(keys::sound_off, ProgressStore(engine.settings()).get_int(keys::sound_off));
        player_->begin(engine);
    } else if (player_ && leaving_) {
        const std::string line = player_->end_line();
        player_->end(engine);
        player_.reset();
        leaving_ = false;
        engine.clock() = clock_before_;
        engine.random() = random_before_;
        recorder_.hold(false);
        if (on_end) on_end(line);
    }
}

}  // namespace replay
