// The window's wall clock may jump between two frames: a machine suspended and woken, a clock
// set back, a reading that is no number. The game in the window takes such a frame as a short
// one and plays on as if nothing had happened; a headless run never reads that clock at all.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "fixture.h"
#include "game/app_setup.h"
#include "gameplay/chasers.h"
#include "platform/app/app.h"
#include "platform/app/frame_times.h"
#include "platform/scene/physics.h"
#include "shared/scenes.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct ClockJump {
    const char* what;
    double by;  // seconds the clock moves between two frames; not a finite number: that frame's reading
};

const ClockJump clock_jumps[] = {
    {"an hour forward (the machine suspended and woken)", 3600},
    {"ten seconds back (the clock set back)", -10},
    {"no time at all", 0},
    {"a reading that is no number", nan},
    {"a reading of infinity", inf},
};

// A game in play in a window whose wall clock the test moves: kicks before and after the jump (at
// a second) so that the ball is in the air and climbing, and the saws chasing it.
struct WindowedGame {
    std::unique_ptr<SettingsStore> store = SettingsStore::in_memory();
    double wall = 100;                  // far from 0, so that a clock set back stays a plain number
    std::optional<double> odd_reading;  // what the clock reads instead of `wall` for one frame
    std::unique_ptr<App> app;

    bool start(bool headless, bool kicks = true) {
        // Never a window on the screen of whoever runs the tests.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        AppOptions options;
        options.identity = game_identity();
        options.headless = headless;
        options.mute = true;
        options.seed = 7;
        options.first_scene = scene::game;
        options.frame_times = true;
        if (kicks)
            options.inputs = std::vector<TimedInput>{{0.3, "tap", "right_control"},  {0.6, "tap", "left_control"},
                                                     {0.9, "tap", "right_control"},  {1.05, "tap", "left_control"},
                                                     {1.35, "tap", "right_control"}, {1.65, "tap", "left_control"}};
        AppHooks hooks = game_hooks(*store);
        hooks.wall_clock = [this] { return odd_reading.value_or(wall); };
        app = std::make_unique<App>(options, GameWorld::game_registry(), *store, BALLCLIMB_SOURCE_DIR, hooks);
        return app->start();
    }
    Engine& engine() { return app->engine(); }

    // Frames of 1/60 s on the wall clock.
    void play(int frames) {
        for (int i = 0; i < frames; ++i) {
            wall += frame_seconds;
            ASSERT_TRUE(app->step());
        }
    }
    // One frame after the clock jumped.
    void jump(double by) {
        if (std::isfinite(by)) {
            wall += by;
        } else {
            odd_reading = by;
        }
        wall += frame_seconds;
        ASSERT_TRUE(app->step());
        odd_reading.reset();
    }
};

// What a frame could move: the physics of one frame runs at most this long.
double longest_frame(const Engine& e) { return e.config().fixed_dt * e.config().max_steps_per_frame; }

