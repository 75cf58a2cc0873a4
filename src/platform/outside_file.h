// Files that come from outside the program (scene data, settings, the progress import, input
// scripts): read only when they are regular files of a sane size, parsed without letting the
// JSON library abort the process, and refused with a message that says what to fix.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace outside {

// The largest file of each kind the game reads. The game's own files are far smaller.
inline constexpr std::size_t max_json_bytes = 4u << 20;    // a scene, a template file, settings
inline constexpr std::size_t max_store_bytes = 1u << 20;   // a progress export
inline constexpr std::size_t max_input_bytes = 64u << 20;  // a timed input script
inline constexpr std::size_t max_asset_bytes = 16u << 20;  // an image or a sound
// How deep arrays and objects may nest in a JSON file, and objects in a scene.
inline constexpr int max_json_depth = 128;
// How many characters of a bad line a message shows.
inline constexpr std::size_t shown_chars = 120;

// Reads the whole of `path` into `text`. False, with `error` saying why (missing, a folder, a
// device or pipe, too large, unreadable), for anything but a regular file of at most `max_bytes`.
bool read_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error);

// Whether `path` names a regular file, judged by its status alone: nothing is opened, so a pipe
// with no writer cannot hold the game. False, with `error` saying why ("does not exist", "is not
// a regular file (it is a pipe)"), otherwise.
bool is_regular_file(const std::string& path, std::string& error);

// Reads an image or a sound: as read_file with max_asset_bytes, a file that is not a regular one
// said as is_regular_file says it.
bool read_asset(const std::string& path, std::string& bytes, std::string& error);

// Parses JSON text; nullopt with `error` on a syntax error, a number beyond a double's range or
// nesting deeper than max_json_depth.
std::optional<nlohmann::json> parse_json(std::string_view text, bool allow_comments, std::string& error);

// `text` cut to shown_chars characters for a message, with how much was left out.
std::string shorten(std::string_view text);

}  // namespace outside
