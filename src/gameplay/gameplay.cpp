/*
 * Ties the class names in the scene data to the script types that run them.
 */
#include "gameplay/gameplay.h"

#include <string>

#include "gameplay/chasers.h"
#include "gameplay/control.h"
#include "gameplay/props.h"
#include "platform/script_registry.h"

void register_gameplay(ScriptRegistry& r) {
    r.add<Control>("Control");
    // One type serves four names; the row given to each sets its column, distance and step.
    for (const SawRow& row : saw_rows) r.add<ChasingSaw>(std::string(row.class_name), row);
    r.add<Empty>("Empty");
    r.add<ChaseThreat>("ChaseThreat");
    r.add<dead_ball>("dead_ball");
    r.add<emeralds_spawn>("emeralds_spawn");
    r.add<delete_>("delete");
    r.add<ball_sprain>("ball_sprain");
    r.add<you_score>("you_score");
}