// The frame of the jump does a few physics steps at most (counted, not timed) and moves the
// game's clock on by no more than they take, never back: delayed calls fall due as they would
// over a short frame, each once. The ball goes no farther than a short frame carries it, the saws
// do not back away, the game plays on at its pace afterwards and a lost focus still pauses it.
TEST(ClockJumpTest, AJumpOfTheWindowsClockIsAShortFrameAndTheGamePlaysOn) {
    for (const ClockJump& j : clock_jumps) {
        SCOPED_TRACE(j.what);
        WindowedGame g;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(g.start(/*headless=*/false));
        g.play(60);  // a second: the kicks, the ball in the air
        Engine& e = g.engine();
        ASSERT_TRUE(e.scene()->find("Ball") && e.scene()->find("Ball")->body());
        GameObject& ball = *e.scene()->find("Ball");
        const Vec3 ball_before = ball.position();
        const Vec2 v = ball.body()->velocity();
        std::vector<std::pair<GameObject*, Vec3>> saws;
        for (const SawRow& row : saw_rows) {
            GameObject* saw = e.scene()->find(std::string(row.class_name));
            ASSERT_TRUE(saw) << row.class_name;
            saws.emplace_back(saw, saw->position());
        }
        const double time_before = e.clock().time();
        const std::uint64_t steps_before = e.physics_steps();

        g.jump(j.by);

        const double longest = longest_frame(e);
        const double moved = e.clock().time() - time_before;
        EXPECT_LE(e.physics_steps() - steps_before, static_cast<std::uint64_t>(e.config().max_steps_per_frame));
        EXPECT_TRUE(moved >= 0 && moved <= longest + 1e-9) << "the game's clock moved " << moved << " s";
        const float g_y = std::fabs(e.scene()->physics().gravity().y);
        // A kick due in the frame may change the ball's speed on the way.
        const Vec2 v_after = ball.body()->velocity();
        const double speed = std::max(std::hypot(v.x, v.y), std::hypot(v_after.x, v_after.y));
        const double reach = (speed + g_y * longest) * longest + 0.05;
        const Vec3 ball_after = ball.position();
        EXPECT_LE(std::hypot(ball_after.x - ball_before.x, ball_after.y - ball_before.y), reach)
            << "the ball from (" << ball_before.x << ", " << ball_before.y << ") to (" << ball_after.x << ", "
            << ball_after.y << ")";
        for (auto& [saw, at] : saws) {
            EXPECT_TRUE(std::isfinite(saw->position().y)) << saw->name();
            EXPECT_GE(saw->position().y, at.y - 1e-4f) << saw->name() << " backed away from the ball";
        }

        // The game goes on at its own pace: a second of frames is a second of game and physics
        // (give or take the frame a broken reading left untimed).
        const double time_then = e.clock().time();
        const std::uint64_t steps_then = e.physics_steps();
        g.play(60);
        EXPECT_NEAR(e.clock().time() - time_then, 1.0, frame_seconds + 1e-6);
        EXPECT_NEAR(static_cast<double>(e.physics_steps() - steps_then), 60.0, 1.0);
        EXPECT_TRUE(std::isfinite(ball.position().y));
        for (auto& [saw, at] : saws)
            EXPECT_GE(saw->position().y, at.y - 1e-4f) << saw->name() << " is below where it was before the jump";

        // A lost focus still pauses it, and paused it stays where it is.
        HostEvent away;
        away.kind = HostEvent::Kind::focus_lost;
        g.app->deliver(away);
        EXPECT_EQ(e.clock().time_scale(), 0.0f);
        const Vec3 paused_at = ball.position();
        g.play(30);
        EXPECT_EQ(ball.position().y, paused_at.y);

        EXPECT_EQ(g.app->end(), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        // The frame-times report counts the frames on a clock that went on: a clock set back or
        // a broken reading starts the timing again, and no frame took less than nothing.
        const std::size_t at = said.find("frame times: ");
        ASSERT_NE(at, std::string::npos) << said;
        const long long frames = std::atoll(said.c_str() + at + 13);
        EXPECT_GE(frames, 145) << said.substr(at);
        EXPECT_LE(frames, 151) << said.substr(at);
    }
}

// Frames from the ball hidden after its saw contact to the death panel, the clock jumping `by`
// in the first of them (none: no jump); -1 when the panel never comes.
int frames_to_the_panel(std::optional<double> by) {
    WindowedGame g;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(g.start(/*headless=*/false, /*kicks=*/false));
    g.play(10);
    Scene& scene = *g.engine().scene();
    GameObject& ball = *scene.find("Ball");
    const GameObject& saw = *scene.find("Saw_2_Down");
    const ShapeDef& blade = saw.shapes.at(0);
    const Vec3 c = saw.position();
    ball.set_position({c.x + blade.offset.x, c.y + blade.offset.y + blade.radius + 0.43f, 0});
    ball.body()->set_velocity({});
    int frames = -1;
    for (int n = 0; n < 600 && ball.active_in_hierarchy(); ++n) g.play(1);
    if (!ball.active_in_hierarchy()) {
        const GameObject& panel = *scene.find("dead_background");
        if (by) {
            g.jump(*by);
        } else {
            g.play(1);
        }
        for (int n = 1; n < 15 * 60 && frames < 0; ++n) {
            if (panel.active_in_hierarchy()) frames = n;
            g.play(1);
        }
    }
    testing::internal::GetCapturedStderr();
    return frames;
}

// The death sequence's delayed calls (the ball hidden, then the panel) fall due on the game's
// clock: a jump in the middle of it neither holds the panel back nor brings it on sooner than
// the few physics steps a frame may take.
TEST(ClockJumpTest, AJumpInTheDeathSequenceNeitherHoldsNorHurriesThePanel) {
    const int usual = frames_to_the_panel(std::nullopt);
    ASSERT_GT(usual, 10) << "the panel follows the ball's hiding after a while";
    for (const ClockJump& j : clock_jumps) {
        SCOPED_TRACE(j.what);
        const int frames = frames_to_the_panel(j.by);
        EXPECT_GE(frames, usual - 5);
        EXPECT_LE(frames, usual + 1);
    }
}

// A headless run's frames are 1/60 s of the simulated clock whatever the wall clock does.
TEST(ClockJumpTest, AHeadlessRunNeverReadsTheWallClock) {
    for (const ClockJump& j : clock_jumps) {
        SCOPED_TRACE(j.what);
        WindowedGame g;
        testing::internal::CaptureStderr();  // the headless app reports its scene loads
        ASSERT_TRUE(g.start(/*headless=*/true));
        g.play(60);
        g.jump(j.by);
        g.play(59);
        testing::internal::GetCapturedStderr();
        EXPECT_NEAR(g.engine().clock().time(), 2.0, 1e-6);
        EXPECT_EQ(g.engine().physics_steps(), 120u);
    }
}

// The report at exit: durations between presents on a clock that went on, never less than none.
TEST(ClockJumpTest, TheFrameTimesReportTakesNoDurationFromAClockSetBackOrABrokenReading) {
    FrameTimes t(16);
    double at = 50;
    t.presented(at);
    t.presented(at += frame_seconds);
    t.presented(at -= 10);  // set back: no frame, the next is timed from here
    t.presented(at += frame_seconds);
    t.presented(nan);  // no moment at all: the next is timed from the last good one
    t.presented(at += frame_seconds);
    const FrameTimeSummary s = t.summary();
    EXPECT_EQ(s.frames, 3u);
    EXPECT_NEAR(s.median, frame_seconds, 1e-6);
    EXPECT_NEAR(s.worst, frame_seconds, 1e-6);
    EXPECT_EQ(s.over_60hz, 0u);
}

}  // namespace
