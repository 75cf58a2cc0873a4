/*
 * Turns a Recording into line-based text and back, and moves that text to and from disk. Writing
 * closes the text with a checksum over every byte before it; reading tests the first line and that
 * checksum before it parses the lines between them, each of which then has its own checks of form
 * and range. Times and scales travel as the hex of their bits, so a playback starts from the very
 * same numbers. A second use of the same hash gives the scene data a version. Failures come back
 * as a phrase that reads on from the file's name, which read_file puts in front.
 */
#include "game/replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gameplay/autopilot.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/scene/object.h"
#include "platform/store/settings_store.h"
#include "shared/progress_keys.h"
#include "shared/progress_store.h"
#include "shared/scenes.h"

namespace replay {

namespace {

// Bounds no game comes near, so that a made-up file cannot hold a playback for days: the draws
// of a long session, and a day of play in physics steps.
constexpr std::uint64_t max_draws = 1'000'000'000;
// 5,184,000 steps, at 60 a second for 24 hours.
constexpr long long max_steps = 60ll * 60 * 60 * 24;

// Writer and reader share these two numbers: changing either makes existing recordings fail their
// checksum and gives the same scene data another version.
constexpr std::uint64_t fnv_offset = 1469598103934665603ull, fnv_prime = 1099511628211ull;

// Passing an earlier result as `h` carries the hash on, so hashing two pieces in turn gives the
// same value as hashing them joined. data_version uses this to run over several files.
std::uint64_t fnv(std::string_view bytes, std::uint64_t h = fnv_offset) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= fnv_prime;
    }
    return h;
}

std::string hex64(std::uint64_t v) {
    // Sixteen digits and the terminating null. The zero padding matters, as checked_body takes
    // only a checksum of exactly 16 digits.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// Copies the bits instead of converting the value, so nothing is rounded: 1.0 is written as
// 3ff0000000000000.
std::uint64_t bits_of(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Every bit pattern is accepted, NaN and infinity included, so a caller that reads outside text
// has to check the range of the result.
double from_bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// True only when the whole of `s` is one number that fits T; an empty string, a leading space or
// trailing characters fail. After a false, `out` may have changed all the same: "12x" leaves 12 in
// it.
template <class T>
bool number(std::string_view s, T& out, int base = 10) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Splits at runs of spaces, so no word is ever empty. The words are views into `line` and are
// valid only as long as its text is.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// An input is written as the steps since the one before (none when 0) and one letter for its
// object and kind: a, b, c the press, the click and the lift off of object 0, d, e, f of object 1,
// and on to Z; an object past those as ~<object><kind>.
constexpr std::string_view kinds = "pro";
// 52 letters give 17 whole triples, for objects 0 to 16; object 17 is the first one written with a
// tilde, its press as ~17p.
constexpr std::string_view input_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int lettered_objects = static_cast<int>(input_letters.size() / 3);

// The kind must be one of `kinds`, as the result goes straight into a letter's index: p is 0, r is
// 1, o is 2.
int kind_index(char kind) { return static_cast<int>(kinds.find(kind)); }

}  // namespace

// A name is stored as the one word after "object", so a space or a line break in it would split
// the line and make the recording unreadable.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
}

