// The launch sequence, the navigation buttons and the main menu, registered under their class
// names.
#pragma once

class ScriptRegistry;

void register_menus(ScriptRegistry& r);
