// Fuzzes the scene loader: any bytes as a scene file must either load and run a few frames, or
// be refused with a message; never abort, hang or touch memory it does not own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "game/register.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"

namespace fs = std::filesystem;

namespace {

const ScriptRegistry& registry() {
    static ScriptRegistry r = [] {
        ScriptRegistry x;
        register_game_scripts(x);
        return x;
    }();
    return r;
}

const fs::path& scenes_dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("ballclimb-fuzz-scenes-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::ofstream(d / "scene_0.json") << R"({"scene": 0, "objects": [{"name": "start"}]})";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(scenes_dir() / "scene_1.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto settings = SettingsStore::in_memory();
    RecordingAudio audio;
    EngineConfig c;
    c.scenes_dir = scenes_dir().string();
    c.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    Engine engine(c, registry(), *settings, audio);
    engine.set_window_size(540, 960);
    if (!engine.load_scene_now(0)) __builtin_trap();  // our own scene 0 always loads
    if (engine.load_scene_now(1))
        for (int i = 0; i < 3; ++i) engine.step(1.0 / 60.0);
    return 0;
}
