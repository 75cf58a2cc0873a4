// The line across the top of the window while the progress is not being saved: what is wrong
// and what to do, over every scene and advert, drawn by the painter as the rest of the frame is.
// The app puts it there from what its store (or the host's storage) says; it knows nothing of
// the game, and the player need not look at a terminal to learn that a run is being lost.
#pragma once

#include <string>
#include <string_view>

#include "platform/scene/draw_list.h"

struct SaveBanner {
    std::string what;  // "Progress isn't being saved: the disk is full."
    std::string todo;  // what the game does meanwhile and what the player can do
};

// The banner for why the progress is not reaching its file (SettingsStore::not_saved_because,
// or the browser's storage refusing a save): the cause in a player's words, from the system's.
// `closing` when the player has closed the window and this run's progress would be lost.
SaveBanner save_banner_for(std::string_view why, bool closing = false);

// Draws it over `list`: a strip across the top of the game area, two lines of text.
void draw_save_banner(DrawList& list, const SaveBanner& banner);
