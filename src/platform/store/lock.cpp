#include "platform/store/lock.h"

#ifdef BALLCLIMB_STORE_LOCK
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace fs = std::filesystem;

namespace store_detail {

#ifdef BALLCLIMB_STORE_LOCK
namespace {

#ifdef BALLCLIMB_STORE_WATCH
// The process that holds a lock on the file open as `fd`, from the system's list of locks
// (Linux's /proc/locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"); 0 when
// it cannot tell.
long lock_holder(int fd) {
#if __has_include(<sys/sysmacros.h>)
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x:%llu", static_cast<unsigned>(major(st.st_dev)),
                  static_cast<unsigned>(minor(st.st_dev)), static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, advisory, mode, device;
        long pid = 0;
        if (in >> number >> kind >> advisory >> mode >> pid >> device && kind == "FLOCK" && device == where) return pid;
    }
#else
    (void)fd;
#endif
    return 0;
}
#endif

}  // namespace

// Writes the process's id into the lock file it holds.
void name_holder(int fd) {
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the name of its holder is missing.
    }
}

// Takes the lock file of a store: an exclusive flock, released by the system when the process
// ends however it ends, on a file that names the process holding it (name_holder, once the
// store file is locked too). When it is not taken, `file` says why. A lock taken on a file that
// was removed or replaced meanwhile locks nothing another copy would see: it is taken again.
LockOutcome take_lock(const fs::path& path, OwnFile& file, long& holder) {
    for (int attempt = 0;; ++attempt) {
        file = open_own_file(path, O_RDWR);
        if (file.refused) return LockOutcome::refused;
        if (file.fd < 0) return LockOutcome::unavailable;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            char text[32] = {};
            ssize_t n = ::pread(file.fd, text, sizeof text - 1, 0);
            holder = 0;
            if (n > 0) std::from_chars(text, text + n, holder);
            ::close(file.fd);
            file.fd = -1;
            if (e == EWOULDBLOCK) return LockOutcome::held;
            file.why = "cannot lock " + path.string() + ": " + std::strerror(e);
            return LockOutcome::unavailable;
        }
        if (names_file(path, file.fd) || attempt == 8) return LockOutcome::taken;
        ::close(file.fd);
    }
}

#ifdef BALLCLIMB_STORE_WATCH
FileLock lock_store_file(const fs::path& file, int& fd, long& holder) {
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileLock::absent : FileLock::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock::taken;
    const bool held = errno == EWOULDBLOCK;
    holder = held ? lock_holder(fd) : 0;
    ::close(fd);
    fd = -1;
    return held ? FileLock::held : FileLock::unavailable;
}
#endif

StoreLock::~StoreLock() {
    // Closing releases the lock. The file stays: removing it could let a copy that is just
    // starting lock a file that the next one no longer sees.
    if (fd >= 0) ::close(fd);
    if (store_fd >= 0) ::close(store_fd);
}
#endif

}  // namespace store_detail
