/*
 * Fills the main menu's labels from the progress store. The scores, marker colour and skin are
 * settled once at start, while the wallet is read again on each frame, so a balance stored while
 * the menu is open shows without reloading the scene.
 */
#include "menus/main_menu.h"

#include "shared/progress_keys.h"

void main_menu_controll::bind(FieldBinder& f) {
    f("cashText", cashText);
    f("emeraldText", emeraldText);
    f("scoreText", scoreText);
    f("maxScoreText", maxScoreText);
    coin_markers.bind(f);
    f("cash", cash);
    f("emerald", emerald);
    f("score", score);
    f("maxScore", maxScore);
    f("color", color);
    skins.bind(f);
    f("ball_type", ball_type);
}

void main_menu_controll::show_wallet() {
    emerald = store().get_int(keys::save_Emerald, 0);
    emeraldText.set_number(emerald);
    cash = store().get_int(keys::save_Cash, cash);  // a fresh install shows the scene's value
    cashText.set_number(cash);
}

void main_menu_controll::on_start() {
    show_wallet();
    // Drawn afresh at each start and not stored, so the coin marker can differ between visits.
    color = random_range(1, theme_count);
    ball_type = store().get_int(keys::Choose_ball);
    if (ball_type == 0) {  // first run: skin 1 is the skin in use
        store().set_int(keys::Choose_ball, 1);
        store().flush();
        // skins.show below uses the field, not the store.
        ball_type = 1;
    }
    score = store().get_int(keys::score);
    scoreText.set_number(score);
    maxScore = store().get_int(keys::maxScore);
    maxScoreText.set_number(maxScore);
    skins.show(ball_type);
    coin_markers.show(color);
}

void main_menu_controll::on_frame() { show_wallet(); }
