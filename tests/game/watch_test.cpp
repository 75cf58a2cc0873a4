// Watching a recorded game from inside the game: the settings' row for the best game kept and the
// death panel's WATCH for the game just played show only when there is one to watch, a playback
// runs the real game scene on a store of its own and changes nothing of the player's (progress,
// kept recordings, later recordings), keeps the player's fingers out but for its close button,
// and its end, the close button or Back lead back to the main menu on the player's store.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "death_panel/pause_on_focus_loss.h"
#include "fixture.h"
#include "game/replay.h"
#include "gameplay/autopilot.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A world of the real game with the recorder and the watch attached as the app attaches them,
// and a bot that plays when told.
struct Watching {
    GameWorld w;
    replay::Recorder recorder;
    replay::Watch watch;
    std::unique_ptr<Autopilot> bot;
    std::vector<std::string> ended;  // the game lines of the playbacks that ended

    explicit Watching(std::uint64_t seed = 7)
        : w(seed), recorder(std::nullopt, w.dir().path(), "test", 0), watch(recorder, w.dir().path()) {
        recorder.attach(w.engine());
        watch.attach(w.engine());
        watch.on_end = [this](const std::string& line) { ended.push_back(line); };
        w.driver().set_before_step([this](Engine& e) { watch.frame(e); });
        w.driver().set_before_physics_step([this](Engine& e) {
            if (bot) bot->before_step();
            watch.step(e);
        });
    }

    bool shown(const std::string& name) { return w.object(name).active_in_hierarchy(); }
    std::string progress() { return ProgressStore::dump_json(w.settings()); }
    std::string flushed() { return ProgressStore::dump_json(*w.reopen_store()); }
    std::filesystem::path kept(const char* file) const { return w.dir() / file; }

    // A game of the novice bot, from the game scene's load to the first frame of its death panel;
    // the game's result.
    GameResult play_to_death() {
        EXPECT_TRUE(w.load(scene::game));
        bot = std::make_unique<Autopilot>(w.engine(), player_models[0], 5);
        std::optional<GameResult> r;
        for (int i = 0; i < 60 * 300 && !(r && shown("hearth")); ++i) {
            w.step();
            if (auto now = bot->take_result()) r = now;
        }
        EXPECT_TRUE(r && shown("hearth")) << "the bot's game ends on a saw";
        bot.reset();
        w.step();  // the panel's first frame is filled
        return r.value_or(GameResult{});
    }

    // Steps until the main menu is back (at most `frames`); whether it came.
    bool until_menu(int frames) {
        for (int i = 0; i < frames && w.scene_index() != scene::main_menu; ++i) w.step();
        return w.scene_index() == scene::main_menu;
    }
};

// A finger down and up on the middle of the object, as a player taps what is drawn there.
void finger_tap(GameWorld& w, const std::string& name) {
    Vec2 at = w.engine().window_point(w.object(name), {0, 0});
    w.engine().pointer_down(1, at.x, at.y);
    w.engine().pointer_up(1, at.x, at.y);
}

nlohmann::json game_line(const GameResult& r) {
    return {{"floors", r.floors}, {"score", r.score}, {"coins", r.coins}, {"emeralds", r.emeralds}};
}

TEST(Watch, TheDeathPanelsWatchPlaysTheGameJustPlayedAndChangesNothing) {
    Watching s;
    ASSERT_TRUE(s.w.load(scene::main_menu));  // its first visit stores what it stores once
    s.w.step();
    s.w.store().set_int(keys::game, 4);
    s.w.store().set_int(keys::save_Emerald, 0);
    s.w.store().flush();
    const GameResult played = s.play_to_death();
    ASSERT_GT(played.coins + played.score, 0) << "a game that earned something, for the playback to earn it again";
    ASSERT_TRUE(s.shown("WatchLastGame"));
    s.w.store().flush();
    const std::string before = s.progress();

    finger_tap(s.w, "WatchLastGame");
    s.w.step();
    ASSERT_EQ(s.w.scene_index(), scene::game);
    EXPECT_TRUE(s.shown("playback_mark"));
    EXPECT_TRUE(s.shown("PlaybackClose"));
    EXPECT_FALSE(s.shown("PlaybackSave")) << "the desktop shares no recording";
    EXPECT_NE(&s.w.engine().settings(), &s.w.settings()) << "the playback runs on a store of its own";
    // The game ended at the load that started its playback: it is kept, and no new one began.
    const std::string last = slurp(s.kept(replay::last_file)), best = slurp(s.kept(replay::best_file));
    ASSERT_FALSE(last.empty());
    EXPECT_FALSE(s.recorder.recording());

    // The player's fingers reach nothing of the game played back.
    const std::uint64_t presses = s.w.engine().presses();
    finger_tap(s.w, "Ball");
    s.w.tap("right_control");
    EXPECT_EQ(s.w.engine().presses(), presses);
    EXPECT_FALSE(s.shown("WatchLastGame")) << "no WATCH inside a playback";
    s.w.step(60);  // the game played back is under way, its pause button live
    ASSERT_TRUE(s.shown("Button_pause"));
    EXPECT_FALSE(pause_on_focus_loss(s.w.engine())) << "a lost focus pauses no playback";
    EXPECT_EQ(s.w.engine().clock().time_scale(), 1.0f);

    replay::Recording r;
    std::string error;
    ASSERT_TRUE(replay::from_text(last, r, error)) << error;
    ASSERT_TRUE(s.until_menu(static_cast<int>(r.end_step) + 120)) << "the playback ends at the recording's end";
    ASSERT_EQ(s.ended.size(), 1u);
    EXPECT_EQ(game_line(played), game_line([&] {
                  const auto j = nlohmann::json::parse(s.ended[0]);
                  GameResult g;
                  g.floors = j.at("floors");
                  g.score = j.at("score");
                  g.coins = j.at("coins");
                  g.emeralds = j.at("emeralds");
                  return g;
              }()))
        << "the playback is the same game";
    EXPECT_EQ(&s.w.engine().settings(), &s.w.settings()) << "back on the player's store";
    s.w.step();
    EXPECT_EQ(s.progress(), before) << "coins, best, challenges and the game count untouched";
    EXPECT_EQ(s.flushed(), before);
    EXPECT_EQ(slurp(s.kept(replay::last_file)), last) << "nor the kept games";
    EXPECT_EQ(slurp(s.kept(replay::best_file)), best);

    // The next game is recorded again, from where the player's run stood.
    s.play_to_death();
    EXPECT_TRUE(s.recorder.recording());
    EXPECT_TRUE(s.shown("WatchLastGame"));
}

