// Where the progress store lives on this device, and opening it for a run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class SettingsStore;

// $XDG_DATA_HOME/ballclimb, else ~/.local/share/ballclimb; `data_dir` overrides both.
std::filesystem::path progress_store_path(const std::optional<std::string>& data_dir);

// The one way the game and its tests open the progress store: the settings store, checking
// every value it reads against the key table. A damaged file is set aside (the store says so
// on stderr) and the game starts with empty progress.
std::unique_ptr<SettingsStore> open_progress_store(const std::filesystem::path& file);
