/*
 * Connects the advert tiles to the stored progress. Each script reads the store in its start hook
 * and acts later: one credits coins on a click, the other turns its number into one visible tile
 * every frame.
 */
#include "adverts/ad_tiles.h"

#include "platform/adverts.h"
#include "platform/engine.h"
#include "shared/progress_keys.h"
#include "shared/progress_store.h"

void ad_30::bind(FieldBinder& f) {
    f("click", click);
    f("cash", cash);
    f("waiting", waiting);
}

bool ad_30::advert_ready() const {
    AdService* ads = engine().adverts();
    return ads && ads->ready();
}

void ad_30::on_start() {
    cash = store().get_int(keys::save_Cash);
    if (AdService* ads = engine().adverts(); ads && ads->supported()) ads->initialise(ads->game_id(), false);
    Button::on_start();  // AudioS
    waiting.set_active(!advert_ready());
}

void ad_30::frame() { waiting.set_active(!advert_ready()); }

void ad_30::on_click() {
    if (!advert_ready()) return;  // no sound, no reward, no new initialisation
    Audio(click);
    // The readiness check above also rules out a null service, so this call needs no test.
    engine().adverts()->show();
    cash = saturating_add(store().get_int(keys::save_Cash), advert_reward);
    store().set_int(keys::save_Cash, cash);  // no flush: the next flush carries it
}

void adds_spawn::bind(FieldBinder& f) {
    f("ad", ad);
    f("add_type", add_type);
    f("adds", adds, tile_count);
}

void adds_spawn::on_start() {
    ad = store().get_int(keys::ad);
    if (ad != 0) return;  // drawn on an earlier visit: add_type stays 0
    add_type = random_range(0, tile_draw_max);
    store().set_int(keys::ad, 1);  // no flush
}

// Shares include both ends: 18 lies in 16 to 20 and gives 2.
int adds_spawn::tile_for(int n) {
    for (const TileShare& s : tile_shares)
        if (n >= s.first && n <= s.last) return s.tile;
    return -1;
}

// On a visit without a draw, add_type is 0, so the tile at 1 shows. A result of -1 shows nothing.
void adds_spawn::on_frame() {
    int tile = tile_for(add_type);
    if (tile >= 0 && tile < static_cast<int>(adds.size())) adds[tile].set_active(true);
}
