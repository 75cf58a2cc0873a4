// The lock rules: one copy of the game writes a store at a time.
//
// - A writable store holds an exclusive flock on "<file>.lock", a file that names the holding
//   process; the system lets it go when the process ends, however it ends. A second copy finds
//   it taken, only looks (read-only), names the holder (held_by()), and the game stops.
// - The store file itself is locked as well, so that a lock file removed unlocks nothing: its
//   holder is then found in the system's list of locks (/proc/locks), and a removed lock file is
//   made again at the next flush. The browser build keeps the lock file, but neither locks nor
//   watches the store file: its files live in the page's memory, and one tab at a time is a Web
//   Lock's (platform/web/browser.h).
// - A store that can be written but not locked is refused, unless only a full disk stands in the
//   lock's way: two copies on one store would undo each other's progress.
#pragma once

#include <filesystem>

#include "platform/store/links.h"

namespace store_detail {

#ifdef BALLCLIMB_STORE_LOCK
enum class LockOutcome { taken, held, refused, unavailable };

// Takes the lock file at `path`; when it is not taken, `file` says why, and `holder` names the
// holder when it is held.
LockOutcome take_lock(const std::filesystem::path& path, OwnFile& file, long& holder);
// Writes the process's id into the lock file it holds.
void name_holder(int fd);
#endif

#ifdef BALLCLIMB_STORE_WATCH
enum class FileLock { taken, held, absent, unavailable };
// Locks the store file itself: `absent` when there is no file yet (SQLite makes it; it is locked
// then), `held` with the holder's process id when another process has it. Never through a link.
FileLock lock_store_file(const std::filesystem::path& file, int& fd, long& holder);
#endif

// The locks a writable store holds while it is open.
struct StoreLock {
#ifdef BALLCLIMB_STORE_LOCK
    int fd = -1;                 // the lock file, which names the holder
    int store_fd = -1;           // the store file, locked too: the lock file can be removed, not this one
    std::filesystem::path path;  // the lock file's
    StoreLock(int lock_fd, std::filesystem::path lock_path) : fd(lock_fd), path(std::move(lock_path)) {}
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
#endif
};

}  // namespace store_detail
