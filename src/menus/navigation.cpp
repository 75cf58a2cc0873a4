#include "menus/navigation.h"

#include "shared/progress_keys.h"
#include "shared/scenes.h"

void Button_play::on_click() {
    Audio(click);
    load_scene(scene::game);  // takes effect after this hook returns
    game = saturating_add(store().get_int(keys::game), 1);
    store().set_int(keys::game, game);  // no flush: the next flush carries it
}

void Button_back::on_click() {
    load_scene(scene::main_menu);
    Audio(click);
}

void circle_balls::on_click() {
    AudioS = own_sound_player();
    Audio(click);
    load_scene(scene::extra);
}

void circle_balls_challebge::on_click() {
    Audio(click_L);
    load_scene(scene::collection);
}