// The order of the lines is part of the format: objects come before the inputs that refer to them
// by index, and the end comes after the last input, because the reader refuses them the other way
// round.
std::string to_text(const Recording& r) {
    std::string t = std::string(magic) + " " + std::to_string(format_version) + "\n";
    t += "game " + r.game_version + "\n";
    t += "data " + r.data_version + "\n";
    t += "seed " + std::to_string(r.seed) + " draws " + std::to_string(r.draws) + "\n";
    // A dash marks a load scale that is not set, which keeps it apart from one set to 0.
    t += "clock " + hex64(bits_of(r.clock)) + " " + hex64(bits_of(r.unscaled)) + " " + hex64(bits_of(r.scale)) + " " +
         (r.load_scale ? hex64(bits_of(*r.load_scale)) : "-") + "\n";
    t += "physics " + hex64(bits_of(r.stepped)) + " " + hex64(bits_of(r.ahead)) + "\n";
    t += "cap " + std::to_string(r.floor_cap) + "\n";
    t += "store " + r.store + "\n";
    for (const std::string& o : r.objects) t += "object " + o + "\n";
    long long last = 0;
    std::string line;
    // Steps must not go down from one input to the next, as the text can hold no negative
    // difference. Presses of objects 0 and 1 at step 5 and the lift off of object 0 at step 12
    // become "5ad7c".
    for (const Input& in : r.inputs) {
        // Lines break only between inputs, so a step count stays with its letter. `last` is not
        // reset: the first count of a new line still starts from the last input of the line
        // before.
        if (line.size() > 100) {
            t += "i " + line + "\n";
            line.clear();
        }
        if (in.step > last) line += std::to_string(in.step - last);
        last = in.step;
        // Three letters an object: the lift off of object 2 is 2 * 3 + 2 = 8, the letter i.
        if (in.object < lettered_objects)
            line += input_letters[static_cast<std::size_t>(in.object * 3 + kind_index(in.kind))];
        else
            line += "~" + std::to_string(in.object) + in.kind;
    }
    if (!line.empty()) t += "i " + line + "\n";
    if (r.ended) t += "end " + std::to_string(r.end_step) + " " + r.end_how + " " + std::to_string(r.score) + "\n";
    // The hash is taken before this line is appended, so it covers everything up to and including
    // the line break in front of "check".
    t += "check " + hex64(fnv(t)) + "\n";
    return t;
}

// The inputs of an "i" line, each as the steps since the one before and its letter (or ~N and
// its kind for an object past the letters), added to `out`; "" or what is wrong with them.
std::string read_input_line(std::string_view events, Recording& out) {
    // Counting goes on from the last input of an earlier "i" line, as the writer does. When a line
    // is refused, the inputs read before the fault stay in `out`.
    long long step = out.inputs.empty() ? 0 : out.inputs.back().step;
    std::size_t i = 0;
    while (i < events.size()) {
        std::size_t j = i;
        while (j < events.size() && events[j] >= '0' && events[j] <= '9') ++j;
        long long delta = 0;
        // At most 12 digits are read as a count, so adding one to a step already within max_steps
        // cannot overflow.
        if (j > i && (j - i > 12 || !number(events.substr(i, j - i), delta)))
            return "has a step beyond any game's length";
        step += delta;
        if (step > max_steps) return "goes on for longer than a day of play";
        // A count needs its input after it; this also keeps the reads of events[j] below inside
        // the line.
        if (j >= events.size()) return "ends in a step count with no input after it";
        Input in{step, 'p', 0};
        if (const std::size_t code = input_letters.find(events[j]); code != std::string_view::npos) {
            // The reverse of the writer's sum: h is letter 7, so object 7 / 3 = 2 and kind 7 % 3 =
            // 1, an r.
            in.object = static_cast<int>(code / 3);
            in.kind = kinds[code % 3];
            i = j + 1;
        } else if (events[j] == '~') {
            std::size_t k = j + 1;
            while (k < events.size() && events[k] >= '0' && events[k] <= '9') ++k;
            // k - j counts the tilde too, so the object number has one to six digits, and a kind
            // letter must follow it.
            if (k == j + 1 || k - j > 7 || k >= events.size() || kinds.find(events[k]) == std::string_view::npos ||
                !number(events.substr(j + 1, k - j - 1), in.object))
                return "has an input on an object that is not written as one";
            in.kind = events[k];
            i = k + 1;
        } else {
            return "has '" + std::string(1, events[j]) + "' where an input should be";
        }
        // The object is an index into the names listed so far, which is why the object lines have
        // to come first.
        if (in.object >= static_cast<int>(out.objects.size())) return "touches an object it does not list";
        out.inputs.push_back(in);
    }
    return "";
}

