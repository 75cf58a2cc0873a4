/*
 * Fills the caller's registry, pairing each script type with a string name.
 */
#include "adverts/adverts.h"

#include "adverts/ad_tiles.h"
#include "platform/script_registry.h"

void register_adverts(ScriptRegistry& r) {
    r.add<ad_30>("ad_30");
    r.add<adds_button>("adds_button");
    r.add<adds_spawn>("adds_spawn");
}
