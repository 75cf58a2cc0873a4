/*
 * Finds the folder of the game's files; an empty result from the first function makes the second
 * skip the installed copy.
 */
#include "platform/data_root.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string running_program_folder() {
#ifdef __EMSCRIPTEN__
    // /proc/self/exe is node's own program there, and node's prefix is not the game's.
    return {};
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
#endif
}

std::string find_data_root(const char* override_dir, const std::string& program_folder, const std::string& from_program,
                           const std::string& source_dir) {
    // Taken unchecked: a wrong override is returned as it is, with no fallback.
    if (override_dir && *override_dir) return override_dir;
    if (!program_folder.empty() && !from_program.empty()) {
        fs::path installed = fs::path(program_folder) / from_program;
        std::error_code ec;
        // With `ec` a missing file gives false instead of throwing. From /opt/g/bin and
        // ../share/ballclimb the result is /opt/g/share/ballclimb.
        if (fs::is_regular_file(installed / "scenes" / "scene_0.json", ec))
            return installed.lexically_normal().string();
    }
    return source_dir;
}
