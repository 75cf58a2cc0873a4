#include "death_panel/pause_menu.h"

#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {
bool shown(const ObjectRef& o) { return o && o->active_in_hierarchy(); }
}  // namespace

void Button_pause::released() {
    set_time_scale(0);
    store().set_int(keys::is_paused, 1);
    store().flush();
    menu.button_2.set_active(false);
    menu.button_1.set_active(false);
    menu.continued.set_active(true);
    menu.restart.set_active(true);
    menu.quit.set_active(true);
    menu.background.set_active(true);
}

bool Button_pause::menu_open() const { return shown(menu.continued) || shown(menu.background); }

void Button_pause_2::released() {
    set_time_scale(1);
    store().set_int(keys::is_paused, 0);  // no flush: the next flush carries it
    pause_button_1.set_active(true);
    menu.button_1.set_active(true);
    menu.button_2.set_active(true);
    menu.continued.set_active(false);
    menu.restart.set_active(false);
    menu.quit.set_active(false);
    menu.background.set_active(false);
}

void button_continued::on_click() {
    set_time_scale(1);
    button_1.set_active(true);
    button_2.set_active(true);
    restart.set_active(false);
    quit.set_active(false);
    background.set_active(false);
    object().set_active(false);
}

// Restart and quit leave the menu by a scene load, which takes effect after this hook returns.
// The pause button's release may still run in the same frame (a second finger lifting) and set
// the scale to 0 again, so the load itself also carries the scale the next scene starts at.
void button_restart::on_click() {
    load_scene(scene::game, 1);
    set_time_scale(1);
}

void button_quit::on_click() {
    load_scene(scene::main_menu, 1);
    set_time_scale(1);
}
