// The ball collection: its entry in the main menu with the offer light, the 24 skin selection
// buttons and the 23 purchase buttons, registered under their class names.
#pragma once

class ScriptRegistry;

void register_collection(ScriptRegistry& r);
