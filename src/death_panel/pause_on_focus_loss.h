// When the window loses focus or the app goes to the background in the middle of a game, the
// game pauses as if the player had released the pause button, so whoever comes back finds the
// pause menu and not a ball that fell onto a saw meanwhile.
#pragma once

class Engine;

// Performs the release of the scene's live `Button_pause` when its menu is closed. Nothing
// happens in scenes without one, while it is hidden (the death sequence and the death panel),
// while the menu is open already or during a playback of a recorded game. True when it paused the game.
bool pause_on_focus_loss(Engine& engine);
