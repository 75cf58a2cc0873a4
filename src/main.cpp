// Ballclimb: kick a ball up an endless column of floors before the saws catch it.
#include <cstdio>
#include <iostream>

#include "game/app_setup.h"
#include "game/autoplay.h"
#include "game/register.h"
#include "game/store_file.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"
#include "shared/progress_store.h"

#ifndef BALLCLIMB_SOURCE_DIR
#define BALLCLIMB_SOURCE_DIR "."
#endif

namespace {

// Scenes and assets sit next to the build; BALLCLIMB_DATA overrides that for installed copies.
std::string data_root() {
    if (const char* d = std::getenv("BALLCLIMB_DATA"); d && *d) return d;
    return BALLCLIMB_SOURCE_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    options.identity = game_identity();
    set_log_name(options.identity.name);
    std::string message;
    switch (parse_options(argc, argv, autoplay_flags(), options, message)) {
        case ParseOutcome::exit_ok: return 0;
        case ParseOutcome::exit_bad: log_line(message); return 2;
        case ParseOutcome::run: break;
    }

    Autoplay autoplay(options, message);
    if (!message.empty()) {
        log_line(message);
        return 2;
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
    auto store = open_progress_store(progress_store_path(options.data_dir), store_options);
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
    if (options.import_store && !ProgressStore::import_json(*store, import_text, message)) {
        log_line(*options.import_store + ": " + message + "; the progress store was left as it was");
        return 2;
    }

    ScriptRegistry registry;
    register_game_scripts(registry);
    AppHooks hooks = game_hooks(*store);
    autoplay.attach(hooks);
    App app(options, registry, *store, data_root(), hooks);
    int code = app.run();
    if (options.dump_store) std::cout << ProgressStore::dump_json(*store) << std::endl;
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
