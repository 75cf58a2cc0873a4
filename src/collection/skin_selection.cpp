/*
 * Lets the player pick the skin in use, with the stored choice as the only link between the
 * buttons. A click writes the skin number, and each button rereads it every frame to show or hide
 * its own marker. The row's label decides which balance fields, if any, a button binds and
 * refreshes.
 */
#include "collection/skin_selection.h"

#include "shared/progress_keys.h"

void SkinSelection::bind(FieldBinder& f) {
    f("choose", choose);
    if (row_.label == BalanceLabel::coins) {
        f("cash", cash);
        f("cashText", cashText);
        coin_markers.bind(f);
    } else if (row_.label == BalanceLabel::emeralds) {
        f("emerald", emerald);
        f("emeraldText", emeraldText);
    }
    f("click_L", click_L);
    Button::bind(f);  // no release clip
}

void SkinSelection::show_balance() {
    if (row_.label == BalanceLabel::coins) {
        cash = store().get_int(keys::save_Cash, 0);
        cashText.set_number(cash);
    } else if (row_.label == BalanceLabel::emeralds) {
        emerald = store().get_int(keys::save_Emerald, 0);
        emeraldText.set_number(emerald);
    }
}

void SkinSelection::on_start() {
    AudioS = own_sound_player();
    // Drawn once per visit, before the markers are shown, so the theme stays the same from frame
    // to frame.
    if (row_.label == BalanceLabel::coins) color_ = random_range(1, theme_count);
    show_balance();
    if (row_.label == BalanceLabel::coins) coin_markers.show(color_);
}

void SkinSelection::frame() {
    show_balance();
    // The default 0 matches no row, so no marker shows until a choice is stored.
    ball_choose_ = store().get_int(keys::Choose_ball, 0);
    choose.set_active(ball_choose_ == row_.skin);
}

// No test of ownership: what keeps an unbought skin from being chosen is its purchase button,
// which the scene lays over this one.
void SkinSelection::on_click() {
    ball_choose_ = row_.skin;
    store().set_int(keys::Choose_ball, ball_choose_);
    // Rows that don't flush leave the choice to a later flush.
    if (row_.flushes) store().flush();
    Audio(click_L);
}
