#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <filesystem>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

#include "platform/log.h"
#include "platform/outside_file.h"

namespace {

constexpr int kChannels = 24;
// Each clip at ~70% so that a few overlapping one-shots do not clip harshly.
constexpr int kChunkVolume = MIX_MAX_VOLUME * 7 / 10;

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);  // by its status: a pipe is not opened
}

#if defined(__linux__) && !defined(__ANDROID__)
void drop_alsa_error(const char*, int, const char*, int, const char*, ...) {}
#endif

// SDL loads ALSA's library when its audio starts and offers no way to quiet it; the library's
// error handler can be set by whoever loads it. Loaded here first (and never unloaded), SDL's
// load finds it with the handler already set. Without the library there is nothing to quiet.
void quiet_alsa() {
#if defined(__linux__) && !defined(__ANDROID__)
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(drop_alsa_error);
        return true;
    }();
    (void)done;
#endif
}

}  // namespace

bool start_sdl_audio() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
    quiet_alsa();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlAudio::SdlAudio(Device device, bool start_muted, std::string assets_dir)
    : muted_(start_muted), assets_dir_(std::move(assets_dir)) {
    if (device == Device::none) return;
    if (device == Device::unavailable) {
        log_format("no audio (%s); running silent", SDL_GetError());
        return;
    }
    // Muted, nothing is heard: the device opens when the sound is turned on, if it ever is.
    wanted_ = true;
    if (!muted_) open_device();
}

void SdlAudio::open_device() {
    wanted_ = false;  // tried once
    if (!start_sdl_audio()) {
        log_format("no audio (%s); running silent", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG);  // WAV needs no decoder; OGG may come built in even if this fails
    mixer_inited_ = true;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log_format("cannot open audio device (%s); running silent", Mix_GetError());
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    Mix_Volume(-1, muted_ ? 0 : MIX_MAX_VOLUME);
    // The clips loaded while there was no device.
    for (const auto& [path, id] : ids_) {
        Mix_Chunk*& chunk = chunks_[static_cast<std::size_t>(id)];
        std::string bytes, error;
        if (!chunk && outside::read_asset(resolve(path), bytes, error)) chunk = decode(resolve(path), bytes);
    }
}

Mix_Chunk* SdlAudio::decode(const std::string& file, const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    // A file that is there but does not decode plays as silence rather than failing its scene.
    if (!chunk)
        log_format("cannot decode sound %s (%s); it plays as silence until it is replaced", file.c_str(),
                   Mix_GetError());
    else
        Mix_VolumeChunk(chunk, kChunkVolume);
    return chunk;
}

SdlAudio::~SdlAudio() {
    if (open_) Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_)
        if (c) Mix_FreeChunk(c);
    chunks_.clear();
    if (open_) Mix_CloseAudio();
    if (mixer_inited_) Mix_Quit();
}

std::string SdlAudio::resolve(const std::string& path) const {
    if (path.empty() || path.front() == '/' || assets_dir_.empty()) return path;
    std::string under = assets_dir_ + "/" + path;
    return exists(under) ? under : path;
}

int SdlAudio::load(const std::string& path) {
    if (auto it = ids_.find(path); it != ids_.end()) return it->second;
    const std::string file = resolve(path);
    // Read whole first, without blocking: a pipe or a device in the sound's place is refused
    // before the mixer opens it.
    std::string bytes, error;
    if (!outside::read_asset(file, bytes, error)) {
        log_format("cannot read sound %s: it %s", file.c_str(), error.c_str());
        return -1;
    }
    Mix_Chunk* chunk = open_ ? decode(file, bytes) : nullptr;
    const int id = static_cast<int>(chunks_.size());
    chunks_.push_back(chunk);
    ids_.emplace(path, id);
    return id;
}

void SdlAudio::play(int id) {
    if (!open_ || muted_ || id < 0 || id >= static_cast<int>(chunks_.size()) || !chunks_[static_cast<std::size_t>(id)])
        return;
    // -1 when every channel is busy: the sound is dropped.
    Mix_PlayChannel(-1, chunks_[static_cast<std::size_t>(id)], 0);
}

void SdlAudio::set_muted(bool muted) {
    muted_ = muted;
    if (!muted && wanted_) open_device();
    if (open_) Mix_Volume(-1, muted ? 0 : MIX_MAX_VOLUME);
}
