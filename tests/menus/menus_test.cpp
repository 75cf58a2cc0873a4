// The launch sequence, the navigation buttons and the main menu, on the game's real scenes.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <limits>

#include "fixture.h"
#include "menus/main_menu.h"
#include "menus/navigation.h"
#include "shared/press_feedback.h"
#include "shared/skins.h"

namespace {

TEST(LaunchTest, ReachesTheMainMenuAfterFiveAndAHalfSeconds) {
    GameWorld w;
    ASSERT_TRUE(w.load(0));
    double loading_at = -1, menu_at = -1;
    for (int i = 0; i < 60 * 8 && menu_at < 0; ++i) {
        w.step();
        if (w.scene_index() == 1 && loading_at < 0) loading_at = w.engine().clock().time();
        if (w.scene_index() == 2) menu_at = w.engine().clock().time();
    }
    EXPECT_NEAR(loading_at, 3.5, frame_seconds * 1.01);
    EXPECT_NEAR(menu_at, 5.5, frame_seconds * 1.01);
}

TEST(LaunchTest, TouchesCannotSkipTheWaits) {
    GameWorld w;
    ASSERT_TRUE(w.load(0));
    w.engine().pointer_down(1, 270, 480);
    w.engine().pointer_up(1, 270, 480);
    w.run_seconds(3.0);
    EXPECT_EQ(w.scene_index(), 0);
}

class MainMenuTest : public ::testing::Test {
protected:
    GameWorld w;
    main_menu_controll& menu() { return w.script<main_menu_controll>("main_menu_controll"); }
    std::vector<int> shown_skins() {
        std::vector<int> shown;
        for (int n = 1; n <= skin_count; ++n)
            if (w.object("ball_" + std::to_string(n)).active_in_hierarchy()) shown.push_back(n);
        return shown;
    }
    std::string text(const std::string& name) { return w.object(name).text(); }
};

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

TEST_F(MainMenuTest, ShowsTheStoredSkinOrNoneAndWritesNothing) {
    struct Case {
        int stored;
        std::vector<int> shown;
    } cases[] = {{7, {7}}, {24, {24}}, {25, {}}, {-3, {}}};
    for (const Case& c : cases) {
        GameWorld fresh;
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

TEST_F(MainMenuTest, ShowsScoresAndFollowsTheBalancesEveryFrame) {
    w.store().set_int(keys::save_Cash, 120);
    w.store().set_int(keys::save_Emerald, 3);
    w.store().set_int(keys::score, 12);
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
    for (auto& o : scene["objects"])
        if (o["name"] == "main_menu_controll") o["scripts"][0]["fields"]["cash"] = 25;
    scenes.write("scene_2.json", scene.dump());
    GameWorld custom(1, scenes.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(custom.load(2));
    EXPECT_EQ(custom.object("cashText").text(), "25");
    custom.store().set_int(keys::save_Cash, 3);
    custom.step();
    EXPECT_EQ(custom.object("cashText").text(), "3");
}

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
        ASSERT_GE(color, 1);
        ASSERT_LE(color, 6);
        EXPECT_TRUE(w.object(std::string(themes[color - 1].coin_marker)).active_in_hierarchy());
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(MainMenuTest, PlayCountsAGameWithoutFlushingAndOpensTheGameScene) {
    w.store().set_int(keys::game, 9);
    w.store().flush();
    ASSERT_TRUE(w.load(2));
    w.take_sounds();
    ASSERT_TRUE(w.tap("Button_play"));
    EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
    EXPECT_EQ(w.store().get_int(keys::game), 10);
    EXPECT_EQ(w.script<Button_play>("Button_play").game, 10);
    EXPECT_EQ(ProgressStore(*w.reopen_store()).get_int(keys::game), 9) << "the counter waits for the next flush";
    w.step();
    EXPECT_EQ(w.scene_index(), 3);
}

TEST_F(MainMenuTest, FirstPlayEverCountsOne) {
    ASSERT_TRUE(w.load(2));
    ASSERT_TRUE(w.tap("Button_play"));
    EXPECT_EQ(w.store().get_int(keys::game), 1);
}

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

TEST_F(MainMenuTest, SettingsOnlySounds) {
    ASSERT_TRUE(w.load(2));
    w.step();
    auto before = w.settings().all();
    w.take_sounds();
    ASSERT_TRUE(w.tap("Button_settings"));
    w.step();
    EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
    EXPECT_EQ(w.scene_index(), 2);
    EXPECT_EQ(w.settings().all(), before);
}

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
            ASSERT_TRUE(w.release(name, false));
            EXPECT_EQ(o.local_scale(), row->scales.released) << name;
        }
    }
    w.engine().clock().set_time_scale(1);
}

}  // namespace
