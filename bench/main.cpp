// Prints the game's performance figures. Not a test: numbers, no verdicts.
//   cmake --build build --target bench
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "game/register.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"
#include "shared/progress_store.h"

#ifndef BALLCLIMB_SOURCE_DIR
// Used when the build passes no path: it is relative, so the bench then has to be started from the
// source root. It must stay a string literal, as the uses join it to "/scenes" and "/assets" at
// compile time.
#define BALLCLIMB_SOURCE_DIR "."
#endif
#ifndef BALLCLIMB_EXE
#define BALLCLIMB_EXE "build/ballclimb"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each call gets its own pair of clock readings, so a sample also holds the clock's small cost,
// and work done between calls is left out.
Samples time_each(int n, const std::function<void()>& f) {
    Samples s;
    s.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto t0 = Clock::now();
        f();
        s.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return s;
}

// Takes its own copy to sort, so the caller's samples keep their order. The index is p times the
// size, cut to the last: of 10 samples, 0.5 gives index 5 (the sixth smallest) and 1.0 gives 10,
// cut to 9, the worst. There must be at least one sample.
double percentile(Samples s, double p) {
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, static_cast<std::size_t>(p * s.size()))];
}

void report(const char* what, const Samples& s) {
    std::printf("  %-46s median %9.2f us   p99 %9.2f us\n", what, percentile(s, 0.5), percentile(s, 0.99));
}

BenchWorld::BenchWorld(std::uint64_t seed) {
    // The random suffix keeps benches running side by side out of each other's store.
    dir = fs::temp_directory_path() / ("ballclimb-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    store = SettingsStore::open(dir / "progress.db");
    register_game_scripts(registry);
    EngineConfig c;
    c.scenes_dir = BALLCLIMB_SOURCE_DIR "/scenes";
    c.assets_dir = BALLCLIMB_SOURCE_DIR "/assets";
    c.seed = seed;
    engine = std::make_unique<Engine>(c, registry, *store, audio);
    engine->set_window_size(1080, 1920);
}

BenchWorld::~BenchWorld() {
    // The engine was built on the store, so it goes first, and the store goes before its files are
    // deleted. Left to the members' own destruction, both would outlive the directory.
    engine.reset();
    store.reset();
    std::error_code ec;
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(dir, ec);
}

namespace {

void store_figures() {
    std::puts("Progress store (SQLite, WAL, synchronous=NORMAL), on the game thread:");
    BenchWorld w;
    ProgressStore p(*w.store);
    int i = 0;
    report("set integer + flush (a pickup: 2 keys)", time_each(2000, [&] {
               p.set_int(keys::save_Cash, ++i);
               p.set_int(keys::cash1, i);
               p.flush();
           }));
    // As in play: a frame or more between two pickups, which the folds of the log (a thread of
    // the store's own) have to keep up. The flush alone is timed, on the game thread.
    Samples spaced;
    for (int k = 0; k < 300; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        Samples one = time_each(1, [&] {
            p.set_int(keys::save_Cash, ++i);
            p.set_int(keys::cash1, i);
            p.flush();
        });
        spaced.push_back(one[0]);
    }
    report("pickup flush, one a frame (60 Hz)", spaced);
    std::printf("  %-46s worst     %9.2f us\n", "", *std::max_element(spaced.begin(), spaced.end()));
    report("set 60 keys + flush", time_each(300, [&] {
               ++i;
               // With i one higher each round, every key gets a new value: key 5 goes from i + 5
               // to i + 6. Building the key names is part of the time.
               for (int k = 0; k < 60; ++k) p.set_int("bench_key_" + std::to_string(k), i + k);
               p.flush();
           }));
    // Volatile, so the compiler cannot drop the reads whose results nobody uses.
    volatile int sink = 0;
    Samples reads = time_each(2000, [&] {
        for (int k = 0; k < 100; ++k) sink = sink + p.get_int(keys::save_Emerald);
    });
    // A sample covers 100 reads, so 5 us becomes 0.05 us a read; the p99 is thus of averages over
    // 100, not of single reads.
    for (double& r : reads) r /= 100;
    report("get integer (in memory)", reads);
}

void scene_figures() {
    std::puts("Scene loads (parse, check, build, start hooks):");
    BenchWorld w;
    for (int index = 0; index <= 6; ++index) {
        if (!fs::exists(std::string(BALLCLIMB_SOURCE_DIR "/scenes/scene_") + std::to_string(index) + ".json")) continue;
        w.engine->load_scene_now(index);  // the first load also reads the templates once
        std::string what = "scene " + std::to_string(index);
        report(what.c_str(), time_each(30, [&] { w.engine->load_scene_now(index); }));
    }
}

void frame_figures() {
    std::puts("Frames (engine step + draw list), 60 Hz simulated:");
    BenchWorld w;
    w.engine->load_scene_now(0);
    report("start-up scene (nearly empty)", time_each(600, [&] {
               w.engine->step(1.0 / 60);
               (void)w.engine->draw_list();
           }));
    w.engine->load_scene_now(2);
    report("main menu", time_each(600, [&] {
               w.engine->step(1.0 / 60);
               (void)w.engine->draw_list();
           }));
}

// Runs the game once, from exec to exit, with no shell in between; false when it failed.
bool run_game(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which must stay alive until the spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // No search of PATH is made, so the first argument must be a path. Passing environ hands the
    // child the video driver set by startup_figure.
    const int failed = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // The wait happens only if the spawn worked. A child ended by a signal counts as failed, as
    // does any exit code but 0.
    return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startup_figure() {
    std::puts("Start-up (exec to exit after the first frame, headless, 10 runs):");
    fs::path dir = fs::temp_directory_path() / ("ballclimb-bench-start-" + std::to_string(std::random_device{}()));
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::vector<std::string> args{BALLCLIMB_EXE, "--headless", "--frames", "1", "--data-dir", dir.string()};
    run_game(args);  // the first run creates the store
    Samples s = time_each(10, [&] {
        if (!run_game(args)) std::puts("  (the game did not start)");
    });
    for (double& x : s) x /= 1000;
    std::printf("  %-46s median %9.2f ms   worst %9.2f ms\n", "exec to exit", percentile(s, 0.5),
                *std::max_element(s.begin(), s.end()));
    // The opengl section looks at this variable to choose its driver, so the dummy must not stay
    // set.
    unsetenv("SDL_VIDEODRIVER");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

// With names on the command line, only those sections run (store, scenes, frames, startup,
// tower, pixels, opengl); with none, all of them.
int main(int argc, char** argv) {
    std::vector<Section> sections{
        {"store", store_figures}, {"scenes", scene_figures}, {"frames", frame_figures}, {"startup", startup_figure}};
    // These were registered by static initialisers before main began; their order across files is
    // not fixed by the language.
    for (const Section& extra : extra_figures()) sections.push_back(extra);
    int ran = 0;
    for (const Section& s : sections) {
        // The list sets the order, not the command line: "tower store" runs store first, and a
        // name given twice runs once.
        const bool asked =
            argc <= 1 || std::any_of(argv + 1, argv + argc, [&](const char* a) { return std::string(a) == s.name; });
        if (!asked) continue;
        s.run();
        ++ran;
    }
    // Reached only when names were given and none matched; an unknown name beside a known one
    // passes silently.
    if (ran == 0) {
        std::fprintf(stderr, "bench_figures: no such section; the sections are:");
        for (const Section& s : sections) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    return 0;
}
