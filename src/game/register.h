// Every scene script of the game, registered under the class names the scene data uses.
#pragma once

class ScriptRegistry;

void register_game_scripts(ScriptRegistry& r);
