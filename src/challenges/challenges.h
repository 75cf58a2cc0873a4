// The challenge board, the 24 challenge cards and the main menu's entry button, registered under
// their class names.
#pragma once

class ScriptRegistry;

void register_challenges(ScriptRegistry& r);
