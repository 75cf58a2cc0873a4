// What every scene script of the game reaches besides the engine: the progress store and its
// own sound player.
#pragma once

#include <vector>

#include "platform/app/device.h"
#include "platform/engine.h"
#include "platform/script.h"
#include "shared/progress_store.h"
#include "shared/scenes.h"

// The player's sound switch (the main menu's settings) as stored: on unless turned off, so a
// store from before the switch plays sound.
inline bool sound_on(const ProgressStore& store) { return store.get_int(keys::sound_off) == 0; }

// The buzzes the game gives where the device can (milliseconds on, off, on ...), each once.
namespace vibration {
inline const std::vector<int> death = {180};            // the saw's contact
inline const std::vector<int> purchase = {40, 60, 40};  // a skin bought
}  // namespace vibration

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

    // Buzzes the device once with the pattern; nothing while the sound is turned off in the
    // settings (its switch stands for the buzz too).
    void Vibrate(const std::vector<int>& pattern_ms) const {
        if (sound_on(store())) engine().device().vibrate(pattern_ms);
    }

    // A new game, counted: opens the game scene and adds one to the games counter "game" (the
    // games challenge), with no flush (the next flush carries it). The main menu's play and the
    // death panel's play again; a restart from the pause menu and a respawn are not counted.
    // Returns the count stored.
    int start_counted_game() const {
        load_scene(scene::game);  // takes effect after the calling hook returns
        const int game = saturating_add(store().get_int(keys::game), 1);
        store().set_int(keys::game, game);
        return game;
    }
};
