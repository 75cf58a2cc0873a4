#include "menus/navigation.h"

#include "menus/scenes.h"
#include "platform/script_registry.h"
#include "shared/progress_keys.h"

void Button_play::on_click() {
    Audio(click);
    load_scene(scene::game);  // takes effect after this hook returns
    game = store().get_int(keys::game) + 1;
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

void register_navigation(ScriptRegistry& r) {
    r.add<LaunchWait>("eClick", LaunchStep{startup_seconds, scene::loading});
    r.add<LaunchWait>("loading", LaunchStep{loading_seconds, scene::main_menu});
    r.add<Button_play>("Button_play");
    r.add<Button_settings>("Button_settings");
    r.add<Button_back>("Button_back");
    r.add<circle_balls>("circle_balls");
    r.add<circle_balls_challebge>("circle_balls_challebge");
}
