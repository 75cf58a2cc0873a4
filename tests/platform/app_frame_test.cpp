// A frame of the test world is a frame of the app: the same seed, scene, timed input and bot
// give the same game in the headless app and in the GameWorld fixture.
#include <cmath>

#include "fixture.h"
#include "gameplay/autopilot.h"
#include "platform/app/app.h"
#include "shared/scenes.h"

namespace {

// Plays one seeded game twice, in the headless app and in the GameWorld fixture, and compares what
// came of it. Both runs get the same seed, scene, timed input, advert identifier and bot, and the
// same number of frames; observe() then reduces each engine and its store to one of these records.
struct Observed {
    float ball_x = 0, ball_y = 0;
    std::string score;
    std::string store;
    double time = 0;
    std::uint64_t frames = 0;
    std::size_t drawn = 0;
};

// A missing ball or score leaves its default instead of crashing. The test still notices a missing
// ball, because a height of 0 fails the check that the game got past 15.
Observed observe(Engine& e, SettingsStore& settings) {
    Observed o;
    GameObject* ball = e.scene()->find("Ball");
    GameObject* score = e.scene()->find("scoreText");
    if (ball) {
        o.ball_x = ball->position().x;
        o.ball_y = ball->position().y;
    }
    if (score) o.score = score->text();
    o.store = ProgressStore::dump_json(settings);
    o.time = e.clock().time();
    o.frames = e.frame_count();
    o.drawn = e.draw_list().items.size();
    return o;
}

TEST(AppFrameTest, TheHeadlessAppAndTheTestWorldPlayTheSameGame) {
    constexpr std::uint64_t seed = 20;
    constexpr int frames = 60 * 20;
    TempDir d;
    // A few kicks by hand first; the bot plays the rest.
    d.write("input.txt",
            "0.5 tap right_control\n0.9 tap left_control\n1.3 press right_control\n"
            "1.4 release right_control\n");
    std::vector<TimedInput> inputs;
    std::string message;
    ASSERT_TRUE(read_input_file((d / "input.txt").string(), inputs, message)) << message;

    auto app_store = SettingsStore::in_memory();
    AppOptions options;
    options.headless = true;
    options.seed = seed;
    options.first_scene = scene::game;
    options.input_file = (d / "input.txt").string();
    std::unique_ptr<Autopilot> app_bot;
    AppHooks hooks;
    // The bot needs an engine, and the app that owns one is built only after the hooks, so the bot
    // is made on the first step.
    hooks.before_step = [&](Engine& e) {
        if (!app_bot) app_bot = std::make_unique<Autopilot>(e);
        app_bot->before_step();
    };
    App app(options, GameWorld::game_registry(), *app_store, BALLCLIMB_SOURCE_DIR, hooks);
    testing::internal::CaptureStderr();  // the headless app reports its scene loads
    ASSERT_TRUE(app.start());
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(app.step());
    testing::internal::GetCapturedStderr();
    // Checked here because the fixture's setup below dereferences it for the identifier.
    ASSERT_NE(app.engine().adverts(), nullptr);

    GameWorld w(seed);
    w.use_adverts(app.engine().adverts()->game_id());
    w.timed_input(inputs);
    Autopilot bot(w.engine());
    // Set before the scene loads, so the bot is in place from the first step, as it is in the app.
    w.driver().set_before_step([&](Engine&) { bot.before_step(); });
    ASSERT_TRUE(w.load(scene::game));
    w.step(frames);

    const Observed a = observe(app.engine(), *app_store), b = observe(w.engine(), w.settings());
    // Two games that both stood still would agree as well, so the comparison counts only once the
    // ball has climbed.
    EXPECT_GT(a.ball_y, 15.0f) << "the game went somewhere: past the first floor; " << a.store;
    // Floats are compared exactly on purpose: the same steps on the same input must give the same
    // bits, and a tolerance would hide the start of a drift.
    EXPECT_EQ(a.ball_x, b.ball_x);
    EXPECT_EQ(a.ball_y, b.ball_y);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.store, b.store);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.drawn, b.drawn);
}

}  // namespace