// The first line (the format and its version) and the checksum line that ends the text; the
// text between them, or nothing (and `error`) when either is wrong.
std::optional<std::string_view> checked_body(std::string_view text, std::size_t& first_end, std::string& error) {
    // Handed back so that from_text can start at the second line. It is a real position whenever a
    // body is returned, since the checksum test below needs a line break.
    first_end = text.find('\n');
    const std::string_view first = text.substr(0, first_end == std::string_view::npos ? text.size() : first_end);
    const auto head = words(first);
    if (head.size() != 2 || head[0] != magic) {
        error = "is not a Ballclimb recording (its first line should read '" + std::string(magic) + " " +
                std::to_string(format_version) + "', it reads '" + outside::shorten(first) + "')";
        return std::nullopt;
    }
    int version = 0;
    if (!number(head[1], version) || version < 1) {
        error = "is not a Ballclimb recording (its format version '" + outside::shorten(head[1]) + "' is no number)";
        return std::nullopt;
    }
    // Only newer formats are refused here; versions from 1 up to the current one go on to the same
    // parser.
    if (version > format_version) {
        error = "is a recording of format version " + std::to_string(version) +
                ", made by a newer game; this one reads " + "version " + std::to_string(format_version) +
                " and older: play it with the game that made it";
        return std::nullopt;
    }
    // The checksum line comes last and covers every byte before it.
    const std::size_t check_at = text.rfind("\ncheck ");
    // An empty text has already failed at the first line, so back() has a character to look at.
    if (check_at == std::string_view::npos || text.back() != '\n') {
        error = "is cut short: it has no checksum line at its end (a copy that did not finish?)";
        return std::nullopt;
    }
    // The body keeps its final line break: the writer hashed it too, and from_text relies on every
    // line of the body ending in one.
    const std::string_view body = text.substr(0, check_at + 1);
    // The last line without its line break, which would otherwise stick to the checksum word and
    // make it 17 long.
    const auto check = words(text.substr(check_at + 1, text.size() - check_at - 2));
    std::uint64_t want = 0;
    if (check.size() != 2 || check[1].size() != 16 || !number(check[1], want, 16)) {
        error = "is cut short or damaged: its last line is not a checksum";
        return std::nullopt;
    }
    if (want != fnv(body)) {
        error = "is damaged: its checksum does not match its contents (a byte of it changed)";
        return std::nullopt;
    }
    return body;
}

