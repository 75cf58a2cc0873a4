/*
 * Click handlers that pair a sound with a scene change; Button_play leaves that change to
 * start_counted_game and stores its result.
 */
#include "menus/navigation.h"

#include "shared/scenes.h"

void Button_play::on_click() {
    Audio(click);
    game = start_counted_game();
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
