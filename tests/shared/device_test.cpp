// What the game asks of the device around it (tests/fixture.h's recording device): a buzz at a
// death and at a purchase, silenced with the sound; the screen kept awake exactly while a game is
// in play; the storage asked to keep the progress at the first purchase; and the settings panel's
// rows for what the device offers, shown only where it offers them.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "death_panel/pause_menu.h"
#include "fixture.h"
#include "game/app_setup.h"
#include "menus/settings_panel.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "shared/game_script.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

using Patterns = std::vector<std::vector<int>>;

// Puts the ball into the rim of the big saw, as a climb that ends there does.
void ball_onto_saw(GameWorld& w) {
    const GameObject& saw = w.object("Saw_2_Down");
    const ShapeDef& blade = saw.shapes.at(0);
    const Vec3 c = saw.position();
    w.object("Ball").set_position({c.x + blade.offset.x, c.y + blade.offset.y + blade.radius + 0.43f, 0});
    w.object("Ball").body()->set_velocity({});
}

// A game on screen and under way: its start hooks and first frames run.
void start_game(GameWorld& w) {
    ASSERT_TRUE(w.load(scene::game));
    w.step(10);
}

// The first skin on sale bought with its price in coins, on the collection's first page.
void buy_skin_two(GameWorld& w) {
    w.store().set_int(keys::save_Cash, 100);
    ASSERT_TRUE(w.load(scene::collection));
    w.step();
    ASSERT_TRUE(w.tap("ball_2_buy"));
    w.step();
    ASSERT_EQ(w.store().get_int(keys::ball_bought(2)), 1);
}

// ---- the buzz ---------------------------------------------------------------------------------

struct BuzzCase {
    const char* what;
    bool sound_on;
    Patterns felt;
};

TEST(DeviceBuzz, ADeathBuzzesOnceAndThePanelAfterItNot) {
    const BuzzCase cases[] = {
        {"sound on", true, {vibration::death}},
        {"sound off in the settings", false, {}},
    };
    for (const BuzzCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w(7);
        w.store().set_int(keys::sound_off, c.sound_on ? 0 : 1);
        start_game(w);
        EXPECT_EQ(w.device().vibrations, Patterns{}) << "a game's start is felt as nothing";
        ball_onto_saw(w);
        w.run_seconds(3);  // the contact, the ball hidden, the death panel up
        ASSERT_TRUE(w.object("dead_background").active_in_hierarchy());
        EXPECT_EQ(w.device().vibrations, c.felt);
    }
}

TEST(DeviceBuzz, APurchaseBuzzesAndARefusedOneNot) {
    const BuzzCase cases[] = {
        {"sound on", true, {vibration::purchase}},
        {"sound off in the settings", false, {}},
    };
    for (const BuzzCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w;
        w.store().set_int(keys::sound_off, c.sound_on ? 0 : 1);
        buy_skin_two(w);
        ASSERT_TRUE(w.tap("ball_3_buy"));  // 0 coins left: refused
        w.step();
        EXPECT_EQ(w.device().vibrations, c.felt);
    }
}

// ---- the screen kept awake --------------------------------------------------------------------

TEST(DeviceAwake, TheScreenIsKeptAwakeExactlyWhileAGameIsInPlay) {
    GameWorld w(7);
    ASSERT_TRUE(w.load(scene::main_menu));
    w.step(5);
    EXPECT_FALSE(w.device().awake) << "the menu";
    start_game(w);
    EXPECT_TRUE(w.device().awake) << "in play";

    ASSERT_TRUE(w.tap("Button_pause"));
    w.step();
    ASSERT_TRUE(w.script<Button_pause>("Button_pause").menu_open());
    EXPECT_FALSE(w.device().awake) << "paused";
    w.step(30);
    EXPECT_FALSE(w.device().awake) << "still paused";
    ASSERT_TRUE(w.tap("button_continued"));
    w.step();
    EXPECT_TRUE(w.device().awake) << "playing on";

    // Hidden (another tab, the screen off), the game pauses and lets the screen go at once,
    // before any frame: a hidden page may get none.
    const AppHooks hooks = game_hooks(w.settings());
    HostEvent away;
    away.kind = HostEvent::Kind::background;
    hooks.event(w.engine(), away);
    EXPECT_FALSE(w.device().awake) << "away";
    w.step();
    EXPECT_FALSE(w.device().awake) << "back, in the pause menu";
    ASSERT_TRUE(w.tap("button_continued"));
    w.step();
    ASSERT_TRUE(w.device().awake);

    ball_onto_saw(w);
    w.step(5);
    EXPECT_FALSE(w.device().awake) << "from the saw's contact on";
    w.run_seconds(3);
    ASSERT_TRUE(w.object("dead_background").active_in_hierarchy());
    EXPECT_FALSE(w.device().awake) << "the death panel";

    start_game(w);
    ASSERT_TRUE(w.device().awake);
    w.engine().request_scene(scene::main_menu);  // the game left without a pause (a load of its own)
    w.step();
    ASSERT_EQ(w.scene_index(), scene::main_menu);
    EXPECT_FALSE(w.device().awake) << "the menu again";
    EXPECT_EQ(w.device().awake_changes, 8) << "taken and let go once each time, never more";
}

// ---- the storage asked to keep the progress -----------------------------------------------------

struct PersistCase {
    const char* what;
    Persistence before;
    int asks;
};

