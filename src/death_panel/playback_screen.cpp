/*
 * Sets which playback controls are visible once, at scene start, and passes their taps on to the
 * engine's playbacks and the device.
 */
#include "death_panel/playback_screen.h"

#include "platform/scene/object.h"

void PlaybackScreen::on_start() {
    const bool on = engine().playbacks().watching();
    const bool shared = on && engine().device().offers_replay_sharing();
    mark.set_active(on);
    close.set_active(on);
    save.set_active(shared);
    share.set_active(shared);
}

void PlaybackClose::on_click() {
    Audio(click);
    engine().playbacks().leave();
}

void PlaybackShare::on_click() {
    Audio(click);
    const std::string text = engine().playbacks().recording();
    // With no recording text there is nothing to hand over, so the tap ends after its sound.
    if (text.empty()) return;
    if (does_ == Does::save)
        engine().device().save_replay(text);
    else
        engine().device().share_replay(text);
}