TEST(Watch, NoWatchOnTheDeathPanelWhereNoGameIsRecorded) {
    GameWorld w(7);  // no watch attached: the engine offers no playbacks
    ASSERT_TRUE(w.load(scene::game));
    w.step(30);
    w.object("Ball").set_position(w.object("Saw_2_Down").position());
    for (int i = 0; i < 120 && !w.object("hearth").active_in_hierarchy(); ++i) w.step();
    ASSERT_TRUE(w.object("hearth").active_in_hierarchy());
    w.step();
    EXPECT_TRUE(w.object("play_again").active_in_hierarchy());
    EXPECT_FALSE(w.object("WatchLastGame").active_in_hierarchy());
}

// What the settings panel offers by the best game kept.
TEST(Watch, TheSettingsRowShowsOnlyForABestGameThisGameCanPlay) {
    Watching source;
    ASSERT_TRUE(source.w.load(scene::main_menu));
    source.w.step();
    source.play_to_death();
    ASSERT_TRUE(source.w.load(scene::main_menu));  // the game ends: kept as the last and the best
    const std::string good = slurp(source.kept(replay::best_file));
    ASSERT_FALSE(good.empty());
    replay::Recording other;
    std::string error;
    ASSERT_TRUE(replay::from_text(good, other, error)) << error;
    other.data_version = "0123456789abcdef";

    struct Case {
        const char* what;
        std::optional<std::string> best;  // best.replay's contents; none: no file
        bool shown;
    } cases[] = {
        {"no best game kept", std::nullopt, false},
        {"a best game kept", good, true},
        {"one recorded on other scene data", replay::to_text(other), false},
        {"a damaged one", good.substr(0, good.size() / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watching s;
        if (c.best) s.w.dir().write(replay::best_file, *c.best);
        ASSERT_TRUE(s.w.load(scene::main_menu));
        s.w.step();
        ASSERT_TRUE(s.w.tap("Button_settings"));
        s.w.step();
        EXPECT_EQ(s.shown("WatchBestRow"), c.shown);
        EXPECT_TRUE(s.shown("SoundSwitch"));
    }
}

// The ways out of a playback started from the settings, each back to the main menu on the
// player's store with nothing changed.
TEST(Watch, TheCloseButtonAndBackLeaveAPlaybackForTheMainMenu) {
    Watching source;
    ASSERT_TRUE(source.w.load(scene::main_menu));
    source.w.step();
    source.play_to_death();
    ASSERT_TRUE(source.w.load(scene::main_menu));
    const std::string best = slurp(source.kept(replay::best_file));

    struct Case {
        const char* what;
        void (*leave)(GameWorld&);
    } cases[] = {
        {"a finger on the close button", [](GameWorld& w) { finger_tap(w, "PlaybackClose"); }},
        {"Back (Escape)",
         [](GameWorld& w) {
             ASSERT_TRUE(w.engine().key_down("escape"));
             w.engine().key_up("escape");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watching s;
        s.w.dir().write(replay::best_file, best);
        s.w.store().set_int(keys::save_Cash, 250);
        s.w.store().set_int(keys::maxScore, 1);
        s.w.store().flush();
        ASSERT_TRUE(s.w.load(scene::main_menu));
        s.w.step();
        s.w.store().flush();
        const std::string before = s.progress();
        ASSERT_TRUE(s.w.tap("Button_settings"));
        s.w.step();
        finger_tap(s.w, "WatchBestRow");
        s.w.step();
        ASSERT_EQ(s.w.scene_index(), scene::game);
        ASSERT_TRUE(s.shown("playback_mark"));
        s.w.run_seconds(2);
        EXPECT_EQ(s.w.scene_index(), scene::game) << "still playing";
        c.leave(s.w);
        s.w.step(2);
        EXPECT_EQ(s.w.scene_index(), scene::main_menu) << "left at once, the game not paused";
        EXPECT_EQ(&s.w.engine().settings(), &s.w.settings());
        EXPECT_EQ(s.ended.size(), 1u);
        EXPECT_EQ(s.progress(), before);
        EXPECT_EQ(s.flushed(), before);
        EXPECT_EQ(slurp(s.kept(replay::best_file)), best);
        EXPECT_FALSE(std::filesystem::exists(s.kept(replay::last_file))) << "a playback is no game of the player's";
        EXPECT_EQ(s.w.engine().clock().time_scale(), 1.0f);
    }
}

}  // namespace
