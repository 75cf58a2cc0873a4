/*
 * Passes one registry through each feature area's own registration function; a new area needs its
 * call added here to be included.
 */
#include "game/register.h"

#include "adverts/adverts.h"
#include "challenges/challenges.h"
#include "collection/collection.h"
#include "death_panel/death_panel.h"
#include "gameplay/gameplay.h"
#include "menus/menus.h"
#include "platform/script_registry.h"

void register_game_scripts(ScriptRegistry& r) {
    register_menus(r);
    register_gameplay(r);
    register_death_panel(r);
    register_challenges(r);
    register_adverts(r);
    register_collection(r);
}
