// What the desktop and the browser builds of the game share around the engine: the game's
// name and icon, and its hooks into the app (a pause when the player leaves, the adverts'
// promotion).
#pragma once

#include "platform/app/app.h"

class Scene;
class SettingsStore;

AppIdentity game_identity();

// The hooks of a run on this store; the autoplay bot adds its own to them.
AppHooks game_hooks(SettingsStore& store);

// Whether a Back (Escape, the browser's Back) that nothing on `scene` took is kept all the same:
// in the game scene it is, even where Escape does nothing (the death panel), so that a game
// under way is never left by it.
bool keeps_untaken_back(const Scene& scene);
