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

// The rows of what the device offers, under the sound switch, where it offers them: full screen,
// a backup saved to a file and one restored from a file, and a line that says whether the
// device's storage keeps the progress for good (the save row's second line). On start it shows
// the rows offered (none on the desktop, whose panel stays as it was), one under the other, grows
// the panel's box to hold them and lifts the whole panel so that it stays centred; every frame it
// updates the line. Where the
// device buzzes, the sound switch's caption says that the switch stands for the buzz too.
//
// Above them, where a best game is kept (best.replay, recorded on this game's scene data), stands
// the row that plays it back; with none kept the row is not shown and the panel is as it was.
class DeviceSettings final : public GameScript {
public:
    ObjectRef box;                                // the panel's box, grown to hold the rows
    ObjectRef watch, full_screen, save, restore;  // the rows, in the scene where all of them would stand
    LabelRef kept;                                // the line about the storage, in the save row
    LabelRef sound_caption;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_frame() override;

    // The line for a state of the device's storage.
    static const char* kept_text(Persistence p);
};

// Full screen on or off, with the sound switch's two looks.
class FullScreenSwitch final : public Button {
public:
    FullScreenSwitch() : Button("FullScreenSwitch") {}
    Clip click;
    ObjectRef on, off;

    void bind(FieldBinder& f) override;
    void on_click() override;

protected:
    void frame() override;  // the look follows the device (the player may leave full screen by its own means)
};

// The two backup rows, one type: "BackupSave" saves the progress, as --dump-store prints it, to a
// file the player keeps; "BackupRestore" lets the player pick such a file to put in the
// progress's place (the device says how it went).
class BackupRow final : public Button {
public:
    enum class Does { save, restore };
    BackupRow(std::string name, Does does) : Button(std::move(name)), does_(does) {}
    Clip click;

    void bind(FieldBinder& f) override;
    void on_click() override;

private:
    Does does_;
};

// "WATCH YOUR BEST RUN": plays the best game kept back, on a store of its own; its end (or its
// close button) brings the player back to the main menu.
class WatchBestRow final : public Button {
public:
    WatchBestRow() : Button("WatchBestRow") {}
    Clip click;

    void bind(FieldBinder& f) override;
    void on_click() override;
};
