// The launch sequence, the navigation buttons and the main menu, on the game's real scenes.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "menus/main_menu.h"
#include "menus/navigation.h"
#include "scripted_ads.h"
#include "shared/press_feedback.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"
#include "shared/skins.h"

namespace {

// Steps frame by frame and notes the clock the first time each scene index is seen. A scene that
// never comes up leaves its time at -1, which fails the checks at the end instead of hanging the
// test.
TEST(LaunchTest, ReachesTheMainMenuAfterFiveAndAHalfSeconds) {
    GameWorld w;
    ASSERT_TRUE(w.load(0));
    double loading_at = -1, menu_at = -1;
    // At most 480 frames, eight seconds at sixty a second, which leaves room past the 5.5
    // expected; the loop ends as soon as the menu is seen.
    for (int i = 0; i < 60 * 8 && menu_at < 0; ++i) {
        w.step();
        if (w.scene_index() == 1 && loading_at < 0) loading_at = w.engine().clock().time();
        if (w.scene_index() == 2) menu_at = w.engine().clock().time();
    }
    // The scene is looked at only between whole steps, so a change can be noticed up to one frame
    // late; the extra hundredth absorbs rounding in the clock.
    EXPECT_NEAR(loading_at, 3.5, frame_seconds * 1.01);
    EXPECT_NEAR(menu_at, 5.5, frame_seconds * 1.01);
}

// Three seconds stops short of the 3.5 at which the loading scene is due, so scene 0 must still be
// up; a tap that cut the wait would already have moved on.
TEST(LaunchTest, TouchesCannotSkipTheWaits) {
    GameWorld w;
    ASSERT_TRUE(w.load(0));
    w.engine().pointer_down(1, 270, 480);
    w.engine().pointer_up(1, 270, 480);
    w.run_seconds(3.0);
    EXPECT_EQ(w.scene_index(), 0);
}

// Each test gets a new world with nothing loaded, so it can fill the store before w.load(2) and
// see what the menu makes of it.
class MainMenuTest : public ::testing::Test {
protected:
    GameWorld w;
    main_menu_controll& menu() { return w.script<main_menu_controll>("main_menu_controll"); }
    // Returns the numbers in ascending order, so a test can compare the list directly. It asks for
    // activity in the hierarchy: a ball switched on under a hidden parent does not count as shown.
    std::vector<int> shown_skins() {
        std::vector<int> shown;
        for (int n = 1; n <= skin_count; ++n)
            if (w.object("ball_" + std::to_string(n)).active_in_hierarchy()) shown.push_back(n);
        return shown;
    }
    std::string text(const std::string& name) { return w.object(name).text(); }
};

// The menu writes one thing on a first visit, the chosen skin. The separately reopened store
// proves it was flushed, and the fallback of -1 tells an absent balance from a stored zero, since
// both show as "0".
TEST_F(MainMenuTest, FreshInstallShowsZerosAndStoresSkinOneDurably) {
    ASSERT_TRUE(w.load(2));
    EXPECT_EQ(text("cashText"), "0");
    EXPECT_EQ(text("emeraldText"), "0");
    EXPECT_EQ(text("scoreText"), "0");
    EXPECT_EQ(text("maxScoreText"), "0");
    EXPECT_EQ(shown_skins(), std::vector<int>{1});
    auto durable = w.reopen_store();
    EXPECT_EQ(ProgressStore(*durable).get_int(keys::Choose_ball), 1) << "the first skin is flushed at once";
    EXPECT_EQ(w.store().get_int(keys::save_Cash, -1), -1) << "the balance itself stays absent";
}

// Covers a skin in the middle, the last one, one past the end and a negative number. The last two
// must show no ball at all and must not be corrected in the store.
TEST_F(MainMenuTest, ShowsTheStoredSkinOrNoneAndWritesNothing) {
    struct Case {
        int stored;
        std::vector<int> shown;
    } cases[] = {{7, {7}}, {skin_count, {skin_count}}, {skin_count + 1, {}}, {-3, {}}};
    for (const Case& c : cases) {
        GameWorld fresh;
        // Set but deliberately not flushed: if the reopened store below holds the key, it can only
        // be because loading the menu flushed it.
        fresh.store().set_int(keys::Choose_ball, c.stored);
        ASSERT_TRUE(fresh.load(2));
        std::vector<int> shown;
        for (int n = 1; n <= skin_count; ++n)
            if (fresh.object("ball_" + std::to_string(n)).active_in_hierarchy()) shown.push_back(n);
        EXPECT_EQ(shown, c.shown) << "Choose_ball " << c.stored;
        EXPECT_EQ(fresh.store().get_int(keys::Choose_ball), c.stored);
        EXPECT_EQ(fresh.reopen_store()->find(keys::Choose_ball), nullptr) << "nothing flushed for " << c.stored;
    }
}

// The balances and the last score change while the menu is up. After one step the balances must
// show their new values, while the score stays at 12 although the store says 99.
TEST_F(MainMenuTest, ShowsScoresAndFollowsTheBalancesEveryFrame) {
    w.store().set_int(keys::save_Cash, 120);
    w.store().set_int(keys::save_Emerald, 3);
    w.store().set_int(keys::score, 12);
    // A negative best score is shown as stored, not clamped to zero.
    w.store().set_int(keys::maxScore, -4);
    ASSERT_TRUE(w.load(2));
    EXPECT_EQ(text("cashText"), "120");
    EXPECT_EQ(text("emeraldText"), "3");
    EXPECT_EQ(text("scoreText"), "12");
    EXPECT_EQ(text("maxScoreText"), "-4");
    w.store().set_int(keys::save_Cash, 150);
    w.store().set_int(keys::save_Emerald, 4);
    w.store().set_int(keys::score, 99);
    w.step();
    EXPECT_EQ(text("cashText"), "150");
    EXPECT_EQ(text("emeraldText"), "4");
    EXPECT_EQ(text("scoreText"), "12") << "the scores are read once per visit";
}

TEST_F(MainMenuTest, AnAbsentCoinBalanceShowsTheScenesValue) {
    // The same menu with the field given a value by the scene.
    TempDir scenes;
    std::ifstream in(BALLCLIMB_SOURCE_DIR "/scenes/scene_2.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    // Iterates by reference, so the assignment changes the parsed scene itself, which is then
    // written out for the custom world to load.
    for (auto& o : scene["objects"])
        if (o["name"] == "main_menu_controll") o["scripts"][0]["fields"]["cash"] = 25;
    scenes.write("scene_2.json", scene.dump());
    // This world reads its scenes from the temporary folder, which holds scene 2 alone, so that is
    // the one scene it can load.
    GameWorld custom(1, scenes.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(custom.load(2));
    EXPECT_EQ(custom.object("cashText").text(), "25");
    // Once the key exists the stored balance wins over the scene's 25, from the next frame on.
    custom.store().set_int(keys::save_Cash, 3);
    custom.step();
    EXPECT_EQ(custom.object("cashText").text(), "3");
}

// Reloads the menu in one world, so the random choice moves on between visits. If the six markers
// were equally likely, sixty visits would miss a given one about twice in 100,000 runs.
TEST_F(MainMenuTest, EachVisitShowsExactlyOneCoinMarkerAndAllSixComeUp) {
    std::set<std::string> seen;
    for (int visit = 0; visit < 60; ++visit) {
        ASSERT_TRUE(w.load(2));
        int active = 0;
        for (auto field : coin_marker_fields) {
            if (w.object(std::string(field)).active_in_hierarchy()) {
                ++active;
                seen.insert(std::string(field));
            }
        }
        EXPECT_EQ(active, 1);
        int color = menu().color;
        // The colour counts from 1 and the table from 0, so colour 6 reads themes[5]. These are
        // assertions, not expectations, because a colour out of range would index outside the
        // table.
        ASSERT_GE(color, 1);
        ASSERT_LE(color, 6);
        EXPECT_TRUE(w.object(std::string(themes[color - 1].coin_marker)).active_in_hierarchy());
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(MainMenuTest, PlayCountsAGameWithoutFlushingAndOpensTheGameScene) {
    w.store().set_int(keys::game, 9);
    // Puts 9 on disk first, so the reopened store can tell a counter that was only raised in
    // memory (still 9) from one that was flushed (10).
    w.store().flush();
    ASSERT_TRUE(w.load(2));
    // Taking the sounds also empties the list, so what is read after the tap belongs to the tap
    // alone.
    w.take_sounds();
    ASSERT_TRUE(w.tap("Button_play"));
    EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
    EXPECT_EQ(w.store().get_int(keys::game), 10);
    EXPECT_EQ(w.script<Button_play>("Button_play").game, 10);
    EXPECT_EQ(ProgressStore(*w.reopen_store()).get_int(keys::game), 9) << "the counter waits for the next flush";
    w.step();
    EXPECT_EQ(w.scene_index(), 3);
}

// An absent counter is taken as zero, so the first game is stored as 1.
TEST_F(MainMenuTest, FirstPlayEverCountsOne) {
    ASSERT_TRUE(w.load(2));
    ASSERT_TRUE(w.tap("Button_play"));
    EXPECT_EQ(w.store().get_int(keys::game), 1);
}

// One below the limit still counts up to it; at the limit the value stays put, because adding one
// to the largest int would overflow, which is undefined for a signed type.
TEST(MainMenuPlay, TheGamesCounterStopsAtTheLargestInteger) {
    constexpr int most = std::numeric_limits<int>::max();
    const struct { int stored, counted; } cases[] = {{most - 1, most}, {most, most}};
    for (const auto& c : cases) {
        GameWorld w;
        w.store().set_int(keys::game, c.stored);
        ASSERT_TRUE(w.load(2));
        ASSERT_TRUE(w.tap("Button_play"));
        EXPECT_EQ(w.store().get_int(keys::game), c.counted) << c.stored;
    }
}

TEST_F(MainMenuTest, SettingsSoundsAndOpensItsPanelWritingNothing) {
    ASSERT_TRUE(w.load(2));
    w.step();
    // Taken after the load and a step, so what the menu itself stores on a first visit is already
    // in the snapshot and only the gear's own writes would show as a difference.
    auto before = w.settings().all();
    EXPECT_FALSE(w.object("settings_panel").active_in_hierarchy()) << "the panel waits for the gear";
    w.take_sounds();
    ASSERT_TRUE(w.tap("Button_settings"));
    w.step();
    EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
    EXPECT_EQ(w.scene_index(), 2);
    EXPECT_EQ(w.settings().all(), before);
    EXPECT_TRUE(w.object("settings_panel").active_in_hierarchy());
}

// Pressing plays click_l and sets the pressed scale; lifting off the button restores the scale but
// gives no "click", counts no game and opens no scene. The step before the last checks gives a
// scene load the chance to show itself.
TEST_F(MainMenuTest, APressThatSlidesOffGivesFeedbackAndLoadsNothing) {
    ASSERT_TRUE(w.load(2));
    w.take_sounds();
    GameObject& play = w.object("Button_play");
    ASSERT_TRUE(w.press("Button_play"));
    EXPECT_EQ(play.local_scale(), feedback::row("Button_play").scales.pressed);
    ASSERT_TRUE(w.release("Button_play", /*over=*/false));
    EXPECT_EQ(play.local_scale(), feedback::row("Button_play").scales.released);
    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"click_l"});
    w.step();
    EXPECT_EQ(w.scene_index(), 2);
    EXPECT_EQ(w.store().get_int(keys::game), 0);
}

// ---- the settings panel ------------------------------------------------------------------------

using Sounds = std::vector<std::string>;

// The main menu with its settings panel; taps as a finger gives them, at a point of the window,
// so that whatever is drawn on top there takes them.
class SettingsPanelTest : public ::testing::Test {
protected:
    GameWorld w;
    // Raised before each tap, so every tap comes from a finger the engine has not seen in this
    // test.
    long long finger = 0;

    // Leaves the list of sounds empty, as open_panel does, so the next take_sounds holds only what
    // the test did since. A failed ASSERT in these helpers ends the helper but not the calling
    // test.
    void open_menu(GameWorld& world) {
        ASSERT_TRUE(world.load(scene::main_menu));
        world.step();
        world.take_sounds();
    }
    // Needs the menu loaded and the panel closed. It discards the gear's own sounds, so tests that
    // check those tap the gear themselves.
    void open_panel(GameWorld& world) {
        ASSERT_TRUE(world.tap("Button_settings"));
        world.step();
        ASSERT_TRUE(world.object("settings_panel").active_in_hierarchy());
        world.take_sounds();
    }
    bool panel_up(GameWorld& world) { return world.object("settings_panel").active_in_hierarchy(); }
    // Where the switch stands as drawn: "on", "off", or anything else when its looks disagree.
    static std::string switch_shows(GameWorld& world) {
        const bool on = world.object("switch_on").active_in_hierarchy();
        const bool off = world.object("switch_off").active_in_hierarchy();
        return on && !off ? "on" : off && !on ? "off" : "both or neither";
    }
    // Turns a point in the object's own units into window coordinates and sends it through the
    // engine's pointer input. The name only picks the place; what lies on top there decides who
    // gets the tap.
    void finger_tap_at(GameWorld& world, const std::string& name, Vec2 at = {}) {
        Vec2 p = world.engine().window_point(world.object(name), at);
        ++finger;
        world.engine().pointer_down(finger, p.x, p.y);
        world.engine().pointer_up(finger, p.x, p.y);
    }
    // Gives nothing both for an absent key and for a value that is not a 32-bit integer, so a test
    // can tell "never written" from a stored 0.
    static std::optional<int> stored(const SettingsStore& s) {
        const SettingValue* v = s.find(keys::sound_off);
        const auto* i = v ? std::get_if<std::int32_t>(v) : nullptr;
        return i ? std::optional<int>(*i) : std::nullopt;
    }
};

// While the panel is up, a finger anywhere on the menu around it reaches nothing of the menu: it
// closes the panel, silently. The panel's own face keeps it open; its close button closes it.
TEST_F(SettingsPanelTest, WhileUpOnlyThePanelTakesTouches) {
    // Each row taps one place and says whether the panel outlives the tap and what is heard. All
    // rows run in one world, so each must leave the panel closed for the next.
    const struct Case {
        const char* tapped;
        Vec2 at;  // in the object's own units
        bool stays_up;
        Sounds sounds;
    } cases[] = {
        {"Button_play", {}, false, {}},
        {"Buttons_ball", {}, false, {}},
        {"button_chalenges", {}, false, {}},
        {"ad_30", {}, false, {}},
        {"Button_settings", {}, false, {}},
        {"adds_spawn", {}, false, {}},
        {"logo", {}, false, {}},
        {"settings_box", {-340, 240}, true, {}},  // the panel's corner, away from its buttons
        {"settings_box", {0, -240}, true, {}},    // below the switch
        {"settings_title", {}, true, {}},
        {"SettingsClose", {}, false, {"click"}},
    };
    ScriptedAds ads;  // an advert ready: a tap that reached the tile would show it
    w.use_adverts(ads);
    w.store().set_int(keys::ad, 1);
    open_menu(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tapped);
        open_panel(w);
        // Taken again for each row, after the panel is open, so a difference can only come from
        // the tap under test.
        const auto before = w.settings().all();
        finger_tap_at(w, c.tapped, c.at);
        w.step();
        EXPECT_EQ(panel_up(w), c.stays_up);
        EXPECT_EQ(w.take_sounds(), c.sounds);
        EXPECT_EQ(w.scene_index(), scene::main_menu);
        EXPECT_EQ(w.settings().all(), before) << "nothing of the menu was reached";
        EXPECT_EQ(ads.show_requests, 0);
        // Rows that left the panel up close it here. The click this makes stays in the list until
        // the next open_panel discards it.
        if (c.stays_up) {
            ASSERT_TRUE(w.tap("SettingsClose"));
        }
        w.step();
    }
    // Back (Escape, on a phone) closes it as its close button does.
    open_panel(w);
    // The panel must close on the key itself; no frame is stepped before the check.
    w.engine().key_down("escape");
    w.engine().key_up("escape");
    EXPECT_FALSE(panel_up(w));
    EXPECT_EQ(w.take_sounds(), Sounds{"click"});
    w.engine().key_down("escape");
    w.engine().key_up("escape");
    EXPECT_EQ(w.scene_index(), scene::main_menu) << "with the panel closed, Back does nothing on the menu";
    // Closed, the menu is the menu again.
    finger_tap_at(w, "Button_play");
    w.step();
    EXPECT_EQ(w.scene_index(), scene::game);
}

// The switch turns the sound off and on again, kept at once in the store; while it is off
// nothing at all is heard, on the menu or in a game, and the gear opens the panel all the same.
// Keys on the main menu, as the frame hands them over (the browser's Back comes as Escape):
// Enter and Space start a game as the play button does; with the panel up they close it, as
// Escape does, and start nothing behind it. Whether a key was taken is what tells a browser's
// Back to stay in the page or to leave it: on the bare menu Escape is nobody's.
TEST_F(SettingsPanelTest, EnterAndSpaceStartAGameAndEveryKeySaysWhetherItWasTaken) {
    const struct Case {
        bool panel;
        const char* key;
        bool taken;
        int scene_after;
        Sounds sounds;
    } cases[] = {
        {false, "return", true, scene::game, {"click_l", "click"}},
        {false, "space", true, scene::game, {"click_l", "click"}},
        {false, "escape", false, scene::main_menu, {}},
        {false, "left", false, scene::main_menu, {}},
        {true, "escape", true, scene::main_menu, {"click"}},
        {true, "return", true, scene::main_menu, {"click"}},
        {true, "space", true, scene::main_menu, {"click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.panel ? " with the panel up" : " on the menu"));
        open_menu(w);
        if (c.panel) open_panel(w);
        const int games = w.store().get_int(keys::game);
        HostEvent e;
        e.kind = HostEvent::Kind::key_down;
        e.key = c.key;
        EXPECT_EQ(w.driver().input(e), c.taken);
        e.kind = HostEvent::Kind::key_up;
        w.driver().input(e);
        EXPECT_EQ(w.take_sounds(), c.sounds);
        EXPECT_FALSE(panel_up(w));
        w.step();
        EXPECT_EQ(w.scene_index(), c.scene_after);
        EXPECT_EQ(w.store().get_int(keys::game), games + (c.scene_after == scene::game ? 1 : 0));
    }
}

// The switch turns the sound off and on again, kept at once in the store; while it is off
// nothing at all is heard, on the menu or in a game, and the gear opens the panel all the same.
TEST_F(SettingsPanelTest, TheSwitchTurnsEverySoundOffAndOnAndKeepsItAtOnce) {
    open_menu(w);
    open_panel(w);
    EXPECT_EQ(switch_shows(w), "on") << "a store without the key means sound on";
    EXPECT_EQ(stored(w.settings()), std::nullopt) << "opening the panel writes nothing";

    finger_tap_at(w, "SoundSwitch");
    w.step();
    EXPECT_EQ(switch_shows(w), "off");
    EXPECT_EQ(w.take_sounds(), Sounds{}) << "turned off, the switch itself is silent";
    // The key says whether sound is off, so 1 means silence and 0 means sound.
    EXPECT_EQ(stored(w.settings()), 1);
    EXPECT_EQ(stored(*w.reopen_store()), 1) << "flushed at once";

    ASSERT_TRUE(w.tap("SettingsClose"));
    ASSERT_TRUE(w.tap("Button_settings"));
    w.step();
    EXPECT_TRUE(panel_up(w));
    ASSERT_TRUE(w.tap("SettingsClose"));
    ASSERT_TRUE(w.tap("Button_play"));
    // Nothing has been taken since the switch was tapped, so this one check covers the close
    // button, the gear, the second close and the play button.
    EXPECT_EQ(w.take_sounds(), Sounds{}) << "the buttons work, unheard";
    w.step();
    ASSERT_EQ(w.scene_index(), scene::game);
    w.run_seconds(1);
    ASSERT_TRUE(w.tap("right_control"));
    w.run_seconds(1);
    EXPECT_EQ(w.take_sounds(), Sounds{}) << "no jump heard in the game";

    // Comes back to the menu from the game in the same run, so the switch is drawn anew from the
    // setting.
    open_menu(w);
    open_panel(w);
    EXPECT_EQ(switch_shows(w), "off") << "the next visit shows the stored setting";
    finger_tap_at(w, "SoundSwitch");
    w.step();
    EXPECT_EQ(switch_shows(w), "on");
    EXPECT_EQ(w.take_sounds(), Sounds{"click"}) << "turned on, the switch is heard";
    // Turning the sound back on stores 0; the key is not removed.
    EXPECT_EQ(stored(*w.reopen_store()), 0);
    ASSERT_TRUE(w.tap("SettingsClose"));
    EXPECT_EQ(w.take_sounds(), Sounds{"click"});
    ASSERT_TRUE(w.tap("Button_play"));
    EXPECT_EQ(w.take_sounds(), (Sounds{"click_l", "click"}));
}

// What the next run hears and shows: the stored setting, however the store came to hold it. A
// run started with --mute is silent and shows the switch off, for that run only: it writes
// nothing, and the switch turns its sound on.
TEST_F(SettingsPanelTest, TheStoredSettingHoldsAcrossRunsAndMuteHoldsForOneRun) {
    // Pairs what is stored with how the run is started. The switch should show "on" only when the
    // stored value is not 1 and the run is not muted.
    const struct Case {
        const char* what;
        std::optional<int> stored;  // the setting before the restart; none: the key absent
        bool muted;                 // the run after it started with --mute
        const char* shows;
    } cases[] = {
        {"a store from before the switch", std::nullopt, false, "on"},
        {"turned on", 0, false, "on"},
        {"turned off", 1, false, "off"},
        {"turned on, a run started muted", 0, true, "off"},
        {"no key, a run started muted", std::nullopt, true, "off"},
        {"turned off, a run started muted", 1, true, "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        if (c.stored) world.store().set_int(keys::sound_off, *c.stored);
        // Flushed before the restart, so the case does not depend on what happens to values not
        // yet written.
        world.store().flush();
        world.restart(c.muted);
        open_menu(world);
        const bool heard = std::string(c.shows) == "on";
        // The gear is tapped directly because open_panel would throw away the very sounds checked
        // here.
        ASSERT_TRUE(world.tap("Button_settings"));
        world.step();
        EXPECT_EQ(world.take_sounds(), heard ? (Sounds{"click_l", "click"}) : Sounds{});
        EXPECT_EQ(switch_shows(world), c.shows);
        EXPECT_EQ(stored(world.settings()), c.stored) << "starting a run writes nothing";

        // The next run without --mute hears what is stored.
        world.restart();
        open_menu(world);
        ASSERT_TRUE(world.tap("Button_settings"));
        world.step();
        // An empty optional compares unequal to 1, so an absent key counts as heard, just like a
        // stored 0.
        EXPECT_EQ(world.take_sounds(), c.stored != 1 ? (Sounds{"click_l", "click"}) : Sounds{});
        EXPECT_EQ(switch_shows(world), c.stored == 1 ? "off" : "on");
    }

    // A run started with --mute comes on at the switch, and keeps the sound on for later runs.
    w.restart(/*muted=*/true);
    open_menu(w);
    open_panel(w);
    // This world has no stored setting and is silent only through the mute. The switch must act on
    // what the run shows, off to on, and store 0, though nothing stored said off.
    finger_tap_at(w, "SoundSwitch");
    w.step();
    EXPECT_EQ(switch_shows(w), "on");
    EXPECT_EQ(w.take_sounds(), Sounds{"click"});
    EXPECT_FALSE(w.engine().audio().muted());
    EXPECT_EQ(stored(*w.reopen_store()), 0);
}

// The setting moves with a backup: exported with the rest, imported like the rest, and an
// import from before the switch (no key) means sound on.
TEST_F(SettingsPanelTest, TheSettingTravelsWithAnExportAndAnOldImportMeansSoundOn) {
    open_menu(w);
    open_panel(w);
    finger_tap_at(w, "SoundSwitch");
    const std::string exported = ProgressStore::dump_json(w.settings());
    // The fallback of -1 makes a key missing from the export fail here instead of passing for a 0.
    EXPECT_EQ(nlohmann::json::parse(exported).value(std::string(keys::sound_off), -1), 1) << exported;

    const struct Case {
        const char* what;
        std::string text;
        const char* shows;
    } cases[] = {
        {"the export", exported, "off"},
        {"an export from before the switch", R"({"Choose_ball": 1, "save_Cash": 40})", "on"},
        {"sound on", R"({"sound_off": 0})", "on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld other;
        // Starting from "off" gives the row without the key its meaning: were the old value kept,
        // the switch would show "off" where "on" is expected.
        other.store().set_int(keys::sound_off, 1);  // replaced by the import
        std::string error;
        ASSERT_TRUE(ProgressStore::import_json(other.settings(), c.text, error)) << error;
        // The imported setting is judged in a new run, by both the switch and the gear's sounds.
        other.restart();
        open_menu(other);
        ASSERT_TRUE(other.tap("Button_settings"));
        other.step();
        EXPECT_EQ(switch_shows(other), c.shows);
        EXPECT_EQ(other.take_sounds().empty(), std::string(c.shows) == "off");
    }
    // Only the integers 0 and 1 are accepted: 2 and -1 are out of range, and 1.0 is refused for
    // its type although it equals 1. The error must name the key.
    for (const char* bad : {R"({"sound_off": 2})", R"({"sound_off": -1})", R"({"sound_off": 1.0})"}) {
        GameWorld other;
        std::string error;
        EXPECT_FALSE(ProgressStore::import_json(other.settings(), bad, error)) << bad;
        EXPECT_NE(error.find("sound_off"), std::string::npos) << error;
    }
}

// With time standing still, a scale reached through an animation on this clock would never arrive,
// so it must be set at once. Three rounds show that it is set outright: multiplying the current
// scale would drift further each time.
TEST(PressFeedbackTable, MenuButtonsTakeTheirScalesEveryTimeEvenWithTheClockFrozen) {
    GameWorld w;
    ASSERT_TRUE(w.load(2));
    w.engine().clock().set_time_scale(0);
    for (auto name : {"Button_play", "Button_settings"}) {
        const FeedbackRow* row = &feedback::row(name);
        GameObject& o = w.object(name);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(w.press(name));
            EXPECT_EQ(o.local_scale(), row->scales.pressed) << name;
            // Released off the button, so neither one acts and both stay on the menu for the next
            // round.
            ASSERT_TRUE(w.release(name, false));
            EXPECT_EQ(o.local_scale(), row->scales.released) << name;
        }
    }
    w.engine().clock().set_time_scale(1);
}

}  // namespace
