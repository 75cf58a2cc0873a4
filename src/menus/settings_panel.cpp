#include "menus/settings_panel.h"

#include "platform/engine.h"
#include "shared/progress_keys.h"

void SoundSwitch::bind(FieldBinder& f) {
    f("click", click);
    f("on", on);
    f("off", off);
    Button::bind(f);
}

void SoundSwitch::on_start() {
    Button::on_start();  // AudioS
    show();
}

bool SoundSwitch::heard() const { return sound_on(store()) && !engine().audio().muted(); }

void SoundSwitch::on_click() {
    const bool turn_on = !heard();
    store().set_int(keys::sound_off, turn_on ? 0 : 1);
    store().flush();  // a setting the player expects to find next time
    // A run started with --mute is heard from now on.
    if (turn_on) engine().audio().set_muted(false);
    Audio(click);  // heard only when the sound has just come on
    show();
}

void SoundSwitch::show() const {
    const bool now = heard();
    on.set_active(now);
    off.set_active(!now);
}

void SettingsClose::bind(FieldBinder& f) {
    f("click", click);
    f("panel", panel);
    Button::bind(f);
}

void SettingsClose::on_click() {
    Audio(click);
    panel.set_active(false);
}
