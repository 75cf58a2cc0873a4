// Recordings end to end: games recorded by the headless executable play back to the same end
// (the same game line, the same store), a bad recording is refused with a message, a playback
// leaves the player's progress alone, and the last and best games are kept with the store's care.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "game/replay.h"
#include "platform/engine.h"
#include "shared/scenes.h"

#ifndef BALLCLIMB_EXE
// A bare literal, because run() joins it to its neighbours at compile time. This fallback is
// relative, so it is looked up from the directory the tests are started in.
#define BALLCLIMB_EXE "build/ballclimb"
#endif

namespace {

// What one run of the executable left behind. `code` is its exit status, or -1 when the command
// did not end by a normal exit.
struct RunResult {
    int code;
    std::vector<std::string> lines;  // stdout, line by line
    std::string err;
};

// The whole file, byte for byte. A file that cannot be opened reads as an empty string, not as an
// error.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the executable through the shell and waits for it. HOME and XDG_DATA_HOME point into `d`,
// so a run given no --data-dir still stays off the user's own files. `args` is pasted in as it is,
// so each path in it has to go through quoted(). The two output files are overwritten by the next
// run in the same `d`, which is why the result holds copies.
RunResult run(const std::string& args, const TempDir& d) {
    const std::string out = (d / "out.txt").string(), err = (d / "err.txt").string();
    const std::string cmd = "HOME='" + (d / "home").string() + "' XDG_DATA_HOME='" + (d / "xdg").string() +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" BALLCLIMB_EXE "' --headless " + args +
                            " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, slurp(err)};
    std::istringstream in(slurp(out));
    // A newline at the very end adds no empty line, so the size of `lines` is the number of lines
    // printed.
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

// Keeps a path one word for the shell, spaces included. It relies on the path holding no single
// quote.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The fields of a game line both a recorded run and its playback print.
nlohmann::json game_end(const std::string& line) {
    const nlohmann::json j = nlohmann::json::parse(line);
    nlohmann::json out;
    // at() throws on a missing key, so a field that is no longer printed fails the test instead of
    // comparing equal as null on both sides.
    for (const char* k : {"floors", "score", "coins", "emeralds", "seconds", "death"}) out[k] = j.at(k);
    return out;
}

// One row of the table below. An empty `input` or `store` leaves its flag off the command line
// altogether.
struct RecordedGame {
    std::string what, args;
    std::string input;  // timed input for the recorded run, if any
    std::string store;  // progress imported before it, if any
};

// `what` is more than a label: the test looks for "respawn" in it to choose the row whose touched
// objects it checks, so keep that word when renaming the row.
const RecordedGame recorded_games[] = {
    {"the novice, seed 3", "--seed 3 --autoplay novice", "", ""},
    {"the casual player, seed 11", "--seed 11 --autoplay casual", "", ""},
    {"the tapper, seed 5", "--seed 5 --autoplay tapper", "", ""},
    {"a first-timer, seed 8", "--seed 8 --autoplay first-timer", "", ""},
    {"a respawn paid and a pause", "--seed 4 --autoplay novice --respawns 1",
     "9.0 tap Button_pause\n10.5 tap button_continued\n", R"({"save_Emerald": 3})"},
    {"the expert let go at the floor cap", "--seed 2 --autoplay expert --floor-cap 12", "", ""},
};

// Each game is recorded in a fresh directory, then played back three times. The playback is given
// no seed, player, input or starting store, so whatever it needs of those has to come from the
// recording itself.
TEST(Replay, EveryRecordedGamePlaysBackToTheSameEnd) {
    for (const RecordedGame& g : recorded_games) {
        SCOPED_TRACE(g.what);
        TempDir d;
        std::string extra;
        if (!g.input.empty()) {
            d.write("input.txt", g.input);
            extra += " --input " + quoted(d / "input.txt");
        }
        if (!g.store.empty()) {
            d.write("start.json", g.store);
            extra += " --import-store " + quoted(d / "start.json");
        }
        // --games 1 ends the run after one game, and --dump-store adds the final store as a second
        // line on stdout.
        const RunResult rec = run(g.args + extra + " --games 1 --data-dir " + quoted(d / "data") + " --record " +
                                      quoted(d / "game.replay") + " --dump-store",
                                  d);
        // Fatal, since the lines are indexed below.
        ASSERT_EQ(rec.code, 0) << rec.err;
        ASSERT_EQ(rec.lines.size(), 2u) << "a game line and the store";
        // Inputs are stamped by physics step, so a playback at any frame rate is the same game.
        for (const char* rate : {"", " --hz 30", " --hz 144"}) {
            SCOPED_TRACE(std::string("played back with") + (*rate ? rate : " the default rate"));
            const RunResult back = run("--replay " + quoted(d / "game.replay") + rate + " --dump-store", d);
            ASSERT_EQ(back.code, 0) << back.err;
            ASSERT_EQ(back.lines.size(), 2u) << back.err;
            EXPECT_EQ(game_end(back.lines[0]), game_end(rec.lines[0]));
            // Compared as parsed JSON, so the order of keys and the spacing do not matter.
            EXPECT_EQ(nlohmann::json::parse(back.lines[1]), nlohmann::json::parse(rec.lines[1]));
        }
        // The recording is the game kept as the last one, too.
        EXPECT_EQ(slurp(d / "data" / replay::last_file), slurp(d / "game.replay"));
        // Without this the row could pass with the pause or the respawn never having happened:
        // both runs would agree on a game that had neither.
        if (g.what.find("respawn") != std::string::npos) {
            replay::Recording r;
            std::string error;
            ASSERT_TRUE(replay::read_file((d / "game.replay").string(), r, error)) << error;
            for (const char* touched : {"respawn_1", "Button_pause", "button_continued"})
                EXPECT_NE(std::find(r.objects.begin(), r.objects.end(), touched), r.objects.end()) << touched;
        }
    }
}

// A recording made once, for the tests below to break.
std::string good_recording(const TempDir& d) {
    // The floor cap ends the game early and keeps the recording short. The file stays in `d` as
    // good.replay, which later runs use by name. The check below is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    const RunResult rec = run("--seed 3 --autoplay expert --floor-cap 8 --games 1 --data-dir " + quoted(d / "rec") +
                                  " --record " + quoted(d / "good.replay"),
                              d);
    EXPECT_EQ(rec.code, 0) << rec.err;
    return slurp(d / "good.replay");
}

TEST(Replay, ABadRecordingIsRefusedWithAMessage) {
    TempDir d;
    const std::string good = good_recording(d);
    ASSERT_FALSE(good.empty());
    replay::Recording parsed;
    std::string error;
    ASSERT_TRUE(replay::from_text(good, parsed, error)) << error;

    std::string flipped = good;
    // "seed " is five characters, so this is the first digit of the seed. Flipping the lowest bit
    // turns one digit into another ('3' is 0x33 and becomes '2', 0x32), so the line still reads
    // well and only the checksum can tell.
    flipped[good.find("seed ") + 5] ^= 0x01;
    replay::Recording other_data = parsed;
    // Changed in the parsed recording and written out by to_text, not patched in the text like the
    // flipped one, so that the refusal is about the data version and not the checksum.
    other_data.data_version = "0123456789abcdef";
    replay::Recording endless = parsed;  // well formed, but a playback of it would never end
    endless.draws = 5'000'000'000;
    std::string future = good;
    future.replace(0, good.find('\n'), "ballclimb-replay 2");
    // A fixed seed, so the noise is the same bytes on every run.
    std::mt19937 bytes(17);
    std::string random(4096, '\0');
    for (char& c : random) c = static_cast<char>(bytes());

    d.write("flipped.replay", flipped);
    d.write("cut.replay", good.substr(0, good.size() * 2 / 3));
    d.write("other_data.replay", replay::to_text(other_data));
    d.write("future.replay", future);
    d.write("endless.replay", replay::to_text(endless));
    d.write("random.replay", random);
    d.write("huge.replay", "");
    // Grown to 100 MiB (104,857,600 bytes) by setting its size, with no need to write that much
    // from here.
    std::filesystem::resize_file(d / "huge.replay", 100u << 20);

    // `message` is a part of the expected stderr, not all of it. missing.replay is deliberately
    // not written above.
    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"flipped.replay", "its checksum does not match"},
        {"cut.replay", "is cut short"},
        {"other_data.replay",
         "was recorded on the scene data 0123456789abcdef, and this game has " + parsed.data_version},
        {"future.replay", "format version 2, made by a newer game"},
        {"random.replay", "is not a Ballclimb recording"},
        {"endless.replay", "more random draws than a run takes"},
        {"huge.replay", "more than the"},
        {"missing.replay", "does not exist"},
    };
    for (const Case& c : cases) {
        for (const char* flag : {"--replay", "--replay-info"}) {
            const RunResult r =
                run(std::string(flag) + " " + quoted(d / c.file) + " --data-dir " + quoted(d / "data"), d);
            // The one pair that differs: --replay refuses a recording made on other scene data,
            // while --replay-info still describes it.
            if (std::string(flag) == "--replay-info" && std::string(c.file) == "other_data.replay") {
                EXPECT_EQ(r.code, 0) << "what a recording holds is told whatever its data";
                continue;
            }
            EXPECT_EQ(r.code, 2) << flag << " " << c.file;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << flag << " " << c.file << ": " << r.err;
            EXPECT_TRUE(r.lines.empty()) << c.file;
        }
    }
    // Every run above was given this directory, and good_recording kept its own data in "rec", so
    // its absence shows that none of them got as far as creating it.
    EXPECT_FALSE(std::filesystem::exists(d / "data")) << "a refused recording opens no store";
}

