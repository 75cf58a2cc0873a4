// The table of progress keys against the game itself: a seeded run through the menus, the
// collection, the challenge board and two lives of a game leaves in the store file only keys
// that the table knows, with the type the table gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "gameplay/autopilot.h"
#include "platform/store/settings_store.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

// Steps the bot's game until its ball bursts; false when it has not within `seconds`.
bool play_until_the_burst(GameWorld& w, Autopilot& bot, double seconds) {
    for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
        w.step();
        if (bot.take_result()) return true;
    }
    return false;
}

void tap_and_wait(GameWorld& w, const std::string& name, double seconds = 1.0) {
    ASSERT_TRUE(w.tap(name)) << name;
    w.run_seconds(seconds);
}

TEST(ProgressKeys, TheTableHoldsEveryKeyTheGameWrites) {
    GameWorld w(7);
    w.store().set_int(keys::save_Cash, 100);   // a coin skin's price
    w.store().set_int(keys::save_Emerald, 1);  // a paid respawn
    w.store().flush();
    Autopilot bot(w.engine(), player_models[0], 7);  // the novice: short games
    w.driver().set_before_step([&](Engine&) { bot.before_step(); });

    ASSERT_TRUE(w.load(scene::main_menu));
    w.run_seconds(1);
    tap_and_wait(w, "Button_settings");
    tap_and_wait(w, "SoundSwitch");
    tap_and_wait(w, "SettingsClose");
    tap_and_wait(w, "Buttons_ball");
    ASSERT_EQ(w.scene_index(), scene::collection);
    tap_and_wait(w, "ball_2_buy");
    tap_and_wait(w, "ball_2");
    tap_and_wait(w, "Button_back");
    tap_and_wait(w, "button_chalenges");
    ASSERT_EQ(w.scene_index(), scene::challenges);
    tap_and_wait(w, "Button_back");
    tap_and_wait(w, "Button_play");
    ASSERT_EQ(w.scene_index(), scene::game);
    tap_and_wait(w, "Button_pause");
    tap_and_wait(w, "Button_pause_2");
    ASSERT_TRUE(play_until_the_burst(w, bot, 600)) << "the first life ends";
    w.run_seconds(1.5);
    tap_and_wait(w, "respawn_1");
    ASSERT_TRUE(play_until_the_burst(w, bot, 600)) << "the respawned life ends";
    w.run_seconds(1.5);
    tap_and_wait(w, "no_thanks");
    ASSERT_EQ(w.scene_index(), scene::main_menu);
    w.store().flush();

    StoreOptions look;
    look.read_only = true;
    const auto file = SettingsStore::open(w.store_path(), look);
    const SettingMap& written = file->all();
    for (const auto& [key, value] : written) {
        const ProgressKey* row = find_progress_key(key);
        ASSERT_NE(row, nullptr) << "the game wrote \"" << key << "\", which the table of progress keys lacks";
        EXPECT_EQ(row->type == KeyType::integer, std::holds_alternative<std::int32_t>(value)) << key;
    }
    // What this run's writers must have left, so that the check above looked at all of them.
    const std::string expected[] = {
        std::string(keys::Choose_ball), std::string(keys::sound_off),    std::string(keys::ad),
        keys::ball_bought(2),           keys::challenge_index(1),        keys::challenge_index(4),
        std::string(keys::daily_save),  std::string(keys::game),         std::string(keys::is_paused),
        std::string(keys::score),       std::string(keys::score1),       std::string(keys::maxScore),
        std::string(keys::floorY),      std::string(keys::save_Emerald), std::string(keys::save_Cash),
    };
    for (const std::string& key : expected) EXPECT_TRUE(written.contains(key)) << key << " was not written";
}

}  // namespace
