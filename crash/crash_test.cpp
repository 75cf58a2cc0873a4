// The crash test: runs the game headless with the autopilot on one data folder, kills it with
// SIGKILL at seeded random moments, and checks after every kill that the store is whole, still
// holds everything that was committed before the kill, and exports a backup the game takes back.
//
// What was committed is seen by an observer that does not trust the game: a read-only SQLite
// connection of its own that reads the store file while the game plays. The autopilot only
// earns (it never buys, claims or pays for a respawn), so the counters it writes only grow,
// and the wallet and the coins counter grow together, one coin at a time.
//
//   crash_test --game build/ballclimb [--kills N] [--seed S] [--keep DIR]
//
// Prints one line of figures and exits 0 when no store was damaged and no committed value
// was lost, 1 when one was, 2 on a bad command line.
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long long kApplicationId = 0x42436c62;  // "BClb", written by the game's store
const std::string kCyrillicCash1 =
    "\xD1\x81"
    "ash1";

// Keys the autopilot's play only ever raises.
const std::vector<std::string> kRising = {"save_Cash", "save_Emerald", kCyrillicCash1, "levels",
                                          "game",      "maxScore",     "MaxFloorY"};

using Values = std::map<std::string, double>;

struct Options {
    std::string game;
    int kills = 20;
    std::uint64_t seed = 1;
    std::string keep;  // keep the data folder here instead of a temporary one
};

struct Figures {
    int kills = 0;
    int runs_that_earned = 0;  // runs in which a coin was committed before the kill
    long observations = 0;
    int damaged_stores = 0;
    int values_lost = 0;
    int went_backwards = 0;   // a committed counter seen lower than before
    int pairs_split = 0;      // committed states seen where the wallet and the coins counter differ
    int exports_refused = 0;  // stores whose export the game would not import again
};

bool parse_number(std::string_view text, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

constexpr const char* kUsage =
    "Usage: crash_test --game PATH [--kills N] [--seed S] [--keep DIR]\n"
    "  --game PATH   the ballclimb executable to kill (build/ballclimb)\n"
    "  --kills N     how many runs to kill (default 20)\n"
    "  --seed S      seeds the moments of the kills (default 1)\n"
    "  --keep DIR    keep the data folder in DIR instead of a temporary one\n"
    "Runs the game headless with its autopilot on one data folder, kills it with SIGKILL at\n"
    "random moments and checks the store after every kill. Prints one line of figures; exits 0\n"
    "when nothing committed was lost, 1 when something was, 2 on a bad command line.\n";

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "crash_test: %s needs a value\n", argv[i]);
            return std::nullopt;
        }
        std::string_view v = argv[++i];
        long long n = 0;
        if (a == "--game") {
            o.game = v;
        } else if (a == "--keep") {
            o.keep = v;
        } else if (a == "--kills" && parse_number(v, n) && n >= 1) {
            o.kills = static_cast<int>(n);
        } else if (a == "--seed" && parse_number(v, n) && n >= 0) {
            o.seed = static_cast<std::uint64_t>(n);
        } else {
            std::fprintf(stderr, "crash_test: bad option %s %s (crash_test --help lists them)\n", argv[i - 1], argv[i]);
            return std::nullopt;
        }
    }
    if (o.game.empty()) {
        std::fprintf(stderr, "crash_test: --game PATH (the ballclimb executable) is needed\n");
        return std::nullopt;
    }
    return o;
}

// Reads every committed value, in one read transaction. Nothing when there is no store yet or
// it is busy at this moment (being created).
std::optional<Values> read_committed(const fs::path& file, int flags) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<Values> out;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 50);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM progress", -1, &s, nullptr) == SQLITE_OK) {
            Values v;
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                v[std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)))] = sqlite3_column_double(s, 1);
            }
            if (rc == SQLITE_DONE) out = std::move(v);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// Opens the store as the next run would (recovering its log) and checks that it is whole and
// the game's own; the reason when it is not.
std::optional<std::string> damage_of(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<std::string> why;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        why = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        auto one = [&](const char* sql) -> std::string {
            sqlite3_stmt* s = nullptr;
            std::string text = "?";
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                text = t != nullptr ? t : "";
            } else {
                text = std::string("error: ") + sqlite3_errmsg(db);
            }
            sqlite3_finalize(s);
            return text;
        };
        const std::string check = one("PRAGMA integrity_check");
        const std::string id = one("PRAGMA application_id");
        if (check != "ok") {
            why = "integrity check: " + check;
        } else if (id != std::to_string(kApplicationId) && id != "0") {
            why = "application id " + id;
        }
    }
    sqlite3_close(db);
    return why;
}

