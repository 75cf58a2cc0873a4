// The link rules: what the store opens, makes and moves in its folder.
//
// - A link in the store file's place is followed (progress kept on another disk): the store is
//   the file it leads to, locked and kept under that name. A dangling link (for the file or its
//   folder), or a pipe, device or socket at the file's name, is refused: nothing is read or
//   written, and the game stops with what refused() says.
// - Next to the file SQLite writes its log, index and journal through whatever has their names:
//   a link or anything but a plain file (or a folder, on which SQLite fails) there is refused.
// - What the store makes itself (the lock file, the side file) is opened with O_NOFOLLOW, after a
//   look that opens no pipe or device, and only as a plain file with no other name (a hard
//   link): a link put there by whoever can write the folder would have the game write wherever
//   it points, with the rights of the player.
// - A damaged file is never overwritten or deleted: it is renamed, with the companions that were
//   there, to a free "<file>.damaged-<time>[-n]".
// - A folder or file this user may not write is said as that ("permission denied"), with what
//   to do about it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#if __has_include(<sys/file.h>) && __has_include(<unistd.h>)
#include <sys/types.h>
// The store's own files are opened by the rules above, and locked (lock.h).
#define BALLCLIMB_STORE_LOCK 1
#ifndef __EMSCRIPTEN__
// The store file itself is locked too, and watched for being removed or moved away while it is
// open (the browser's file system is the page's own).
#define BALLCLIMB_STORE_WATCH 1
#endif
#endif

namespace store_detail {

bool path_taken(const std::filesystem::path& p);
std::filesystem::path with_suffix(const std::filesystem::path& p, std::string_view suffix);
std::string link_target(const std::filesystem::path& link);

// Where the store really is: `file`, or the end of the link at its name. Empty, with `why`,
// when the name leads nowhere or to something other than a file.
std::filesystem::path resolve_store_file(const std::filesystem::path& file, std::string& why);
// What is in the way of SQLite's companion files, when something is.
std::optional<std::string> odd_companion(const std::filesystem::path& file);
// Renames a damaged file and its companions aside; the new name, or nullopt with `error`.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file, std::string& error);

// A file of the store's own, opened by the rules above.
struct OwnFile {
    int fd = -1;
    bool refused = false;  // something other than a plain file has the name: `why` says what
    bool no_space = false;
    std::string why;
};

#ifdef BALLCLIMB_STORE_LOCK
std::string kind_of(mode_t mode);
OwnFile open_own_file(const std::filesystem::path& path, int flags);
// A refusal, and what to do about it.
std::string refusal_advice(const OwnFile& f);
// Whether `path` names the file open as `fd` (a link there names something else).
bool names_file(const std::filesystem::path& path, int fd);
// What this user may not write of the store, when the folder or the file is not writable by them.
std::optional<std::string> not_writable_by_user(const std::filesystem::path& file);
#endif

}  // namespace store_detail
