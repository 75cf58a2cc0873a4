// What every scene script of the game reaches besides the engine: the progress store and its
// own sound player.
#pragma once

#include "platform/script.h"
#include "shared/progress_store.h"

class GameScript : public Script {
protected:
    ProgressStore store() const { return ProgressStore(settings()); }

    // The object's own sound player, fetched by the start hook of every sounding class.
    SoundPlayer* AudioS = nullptr;
    // Plays the clip once on AudioS, over whatever it already plays.
    void Audio(const Clip& clip) const {
        if (AudioS) AudioS->play_one_shot(clip);
    }
};
