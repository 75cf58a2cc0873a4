#include "game/register.h"

#include "death_panel/death_panel.h"
#include "gameplay/gameplay.h"
#include "menus/main_menu.h"
#include "menus/navigation.h"
#include "platform/script_registry.h"

void register_game_scripts(ScriptRegistry& r) {
    register_navigation(r);
    register_main_menu(r);
    register_gameplay(r);
    register_death_panel(r);
}