TEST(DevicePersistence, TheFirstPurchaseAsksTheStorageToKeepTheProgressOnce) {
    const PersistCase cases[] = {
        {"never asked", Persistence::unknown, 1},
        {"kept for good already", Persistence::granted, 0},
        {"asked, no answer yet", Persistence::asked, 0},
        {"refused in this run", Persistence::refused, 0},
    };
    for (const PersistCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w;
        w.device().state = c.before;
        ASSERT_TRUE(w.load(scene::main_menu));
        w.step(5);
        EXPECT_EQ(w.device().persistence_asks, 0) << "not at the start";
        buy_skin_two(w);
        w.store().set_int(keys::save_Cash, 250);
        ASSERT_TRUE(w.tap("ball_3_buy"));  // a second purchase
        w.step();
        ASSERT_EQ(w.store().get_int(keys::ball_bought(3)), 1);
        EXPECT_EQ(w.device().persistence_asks, c.asks);
    }
}

// ---- the settings panel's rows ----------------------------------------------------------------

struct RowsCase {
    const char* what;
    bool backups, full_screen;
};

class DeviceRows : public ::testing::Test {
protected:
    long long finger = 0;
    void open_panel(GameWorld& w) {
        ASSERT_TRUE(w.load(scene::main_menu));
        w.step();
        ASSERT_TRUE(w.tap("Button_settings"));
        w.step();
        ASSERT_TRUE(w.object("settings_panel").active_in_hierarchy());
    }
    bool shown(GameWorld& w, const char* name) { return w.object(name).active_in_hierarchy(); }
    // A finger on the middle of the object, as the player taps it where it is drawn.
    void finger_tap(GameWorld& w, const char* name) {
        const Vec2 p = w.engine().window_point(w.object(name), {});
        ++finger;
        w.engine().pointer_down(finger, p.x, p.y);
        w.engine().pointer_up(finger, p.x, p.y);
        w.step();
    }
    // The box's extent on the window, in pixels (y down): its top and bottom.
    std::pair<float, float> box_top_bottom(GameWorld& w) {
        GameObject& box = w.object("settings_box");
        const Vec2 size = box.sprite->size;
        return {w.engine().window_point(box, {0, size.y / 2}).y, w.engine().window_point(box, {0, -size.y / 2}).y};
    }
};

TEST_F(DeviceRows, OnlyTheRowsTheDeviceOffersShowAndThePanelGrowsToHoldThemCentred) {
    const RowsCase cases[] = {
        {"the desktop: nothing", false, false},
        {"backups alone", true, false},
        {"full screen alone", false, true},
        {"both", true, true},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w;
        w.device().offer_backups = c.backups;
        w.device().offer_full_screen = c.full_screen;
        open_panel(w);
        EXPECT_EQ(shown(w, "BackupSave"), c.backups);
        EXPECT_EQ(shown(w, "BackupRestore"), c.backups);
        EXPECT_EQ(shown(w, "FullScreenSwitch"), c.full_screen);
        EXPECT_TRUE(shown(w, "SoundSwitch"));
        EXPECT_EQ(w.object("sound_caption").text(), "SOUND");

        const auto [top, bottom] = box_top_bottom(w);
        const float window_h = static_cast<float>(w.engine().viewport().window_h);
        if (!c.backups && !c.full_screen) {
            EXPECT_EQ(w.object("settings_box").sprite->size.y, 620) << "the panel as it always was";
            EXPECT_EQ(w.object("settings_layout").local_position().y, 0);
        }
        EXPECT_NEAR((top + bottom) / 2, window_h / 2, 1) << "the box stays in the middle of the screen";
        // Every row shown lies in the box, and a finger on it reaches it.
        for (const char* row : {"SoundSwitch", "FullScreenSwitch", "BackupSave", "BackupRestore", "SettingsClose"}) {
            if (!shown(w, row)) continue;
            const float y = w.engine().window_point(w.object(row), {}).y;
            EXPECT_GT(y, top) << row;
            EXPECT_LT(y, bottom) << row;
        }
    }
}

TEST_F(DeviceRows, TheRowsSaveRestoreAndGoFullScreenAndTheLineSaysWhatTheStorageDoes) {
    GameWorld w;
    w.device().offer_backups = w.device().offer_full_screen = w.device().offer_vibration = true;
    w.store().set_int(keys::save_Cash, 180);
    w.store().set_int(keys::ball_bought(3), 1);
    open_panel(w);
    EXPECT_EQ(w.object("sound_caption").text(), "SOUND & BUZZ") << "the switch stands for the buzz too";
    EXPECT_EQ(w.object("settings_kept").text(), DeviceSettings::kept_text(Persistence::unknown));

    finger_tap(w, "BackupSave");
    ASSERT_EQ(w.device().saved.size(), 1u);
    EXPECT_EQ(w.device().saved[0], dump_json(w.settings()));
    const nlohmann::json saved = nlohmann::json::parse(w.device().saved[0]);
    EXPECT_EQ(saved.value(std::string(keys::save_Cash), 0), 180);
    EXPECT_EQ(saved.value(keys::ball_bought(3), 0), 1);

    finger_tap(w, "BackupRestore");
    EXPECT_EQ(w.device().restores, 1);

    EXPECT_TRUE(shown(w, "full_screen_off"));
    finger_tap(w, "FullScreenSwitch");
    EXPECT_TRUE(w.device().in_full_screen);
    EXPECT_TRUE(shown(w, "full_screen_on"));
    EXPECT_FALSE(shown(w, "full_screen_off"));
    w.device().in_full_screen = false;  // left by the device's own means (Back, a swipe)
    w.step();
    EXPECT_TRUE(shown(w, "full_screen_off"));

    w.device().state = Persistence::granted;  // the device's answer comes
    w.step();
    EXPECT_EQ(w.object("settings_kept").text(), DeviceSettings::kept_text(Persistence::granted));
    EXPECT_NE(DeviceSettings::kept_text(Persistence::granted), DeviceSettings::kept_text(Persistence::refused));
    EXPECT_TRUE(shown(w, "settings_panel")) << "none of the rows closes the panel";
}

}  // namespace
