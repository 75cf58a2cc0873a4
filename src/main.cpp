// Ballclimb: kick a ball up an endless column of floors before the saws catch it.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "game/app_setup.h"
#include "game/autoplay.h"
#include "game/register.h"
#include "game/replay.h"
#include "game/store_file.h"
#include "platform/app/app.h"
#include "platform/data_root.h"
#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"

#ifndef BALLCLIMB_SOURCE_DIR
#define BALLCLIMB_SOURCE_DIR "."
#endif
#ifndef BALLCLIMB_DATA_FROM_BIN
#define BALLCLIMB_DATA_FROM_BIN ""
#endif

namespace {

// Scenes and assets: BALLCLIMB_DATA when set; an installed copy's beside its program
// (bin/../share/ballclimb); else the source folder of the build tree.
std::string data_root() {
    return find_data_root(std::getenv("BALLCLIMB_DATA"), running_program_folder(), BALLCLIMB_DATA_FROM_BIN,
                          BALLCLIMB_SOURCE_DIR);
}

// What --record, --replay and --replay-info ask of the run.
struct ReplayFlags {
    std::optional<std::string> record, replay, info;
};

ReplayFlags replay_flags(const AppOptions& options) {
    ReplayFlags f;
    for (auto& [flag, value] : options.extra) {
        if (flag == "--record") f.record = value;
        if (flag == "--replay") f.replay = value;
        if (flag == "--replay-info") f.info = value;
    }
    return f;
}

// The recording --replay plays, read and checked against this game's scene data; nullptr (said)
// when it cannot be played.
std::unique_ptr<replay::Player> open_playback(const std::string& file) {
    replay::Recording r;
    std::string message;
    if (!replay::read_file(file, r, message)) {
        log_line("--replay: " + message);
        return nullptr;
    }
    const std::string here = replay::data_version(std::filesystem::path(data_root()) / "scenes");
    if (r.data_version != here) {
        log_line("--replay: " + file + " was recorded on the scene data " + r.data_version + ", and this game has " +
                 (here.empty() ? "none it can read" : here) +
                 "; play it with the game of that data (its version: " + r.game_version + ")");
        return nullptr;
    }
    return std::make_unique<replay::Player>(std::move(r));
}

// Every input the run was given (timed input, a store to import), read and checked before the
// store is opened, so that a bad one changes nothing; false (said) for a bad one.
bool read_inputs(AppOptions& options, std::string& import_text) {
    std::string message;
    if (options.input_file) {
        std::vector<TimedInput> inputs;
        if (!read_input_file(*options.input_file, inputs, message)) {
            log_line(message);
            return false;
        }
        options.inputs = std::move(inputs);
    }
    if (options.import_store &&
        !outside::read_file(*options.import_store, outside::max_store_bytes, import_text, message)) {
        log_line("cannot read " + *options.import_store + " for --import-store: it " + message +
                 "; give the file that --dump-store wrote");
        return false;
    }
    return true;
}

// The progress store of the run, with the import done: the player's (a playback's lives in
// memory, touching nothing of the player's); nullptr (said) when the run cannot go on with it.
std::unique_ptr<SettingsStore> open_store(const AppOptions& options, bool playback, const std::string& import_text) {
    StoreOptions store_options;
    store_options.fold_on_a_thread = !options.headless;  // no frames to keep smooth
    // A headless run plays as fast as it can and flushes hundreds of times a second: folding the
    // log every few dozen pages syncs the disk more often than the frames cost (700 syncs in
    // 100,000 frames). Its log grows to 4 MiB first; a full disk still has the flush fold it at
    // once.
    if (options.headless) store_options.log_pages_before_checkpoint = 1024;
    auto store = playback ? SettingsStore::in_memory()
                          : open_progress_store(progress_store_path(options.data_dir), store_options);
    std::string message;
    if (store->refused()) {
        log_line(*store->refused());
    } else if (store->held_by()) {
        // Two copies writing one store would undo each other's progress: the second one stops.
        log_line(store_in_use_message(*store));
    } else if (options.import_store && !store->durable()) {
        log_line(*options.import_store + ": not imported, since the progress store " + store->file().string() +
                 " cannot be written (see above); it was left as it was");
    } else if (options.import_store && !import_progress(*store, import_text, message)) {
        log_line(*options.import_store + ": " + message + "; the progress store was left as it was");
    } else {
        return store;
    }
    return nullptr;
}

// Every game is recorded (kept next to the store as the last and the best, and with --record
// written to that file too), and the settings' best game and the death panel's last one are
// watched from inside the game, beside the bot's hooks; a --replay run plays its recording alone.
void attach_replays(AppHooks& hooks, replay::Player* player, replay::Recorder& recorder, replay::Watch& watch) {
    if (player) {
        player->attach(hooks);
        return;
    }
    hooks.started = [&recorder, &watch](Engine& e) {
        recorder.attach(e);
        watch.attach(e);
    };
    hooks.before_step = [&watch, bot = std::move(hooks.before_step)](Engine& e) {
        if (bot) bot(e);
        watch.frame(e);
    };
    hooks.before_physics_step = [&watch, bot = std::move(hooks.before_physics_step)](Engine& e) {
        if (bot) bot(e);
        watch.step(e);
    };
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    options.identity = game_identity();
    set_log_name(options.identity.name);
    std::string message;
    std::vector<ExtraFlag> flags = autoplay_flags();
    for (ExtraFlag& f : replay::flags()) flags.push_back(std::move(f));
    switch (parse_options(argc, argv, flags, options, message)) {
        case ParseOutcome::exit_ok: return 0;
        case ParseOutcome::exit_bad: log_line(message); return 2;
        case ParseOutcome::run: break;
    }
    Autoplay autoplay(options, message);
    if (!message.empty()) {
        log_line(message);
        return 2;
    }

    const ReplayFlags replays = replay_flags(options);
    if (replays.info) {
        replay::Recording r;
        if (!replay::read_file(*replays.info, r, message)) {
            log_line("--replay-info: " + message);
            return 2;
        }
        std::cout << replay::describe(r);
        return 0;
    }
    if (replays.replay && (autoplay.active() || options.input_file || options.import_store || replays.record)) {
        log_line("--replay plays a recording alone: leave out --autoplay, --input, --import-store and --record");
        return 2;
    }
    std::unique_ptr<replay::Player> player;
    if (replays.replay) {
        if (!(player = open_playback(*replays.replay))) return 2;
        player->adjust(options);
    }

    std::string import_text;
    if (!read_inputs(options, import_text)) return 2;
    std::unique_ptr<SettingsStore> store = open_store(options, player != nullptr, import_text);
    if (!store) return 2;

    ScriptRegistry registry;
    register_game_scripts(registry);
    AppHooks hooks = game_hooks(*store);
    autoplay.attach(hooks);
    const std::filesystem::path keep_dir = progress_store_path(options.data_dir).parent_path();
    replay::Recorder recorder(replays.record, keep_dir, options.identity.version,
                              static_cast<int>(autoplay.floor_cap()));
    replay::Watch watch(recorder, keep_dir);
    attach_replays(hooks, player.get(), recorder, watch);
    App app(options, registry, *store, data_root(), hooks);
    int code = app.run();
    recorder.finish();
    if (player && player->failed() && code == 0) code = 2;
    if (options.dump_store) std::cout << export_progress(player ? player->store() : *store) << std::endl;
    // Said plainly, last: a run whose progress is lost must not look like one that was saved,
    // to whoever started it (a launcher, a script) as to the player, whom the window's banner
    // told before it closed. So a window's run exits with 3 as a headless one does.
    store->flush();
    if (!store->unsaved_keys().empty()) {
        log_line(unsaved_progress_message(*store));
        if (code == 0) code = 3;
    }
    return code;
}
