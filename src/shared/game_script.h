// What every scene script of the game reaches besides the engine: the progress store and its
// own sound player.
#pragma once

#include "platform/script.h"
#include "shared/progress_store.h"

// The player's sound switch (the main menu's settings) as stored: on unless turned off, so a
// store from before the switch plays sound.
inline bool sound_on(const ProgressStore& store) { return store.get_int(keys::sound_off) == 0; }

class GameScript : public Script {
protected:
    ProgressStore store() const { return ProgressStore(settings()); }

    // The object's own sound player, fetched by the start hook of every sounding class.
    SoundPlayer* AudioS = nullptr;
    // Plays the clip once on AudioS, over whatever it already plays; nothing while the player has
    // the sound turned off in the settings.
    void Audio(const Clip& clip) const {
        if (AudioS && sound_on(store())) AudioS->play_one_shot(clip);
    }
};
