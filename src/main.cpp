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

    std::optional<std::string> record_file, replay_file;
    for (auto& [flag, value] : options.extra) {
        if (flag == "--record") record_file = value;
        if (flag == "--replay") replay_file = value;
        if (flag == "--replay-info") {
            replay::Recording r;
            if (!replay::read_file(value, r, message)) {
                log_line("--replay-info: " + message);
                return 2;
            }
            std::cout << replay::describe(r);
            return 0;
        }
    }
    if (replay_file && (autoplay.active() || options.input_file || options.import_store || record_file)) {
        log_line("--replay plays a recording alone: leave out --autoplay, --input, --import-store and --record");
        return 2;
    }
    std::unique_ptr<replay::Player> player;
    if (replay_file) {
        replay::Recording r;
        if (!replay::read_file(*replay_file, r, message)) {
            log_line("--replay: " + message);
            return 2;
        }
        const std::string here = replay::data_version(std::filesystem::path(data_root()) / "scenes");
        if (r.data_version != here) {
            log_line("--replay: " + *replay_file + " was recorded on the scene data " + r.data_version +
                     ", and this game has " + (here.empty() ? "none it can read" : here) +
                     "; play it with the game of that data (its version: " + r.game_version + ")");
            return 2;
        }
        player = std::make_unique<replay::Player>(std::move(r));
        player->adjust(options);
    }

    // Every input is read and checked before the store is opened: a bad one changes nothing.
    if (options.input_file) {
        std::vector<TimedInput> inputs;
        if (!read_input_file(*options.input_file, inputs, message)) {
            log_line(message);
            return 2;
        }
        options.inputs = std::move(inputs);
    }

    std::string import_text;
    if (options.import_store &&
        !outside::read_file(*options.import_store, outside::max_store_bytes, import_text, message)) {
        log_line("cannot read " + *options.import_store + " for --import-store: it " + message +
                 "; give the file that --dump-store wrote");
        return 2;
    }

    StoreOptions store_options;
    store_options.fold_on_a_thread = !options.headless;  // no frames to keep smooth
    // A headless run plays as fast as it can and flushes hundreds of times a second: folding the
    // log every few dozen pages syncs the disk more often than the frames cost (700 syncs in
    // 100,000 frames). Its log grows to 4 MiB first; a full disk still has the flush fold it at
    // once.
    if (options.headless) store_options.log_pages_before_checkpoint = 1024;
    // A playback touches nothing of the player's: its progress lives in memory for the run.
    auto store =
        player ? SettingsStore::in_memory() : open_progress_store(progress_store_path(options.data_dir), store_options);
    if (store->refused()) {
        log_line(*store->refused());
        return 2;
    }
    // Two copies writing one store would undo each other's progress: the second one stops.
    if (store->held_by()) {
        log_line(store_in_use_message(*store));
        return 2;
    }
    if (options.import_store && !store->durable()) {
        log_line(*options.import_store + ": not imported, since the progress store " + store->file().string() +
                 " cannot be written (see above); it was left as it was");
        return 2;
    }
    if (options.import_store && !import_progress(*store, import_text, message)) {
        log_line(*options.import_store + ": " + message + "; the progress store was left as it was");
        return 2;
    }

    ScriptRegistry registry;
    register_game_scripts(registry);
    AppHooks hooks = game_hooks(*store);
    autoplay.attach(hooks);
    // Every game is recorded: kept next to the store as the last and the best, and with --record
    // written to that file too.
    replay::Recorder recorder(record_file, progress_store_path(options.data_dir).parent_path(),
                              options.identity.version, static_cast<int>(autoplay.floor_cap()));
    // The settings' best game and the death panel's last one are watched from inside the game.
    replay::Watch watch(recorder, progress_store_path(options.data_dir).parent_path());
    if (player) {
        player->attach(hooks);
    } else {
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
