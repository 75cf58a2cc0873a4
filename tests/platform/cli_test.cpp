// The executable's command line, end to end: flags, headless runs, store import and export,
// and what a player sees when the store file is damaged.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include "platform/outside_file.h"

#include "fixture.h"

#ifndef BALLCLIMB_EXE
#define BALLCLIMB_EXE "build/ballclimb"
#endif

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

Outcome run(const std::string& args, const TempDir& dir, const std::string& environment = "") {
    std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    // A run given no --data-dir finds its default folder under the test's own home, never the
    // player's.
    const std::string home = "HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "xdg").string() + "' ";
    std::string cmd = home + environment + "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + BALLCLIMB_EXE + "' " +
                      args + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string data_dir(const TempDir& d) { return "--data-dir '" + (d / "data").string() + "'"; }

TEST(CommandLineTest, BadFlagsExitWithTwoAndAMessage) {
    TempDir d;
    d.write("bad_input.txt", "0.5 tap Button_play\n1.0 poke Button_play\n");
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--autoplay nobody", "--autoplay takes one of novice, casual, expert"},
        {"--frames 0", "--frames wants"},
        {"--frames ten", "--frames wants"},
        {"--headless --hz 29", "--hz wants a whole number of frames a second from 30 to 240, not '29'"},
        {"--headless --hz 241", "--hz wants a whole number"},
        {"--headless --hz 59.94", "--hz wants a whole number"},
        {"--headless --hz sixty", "--hz wants a whole number"},
        {"--headless --hz", "--hz needs a value"},
        {"--hz 30", "--hz sets a headless run's clock (add --headless)"},
        {"--seed -4", "--seed wants"},
        {"--data-dir", "--data-dir needs a value"},
        {"--window-size", "--window-size needs a value"},
        {"--window-size 1080", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size 1080x", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size x1920", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size 1080X1920", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size 1080x1920x3", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size -1080x1920", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size 0x0", "--window-size wants WIDTHxHEIGHT"},
        {"--window-size 40x1920", "from 64 to 16384"},
        {"--window-size 1080x20000", "from 64 to 16384"},
        {"--headless --input '" + (d / "missing.txt").string() + "'", "cannot read input file"},
        {"--headless --input '" + (d / "bad_input.txt").string() + "'", "bad_input.txt:2: expected"},
        {"--record", "--record needs a value"},
        {"--replay", "--replay needs a value"},
        {"--replay-info", "--replay-info needs a value"},
        {"--replay-info '" + (d / "missing.replay").string() + "'", "missing.replay: it does not exist"},
        {"--headless --replay '" + (d / "bad_input.txt").string() + "'", "is not a Ballclimb recording"},
        {"--headless --autoplay --replay '" + (d / "bad_input.txt").string() + "'", "--replay plays a recording alone"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args, d);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Every input is read and checked before the progress store is opened (or made).
        EXPECT_FALSE(std::filesystem::exists(d / "xdg")) << c.args << " made a data folder";
    }
    EXPECT_EQ(run("--bogus", d).err.rfind("ballclimb: ", 0), 0u) << "messages carry the name main gives";
    const Outcome version = run("--version", d);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "ballclimb " BALLCLIMB_VERSION "\n");
    const Outcome help = run("--help", d);
    EXPECT_EQ(help.out.rfind("Usage: ballclimb [options]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("$XDG_DATA_HOME/ballclimb)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--import-store"), std::string::npos);
    EXPECT_NE(help.out.find("--window-size WxH"), std::string::npos);
    EXPECT_NE(help.out.find("--frame-times"), std::string::npos);
    for (const char* flag : {"--record FILE", "--replay FILE", "--replay-info FILE"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    EXPECT_NE(help.out.find("--logic-times"), std::string::npos);
    EXPECT_NE(help.out.find("--hz N"), std::string::npos);
}

// Timed taps drawn from a seed: the play button, then `taps` steering taps 0.18 to 0.45 s apart
// (neither on a frame of any rate as a rule), with a pause held 1.37 s where one is asked for.
std::string seeded_taps(unsigned seed, int taps, double pause_at) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gap(0.18, 0.45), side(0, 1);
    std::ostringstream out;
    out << "6.0 tap Button_play\n";
    double t = 6.5;
    for (int i = 0; i < taps; ++i) {
        t += gap(random);
        if (pause_at > 0 && t >= pause_at) {
            out << t << " tap Button_pause\n";
            t += 1.37;
            out << t << " tap button_continued\n";
            pause_at = -1;
            continue;
        }
        out << t << " tap " << (side(random) < 0.5 ? "right_control" : "left_control") << "\n";
    }
    return out.str();
}

// The same seed and the same timed input make the same game at every frame rate: taps take effect
// at the physics step their time falls in, what follows the ball (saws, the walls on the camera)
// follows each step, moving ledges keep the physics' time across a scene load, and a pause holds
// the game's time from the tap's own time to the continue's.
TEST(CommandLineTest, TheSameTapsPlayTheSameGameAtEveryFrameRate) {
    TempDir d;
    struct Case {
        std::string what;
        unsigned seed;
        int taps;
        double pause_at;
        bool dies;
    } cases[] = {
        {"a game that climbs five floors and dies", 5, 70, -1, true},
        {"a pause and continue, then a death", 4, 60, 9.0, true},
        {"a pause and continue, seven floors and still alive", 1, 60, 9.0, false},
        {"a short game, still alive", 2, 70, -1, false},
    };
    const int rates[] = {30, 60, 90, 120, 144};
    int n = 0;
    for (const Case& c : cases) {
        d.write("taps.txt", seeded_taps(c.seed, c.taps, c.pause_at));
        ++n;
        std::map<int, std::string> stores;
        for (int hz : rates) {
            Outcome r = run("--headless --seed 7 --hz " + std::to_string(hz) + " --frames " + std::to_string(hz * 30) +
                                " --dump-store --input '" + (d / "taps.txt").string() + "' --data-dir '" +
                                (d / ("data_" + std::to_string(n) + "_" + std::to_string(hz))).string() + "'",
                            d);
            ASSERT_EQ(r.code, 0) << c.what << " at " << hz << " Hz: " << r.err;
            const auto store = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
            EXPECT_EQ(store.contains("score"), c.dies) << c.what << " at " << hz << " Hz: " << r.out;
            EXPECT_GT(store.value("levels", 0), 0) << c.what << " at " << hz << " Hz climbed no floor";
            stores[hz] = r.out;
        }
        for (int hz : rates)
            EXPECT_EQ(stores[hz], stores[60]) << c.what << ": the store at " << hz << " Hz is not the one at 60 Hz";
    }
}

// The width and height a PNG's header gives, {0, 0} when the file is no PNG.
std::pair<unsigned, unsigned> png_size(const std::filesystem::path& p) {
    const std::string b = read_text(p);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    auto big_endian = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
        return v;
    };
    return {big_endian(16), big_endian(20)};
}

