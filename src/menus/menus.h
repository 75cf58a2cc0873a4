// The launch sequence, the navigation buttons, the main menu and its settings panel, registered
// under their class names.
#pragma once

class ScriptRegistry;

void register_menus(ScriptRegistry& r);