// `out` is emptied first and filled line by line, so after a false it may hold part of a recording
// and must not be played. After a true it owns copies of its strings and no longer needs `text`.
bool from_text(std::string_view text, Recording& out, std::string& error) {
    out = Recording{};
    std::size_t first_end = 0;
    const std::optional<std::string_view> checked = checked_body(text, first_end, error);
    if (!checked) return false;
    const std::string_view body = *checked;
    bool seen_seed = false, seen_clock = false, seen_physics = false, seen_data = false;
    std::size_t pos = first_end + 1;
    int n = 1;
    while (pos < body.size()) {
        const std::size_t e = body.find('\n', pos);
        const std::string_view line = body.substr(pos, e - pos);
        pos = e + 1;
        ++n;
        const auto w = words(line);
        auto bad = [&](const std::string& what) {
            error = "is not a recording this game can play: line " + std::to_string(n) + " " + what + " ('" +
                    outside::shorten(line) + "')";
            return false;
        };
        if (w.empty()) return bad("is empty");
        const std::string_view key = w[0];
        // Once an end is read, any further line before the checksum is an error.
        if (out.ended) return bad("follows the end");
        // A known key with the wrong number of words matches no branch and ends up in the last
        // one, refused like an unknown key.
        if (key == "game" && w.size() == 2) {
            out.game_version = std::string(w[1]);
        } else if (key == "data" && w.size() == 2) {
            out.data_version = std::string(w[1]);
            seen_data = true;
        } else if (key == "seed" && w.size() == 4 && w[2] == "draws") {
            if (!number(w[1], out.seed) || !number(w[3], out.draws)) return bad("has no seed and draws");
            if (out.draws > max_draws) return bad("asks for more random draws than a run takes");
            seen_seed = true;
        } else if (key == "clock" && w.size() == 5) {
            // Only `l` needs a start value: a dash leaves it unread, and its 0 then passes the
            // range check below.
            std::uint64_t t, u, s, l = 0;
            if (!number(w[1], t, 16) || !number(w[2], u, 16) || !number(w[3], s, 16) ||
                (w[4] != "-" && !number(w[4], l, 16)))
                return bad("is not a clock");
            out.clock = from_bits(t);
            out.unscaled = from_bits(u);
            const double scale = from_bits(s), load = from_bits(l);
            auto fine = [](double v, double hi) { return v >= 0 && v <= hi; };  // false for a NaN too
            if (!fine(out.clock, 1e9) || !fine(out.unscaled, 1e9) || !fine(scale, 100) || !fine(load, 100))
                return bad("holds a clock no game had");
            out.scale = static_cast<float>(scale);
            if (w[4] != "-") out.load_scale = static_cast<float>(load);
            seen_clock = true;
        } else if (key == "physics" && w.size() == 3) {
            std::uint64_t st, ah;
            if (!number(w[1], st, 16) || !number(w[2], ah, 16)) return bad("is not the physics' time");
            // The range test below is a negated "inside", so a NaN, for which every comparison is
            // false, is refused too.
            out.stepped = from_bits(st);
            out.ahead = from_bits(ah);
            // Within a day of play, and less time ahead than five steps (a frame's most).
            if (!(out.stepped >= 0 && out.stepped <= 1e9) || !(out.ahead >= 0 && out.ahead < 0.1))
                return bad("holds a physics time no game had");
            seen_physics = true;
        } else if (key == "cap" && w.size() == 2) {
            if (!number(w[1], out.floor_cap) || out.floor_cap < 0) return bad("has no floor cap");
        } else if (key == "store" && line.size() > 6) {
            // Everything after the six characters of "store " is kept as it stands, spaces
            // included, which the split into words would lose.
            out.store = std::string(line.substr(6));
        } else if (key == "object" && w.size() == 2) {
            if (!plain_name(w[1])) return bad("names no object");
            out.objects.emplace_back(w[1]);
        } else if (key == "i" && w.size() == 2) {
            if (const std::string why = read_input_line(w[1], out); !why.empty()) return bad(why);
        } else if (key == "end" && w.size() == 4) {
            if (!number(w[1], out.end_step) || out.end_step < 0 || out.end_step > max_steps ||
                (w[2] != "left" && w[2] != "stopped") || !number(w[3], out.score))
                return bad("is not an end");
            // Looking at the last input is enough, since steps never go down. An input on the end
            // step itself is allowed.
            if (!out.inputs.empty() && out.inputs.back().step > out.end_step) return bad("ends before its inputs");
            out.end_how = std::string(w[2]);
            out.ended = true;
        } else {
            return bad("is not one of game, data, seed, clock, physics, cap, store, object, i, end");
        }
    }
    // These four have no usable default. The game version, cap, store, objects, inputs and end may
    // be absent and then keep what a fresh Recording holds.
    if (!seen_seed || !seen_clock || !seen_physics || !seen_data) {
        error = "is not a recording this game can play: it lacks its " + std::string(!seen_data    ? "data version"
                                                                                     : !seen_seed  ? "seed"
                                                                                     : !seen_clock ? "clock"
                                                                                                   : "physics' time");
        return false;
    }
    return true;
}

bool read_file(const std::string& path, Recording& out, std::string& error) {
    std::string text, why;
    if (!outside::read_file(path, max_bytes, text, why)) {
        // `why` is a phrase without a subject; reading needs "it" after the path, while
        // from_text's phrases follow the path directly.
        error = path + ": it " + why;
        return false;
    }
    if (!from_text(text, out, why)) {
        error = path + " " + why;
        return false;
    }
    return true;
}