// --window-size opens the window (or draws a headless run's picture) at that size, and
// --frame-times reports the frames a window showed, on the real clock.
TEST(CommandLineTest, TheWindowSizeIsTheSizeOfThePictureAndFrameTimesAreReported) {
    TempDir d;
    struct Case {
        std::string what, args;
        std::pair<unsigned, unsigned> size;
        std::string frame_times;  // what stderr says of them; "" for no line at all
    } cases[] = {
        {"headless, no size given", "--headless", {540, 960}, ""},
        {"headless", "--headless --window-size 1080x1920", {1080, 1920}, ""},
        {"headless, the smallest", "--headless --window-size 64x64 --frame-times", {64, 64}, "frame times: no frames"},
        {"a window", "--window-size 300x500 --frame-times", {300, 500}, "frame times: 4 frames, median "},
        {"a window, no size given", "--frame-times", {540, 960}, "frame times: 4 frames, median "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path shot = d / "shot.png";
        std::filesystem::remove(shot);
        Outcome r = run("--mute --frames 5 " + c.args + " --screenshot '" + shot.string() + "' " + data_dir(d), d);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(png_size(shot), c.size);
        if (c.frame_times.empty()) {
            EXPECT_EQ(r.err.find("frame times"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("ballclimb: " + c.frame_times), std::string::npos) << r.err;
            if (c.frame_times.find("no frames") == std::string::npos) {
                EXPECT_NE(r.err.find(" ms, worst "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(" over 33 ms\n"), std::string::npos) << r.err;
            }
        }
    }
}

// --logic-times sums what each frame's logic and draw list took, headless or in a window, and
// counts the draw items: the same seed gives the same items whatever the clock says.
TEST(CommandLineTest, LogicTimesCoverEveryFrameAndItsDrawList) {
    TempDir d;
    struct Case {
        std::string what, args;
        long long frames;
    } cases[] = {
        {"headless", "--headless --frames 300", 300},
        {"headless, one frame", "--headless --frames 1", 1},
        {"a window", "--frames 5", 5},
    };
    std::map<std::string, unsigned long long> items_of;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run("--mute --seed 3 --logic-times " + c.args + " " + data_dir(d), d);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::size_t at = r.err.find("ballclimb: logic times: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        long long frames = 0;
        double seconds = 0, median = 0, p99 = 0;
        unsigned long long items = 0;
        ASSERT_EQ(std::sscanf(r.err.c_str() + at,
                              "ballclimb: logic times: %lld frames, %lf s, median %lf us, p99 %lf us, %llu draw items",
                              &frames, &seconds, &median, &p99, &items),
                  5)
            << r.err;
        EXPECT_EQ(frames, c.frames);
        EXPECT_GT(median, 0);
        EXPECT_GE(p99, median);
        EXPECT_GE(seconds * 1e6, median * static_cast<double>(frames) / 2) << "the sum is of every frame";
        EXPECT_GT(items, 0u);
        items_of[c.what] = items;
    }
    // The first frame's picture is counted once, and a second run of the seed counts the same.
    EXPECT_GT(items_of["headless"], items_of["headless, one frame"]);
    Outcome again = run("--mute --seed 3 --logic-times --headless --frames 300 " + data_dir(d), d);
    EXPECT_NE(again.err.find(" us, " + std::to_string(items_of["headless"]) + " draw items"), std::string::npos)
        << again.err;
    Outcome untimed = run("--headless --frames 5 " + data_dir(d), d);
    EXPECT_EQ(untimed.err.find("logic times"), std::string::npos) << untimed.err;
}

TEST(CommandLineTest, AHeadlessRunNamesEverySceneLoadAndDumpsTheStore) {
    TempDir d;
    Outcome r = run("--headless --frames 340 --dump-store " + data_dir(d), d);
    ASSERT_EQ(r.code, 0) << r.err;
    for (int scene : {0, 1, 2})
        EXPECT_NE(r.err.find("scene " + std::to_string(scene) + " loaded"), std::string::npos) << r.err;
    // The main menu's first skin, and the ad-tile spawner's once-per-installation draw.
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"Choose_ball": 1, "ad": 1})"));
}

TEST(CommandLineTest, ImportReplacesTheProgressAndBadImportsChangeNothing) {
    TempDir d;
    d.write("good.json",
            "{\"save_Cash\": 120, \"floorY\": 150.0, \"MaxFloorY\": 7.5, \"\xD1\x81"
            "ash1\": 4}");
    Outcome r =
        run("--headless --frames 1 --dump-store --import-store '" + (d / "good.json").string() + "' " + data_dir(d), d);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string dumped = r.out.substr(0, r.out.find('\n'));
    EXPECT_NE(dumped.find("\"save_Cash\":120"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("\"floorY\":150.0"), std::string::npos) << "floats keep their decimal point: " << dumped;
    EXPECT_NE(dumped.find("\"MaxFloorY\":7.5"), std::string::npos) << dumped;

    d.write("bad.json", R"({"save_Cash": 5, "cash1": 3})");
    Outcome bad = run("--headless --frames 1 --import-store '" + (d / "bad.json").string() + "' " + data_dir(d), d);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("cash1"), std::string::npos) << bad.err;
    Outcome after = run("--headless --frames 1 --dump-store " + data_dir(d), d);
    EXPECT_EQ(after.out.substr(0, after.out.find('\n')), dumped) << "a refused import leaves the store as it was";
}

// Import files and input scripts that are not what they should be: numbers no double holds,
// files that never end, pipes nobody writes to, folders. Each is refused at once with exit 2, a
// message naming the file and the trouble, and the store as it was.
TEST(CommandLineTest, OutsideFilesThatCannotBeTakenAreRefusedWithTwoAndChangeNothing) {
    TempDir d;
    d.write("good.json", R"({"save_Cash": 120, "floorY": 150.0})");
    ASSERT_EQ(run("--headless --frames 1 --import-store '" + (d / "good.json").string() + "' " + data_dir(d), d).code,
              0);
    const std::string before = run("--headless --frames 1 --dump-store " + data_dir(d), d).out;
    ASSERT_NE(before.find("\"save_Cash\":120"), std::string::npos) << before;

    d.write("huge_exponent.json", R"({"floorY": 1e400})");
    d.write("thousand_digits.json", R"({"save_Cash": )" + std::string(1000, '9') + "}");
    d.write("negative_huge.json", R"({"floorY": -1e999})");
    d.write("too_large.json", R"({"save_Cash": 1, "pad": ")" + std::string(outside::max_store_bytes, ' ') + "\"}");
    d.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    d.write("folder.json/x", "");
    ASSERT_EQ(::mkfifo((d / "fifo.json").c_str(), 0600), 0);
    d.write("folder_input/x", "");
    d.write("long_line.txt", "0.5 tap Button_play\n1.0 " + std::string(10u << 20, 'x') + " nothing\n");
    ASSERT_EQ(::mkfifo((d / "fifo_input.txt").c_str(), 0600), 0);
    struct Case {
        std::string what, args, message;
    } cases[] = {
        {"1e400", "--import-store '" + (d / "huge_exponent.json").string() + "'", "beyond the range of a double"},
        {"a 1000-digit number", "--import-store '" + (d / "thousand_digits.json").string() + "'", "beyond the range"},
        {"-1e999", "--import-store '" + (d / "negative_huge.json").string() + "'", "beyond the range of a double"},
        {"more than the limit", "--import-store '" + (d / "too_large.json").string() + "'", "more than the"},
        {"nested 100000 deep", "--import-store '" + (d / "deep.json").string() + "'", "must be a JSON object"},
        {"/dev/zero", "--import-store /dev/zero", "is a device, not a file"},
        {"a pipe with no writer", "--import-store '" + (d / "fifo.json").string() + "'", "is a pipe, not a file"},
        {"a folder", "--import-store '" + (d / "folder.json").string() + "'", "is a folder, not a file"},
        {"an input folder", "--input '" + (d / "folder_input").string() + "'", "is a folder, not a file"},
        {"an input pipe", "--input '" + (d / "fifo_input.txt").string() + "'", "is a pipe, not a file"},
        {"input /dev/zero", "--input /dev/zero", "is a device, not a file"},
        {"a 10 MB bad input line", "--input '" + (d / "long_line.txt").string() + "'", "long_line.txt:2: expected"},
        {"a screenshot in a missing folder", "--screenshot '" + (d / "no_such" / "shot.png").string() + "'",
         "does not exist"},
        {"a screenshot onto a folder", "--screenshot '" + (d / "folder_input").string() + "'", "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run("--headless --frames 5 " + c.args + " " + data_dir(d), d);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 2000u) << "a message, not the file echoed back";
        EXPECT_EQ(run("--headless --frames 1 --dump-store " + data_dir(d), d).out, before) << "the store is untouched";
    }
}

// Scene data the game cannot start from is bad outside input too: a message and exit 2.
TEST(CommandLineTest, AFirstSceneThatCannotLoadExitsWithTwo) {
    struct Case {
        std::string what, scene_0, message;
    } cases[] = {
        {"a number beyond a double", R"({"scene": 0, "objects": [{"name": "a", "position": [1e400, 0]}]})",
         "beyond the range of a double"},
        {"collinear points",
         R"({"scene": 0, "objects": [{"name": "a", "collider": {"shape": "polygon", "points": [[0,0],[1,1],[2,2]]}}]})",
         "one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::filesystem::create_directories(d / "root");
        std::filesystem::create_directory_symlink(BALLCLIMB_SOURCE_DIR "/assets", d / "root" / "assets");
        d.write("root/scenes/scene_0.json", c.scene_0);
        Outcome r = run("--headless --frames 5 " + data_dir(d), d, "BALLCLIMB_DATA='" + (d / "root").string() + "' ");
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("scenes/scene_0.json"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CommandLineTest, ADamagedStoreIsKeptAsideAndTheGameStartsEmpty) {
    TempDir d;
    const std::string junk = "this is not a database, it is a shopping list\n";
    d.write("data/progress.db", junk);
    Outcome r = run("--headless --frames 340 --dump-store " + data_dir(d), d);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out.substr(0, r.out.find('\n'))),
              nlohmann::json::parse(R"({"Choose_ball": 1, "ad": 1})"));
    int kept = 0;
    for (auto& e : std::filesystem::directory_iterator(d / "data")) {
        if (e.path().filename().string().find("damaged") == std::string::npos) continue;
        ++kept;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), junk) << "the damaged file is kept byte for byte";
        EXPECT_NE(r.err.find(e.path().filename().string()), std::string::npos) << "the message says where: " << r.err;
    }
    EXPECT_EQ(kept, 1);
}

