#include "game/store_file.h"

#include <cstdlib>

#include "platform/settings_store.h"
#include "shared/progress_store.h"

std::filesystem::path progress_store_path(const std::optional<std::string>& data_dir) {
    std::filesystem::path dir;
    if (data_dir) {
        dir = *data_dir;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dir = std::filesystem::path(xdg) / "ballclimb";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::filesystem::path(home) / ".local" / "share" / "ballclimb";
    } else {
        dir = std::filesystem::path(".") / "ballclimb-data";
    }
    return dir / "progress.db";
}

std::unique_ptr<SettingsStore> open_progress_store(const std::filesystem::path& file) {
    StoreOptions options;
    options.check = &ProgressStore::value_problem;
    return SettingsStore::open(file, options);
}
