#include "platform/store/misfits.h"

#include <cerrno>
#include <fstream>
#include <set>

#include "platform/store/links.h"
#include "platform/store/text.h"

#ifdef BALLCLIMB_STORE_LOCK
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace store_detail {

namespace {

using Misfit = StoreMisfit;

// A side file's record, as JSON, without its time.
nlohmann::json record_of(const Misfit& row) {
    nlohmann::json line = {
        {"key", std::string(utf8_prefix(row.key, kShownKeyBytes))}, {"reason", row.reason}, {"value", row.value}};
    if (line["key"].get_ref<const std::string&>().size() < row.key.size()) line["key_bytes"] = row.key.size();
    if (row.bytes > 0) {
        line["cut"] = true;
        line["bytes"] = row.bytes;
    }
    return line;
}

std::string record_text(const nlohmann::json& record) {
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

#ifdef BALLCLIMB_STORE_LOCK
// The records at the end of the side file, without their times. A game killed after it wrote a
// record but before the row left the store finds the row again; its record is then the same as
// one of the last ones, and is not written twice.
std::set<std::string> last_records(int fd) {
    constexpr off_t kTail = 64 * 1024;
    std::set<std::string> found;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return found;
    const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    if (n <= 0) return found;
    tail.resize(static_cast<std::size_t>(n));
    std::size_t start = 0;
    if (from > 0) start = tail.find('\n') == std::string::npos ? tail.size() : tail.find('\n') + 1;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        if (end == std::string::npos) end = tail.size();
        nlohmann::json line = nlohmann::json::parse(tail.begin() + static_cast<std::ptrdiff_t>(start),
                                                    tail.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (line.is_object()) {
            line.erase("at");
            found.insert(record_text(line));
        }
        start = end + 1;
    }
    return found;
}
#endif

}  // namespace

// Appends one JSON line per value to the side file; false with `error` when it cannot.
bool append_lines(const fs::path& side, const std::vector<Misfit>& rows, std::string& error) {
#ifdef BALLCLIMB_STORE_LOCK
    OwnFile f = open_own_file(side, O_RDWR | O_APPEND);
    if (f.fd < 0) {
        error = f.refused ? refusal_advice(f) : f.why;
        return false;
    }
    const std::set<std::string> recorded = last_records(f.fd);
#else
    const std::set<std::string> recorded;
#endif
    std::string text;
    const std::string at = timestamp();
    for (const Misfit& row : rows) {
        nlohmann::json record = record_of(row);
        if (recorded.count(record_text(record)) > 0) continue;
        nlohmann::json line = {{"at", at}};
        line.update(record);
        text += record_text(line) + "\n";
    }
#ifdef BALLCLIMB_STORE_LOCK
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(f.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool whole = done == text.size() && (text.empty() || ::fsync(f.fd) == 0);
    ::close(f.fd);
    if (!whole) {
        error = "cannot write " + side.string();
        return false;
    }
    return true;
#else
    std::ofstream out(side, std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    if (!out) {
        error = "cannot write " + side.string();
        return false;
    }
    return true;
#endif
}

}  // namespace store_detail