TEST(CommandLineTest, AStoreThatCannotBeWrittenStillLetsThePlayerPlay) {
    TempDir d;
    d.write("a_file", "x");
    Outcome r = run("--headless --frames 340 --dump-store --data-dir '" + (d / "a_file" / "sub").string() + "'", d);
    EXPECT_NE(r.err.find("scene 2 loaded"), std::string::npos);
    EXPECT_NE(r.err.find("cannot write progress store"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"Choose_ball\":1"), std::string::npos);
    // The run's progress is lost: said last, and a headless run exits with 3.
    EXPECT_EQ(r.code, 3) << r.err;
    const std::string last = r.err.substr(r.err.rfind("ballclimb: "));
    EXPECT_NE(last.find("the progress of this run was not saved"), std::string::npos) << r.err;
    EXPECT_NE(last.find("Choose_ball"), std::string::npos) << last;
}

// A store it cannot write (here its log is a folder): the player sees the progress the file
// holds, and an import into it is refused rather than reported done and then lost.
TEST(CommandLineTest, AStoreThatCannotBeWrittenShowsItsProgressAndRefusesAnImport) {
    TempDir d;
    {
        auto store = SettingsStore::open(d / "data" / "progress.db");
        store->set_int("save_Cash", 77);
        store->set_int("Choose_ball", 9);
        ASSERT_TRUE(store->flush());
    }
    std::filesystem::create_directories(d / "data" / "progress.db-wal");
    Outcome r = run("--headless --frames 340 --dump-store " + data_dir(d), d);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("playing on with the progress read from it"), std::string::npos) << r.err;
    const auto shown = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
    EXPECT_EQ(shown.value("save_Cash", 0), 77) << r.out;
    EXPECT_EQ(shown.value("Choose_ball", 0), 9) << r.out;

    d.write("good.json", R"({"save_Cash": 5})");
    Outcome imported =
        run("--headless --frames 1 --import-store '" + (d / "good.json").string() + "' " + data_dir(d), d);
    EXPECT_EQ(imported.code, 2) << imported.err;
    EXPECT_NE(imported.err.find("not imported"), std::string::npos) << imported.err;

    std::filesystem::remove_all(d / "data" / "progress.db-wal");
    Outcome after = run("--headless --frames 1 --dump-store " + data_dir(d), d);
    EXPECT_EQ(nlohmann::json::parse(after.out.substr(0, after.out.find('\n'))),
              nlohmann::json::parse(R"({"save_Cash": 77, "Choose_ball": 9})"))
        << "nothing of the run in memory reached the file: " << after.err;
}