TEST(Replay, InfoTellsWhatARecordingHolds) {
    TempDir d;
    const std::string good = good_recording(d);
    const RunResult r = run("--replay-info " + quoted(d / "good.replay"), d);
    ASSERT_EQ(r.code, 0) << r.err;
    // Joined into one text, so the parts are found on whichever line they are printed.
    std::string all;
    for (const std::string& l : r.lines) all += l + "\n";
    // "seed 3" and "the game was left" follow from the arguments in good_recording: its seed, and
    // the floor cap that stops the game before a death. Change them together.
    for (const char* part : {"recorded by version " BALLCLIMB_VERSION, "seed 3 (", "presses) on ", "right_control",
                             "the game was left, score "})
        EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
}

// Files of a folder with their contents, to see that nothing in it changed.
std::map<std::string, std::string> folder(const std::filesystem::path& dir) {
    // Keyed by file name, so the order of the directory listing does not matter, and comparing two
    // of these maps shows a file added or removed as well as one changed.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out[e.path().filename().string()] = slurp(e.path());
    return out;
}

TEST(Replay, APlaybackLeavesTheProgressAlone) {
    TempDir d;
    const std::string good = good_recording(d);
    // A best of 1 is there to be beaten: a playback that wrote its score of 2 or more here would
    // change the store and show up in the comparison.
    d.write("mine.json", R"({"save_Cash": 999, "save_Emerald": 7, "maxScore": 1, "game": 40})");
    ASSERT_EQ(
        run("--data-dir " + quoted(d / "data") + " --import-store " + quoted(d / "mine.json") + " --frames 1", d).code,
        0);
    // Taken after the import run, which creates the store and stops after a single frame.
    const auto before = folder(d / "data");
    const RunResult back = run("--data-dir " + quoted(d / "data") + " --replay " + quoted(d / "good.replay"), d);
    ASSERT_EQ(back.code, 0) << back.err;
    ASSERT_EQ(back.lines.size(), 1u) << "the game's line";
    // Guards the comparison below, which would mean little if the playback had played nothing.
    EXPECT_GT(game_end(back.lines[0])["score"].get<int>(), 0) << "the playback scored, and stored its score";
    EXPECT_EQ(folder(d / "data"), before) << "no coin, best, counter or recording of the player's changed";
}

