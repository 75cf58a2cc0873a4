// What the device around the game offers besides the screen, the fingers and the sound: a buzz,
// the screen kept awake, backups of the progress to a file and back, full screen, and whether its
// storage keeps the progress for good. The engine reaches one (Engine::device()); the base offers
// none of it and does nothing (the desktop), RecordingDevice remembers what was asked (headless
// runs, tests), and the browser build's is platform/web/web_device.h.
#pragma once

#include <string>
#include <vector>

// Whether the device's storage keeps the progress for good, as far as the device has said.
enum class Persistence {
    unknown,  // never asked in this run, and not known to be kept
    asked,    // asked; no answer yet
    granted,  // kept until the player clears it
    refused,  // the device may clear it when it runs short of space
};

class Device {
public:
    virtual ~Device() = default;

    // Buzzes, on and off in turn for these milliseconds (on first); nothing where it cannot.
    virtual void vibrate(const std::vector<int>& pattern_ms) { (void)pattern_ms; }
    // Whether vibrate is felt at all (the settings say so beside the sound switch).
    virtual bool vibrates() const { return false; }

    // Keeps the screen from dimming and locking while `on`. The device lets it go while the app
    // is hidden and takes it again when the app is seen and still wants it.
    virtual void keep_awake(bool on) { (void)on; }

    // Backups of the progress: `save_backup` hands the text to the player as a file to keep,
    // `restore_backup` lets the player pick such a file and puts it in the progress's place,
    // telling the player how that went. Only where offers_backups().
    virtual bool offers_backups() const { return false; }
    virtual void save_backup(const std::string& text) { (void)text; }
    virtual void restore_backup() {}

    // The game over the whole screen, the device's own bars hidden. Only where offered.
    virtual bool offers_full_screen() const { return false; }
    virtual bool full_screen() const { return false; }
    virtual void set_full_screen(bool on) { (void)on; }

    // A recorded game (the text of its file) handed to the player: `save_replay` as a file to
    // keep, `share_replay` as a link that plays it. Only where offers_replay_sharing().
    virtual bool offers_replay_sharing() const { return false; }
    virtual void save_replay(const std::string& text) { (void)text; }
    virtual void share_replay(const std::string& text) { (void)text; }

    // Whether the storage keeps the progress for good, and a way to ask that it does (the answer
    // comes later, in persistence()).
    virtual Persistence persistence() const { return Persistence::unknown; }
    virtual void ask_persistence() {}
};

// Offers what it is told to, and remembers every call, so that a test can check what the game
// asked of the device.
class RecordingDevice final : public Device {
public:
    // What the device offers: nothing unless told.
    bool offer_backups = false, offer_full_screen = false, offer_vibration = false;

    std::vector<std::vector<int>> vibrations;  // every pattern asked for, in order
    bool awake = false;                        // the screen kept awake now
    int awake_changes = 0;                     // how often keep_awake changed that
    std::vector<std::string> saved;            // the backups saved, in order
    int restores = 0;                          // backups asked to be restored
    bool in_full_screen = false;
    int persistence_asks = 0;
    Persistence state = Persistence::unknown;  // what persistence() says; a test may answer for the device

    void vibrate(const std::vector<int>& pattern_ms) override { vibrations.push_back(pattern_ms); }
    bool vibrates() const override { return offer_vibration; }
    void keep_awake(bool on) override {
        if (on != awake) ++awake_changes;
        awake = on;
    }
    bool offers_backups() const override { return offer_backups; }
    void save_backup(const std::string& text) override { saved.push_back(text); }
    void restore_backup() override { ++restores; }
    bool offers_full_screen() const override { return offer_full_screen; }
    bool full_screen() const override { return in_full_screen; }
    void set_full_screen(bool on) override { in_full_screen = on; }
    Persistence persistence() const override { return state; }
    void ask_persistence() override {
        ++persistence_asks;
        state = Persistence::asked;
    }
};
