// The ball collection: its entry in the main menu with the offer light, the skin selection
// buttons, the purchase buttons and their prices, registered under their class names.
#pragma once

class ScriptRegistry;

void register_collection(ScriptRegistry& r);
