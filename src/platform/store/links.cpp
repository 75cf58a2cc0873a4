#include "platform/store/links.h"

#include <system_error>

#include "platform/store/sqlite_file.h"
#include "platform/store/text.h"

#ifdef BALLCLIMB_STORE_LOCK
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace store_detail {

bool path_taken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// Renames the file and its companions to a free "<file>.damaged-<time>[-n]" name. Nothing is
// ever overwritten: a name is used only when neither it nor any companion name is taken.
std::optional<fs::path> move_aside(const fs::path& file, std::string& error) {
    const std::string base = file.native() + ".damaged-" + timestamp();
    fs::path aside;
    for (int n = 1;; ++n) {
        if (n > 10000) {
            error = "no free name for the damaged copy";
            return std::nullopt;
        }
        aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        bool taken = path_taken(aside);
        for (const char* c : kCompanions) taken = taken || path_taken(with_suffix(aside, c));
        if (!taken) break;
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    for (const char* c : kCompanions) {
        fs::path companion = with_suffix(file, c);
        if (!path_taken(companion)) continue;
        fs::rename(companion, with_suffix(aside, c), ec);
        if (ec) {
            // Left next to a fresh database, an old write-ahead log would be replayed into it.
            error = "could not move " + companion.string() + " along: " + ec.message();
            return std::nullopt;
        }
    }
    return aside;
}

std::string link_target(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string("somewhere it cannot read") : target.string();
}

// Where the store really is. A link in the store's place (progress kept on another disk) is
// followed, so that the store is locked and kept under its own name however it is reached. Empty,
// with `why`, when the name leads nowhere or to something other than a file.
fs::path resolve_store_file(const fs::path& file, std::string& why) {
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (fs::is_symlink(fs::symlink_status(folder, ec)) && !fs::exists(folder, ec)) {
        why = "the data folder " + folder.string() + " is a link to " + link_target(folder) +
              ", which does not exist; make that folder, or remove the link to start a new one";
        return {};
    }
    fs::path real = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        real = fs::canonical(file, ec);
        if (ec) {
            why = "the progress store " + file.string() + " is a link to " + link_target(file) +
                  ", which does not exist; put the progress file back there, or remove the link to start anew";
            return {};
        }
    }
    const fs::file_status status = fs::symlink_status(real, ec);
    const bool odd = fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    if (odd) {
        why = "the progress store " + real.string() +
              " is not a regular file (a pipe, a device or a socket); the game keeps its progress in a plain file: "
              "remove it, or give another --data-dir";
        return {};
    }
    return real;
}

// SQLite writes its log and index next to the database through whatever has their names.
std::optional<std::string> odd_companion(const fs::path& file) {
    for (const char* c : kCompanions) {
        const fs::path companion = with_suffix(file, c);
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(companion, ec);
        if (!fs::exists(status) && !fs::is_symlink(status)) continue;
        if (fs::is_regular_file(status) || fs::is_directory(status)) continue;  // a folder: SQLite fails on it
        return companion.string() + " is " + (fs::is_symlink(status) ? "a symbolic link" : "not a regular file") +
               "; the game writes only plain files of its own next to the progress: remove it and start again";
    }
    return std::nullopt;
}

#ifdef BALLCLIMB_STORE_LOCK
std::string kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

OwnFile open_own_file(const fs::path& path, int flags) {
    OwnFile f;
    auto refuse = [&](std::string why) {
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        f.refused = true;
        f.why = path.string() + " is " + std::move(why);
        return f;
    };
    struct stat st {};
    // Looked at first, so that a pipe or a device is not even opened.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(kind_of(st.st_mode));
    f.fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (f.fd < 0) {
        const int e = errno;
        if (e == ELOOP) return refuse("a symbolic link");
        if (e == EISDIR) return refuse("a folder");
        f.no_space = e == ENOSPC || e == EDQUOT;
        f.why = "cannot open " + path.string() + ": " + std::strerror(e);
        return f;
    }
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(kind_of(st.st_mode));
    if (st.st_nlink != 1) return refuse("a file with another name too (a hard link)");
    return f;
}

// A short word for a refusal, and what to do about it.
std::string refusal_advice(const OwnFile& f) {
    return f.why + "; the game writes only plain files of its own in its data folder: remove it and start again";
}

// Whether `path` names the file open as `fd` (a link there names something else).
bool names_file(const fs::path& path, int fd) {
    struct stat at {
    }, open{};
    return ::lstat(path.c_str(), &at) == 0 && ::fstat(fd, &open) == 0 && at.st_dev == open.st_dev &&
           at.st_ino == open.st_ino;
}

// What this user may not write of the store, when the folder or the file is not writable by them.
std::optional<std::string> not_writable_by_user(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    auto denied = [] { return errno == EACCES || errno == EPERM; };
    if (::access(folder.c_str(), W_OK | X_OK) != 0 && denied()) return "the folder " + folder.string();
    if (::access(file.c_str(), W_OK) != 0 && denied()) return "the file " + file.string();
    return std::nullopt;
}
#endif

}  // namespace store_detail
