/*
 * Refreshes the scores from the store while the panel is up, and passes an exit's tap to its
 * choose() unless a respawn is pending.
 */
#include "death_panel/game_over.h"

#include "death_panel/respawn_offers.h"
#include "shared/progress_keys.h"

void PanelScores::on_start() { best_at_start_ = store().get_int(keys::maxScore); }

void PanelScores::on_frame() {
    if (!panel || !panel->active_in_hierarchy()) return;
    // What the saw contact stored: this game's score and the best, this game's included.
    const int score = store().get_int(keys::score);
    score_text.set_number(score);
    best_text.set_number(store().get_int(keys::maxScore));
    // With 40 at the start, 41 shows it and 40 does not; the stored best would already include
    // this game.
    new_best.set_active(beaten(score, best_at_start_));
    watch.set_active(engine().playbacks().has(Playbacks::Game::last));
}

namespace {
bool respawn_on_its_way(const ObjectRef& respawn, const ObjectRef& respawn_1) {
    // An empty reference, or an object without a RespawnOffer, counts as nothing pending.
    for (const ObjectRef* offer : {&respawn, &respawn_1})
        if (GameObject* o = offer->get())
            if (const RespawnOffer* r = o->script<RespawnOffer>(); r && r->respawn_pending()) return true;
    return false;
}
}  // namespace

void PanelExit::on_click() {
    if (respawn_on_its_way(respawn, respawn_1)) return;
    Audio(click);
    choose();
}

void PlayAgain::choose() { start_counted_game(); }

void WatchLastGame::choose() { engine().playbacks().watch(Playbacks::Game::last, scene::main_menu); }
