// The scripts of the game scene, registered under the class names its data uses.
#pragma once

class ScriptRegistry;

void register_gameplay(ScriptRegistry& r);
