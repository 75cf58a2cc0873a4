// The death panel's respawn offers and the pause menu, registered under their class names.
#pragma once

class ScriptRegistry;

void register_death_panel(ScriptRegistry& r);
