// The bot as a running app takes it up and lets it go (the page's demo), the players it is
// offered by name, and the scenes that keep a Back nothing in them took.
#include <memory>
#include <string>

#include "fixture.h"
#include "game/app_setup.h"
#include "game/autoplay.h"
#include "gameplay/autopilot.h"
#include "platform/scene/scene.h"
#include "shared/scenes.h"

namespace {

// Frames with the bot's hook run before each, as the app runs it; true once `scene` is on screen.
bool play_until(GameWorld& w, AppHooks& hooks, int scene, int frames) {
    // As the app hands them over: the frame's hook to the frame, the bots' to each physics step.
    w.driver().set_before_physics_step([&hooks](Engine& e) {
        if (hooks.before_physics_step) hooks.before_physics_step(e);
    });
    for (int i = 0; i < frames && w.scene_index() != scene; ++i) {
        if (hooks.before_step) hooks.before_step(w.engine());
        w.step();
    }
    return w.scene_index() == scene;
}

}  // namespace

TEST(AutoplayPlayers, NamesEveryModelOfTheTableInItsOrder) {
    const std::string names = autoplay_player_names();
    std::size_t at = 0;
    for (const PlayerModel& m : player_models) {
        const std::size_t found = names.find(std::string(m.name), at);
        ASSERT_NE(found, std::string::npos) << m.name << " missing or out of order in: " << names;
        at = found + m.name.size();
    }
    EXPECT_EQ(at, names.size()) << names;
    EXPECT_NE(names.find(" or " + std::string(player_models.back().name)), std::string::npos) << names;
}

TEST(SwitchAutoplay, RefusesAPlayerNotInTheTableAndSaysWhichAreThere) {
    GameWorld w;
    std::unique_ptr<Autoplay> bot;
    AppHooks hooks;
    const std::string error = switch_autoplay(bot, hooks, "nobody");
    EXPECT_EQ(error, "no player 'nobody' (" + autoplay_player_names() + ")");
    EXPECT_FALSE(bot);
    EXPECT_FALSE(hooks.before_physics_step);
}

TEST(SwitchAutoplay, TakesOverAsThePlayerNamedAndStopsWithNone) {
    GameWorld w;
    ASSERT_TRUE(w.load(scene::main_menu));
    std::unique_ptr<Autoplay> bot;
    AppHooks hooks;
    // Nothing plays until a bot does: the menu stays.
    EXPECT_FALSE(play_until(w, hooks, scene::game, 240));
    ASSERT_EQ(switch_autoplay(bot, hooks, "tapper"), "");
    ASSERT_TRUE(bot);
    ASSERT_TRUE(hooks.before_physics_step);
    EXPECT_TRUE(play_until(w, hooks, scene::game, 600)) << "the bot never tapped PLAY";

    EXPECT_EQ(switch_autoplay(bot, hooks, ""), "");
    EXPECT_FALSE(bot);
    EXPECT_FALSE(hooks.before_physics_step);
    EXPECT_FALSE(hooks.finished);
}

TEST(KeepsUntakenBack, OnlyTheGameSceneKeepsIt) {
    const struct {
        int scene;
        bool kept;
    } cases[] = {
        {scene::main_menu, false}, {scene::game, true}, {scene::collection, false}, {scene::challenges, false}};
    GameWorld w;
    for (const auto& c : cases) {
        ASSERT_TRUE(w.load(c.scene)) << c.scene;
        EXPECT_EQ(keeps_untaken_back(*w.engine().scene()), c.kept) << "scene " << c.scene;
    }
}
