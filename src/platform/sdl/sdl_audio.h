// SDL_mixer one-shot playback behind AudioOut. Internal to the SDL host.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

class SdlAudio final : public AudioOut {
public:
    // Expects SDL's audio subsystem to be initialised when audio_subsystem_ok; otherwise, or
    // when the mixer cannot open a device, runs as a silent sink (one line on stderr).
    SdlAudio(bool audio_subsystem_ok, bool start_muted, std::string assets_dir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Relative paths are tried under assets_dir first, then as given. Loading the same path
    // again returns the same id.
    int load(const std::string& path) override;
    void play(int id) override;
    void set_muted(bool muted) override;

    bool is_open() const { return open_; }

private:
    std::string resolve(const std::string& path) const;

    bool open_ = false;
    bool mixer_inited_ = false;
    bool muted_ = false;
    std::string assets_dir_;
    std::vector<Mix_Chunk*> chunks_;  // by id; nullptr in the silent sink
    std::map<std::string, int> ids_;  // by the path as asked for
};