TEST(Replay, TheLastAndBestGamesAreKeptWithCare) {
    TempDir d;
    const auto data = d / "data";
    // All the games here share one data directory, so each finds the last and best recordings the
    // previous ones left.
    auto play = [&](const std::string& args) {
        const RunResult r = run(args + " --games 1 --data-dir " + quoted(data), d);
        EXPECT_EQ(r.code, 0) << r.err;
        return r;
    };
    play("--seed 3 --autoplay expert --floor-cap 6");
    replay::Recording best, last;
    std::string error;
    ASSERT_TRUE(replay::read_file((data / replay::best_file).string(), best, error)) << error;
    // A game that scores less is the last one, and the best stays.
    play("--seed 3 --autoplay expert --floor-cap 3");
    ASSERT_TRUE(replay::read_file((data / replay::last_file).string(), last, error)) << error;
    EXPECT_LT(last.score, best.score);
    replay::Recording still_best;
    ASSERT_TRUE(replay::read_file((data / replay::best_file).string(), still_best, error)) << error;
    // Compared as text, which covers everything a recording file holds in one check.
    EXPECT_EQ(replay::to_text(still_best), replay::to_text(best));

    // A damaged best is moved aside, not written over, and the next game is the best.
    std::string damaged = slurp(data / replay::best_file);
    damaged[damaged.size() / 2] ^= 0x20;
    d.write("data/best.replay", damaged);
    // A cap of 2 is lower than the 6 of the first best, so this game becomes the best only because
    // the damaged file no longer counts as one.
    const RunResult r = play("--seed 3 --autoplay expert --floor-cap 2");
    EXPECT_EQ(slurp(data / "best.replay.damaged"), damaged);
    EXPECT_NE(r.err.find("best.replay.damaged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(data / replay::best_file), slurp(data / replay::last_file));

    // Nothing is written through a link.
    std::filesystem::remove(data / replay::last_file);
    d.write("elsewhere.txt", "not a recording");
    // The link takes the name of the last recording, which is why that file is removed first: a
    // symlink cannot be created over an existing path.
    std::filesystem::create_symlink(d / "elsewhere.txt", data / replay::last_file);
    // play() also checks for exit code 0, so declining to write the recording must not fail the
    // run.
    const RunResult linked = play("--seed 3 --autoplay expert --floor-cap 2");
    EXPECT_EQ(slurp(d / "elsewhere.txt"), "not a recording");
    EXPECT_TRUE(std::filesystem::is_symlink(data / replay::last_file));
    EXPECT_NE(linked.err.find("is not a plain file"), std::string::npos) << linked.err;
}

TEST(Replay, TheTextReadsBackAsItWasWritten) {
    replay::Recording r;
    r.game_version = "9.9";
    r.data_version = "00000000deadbeef";
    // The largest 64-bit unsigned value, which a signed or floating-point step on the way would
    // spoil.
    r.seed = 18446744073709551615ull;
    r.draws = 12;
    // One third has no finite decimal form, so the exact comparison below holds only if enough
    // digits are written to restore the same double.
    r.clock = 1.0 / 3.0;
    r.unscaled = 7.25;
    r.scale = 0;
    r.load_scale = 1;
    r.floor_cap = 5;
    r.store = R"({"save_Cash":3})";
    for (int o = 0; o < 20; ++o) r.objects.push_back("object_" + std::to_string(o));
    // Every kind on every object, with steps between of none, one digit and several, and past
    // the objects a letter names.
    const char kinds[] = {'p', 'r', 'o'};
    // The steps never decrease, and the gaps grow from 0 (steps 0, 0, 0, 1, 2 for the first five)
    // to 57 (5600 to 5657 at the end). Since 3 and 20 share no factor, every 60 inputs pair each
    // kind with each object once.
    for (long long s = 0; s < 200; ++s) r.inputs.push_back({s * s / 7, kinds[s % 3], static_cast<int>(s % 20)});
    // A gap of 343 steps after 5657, for the three-digit case.
    r.inputs.push_back({6000, 'o', 19});
    r.ended = true;
    r.end_step = 6001;
    r.end_how = "left";
    r.score = 17;
    replay::Recording back;
    std::string error;
    ASSERT_TRUE(replay::from_text(replay::to_text(r), back, error)) << error;
    // Equal texts alone would not reveal a value that to_text itself rounds or drops, so the clock
    // and the inputs are also compared directly.
    EXPECT_EQ(replay::to_text(back), replay::to_text(r));
    EXPECT_EQ(back.clock, r.clock);
    EXPECT_EQ(back.inputs.size(), r.inputs.size());
    for (std::size_t i = 0; i < r.inputs.size(); ++i) {
        EXPECT_EQ(back.inputs[i].step, r.inputs[i].step) << i;
        EXPECT_EQ(back.inputs[i].kind, r.inputs[i].kind) << i;
        EXPECT_EQ(back.inputs[i].object, r.inputs[i].object) << i;
    }
}

}  // namespace

namespace {

// What a recording and a playback take from the engine: each physics step announced before it
// runs with its index, every press and lift seen with its object, and a gate that keeps a press
// from reaching anything.
TEST(Replay, TheEngineAnnouncesStepsAndShowsAndGatesTouches) {
    GameWorld w;
    ASSERT_TRUE(w.load(scene::game));
    std::vector<long long> announced;
    std::vector<std::uint64_t> steps_then;
    w.engine().set_before_physics_step([&](Engine& e, long long step) {
        announced.push_back(step);
        // Read inside the callback: had the step already run, the counter would be one ahead of
        // the announced index.
        steps_then.push_back(e.physics_steps());
    });
    // Loading the scene may already have run steps, so the expected indexes count from here and
    // not from zero.
    const auto first = static_cast<long long>(w.engine().physics_steps());
    w.driver().frame(3 * frame_seconds);  // a slow frame: three steps
    ASSERT_EQ(announced, (std::vector<long long>{first, first + 1, first + 2}));
    for (std::size_t i = 0; i < announced.size(); ++i)
        EXPECT_EQ(static_cast<long long>(steps_then[i]), announced[i]) << "announced before it ran";

    std::vector<std::pair<std::string, Engine::Touch>> seen;
    w.engine().on_touch = [&](const GameObject& o, Engine::Touch t) { seen.emplace_back(o.name(), t); };
    w.press("left_control");
    w.release("left_control");
    w.press("right_control");
    // false means the finger was lifted away from the object, which must be reported as
    // release_off.
    w.release("right_control", false);
    const std::vector<std::pair<std::string, Engine::Touch>> expected = {
        {"left_control", Engine::Touch::press},
        {"left_control", Engine::Touch::release_over},
        {"right_control", Engine::Touch::press},
        {"right_control", Engine::Touch::release_off},
    };
    EXPECT_EQ(seen, expected);

    w.engine().touch_gate = [](const GameObject& o) { return o.name() != "left_control"; };
    // The press counter is compared as well, since a gated press must leave no trace there either.
    const auto presses = w.engine().presses();
    seen.clear();
    w.tap("left_control");
    EXPECT_TRUE(seen.empty()) << "a gated press reaches nothing, so nothing is lifted either";
    EXPECT_EQ(w.engine().presses(), presses);
    w.tap("right_control");
    // One press and one release: the gate stops only the object it names.
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
