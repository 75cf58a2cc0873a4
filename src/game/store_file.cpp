/*
 * Picks the path of the progress database, opens it with the progress value check installed, and
 * words the messages for a store that is in use or could not be fully saved. The path function
 * only builds a path, which the caller passes on to the opener. Backup export and import are
 * handed straight to ProgressStore.
 */
#include "game/store_file.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "shared/progress_keys.h"
#include "shared/progress_store.h"

std::filesystem::path progress_store_path(const std::optional<std::string>& data_dir) {
    std::filesystem::path dir;
    // A given directory is used as it stands, with no "ballclimb" folder added, unlike the
    // fallbacks below.
    if (data_dir) {
        dir = *data_dir;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dir = std::filesystem::path(xdg) / "ballclimb";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::filesystem::path(home) / ".local" / "share" / "ballclimb";
    } else {
        // Reached when both variables are unset or empty; the path is then relative to the working
        // directory.
        dir = std::filesystem::path(".") / "ballclimb-data";
    }
    return dir / "progress.db";
}

std::unique_ptr<SettingsStore> open_progress_store(const std::filesystem::path& file, StoreOptions options) {
    // Replaces any check the caller set, but only in this by-value copy of the options.
    options.check = &ProgressStore::value_problem;
    return SettingsStore::open(file, options);
}

std::string store_in_use_message(const SettingsStore& store) {
    // No known holder becomes 0, which leaves the process number out of the message.
    const long pid = store.held_by().value_or(0);
    const std::string who =
        pid > 0 ? "another copy of Ballclimb (process " + std::to_string(pid) + ")" : "another copy of Ballclimb";
    return "the progress in " + store.file().parent_path().string() + " is in use by " + who +
           "; close that copy first, or give this one another --data-dir";
}

std::string unsaved_progress_message(const SettingsStore& store) {
    std::vector<std::string> keys = store.unsaved_keys();
    // The wallet first: it is what a player misses most.
    std::stable_partition(keys.begin(), keys.end(),
                          [](const std::string& k) { return k == keys::save_Cash || k == keys::save_Emerald; });
    std::string which;
    // Names at most six keys: with 8 unsaved, six are listed, then " and 2 more".
    for (std::size_t i = 0; i < keys.size() && i < 6; ++i) which += (i == 0 ? "" : ", ") + keys[i];
    if (keys.size() > 6) which += " and " + std::to_string(keys.size() - 6) + " more";
    return "the progress of this run was not saved: " + std::to_string(keys.size()) +
           (keys.size() == 1 ? " value" : " values") + " (" + which + ") could not be written to " +
           store.file().string() + " (the lines above say why) and are lost; " + store.what_to_do();
}

std::string export_progress(const SettingsStore& store) { return ProgressStore::dump_json(store); }

bool import_progress(SettingsStore& store, std::string_view text, std::string& error) {
    return ProgressStore::import_json(store, text, error);
}
