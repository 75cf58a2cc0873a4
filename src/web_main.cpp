// Ballclimb in a phone's browser: the same game as main.cpp, started by the page. One tab at a
// time plays on the progress kept in the browser's lasting storage; every flush is copied there.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>

#include "game/app_setup.h"
#include "game/autoplay.h"
#include "game/register.h"
#include "game/replay.h"
#include "game/store_file.h"
#include "platform/app/app.h"
#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"
#include "platform/web/browser.h"
#include "platform/web/web_device.h"

namespace {

// The in-memory folder the progress lives in while the page is open, and the IndexedDB database
// that keeps it between visits.
constexpr const char* kProgressFolder = "/progress";
constexpr const char* kStorageName = "ballclimb-progress";

struct Game {
    browser::WebDevice device;  // vibration, Wake Lock, the page's backups, full screen, persistence
    std::unique_ptr<SettingsStore> store;
    ScriptRegistry registry;
    std::unique_ptr<App> app;
    std::unique_ptr<Autoplay> bot;  // the autoplay bot, when the page asks for one
    AppHooks bot_hooks;
    // Every game recorded, the last and the best kept beside the store (and so in IndexedDB).
    replay::Recorder recorder{std::nullopt, kProgressFolder, game_identity().version, 0};
    // The settings' best game, the death panel's last one and a shared link's, played back.
    replay::Watch watch{recorder, kProgressFolder};
    std::string playback_end;  // the game line of the last playback that ended
    bool stopped = false;      // after an import: no frame may write over it before the page reloads
};
Game* game = nullptr;  // lives as long as the page

Scene* scene_on_screen() { return game && game->app ? game->app->engine().scene() : nullptr; }

void start_game(const std::string& storage_error) {
    if (!storage_error.empty())
        browser::show_notice("Progress can't be kept in this browser (" + storage_error +
                             "): it lasts only while this page is open. Save a backup before you leave (SAVE A BACKUP "
                             "in the settings).");
    game = new Game;
    StoreOptions options;
    if (storage_error.empty()) options.after_write = browser::save_lasting_folder;
    options.log_pages_before_checkpoint = 1;  // a save copies the files whole: keep the log empty
    game->store = open_progress_store(std::string(kProgressFolder) + "/progress.db", options);
    browser::save_lasting_folder();  // a damaged file set aside at open is kept too
    if (const auto& copy = game->store->damaged_copy())
        browser::show_notice(
            "Your progress in this browser was damaged and could not be read: the game starts "
            "with new progress, and the damaged copy is kept in the browser's storage (" +
            copy->filename().string() + "). If you saved a backup, restore it (RESTORE A BACKUP in the settings).");
    register_game_scripts(game->registry);

    AppOptions app_options;
    app_options.identity = game_identity();
    // Scenes, assets and the font are preloaded at the root of the file system.
    AppHooks hooks = game_hooks(*game->store);
    // The window's banner says what the notice said, for as long as it is so.
    hooks.storage_trouble = [storage_error] {
        return storage_error.empty() ? browser::lasting_save_failure() : "no lasting storage (" + storage_error + ")";
    };
    hooks.before_step = [](Engine& engine) {
        if (game->bot_hooks.before_step) game->bot_hooks.before_step(engine);
        game->watch.frame(engine);
    };
    hooks.started = [](Engine& engine) {
        game->recorder.attach(engine);
        game->watch.attach(engine);
    };
    hooks.before_physics_step = [](Engine& engine) {
        if (game->bot_hooks.before_physics_step) game->bot_hooks.before_physics_step(engine);
        game->watch.step(engine);
    };
    game->watch.on_end = [](const std::string& line) { game->playback_end = line.empty() ? "{}" : line; };
    game->app = std::make_unique<App>(app_options, game->registry, *game->store, "", hooks);
    game->app->use_device(game->device);
    if (!game->app->start()) {
        browser::show_message("Ballclimb could not start (see the browser's console).");
        return;
    }
    // A hidden page gets no frames and may be killed: it goes to the background at once, which
    // flushes the store (and so copies it to lasting storage) and pauses a game in play.
    browser::on_visibility([](bool hidden) {
        HostEvent e;
        e.kind = hidden ? HostEvent::Kind::background : HostEvent::Kind::foreground;
        if (!game->stopped) game->app->deliver(e);
    });
    browser::run_frames([] { return !game->stopped && game->app->step(); });
}

}  // namespace

