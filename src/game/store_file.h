// Where the progress store lives on this device, and opening it for a run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/settings_store.h"

// $XDG_DATA_HOME/ballclimb, else ~/.local/share/ballclimb; `data_dir` overrides both.
std::filesystem::path progress_store_path(const std::optional<std::string>& data_dir);

// The one way the game (and its tests) open the progress store: the settings store, checking
// every value it reads against the key table. A damaged file is set aside and a value of the
// wrong type for its key is kept aside (the store says so on stderr).
std::unique_ptr<SettingsStore> open_progress_store(const std::filesystem::path& file, StoreOptions options = {});

// What to tell a player whose store another copy of the game holds.
std::string store_in_use_message(const SettingsStore& store);

// What to tell a player whose run ends with progress the store could not save.
std::string unsaved_progress_message(const SettingsStore& store);

// The progress as a backup holds it (--dump-store prints it; the page saves it), and a backup
// put in its place, checked in full first: false, with what is wrong in `error`, when nothing
// was changed.
std::string export_progress(const SettingsStore& store);
bool import_progress(SettingsStore& store, std::string_view text, std::string& error);
