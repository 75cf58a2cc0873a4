/*
 * Loads files the program does not control and reports failure as false or nullopt with a phrase
 * in `error`. The phrases are predicates such as "does not exist", to be placed after a file name.
 * read_file checks kind and size on the open descriptor and then reads under the same limit;
 * read_asset adds a check by path before it. parse_json takes text already in memory, turns the
 * library's exceptions into messages, and then limits the nesting.
 */
#include "platform/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace outside {

namespace {

// What a file that is not a regular one is, for a message; "" when it has no plain name.
std::string special_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "";
}

std::string kind_of(mode_t mode) {
    std::string kind = special_kind(mode);
    return kind.empty() ? "not a regular file" : kind;
}

// Uses a larger unit only when it divides exactly, so the limit shown is never rounded: 4194304
// gives "4 MB", 1536 gives "1536 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

// The nesting depth of a parsed document, without recursion.
int depth_of(const nlohmann::json& root) {
    // Only arrays and objects count as levels, and the root is level 1: [[1]] has depth 2, a bare
    // number depth 0. The stack holds pointers into `root`, which must stay unchanged meanwhile.
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        // The pair is copied out, since pop_back would leave a reference dangling.
        auto [j, d] = todo.back();
        todo.pop_back();
        if (!j->is_structured()) continue;
        deepest = std::max(deepest, d);
        for (const auto& child : *j) todo.emplace_back(&child, d + 1);
    }
    return deepest;
}

}  // namespace

bool read_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error) {
    // Opened without blocking, so that a pipe with no writer cannot hold the game; checked to be
    // a regular file before a byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int e = errno;
        error = e == ENOENT ? "does not exist" : std::string("cannot be opened (") + std::strerror(e) + ")";
        return false;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the file examined is the one read below even if the
    // path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = std::string("cannot be examined (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(st.st_mode)) {
        error = "is " + kind_of(st.st_mode) + ", not a file";
        ok = false;
    } else if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        error = "is " + std::to_string(st.st_size) + " bytes, more than the " + size_text(max_bytes) +
                " such a file may hold";
        ok = false;
    }
    if (ok) {
        // Until here `text` is untouched; a failure further down can leave part of the file in it,
        // so callers should use it only on true.
        text.clear();
        text.reserve(static_cast<std::size_t>(st.st_size));  // the usual case: read in one piece
        char buffer[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::string("cannot be read (") + std::strerror(errno) + ")";
                ok = false;
                break;
            }
            // The end of the file, not st_size, ends the loop, so a file that shrank or grew is
            // still read to its real end.
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > max_bytes) {  // it grew while we read it
                error = "is more than the " + size_text(max_bytes) + " such a file may hold";
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

bool is_regular_file(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        int e = errno;
        // ENOTDIR means that a part of the path before the last is not a folder, so nothing can
        // exist under it.
        error = e == ENOENT || e == ENOTDIR ? "does not exist"
                                            : std::string("cannot be examined (") + std::strerror(e) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::string kind = special_kind(st.st_mode);
        error = "is not a regular file" + (kind.empty() ? std::string() : " (it is " + kind + ")");
        return false;
    }
    return true;
}

bool read_asset(const std::string& path, std::string& bytes, std::string& error) {
    // The status check comes first so that a special file is refused without being opened;
    // read_file then repeats the check on what it opened.
    return is_regular_file(path, error) && read_file(path, max_asset_bytes, bytes, error);
}

std::optional<nlohmann::json> parse_json(std::string_view text, bool allow_comments, std::string& error) {
    nlohmann::json j;
    try {
        // The null is the unused parser callback, and true asks for exceptions. out_of_range
        // derives from json::exception, so its handler must stay ahead of the general one.
        j = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, allow_comments);
    } catch (const nlohmann::json::out_of_range& e) {
        // The library's message names the number; it is beyond what a double holds.
        std::string what = e.what();
        // Drops the library's leading tag, "[json.exception.out_of_range.406] ", and keeps the
        // words after it.
        if (auto tag = what.find("] "); tag != std::string::npos) what.erase(0, tag + 2);
        error = "holds a number beyond the range of a double (" + what + "); write it in range";
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // The prefix is tested here so that a "] " within some other message does not cut it.
        if (auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            what.erase(0, tag + 2);
        error = "is not valid JSON (" + what + ")";
        return std::nullopt;
    }
    // Exactly max_json_depth levels are accepted; one more is refused.
    if (depth_of(j) > max_json_depth) {
        error = "nests arrays and objects more than " + std::to_string(max_json_depth) + " deep";
        return std::nullopt;
    }
    return j;
}

std::string shorten(std::string_view text) {
    // Counts bytes. Text of 120 passes unchanged; 130 gives the first 120 and "... (10 more
    // characters)".
    if (text.size() <= shown_chars) return std::string(text);
    return std::string(text.substr(0, shown_chars)) + "... (" + std::to_string(text.size() - shown_chars) +
           " more characters)";
}

}  // namespace outside
