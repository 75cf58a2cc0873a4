// One-shot sound playback. The engine talks to an AudioOut; the SDL_mixer one plays sounds,
// the recording one (tests, headless) remembers what was played.
#pragma once

#include <string>
#include <vector>

// A sound clip as scene data names it, loaded once per application.
struct Clip {
    std::string name;
    int id = -1;
    bool valid() const { return id >= 0; }
};

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Loads a clip file; returns its id, or -1 with a message on stderr when it cannot be read.
    // A file that can be read but not decoded gets an id that plays as silence, and a message.
    virtual int load(const std::string& path) = 0;
    // Plays a loaded clip once, overlapping whatever plays already.
    virtual void play(int id) = 0;
    // Muted, nothing is heard (a run started with --mute begins so) until the sound is turned on.
    virtual void set_muted(bool muted) = 0;
    virtual bool muted() const = 0;
};

// Loads nothing it cannot read and plays nothing: remembers the clips in play order, those that
// would be heard (none while muted).
class RecordingAudio final : public AudioOut {
public:
    int load(const std::string& path) override {
        paths.push_back(path);
        return static_cast<int>(paths.size()) - 1;
    }
    void play(int id) override {
        if (!muted_) played.push_back(id);
    }
    void set_muted(bool muted) override { muted_ = muted; }
    bool muted() const override { return muted_; }
    std::vector<std::string> paths;
    std::vector<int> played;

private:
    bool muted_ = false;
};