int files_set_aside(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) ++n;
    return n;
}

// Runs the game to its end with `args`; its exit code, or -1 when it did not exit.
int run_game(const Options& o, const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* o_file = std::fopen(out.c_str(), "w");
        std::FILE* e_file = std::fopen(err.c_str(), "w");
        if (o_file == nullptr || e_file == nullptr) ::_exit(127);
        ::dup2(::fileno(o_file), STDOUT_FILENO);
        ::dup2(::fileno(e_file), STDERR_FILENO);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv{const_cast<char*>(o.game.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(o.game.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The player's backup of a store a kill left: the game exports a copy of it, and a fresh data
// folder takes that export back. The reason when it does not.
std::optional<std::string> export_fails_to_import(const Options& o, const fs::path& dir, const fs::path& file) {
    const fs::path scratch = dir / "export-check";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch / "copy", ec);
    fs::create_directories(scratch / "fresh", ec);
    for (const char* suffix : {"", "-wal"}) {
        const fs::path from = file.string() + suffix;
        if (fs::exists(from, ec)) fs::copy_file(from, scratch / "copy" / ("progress.db" + std::string(suffix)), ec);
    }
    const fs::path dump = scratch / "dump.json", err = scratch / "err.txt";
    std::optional<std::string> why;
    const std::string copy = (scratch / "copy").string(), fresh = (scratch / "fresh").string();
    if (int code = run_game(o, {"--headless", "--frames", "1", "--data-dir", copy, "--dump-store"}, dump, err);
        code != 0) {
        why = "the export exited with " + std::to_string(code);
    } else if (int back =
                   run_game(o, {"--headless", "--frames", "1", "--data-dir", fresh, "--import-store", dump.string()},
                            scratch / "out.txt", err);
               back != 0) {
        why = "the import of its own export exited with " + std::to_string(back);
    }
    if (why) {
        std::FILE* e = std::fopen(err.c_str(), "r");
        char line[512];
        while (e != nullptr && std::fgets(line, sizeof line, e) != nullptr) *why += std::string("; ") + line;
        if (e != nullptr) std::fclose(e);
    }
    fs::remove_all(scratch, ec);
    return why;
}

pid_t start_game(const Options& o, const fs::path& dir, std::uint64_t seed, const fs::path& log) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::FILE* out = std::fopen(log.c_str(), "a");
    if (out != nullptr) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(out), STDERR_FILENO);
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string seed_text = std::to_string(seed);
    const std::string dir_text = dir.string();
    std::vector<const char*> args = {o.game.c_str(),    "--headless", "--autoplay",     "--seed",
                                     seed_text.c_str(), "--data-dir", dir_text.c_str(), nullptr};
    ::execv(o.game.c_str(), const_cast<char* const*>(args.data()));
    std::perror("crash_test: cannot start the game");
    ::_exit(127);
}

// What the observer knows: the highest committed value of each key it saw.
class Observer {
public:
    explicit Observer(Figures& f) : f_(f) {}

    void see(const Values& v) {
        ++f_.observations;
        for (const auto& [key, value] : v) {
            auto it = highest_.find(key);
            const bool rising = std::find(kRising.begin(), kRising.end(), key) != kRising.end();
            if (it != highest_.end() && rising && value < it->second) {
                ++f_.went_backwards;
                std::fprintf(stderr, "crash_test: committed %s went back from %g to %g\n", key.c_str(), it->second,
                             value);
            }
            if (it == highest_.end() || value > it->second) highest_[key] = value;
        }
        auto cash = v.find("save_Cash"), coins = v.find(kCyrillicCash1);
        const double a = cash != v.end() ? cash->second : 0, b = coins != v.end() ? coins->second : 0;
        if (a != b) {
            ++f_.pairs_split;
            std::fprintf(stderr, "crash_test: committed save_Cash %g but the coins counter %g\n", a, b);
        }
    }

    // After a kill: every key seen is there, and no rising one is below what was seen.
    void check_after_kill(const Values& v) {
        for (const auto& [key, value] : highest_) {
            auto it = v.find(key);
            const bool rising = std::find(kRising.begin(), kRising.end(), key) != kRising.end();
            if (it == v.end() || (rising && it->second < value)) {
                ++f_.values_lost;
                std::fprintf(stderr, "crash_test: %s was committed as %g, after the kill it is %s\n", key.c_str(),
                             value, it == v.end() ? "gone" : std::to_string(it->second).c_str());
            }
        }
        see(v);
    }

    double highest(const std::string& key) const {
        auto it = highest_.find(key);
        return it == highest_.end() ? 0 : it->second;
    }

private:
    Figures& f_;
    std::map<std::string, double> highest_;
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = parse(argc, argv);
    if (!options) return 2;
    const Options& o = *options;

    fs::path dir;
    if (!o.keep.empty()) {
        dir = o.keep;
    } else {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("ballclimb-crash-" + std::to_string(rd()) + std::to_string(rd()));
    }
    fs::create_directories(dir);
    const fs::path file = dir / "progress.db";
    const fs::path log = dir / "game.log";

    Figures f;
    Observer observer(f);
    std::mt19937_64 random(o.seed);
    std::uniform_int_distribution<int> moment_ms(200, 2500);

    // A long run says how far it is, every few seconds, on stderr.
    auto last_word = std::chrono::steady_clock::now();
    for (int k = 0; k < o.kills; ++k) {
        if (std::chrono::steady_clock::now() - last_word > std::chrono::seconds(5)) {
            last_word = std::chrono::steady_clock::now();
            std::fprintf(stderr, "crash_test: %d of %d kills, %.0f coins committed so far\n", k, o.kills,
                         observer.highest("save_Cash"));
        }
        const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(moment_ms(random));
        const double coins_before = observer.highest("save_Cash");
        const pid_t pid = start_game(o, dir, o.seed * 1000 + static_cast<std::uint64_t>(k), log);
        if (pid < 0) {
            std::perror("crash_test: fork");
            return 2;
        }
        bool ended_early = false;
        while (std::chrono::steady_clock::now() < kill_at) {
            if (auto v = read_committed(file, SQLITE_OPEN_READONLY)) observer.see(*v);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended_early = true;
                std::fprintf(stderr, "crash_test: the game ended by itself (status %d); see %s\n", status, log.c_str());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ended_early) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ++f.kills;

        if (auto why = damage_of(file)) {
            ++f.damaged_stores;
            std::fprintf(stderr, "crash_test: kill %d left a damaged store: %s\n", k + 1, why->c_str());
        }
        if (auto v = read_committed(file, SQLITE_OPEN_READWRITE)) observer.check_after_kill(*v);
        if (auto why = export_fails_to_import(o, dir, file)) {
            ++f.exports_refused;
            std::fprintf(stderr, "crash_test: after kill %d, %s\n", k + 1, why->c_str());
        }
        if (observer.highest("save_Cash") > coins_before) ++f.runs_that_earned;
        if (ended_early) break;
    }
    // The game sets a damaged store aside when it starts; count those it made, too.
    f.damaged_stores = std::max(f.damaged_stores, files_set_aside(dir));

    const double coins = observer.highest("save_Cash");
    std::printf(
        "kills %d, runs that earned a coin %d, observations %ld, coins committed %.0f, damaged stores %d, "
        "committed values lost %d, counters that went back %d, states with the coin pair split %d, "
        "exports that did not import back %d\n",
        f.kills, f.runs_that_earned, f.observations, coins, f.damaged_stores, f.values_lost, f.went_backwards,
        f.pairs_split, f.exports_refused);
    const bool clean = f.damaged_stores == 0 && f.values_lost == 0 && f.went_backwards == 0 && f.pairs_split == 0 &&
                       f.exports_refused == 0;
    if (clean && o.keep.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } else if (!clean) {
        std::fprintf(stderr, "crash_test: the data folder is kept in %s\n", dir.c_str());
    }
    if (coins <= 0) {
        std::fprintf(stderr, "crash_test: the game committed no coin at all, so nothing was tested; see %s\n",
                     log.c_str());
        return 1;
    }
    return clean && f.kills == o.kills ? 0 : 1;
}
