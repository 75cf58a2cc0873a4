/*
 * Small independent scripts that act on their own object: start handlers look up the body, draw
 * random numbers or read stored heights, and tap and trigger handlers react later.
 */
#include "gameplay/props.h"

#include "platform/scene/physics.h"
#include "shared/progress_keys.h"

void dead_ball::on_start() {
    rb = own_body();
    verticalImpulse = random_range(props::debris_kick_min, props::debris_kick_max);
    horizontalImpulse = random_range(props::debris_kick_min, props::debris_kick_max);
    // Each component is a whole number from -10 to 9, so a piece may fly up, down or, at 0 and 0,
    // get no push.
    if (rb) rb->apply_impulse({static_cast<float>(horizontalImpulse), static_cast<float>(verticalImpulse)});
}

void emeralds_spawn::on_start() {
    // Hidden before the draw, so the 498 losing numbers leave just the coin.
    emerald.set_active(false);
    chance = random_range(1, props::emerald_draw_max);
    if (chance == props::emerald_winning_number) {
        emerald.set_active(true);
        coin.set_active(false);
    }
}

void delete_::on_trigger_enter(GameObject& other) {
    if (!other.compare_tag("delete")) destroy(object());
}

void ball_sprain::on_start() {
    rb = own_body();
    AudioS = own_sound_player();
}

void ball_sprain::on_click() {
    // Without a body the tap still sounds.
    if (rb) rb->apply_impulse({0, verticalImpulse});
    Audio(jump);
}

void you_score::on_start() {
    MaxfloorY = store().get_float(keys::MaxFloorY);
    floorY = store().get_float(keys::floorY);
    if (floorY > MaxfloorY) {
        MaxfloorY = floorY;
        store().set_float(keys::MaxFloorY, MaxfloorY);  // no flush
    }
    // A record of 40 puts the line at 32.5, relative to the parent.
    object().set_local_position({0, MaxfloorY - props::record_below_floor, props::record_depth});
}