// Two copies on one data folder would undo each other's progress: the second one says which
// copy holds it and stops, leaving the store to the first.
TEST(CommandLineTest, ASecondCopyOnTheSameDataFolderSaysWhoHoldsItAndStops) {
    TempDir d;
    auto holder = SettingsStore::open(d / "data" / "progress.db");  // this process plays the first copy
    holder->set_int("save_Cash", 12);
    ASSERT_TRUE(holder->flush());
    d.write("good.json", R"({"save_Cash": 5})");
    for (const std::string& args : {std::string("--headless --frames 340"),
                                    "--headless --frames 1 --import-store '" + (d / "good.json").string() + "'"}) {
        Outcome r = run(args + " " + data_dir(d), d);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("in use by another copy of Ballclimb (process " + std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << r.err;
    }
    holder.reset();
    Outcome after = run("--headless --frames 1 --dump-store " + data_dir(d), d);
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_NE(after.out.find("\"save_Cash\":12"), std::string::npos) << after.out;
}

// A scene that will not load during a headless run ends it with 2, instead of the bot tapping
// play for ever (the frame limit only bounds the test on a game that would).
TEST(CommandLineTest, AHeadlessRunEndsWithTwoWhenALaterSceneCannotLoad) {
    TempDir d;
    std::filesystem::create_directories(d / "root" / "scenes");
    std::filesystem::create_directory_symlink(BALLCLIMB_SOURCE_DIR "/assets", d / "root" / "assets");
    for (const auto& e : std::filesystem::directory_iterator(BALLCLIMB_SOURCE_DIR "/scenes"))
        if (e.path().filename() != "scene_3.json")
            std::filesystem::create_symlink(e.path(), d / "root" / "scenes" / e.path().filename());
    d.write("root/scenes/scene_3.json", R"({"scene": 3, "objects": [{"name": "a", "position": "up"}]})");
    const Outcome r = run("--headless --autoplay --games 1 --frames 100000 " + data_dir(d), d,
                          "BALLCLIMB_DATA='" + (d / "root").string() + "' ");
    EXPECT_EQ(r.code, 2) << r.err.substr(0, 600);
    EXPECT_NE(r.err.find("scenes/scene_3.json"), std::string::npos) << r.err.substr(0, 600);
    EXPECT_LT(std::count(r.err.begin(), r.err.end(), '\n'), 20) << "said once, not for ever";
}

// A link placed in the data folder (here as the lock file) is never written through: the game
// says what is in the way and stops, and the file it points to stays as it was.
TEST(CommandLineTest, ALinkInTheDataFolderIsNeverWrittenThrough) {
    TempDir d;
    d.write("victim.txt", "important\n");
    std::filesystem::create_directories(d / "data");
    std::filesystem::create_symlink(d / "victim.txt", d / "data" / "progress.db.lock");
    const Outcome r = run("--headless --frames 10 " + data_dir(d), d);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("progress.db.lock is a symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(d / "victim.txt"), "important\n");

    const Outcome shot = run("--headless --frames 10 --screenshot '" + (d / "data" / "progress.db.lock").string() +
                                 "' --data-dir '" + (d / "other").string() + "'",
                             d);
    EXPECT_EQ(shot.code, 2) << shot.err;
    EXPECT_NE(shot.err.find("is a symbolic link"), std::string::npos) << shot.err;
    EXPECT_EQ(read_text(d / "victim.txt"), "important\n");
}

// A screenshot that could not be written is a failure, said and exit 2, not a 0-byte success.
TEST(CommandLineTest, AScreenshotThatIsNotWrittenIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir d;
    const Outcome r = run("--headless --frames 5 --screenshot /dev/full " + data_dir(d), d);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot save screenshot /dev/full"), std::string::npos) << r.err;
}

// A closed terminal (SIGHUP) ends a run as SIGTERM and SIGINT do: what it had not saved yet is
// saved. The play button counts the game without a flush, so the count is unsaved until then.
TEST(CommandLineTest, AHangupSavesWhatTheRunHadNotSavedYet) {
    TempDir d;
    d.write("play.txt", "6.5 tap Button_play\n");
    const std::string input = (d / "play.txt").string(), data = (d / "data").string();
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::execl(BALLCLIMB_EXE, BALLCLIMB_EXE, "--headless", "--frames", "600000", "--input", input.c_str(),
                "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    // The hangup comes once the game scene is up, as the run says on stderr.
    std::string said;
    char chunk[256];
    for (ssize_t n; said.find("scene 3 loaded") == std::string::npos && (n = ::read(err[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::kill(pid, SIGHUP);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(err[0]);
    ASSERT_NE(said.find("scene 3 loaded"), std::string::npos) << said;
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    StoreOptions look;
    look.read_only = true;
    auto store = SettingsStore::open(d / "data" / "progress.db", look);
    const SettingValue* game = store->find("game");
    ASSERT_NE(game, nullptr) << "the game count was lost";
    EXPECT_EQ(*game, SettingValue(std::int32_t{1}));
}

// --mute silences one run and shows the settings' sound switch off for it, without writing the
// setting: the switch, tapped in that run, turns the sound on; in a run without --mute the same
// tap turns it off.
TEST(CommandLineTest, MuteStartsOneRunSilentAndLeavesTheStoredSettingAlone) {
    TempDir d;
    d.write("open.txt", "6.0 tap Button_settings\n");
    d.write("switch.txt", "6.0 tap Button_settings\n6.5 tap SoundSwitch\n");
    auto sound_off = [&](const std::string& flags, const std::string& input, const std::string& dir) {
        Outcome r = run("--headless --frames 420 --dump-store " + flags + " --input '" + (d / input).string() +
                            "' --data-dir '" + (d / dir).string() + "'",
                        d);
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out.substr(0, r.out.find('\n'))).value("sound_off", -1);
    };
    EXPECT_EQ(sound_off("--mute", "open.txt", "a"), -1) << "a muted run writes no setting";
    EXPECT_EQ(sound_off("", "open.txt", "a"), -1);
    EXPECT_EQ(sound_off("--mute", "switch.txt", "a"), 0) << "shown off, the switch turned the sound on";
    EXPECT_EQ(sound_off("", "switch.txt", "b"), 1) << "shown on, the switch turned the sound off";
    EXPECT_EQ(sound_off("--mute", "open.txt", "b"), 1) << "the stored setting stays as it was";
}

TEST(CommandLineTest, TheSameSeedReplaysTheSameGame) {
    TempDir d;
    auto game = [&](int seed, const std::string& dir) {
        // The bot's games go on for thousands of floors: it lets go at 30.
        Outcome r = run("--headless --autoplay --games 1 --floor-cap 30 --seed " + std::to_string(seed) +
                            " --data-dir '" + (d / dir).string() + "'",
                        d);
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
    };
    nlohmann::json first = game(7, "a"), again = game(7, "b"), other = game(8, "c");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    for (auto key : {"floors", "score", "coins", "emeralds", "seconds", "death"})
        EXPECT_TRUE(first.contains(key)) << key;
}

// The player models are timed in seconds and look before each physics step: at any frame rate a
// model plays the same games, to the floor, the coin and the step, the menus, death panels and a
// paid respawn included.
TEST(CommandLineTest, APlayerModelPlaysTheSameGamesAtEveryFrameRate) {
    TempDir d;
    d.write("emeralds.json", "{\"save_Emerald\": 5}");
    const std::string respawns = " --respawns 1 --import-store '" + (d / "emeralds.json").string() + "'";
    struct Case {
        std::string model, flags;
    } cases[] = {{"novice", ""}, {"first-timer", ""}, {"first-timer", respawns}};  // its first game pays one
    int n = 0;
    for (const auto& [model, flags] : cases) {
        std::map<int, std::vector<nlohmann::json>> games;
        ++n;
        for (int hz : {30, 60, 144}) {
            Outcome r = run("--headless --autoplay " + model + flags + " --games 3 --floor-cap 12 --seed 3 --hz " +
                                std::to_string(hz) + " --data-dir '" +
                                (d / ("data_" + std::to_string(n) + "_" + std::to_string(hz))).string() + "'",
                            d);
            ASSERT_EQ(r.code, 0) << model << " at " << hz << " Hz: " << r.err;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind('{', 0) == 0) games[hz].push_back(nlohmann::json::parse(line));
            ASSERT_EQ(games[hz].size(), 3u) << model << " at " << hz << " Hz: " << r.out;
        }
        if (!flags.empty()) {
            EXPECT_EQ(games[60][0]["respawns"].size(), 1u) << "the first game pays a respawn";
        }
        for (int hz : {30, 144})
            for (std::size_t i = 0; i < 3; ++i) {
                const nlohmann::json &at = games[hz][i], &at_60 = games[60][i];
                for (auto key : {"floors", "score", "coins", "emeralds", "death", "layout", "respawn_layouts"})
                    EXPECT_EQ(at[key], at_60[key]) << model << ", game " << i << " at " << hz << " Hz: " << key;
                EXPECT_NEAR(at["seconds"].get<double>(), at_60["seconds"].get<double>(), 1.0 / 60 + 0.005)
                    << model << ", game " << i << " at " << hz << " Hz: within a physics step";
            }
    }
}

}  // namespace
