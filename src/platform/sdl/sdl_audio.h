// SDL_mixer one-shot playback behind AudioOut. Internal to the SDL host.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

// Starts SDL's audio subsystem (true when it did). ALSA's library writes its own errors to the
// terminal (eight lines on a machine with no sound card) before SDL says what failed, and the
// game says that in one line of its own: they are dropped.
bool start_sdl_audio();

class SdlAudio final : public AudioOut {
public:
    // Whether to open a sound device, and why not.
    enum class Device {
        open,         // SDL's audio subsystem is up: open the mixer on it
        unavailable,  // the subsystem did not start: a silent sink, said once on stderr
        none,         // nothing is to be heard (headless): a silent sink, quietly
    };
    // Falls back to a silent sink (one line on stderr) when the mixer cannot open a device. The
    // silent sink still hands out clip ids and refuses files it cannot read. Started muted, it
    // opens the device only when the sound is turned on.
    SdlAudio(Device device, bool start_muted, std::string assets_dir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Relative paths are tried under assets_dir first, then as given. Loading the same path
    // again returns the same id.
    int load(const std::string& path) override;
    void play(int id) override;
    void set_muted(bool muted) override;
    bool muted() const override { return muted_; }

    bool is_open() const { return open_; }

private:
    std::string resolve(const std::string& path) const;
    void open_device();
    Mix_Chunk* decode(const std::string& file, const std::string& bytes);

    bool open_ = false;
    bool mixer_inited_ = false;
    bool wanted_ = false;  // a device is to open when the sound is first turned on
    bool muted_ = false;
    std::string assets_dir_;
    std::vector<Mix_Chunk*> chunks_;  // by id; nullptr in the silent sink
    std::map<std::string, int> ids_;  // by the path as asked for
};
