#include "death_panel/respawn_offers.h"

#include <memory>

#include "gameplay/chasers.h"
#include "gameplay/control.h"
#include "gameplay/props.h"
#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/scene/scene.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

void RespawnOffer::bind_panel(FieldBinder& f) {
    f("ball", ball);
    f("dead_background", dead_background);
    f("respawn", respawn);
    f("respawn_1", respawn_1);
    f("hearth", hearth);
    f("no_thanks", no_thanks);
    f("pause_button", pause_button);
    f("floorY", floorY);
}

void RespawnOffer::bind_skin(FieldBinder& f) {
    skins.bind(f);
    f("ball_type", ball_type);
    f("respawnA", respawnA);
}

bool RespawnOffer::any_respawn_pending() const {
    if (pending_) return true;
    for (const ObjectRef* offer : {&respawn, &respawn_1})
        if (GameObject* o = offer->get())
            if (const RespawnOffer* other = o->script<RespawnOffer>(); other && other->pending_) return true;
    return false;
}

void RespawnOffer::Respawn() {
    // The burst's pieces go: left lying on a saw they would ride up the column with it.
    for (const auto& root : scene().roots())
        if (!root->destroyed() && root->script<dead_ball>()) destroy(*root);
    skins.show(ball_type);
    floorY = store().get_float(keys::floorY);
    GameObject* b = ball.get();
    Control* control = b ? b->script<Control>() : nullptr;
    if (b) {
        // Over solid floor: a ball that came back over a gap fell through it before any tap.
        const float y = floorY - respawn_depth;
        b->set_local_position({control ? control->respawn_x(y) : 0.0f, y, 1});
        if (control) control->clear_saws_of_floor_at(y);
        // The chase starts again from here: the saws drop below the ball at once.
        restart_chase(scene(), b->position().y);
    }
    ball.set_active(true);
    // The ball and the chase wait for the player's first tap.
    if (control) control->wait_for_first_tap();
    respawn.set_active(false);
    respawn_1.set_active(false);
    dead_background.set_active(false);
    no_thanks.set_active(false);
    hearth.set_active(false);
    pause_button.set_active(true);
    pending_ = false;  // the offers take taps again at the next death
}

// ---- the advert offer ------------------------------------------------------------------------

void respawn_button::bind(FieldBinder& f) {
    bind_panel(f);
    menu.bind(f);
    f("deadballs", deadballs);
    bind_skin(f);
}

void respawn_button::on_start() {
    if (AdService* ads = engine().adverts(); ads && ads->supported()) ads->initialise(ads->game_id(), false);
    ball_type = store().get_int(keys::Choose_ball);
    AudioS = own_sound_player();
}

void respawn_button::on_click() {
    if (any_respawn_pending()) return;
    AdService* ads = engine().adverts();
    if (!ads) return;
    if (ads->ready()) {
        // The game stands still while the advert is on screen; the respawn follows its close.
        // The scene may be gone by then (the app quit meanwhile): then nothing is left to do.
        std::weak_ptr<GameObject> self = object().weak_from_this();
        pending_ = true;
        bool shown = ads->show([this, self] {
            if (auto o = self.lock(); o && !o->destroyed()) invoke(respawn_later_, respawn_delay);
        });
        if (!shown) pending_ = false;
    } else if (ads->supported()) {
        ads->initialise(ads->game_id(), false);
    }
}

// ---- the emerald offer -----------------------------------------------------------------------

void respawn_1_button::bind(FieldBinder& f) {
    bind_panel(f);
    f("emerald", emerald);
    bind_skin(f);
}

void respawn_1_button::on_start() {
    ball_type = store().get_int(keys::Choose_ball);
    AudioS = own_sound_player();
}

void respawn_1_button::on_click() {
    if (any_respawn_pending()) return;
    emerald = store().get_int(keys::save_Emerald);
    floorY = store().get_float(keys::floorY);
    if (emerald < respawn_price) return;
    emerald -= respawn_price;
    store().set_int(keys::save_Emerald, emerald);  // no flush: the next flush carries it
    Audio(respawnA);
    invoke(respawn_later_, respawn_delay);
    pending_ = true;
}

// ---- no thanks -------------------------------------------------------------------------------

void no_thanks::on_click() {
    Audio(click_L);
    invoke(loaded_later_, decline_delay);
}

void no_thanks::Loaded() { load_scene(scene::main_menu); }
