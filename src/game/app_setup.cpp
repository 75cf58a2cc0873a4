#include "game/app_setup.h"

#include "collection/house_promotion.h"
#include "death_panel/pause_on_focus_loss.h"
#include "platform/scene/scene.h"
#include "shared/scenes.h"

#ifndef BALLCLIMB_VERSION
#define BALLCLIMB_VERSION "0"
#endif

AppIdentity game_identity() {
    return {"ballclimb",
            "Ballclimb",
            "ballclimb",
            BALLCLIMB_VERSION,
            "art/app_icon.png",
            "Controls:\n"
            "  tap the left or the right half of the screen (a mouse click is a tap), or the arrow\n"
            "  keys or A and D, to kick the ball up and towards that side; both at once kick it up\n"
            "  Enter or Space      start a game from the main menu\n"
            "  Escape (Back)       pause and continue; close the settings; back to the menu from the\n"
            "                      ball collection and the challenge board\n"};
}

AppHooks game_hooks(SettingsStore& store) {
    AppHooks hooks;
    // A game left for another window, app or tab waits in its pause menu.
    hooks.event = [](Engine& engine, const HostEvent& e) {
        if (e.kind != HostEvent::Kind::focus_lost && e.kind != HostEvent::Kind::background) return;
        // Paused, the screen may sleep at once: the next frame, which would say so, may be
        // long in coming to a hidden page.
        if (pause_on_focus_loss(engine)) engine.device().keep_awake(false);
    };
    hooks.house_promotion = house_promoter(store);  // the skins still to buy
    return hooks;
}

bool keeps_untaken_back(const Scene& scene) { return scene.index() == scene::game; }
