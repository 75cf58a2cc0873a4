#include "collection/collection_entry.h"

#include "shared/scenes.h"

void Buttons_ball::bind(FieldBinder& f) {
    f("lightB", lightB);
    f("cash", cash);
    f("emerald", emerald);
    MenuButton::bind(f);  // click, click_l
}

void Buttons_ball::on_start() {
    cash = store().get_int(keys::save_Cash, 0);
    emerald = store().get_int(keys::save_Emerald, 0);
    AudioS = own_sound_player();
    for (std::size_t i = 0; i < skin_offers.size(); ++i)
        bought_[i] = store().get_int(keys::ball_bought(skin_offers[i].skin), 0);
    // Every skin is tested; once the light is on the later tests change nothing, and nothing here
    // ever switches it off.
    for (std::size_t i = 0; i < skin_offers.size(); ++i) {
        const SkinOffer& offer = skin_offers[i];
        if (can_buy(offer, bought_[i], offer.currency == Currency::coins ? cash : emerald)) lightB.set_active(true);
    }
}

void Buttons_ball::on_click() {
    load_scene(scene::collection);  // takes effect after this hook returns
    Audio(click);
}
