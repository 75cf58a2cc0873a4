// The main menu's settings panel, opened by the gear: the sound switch and a close button on a
// small panel, over a shade that takes every touch outside the panel while it is up (the rest of
// the menu is not touchable) and closes the panel at a tap.
#pragma once

#include "shared/button.h"
#include "shared/game_script.h"

// The sound switch: shows whether the game is heard (the stored switch, and a run started with
// --mute, which is silent until the switch turns the sound on) and turns it off or on. The
// setting is kept under "sound_off" and flushed at once; --mute alone never changes it.
class SoundSwitch final : public Button {
public:
    SoundSwitch() : Button("SoundSwitch") {}
    Clip click;
    ObjectRef on, off;  // the switch's look while the sound is heard, and while it is not

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;

    // Whether the game is heard now.
    bool heard() const;

protected:
    void frame() override { show(); }

private:
    void show() const;
};

// The panel's close button.
class SettingsClose final : public Button {
public:
    SettingsClose() : Button("SettingsClose") {}
    Clip click;
    ObjectRef panel;

    void bind(FieldBinder& f) override;
    void on_click() override;
};

// The shade over the menu around the panel: a tap on it closes the panel, silently.
class SettingsShade final : public GameScript {
public:
    ObjectRef panel;

    void bind(FieldBinder& f) override { f("panel", panel); }
    void on_click() override { panel.set_active(false); }
};