// A hash over the game scene's file and the JSON templates, names and contents, to tell whether a
// recording was made with the same scene data. One listed file that cannot be read makes the
// result empty instead of a hash over the rest.
std::string data_version(const std::filesystem::path& scenes_dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files{scenes_dir / ("scene_" + std::to_string(scene::game) + ".json")};
    std::error_code ec;
    std::vector<fs::path> templates;
    // The error code keeps a folder that cannot be opened from throwing; the list then stays empty
    // and the version covers the scene file alone.
    for (fs::directory_iterator it(scenes_dir / "templates", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") templates.push_back(it->path());
    // A folder is listed in no fixed order, and the hash depends on order; without the sort the
    // same files could give different versions.
    std::sort(templates.begin(), templates.end());
    files.insert(files.end(), templates.begin(), templates.end());
    std::uint64_t h = fnv_offset;
    for (const fs::path& f : files) {
        std::string text, why;
        if (!outside::read_file(f.string(), outside::max_json_bytes, text, why)) return "";
        // The name goes in without its folder, so a renamed template changes the version but the
        // same data installed elsewhere does not.
        h = fnv(f.filename().string() + "\n", h);
        h = fnv(text, h);
    }
    return hex64(h);
}

// Writes a new file beside the target and renames it over the target at the end, so a failed write
// leaves an earlier recording at `path` as it was.
bool write_file(const std::filesystem::path& path, const std::string& text, std::string& error) {
    struct stat st {};
    // lstat looks at a link itself, not at what it points to. A path that does not exist yet fails
    // the call and passes on.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path.string() + " is not a plain file (a link, a folder or a device), and the game writes only those";
        return false;
    }
    // In the same folder, as a rename cannot cross file systems; the process id keeps two running
    // games from sharing one name.
    const std::filesystem::path temp = path.string() + ".new-" + std::to_string(::getpid());
    // O_EXCL makes the open fail if the name already exists, so no other file is overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    // One write may take only part of the text, so the loop goes on from `done`. An interrupted
    // call is tried again, and a write of 0 bytes counts as a failure, which keeps the loop from
    // spinning.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Kept because the calls below may overwrite the reason of a failed write.
    const int saved = errno;
    // The contents reach the disk before the rename, so that a crash in between cannot leave the
    // target's name on an unfinished file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(ok ? errno : saved);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string describe(const Recording& r) {
    // The fixed step behind the printed length: 1800 steps read as 30.00 s.
    constexpr double step_seconds = 1.0 / 60.0;
    std::ostringstream o;
    int presses = 0;
    for (const Input& in : r.inputs) presses += in.kind == 'p';
    o << "format " << format_version << ", recorded by version " << r.game_version << "\n";
    o << "scene data " << r.data_version << "\n";
    o << "seed " << r.seed << " (" << r.draws << " draws before the game)\n";
    char buf[160];
    // The load scale is shown where one is set, otherwise the scale at the start. Any floor cap
    // other than 0 is mentioned, but not its number.
    std::snprintf(buf, sizeof buf, "began at %.3f s of game time, time scale %g%s\n", r.clock,
                  static_cast<double>(r.load_scale.value_or(r.scale)), r.floor_cap ? ", bot's floor cap set" : "");
    o << buf;
    o << "progress at the start " << r.store << "\n";
    o << r.inputs.size() << " inputs (" << presses << " presses) on " << r.objects.size() << " objects:";
    for (const std::string& n : r.objects) o << " " << n;
    o << "\n";
    if (r.ended) {
        // from_text lets through only "left" and "stopped", so the second wording stands for
        // "stopped".
        std::snprintf(buf, sizeof buf, "%lld steps (%.2f s), %s, score %d\n", r.end_step,
                      static_cast<double>(r.end_step) * step_seconds,
                      r.end_how == "left" ? "the game was left" : "the run ended in the game", r.score);
        o << buf;
    } else {
        o << "no end recorded\n";
    }
    return o.str();
}

// Each entry is a flag, the word for its value and its help text; building the list opens no file.
std::vector<ExtraFlag> flags() {
    return {
        {"--record", "FILE", "write the recording of the run's game to FILE (the last one, when several)"},
        {"--replay", "FILE", "play a recording (in the window, or headless: prints its game line); nothing is saved"},
        {"--replay-info", "FILE", "print what a recording holds (versions, seed, length, inputs, end) and exit"}};
}

}  // namespace replay
