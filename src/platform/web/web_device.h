// The device around a game in a browser (emscripten only): navigator.vibrate, a screen Wake
// Lock, the page's backups (Module.saveBackup(text) and Module.restoreBackup(), which the page
// sets: a file to download, and a file picked and imported), a recorded game handed to the page
// (Module.saveReplay(text), Module.shareReplay(text): a file, and a link), the Fullscreen API and
// navigator.storage's persistence. Knows nothing of the game.
#pragma once

#include "platform/app/device.h"

namespace browser {

class WebDevice final : public Device {
public:
    // Learns whether the storage keeps the site's data for good already (the answer comes a
    // moment later), and takes the Wake Lock again whenever the page is seen and still wants it.
    WebDevice();

    void vibrate(const std::vector<int>& pattern_ms) override;
    bool vibrates() const override;
    void keep_awake(bool on) override;
    bool offers_backups() const override;
    void save_backup(const std::string& text) override;
    void restore_backup() override;
    bool offers_replay_sharing() const override;
    void save_replay(const std::string& text) override;
    void share_replay(const std::string& text) override;
    bool offers_full_screen() const override;
    bool full_screen() const override;
    void set_full_screen(bool on) override;
    Persistence persistence() const override;
    void ask_persistence() override;

private:
    bool awake_ = false;
};

}  // namespace browser