// For the page's backups (the settings' rows) and the browser tests: the progress as --dump-store prints it,
// and an import of that form (checked in full; "" when imported, else what was wrong). After an
// import the game stops; the page reloads to play on the imported progress.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* ballclimb_export_progress() {
    static std::string text;
    text = game ? export_progress(*game->store) : "";
    return text.c_str();
}
// The most bytes a backup may hold: the page refuses a longer text by its length alone, before
// it copies it anywhere.
EMSCRIPTEN_KEEPALIVE double ballclimb_import_limit() { return static_cast<double>(outside::max_store_bytes); }
// The backup's text comes as its bytes and their count, so that a NUL inside it is refused with
// the rest, as the desktop build refuses it, not cut off there; and a text over the size a
// backup may hold is refused before anything reads it, with the desktop's limit.
EMSCRIPTEN_KEEPALIVE const char* ballclimb_import_progress(const char* json, std::size_t length) {
    static std::string message;
    message.clear();
    if (!game) {
        message = "the game has not started yet";
    } else if (length > outside::max_store_bytes) {
        message = "the backup is " + std::to_string(length) + " bytes, more than the " +
                  std::to_string(outside::max_store_bytes >> 20) + " MB a backup may hold";
    } else if (!game->stopped && import_progress(*game->store, std::string_view(json, length), message)) {
        game->stopped = true;
        message.clear();
    } else if (message.empty()) {
        message = "the game has stopped; reload the page";
    }
    return message.c_str();
}
// For the browser tests, as the desktop tests' fixture does: the scene on screen, how many
// presses the game has taken, and where on the canvas (in its pixels) an active object's centre
// is, "x y", or "" when there is none.
EMSCRIPTEN_KEEPALIVE int ballclimb_scene() {
    Scene* scene = scene_on_screen();
    return scene ? scene->index() : -1;
}
EMSCRIPTEN_KEEPALIVE double ballclimb_presses() {
    return game && game->app ? static_cast<double>(game->app->engine().presses()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* ballclimb_object_point(const char* name) {
    static std::string text;
    text.clear();
    Scene* scene = scene_on_screen();
    if (GameObject* o = scene ? scene->find(name) : nullptr; o && o->active_in_hierarchy()) {
        const Vec2 p = game->app->engine().window_point(*o, {0, 0});
        text = std::to_string(p.x) + " " + std::to_string(p.y);
    }
    return text.c_str();
}
// The browser's Back (Android's, in a tab), as Escape on the desktop: it pauses a game in play,
// continues a paused one and closes a panel. 1 when the game kept it, and the page then keeps its
// history entry; 0 when nothing took it on a menu, and the Back leaves the page. In the game
// scene a Back is always kept, even where Escape does nothing (the death panel): a game under
// way is never left by it.
EMSCRIPTEN_KEEPALIVE int ballclimb_back() {
    if (!game || !game->app || game->stopped) return 0;
    const bool taken = game->app->press_key("escape");
    const Scene* scene = scene_on_screen();
    return taken || (scene && keeps_untaken_back(*scene)) ? 1 : 0;
}
// A recorded game from a shared link (its file's text, as bytes and their count) played back
// at once, on a store in memory, then the main menu: "" when it plays, else why it cannot.
EMSCRIPTEN_KEEPALIVE const char* ballclimb_watch(const char* text, std::size_t length) {
    static std::string message;
    message = !game || !game->app || game->stopped ? "the game has not started yet"
                                                   : game->watch.play_shared(std::string_view(text, length));
    return message.c_str();
}
// The game line of the last playback that ended, as --replay prints it ("" before any ended).
EMSCRIPTEN_KEEPALIVE const char* ballclimb_playback_end() { return game ? game->playback_end.c_str() : ""; }
// The autoplay bot takes over as one of its players ("tapper", "novice", ...; see --autoplay), or
// stops with ""; "" when done, else what is wrong. A demo, and the tests' way to a death.
EMSCRIPTEN_KEEPALIVE const char* ballclimb_autoplay(const char* player) {
    static std::string message;
    if (!game || !game->app) return "the game has not started yet";
    message = switch_autoplay(game->bot, game->bot_hooks, player);
    return message.c_str();
}
}

int main() {
    set_log_name(game_identity().name);
    browser::take_lock(
        kStorageName, [] { browser::open_lasting_folder(kProgressFolder, kStorageName, start_game); },
        [] {
            browser::show_message(
                "Ballclimb is already open in another tab or window of this browser. Play on there, or "
                "close it: this page then takes over with its progress.");
        });
    return 0;
}
