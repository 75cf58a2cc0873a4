// The bot as evidence that the column can be climbed: every random floor of every theme can be
// passed, and whole games go on long enough; and, as a slow player, that a paid respawn on any
// floor is never lost at once and a fall back onto the starting floor never kills. The bot only
// presses the steering controls.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "death_panel/respawn_offers.h"
#include "fixture.h"
#include "gameplay/autopilot.h"
#include "gameplay/chasers.h"
#include "gameplay/control.h"
#include "gameplay/respawn_place.h"
#include "shared/skins.h"

namespace {

constexpr float spacing = 15;

// Plays until the ball is above `height` (true), dies or runs out of time (false).
bool play_until(GameWorld& w, Autopilot& bot, float height, double seconds) {
    GameObject& ball = w.object("Ball");
    for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
        bot.before_step();
        w.step();
        if (ball.position().y > height) return true;
        if (bot.take_result()) return false;
    }
    return false;
}

// The game scene, but every random floor of every theme is the one template under test.
std::string scene_with_only(const std::string& templ) {
    std::ifstream in(BALLCLIMB_SOURCE_DIR "/scenes/scene_3.json");
    nlohmann::json scene = nlohmann::json::parse(in, nullptr, true, true);
    for (auto& o : scene["objects"]) {
        if (!o.contains("scripts")) continue;
        for (auto& s : o["scripts"]) {
            if (s["class"] != "Control") continue;
            for (auto field : floor_set_fields) {
                auto& set = s["fields"][std::string(field)];
                for (std::size_t i = 1; i < set.size(); ++i) set[i] = templ;
            }
        }
    }
    return scene.dump();
}

// A game scene whose random floors are all `templ`, written into `dir` with the real templates.
void write_scene_with_only(const TempDir& dir, const std::string& templ) {
    dir.write("scene_3.json", scene_with_only(templ));
    std::filesystem::create_directory_symlink(BALLCLIMB_SOURCE_DIR "/scenes/templates", dir / "templates");
}

std::string floor_name(std::string_view colour, int item) {
    char name[64];
    std::snprintf(name, sizeof name, "floor_%.*s_%02d", static_cast<int>(colour.size()), colour.data(), item);
    return name;
}

const std::vector<std::string_view> colours = {"green", "violet", "yellow", "light_blue", "orange", "pink"};

class EveryFloorCanBeClimbed : public ::testing::TestWithParam<std::string_view> {};

// Ten starts on each floor, of which the bot may miss one. Under the sanitizers each floor gets
// the first two of those starts, still with one miss at most: no floor stops the bot every time;
// and each theme climbs every third layout, the themes taking them in turn (a theme's floors are
// the same layouts in its own colours).
TEST_P(EveryFloorCanBeClimbed, NineTimesInTen) {
    const int attempts = bot_games(10, 2);
    const int every = bot_games(1, 3);
    const int theme = static_cast<int>(std::find(colours.begin(), colours.end(), GetParam()) - colours.begin());
    std::string colour(GetParam());
    std::vector<std::string> weak;
    for (int item = 1; item <= 31; ++item) {
        if ((item + theme) % every != 0) continue;
        std::string name = floor_name(colour, item);
        TempDir dir;
        write_scene_with_only(dir, name);
        int passed = 0;
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            GameWorld w(attempt, dir.path().string(), GameWorld::game_registry());
            ASSERT_TRUE(w.load(3)) << name;
            w.step(attempt * 3);  // players start at their own moment
            Autopilot bot(w.engine());
            // The floor under test is the one at 15; passing it means reaching the next one.
            if (play_until(w, bot, 2 * spacing + 0.5f, 90)) ++passed;
        }
        if (passed < attempts - 1)
            weak.push_back(name + " (" + std::to_string(passed) + "/" + std::to_string(attempts) + ")");
    }
    EXPECT_TRUE(weak.empty()) << "floors the bot missed more than once in " << attempts
                              << " starts: " << ::testing::PrintToString(weak);
}

INSTANTIATE_TEST_SUITE_P(Themes, EveryFloorCanBeClimbed, ::testing::ValuesIn(colours),
                         [](const auto& info) { return std::string(info.param); });

// Puts the ball at (x, y) at rest, as if it had got there by itself; the next physics step sees it.
void put_ball(GameWorld& w, float x, float y) {
    GameObject& ball = w.object("Ball");
    ball.set_position({x, y, ball.position().z});
    if (RigidBody* rb = ball.body()) rb->set_velocity({});
}

// Holds the ball at (x, y) for `seconds`: the saws follow their records as far as they can.
void hold_ball(GameWorld& w, float x, float y, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        put_ball(w, x, y);
        w.step();
    }
}

// The middle of the blade of the chasing saw `name`, in the world.
Vec2 blade_centre(GameWorld& w, const std::string& name) {
    GameObject& saw = w.object(name);
    Vec3 p = saw.position();
    for (const ShapeDef& s : saw.shapes)
        if (s.kind == ShapeDef::Kind::circle) return {p.x + s.offset.x, p.y + s.offset.y};
    return {p.x, p.y};
}

// Where in its floor the ball's record stood when it burst: the records that leave a respawn on
// that floor (7.5 below the next one) nearest to the saws and farthest from them.
struct DeathPoint {
    std::string_view what;
    float record;  // local height in the floor
};
const DeathPoint death_points[] = {
    {"record at the floor's foot, just past its generation trigger", 0.0f},
    {"record at the respawn height", control::floor_spacing - respawn_depth},
    {"record at the floor's top, just short of the next trigger", control::floor_spacing - 0.3f},
};

// The ball climbs onto floor 1 (the floor under test) with its record `record_in_floor` above that
// floor's foot, bursts on Saw_2_Down (once the slow saw has caught up with the others, if asked),
// and an emerald buys the respawn.
void burst_on_floor_one_and_respawn(GameWorld& w, const std::string& name, float record_in_floor, bool catch_up) {
    w.store().set_int(keys::save_Emerald, 1);
    ASSERT_TRUE(w.load(3)) << name;
    w.step();
    // Floor 1 is the floor under test: passing its trigger stacks floor 2, so a respawn comes back
    // 7.5 below floor 2, inside floor 1.
    const float floor = control::floor_spacing;
    put_ball(w, 0, w.object("Ball").position().y + 0.8f);  // the starting floor's trigger
    w.step(2);
    put_ball(w, 0, floor + 0.3f);  // floor 1's own trigger
    w.step(2);
    ASSERT_FLOAT_EQ(w.store().get_float(keys::floorY), 2 * floor) << name;
    const float record = floor + std::max(record_in_floor, 0.3f);
    put_ball(w, 0, record);
    w.step();
    if (catch_up) hold_ball(w, 0, record - 0.5f, 4.0);
    Vec2 saw = blade_centre(w, "Saw_2_Down");
    put_ball(w, saw.x, saw.y);  // the burst
    w.run_seconds(control::panel_after + 0.1);
    ASSERT_TRUE(w.tap("respawn_1")) << name << ": the emerald offer is not up";
}

class RespawnsAreNeverWasted : public ::testing::TestWithParam<std::string_view> {};

// On every floor of every theme, a ball that bursts with its record anywhere in that floor and is
// respawned for an emerald lives at least a second under a novice's thumb: it appears clear of
// every ledge and saw, and the saws are too far below for a fall of 0.3 s to reach them.
// Under the sanitizers each floor takes one of the death points, the floors taking them in turn.
TEST_P(RespawnsAreNeverWasted, ANoviceLivesASecondAfterEveryRespawn) {
    constexpr int point_count = static_cast<int>(std::size(death_points));
    const int points_per_floor = bot_games(point_count, 1);
    std::string colour(GetParam());
    std::vector<std::string> lost;
    for (int item = 1; item <= 31; ++item) {
        std::string name = floor_name(colour, item);
        TempDir dir;
        write_scene_with_only(dir, name);
        for (int n = 0; n < points_per_floor; ++n) {
            const DeathPoint& point = death_points[(item + n) % point_count];
            GameWorld w(item * 7 + static_cast<int>(point.record));
            ASSERT_NO_FATAL_FAILURE(burst_on_floor_one_and_respawn(w, name, point.record, /*catch_up=*/true));
            const float floor = control::floor_spacing;
            w.run_seconds(0.3);
            GameObject& ball = w.object("Ball");
            ASSERT_TRUE(ball.active_in_hierarchy()) << name << ": no respawn";
            ASSERT_NEAR(ball.position().y, 2 * floor - respawn_depth, 0.5f) << name;
            Autopilot novice(w.engine(), *find_player_model("novice"), item);
            double alive = 0;
            for (; alive < 1.0; alive += frame_seconds) {
                novice.before_step();
                w.step();
                if (novice.take_result()) break;
            }
            if (alive < 1.0)
                lost.push_back(name + ", " + std::string(point.what) + ": burst after " + std::to_string(alive) + " s");
        }
    }
    EXPECT_TRUE(lost.empty()) << "respawns lost within a second: " << ::testing::PrintToString(lost);
}

INSTANTIATE_TEST_SUITE_P(Themes, RespawnsAreNeverWasted, ::testing::ValuesIn(colours),
                         [](const auto& info) { return std::string(info.param); });

class RespawnRestartsTheChase : public ::testing::TestWithParam<std::string_view> {};

// On every floor of every theme, whether the ball burst with its record at the foot, the middle or
// the top of the floor: in the frame it comes back every chasing saw's record is the respawn height
// and every saw stands on its place below it, the slow Saw_4_Down too, with its teeth below the foot
// of that floor (where a ball that nobody taps falls to); from there they follow the ball up.
// Under the sanitizers each floor takes one of the death points, the floors taking them in turn.
TEST_P(RespawnRestartsTheChase, EverySawDropsToItsPlaceBelowTheRespawnedBall) {
    constexpr int point_count = static_cast<int>(std::size(death_points));
    const int points_per_floor = bot_games(point_count, 1);
    std::string colour(GetParam());
    std::vector<std::string> wrong;
    for (int item = 1; item <= 31; ++item) {
        std::string name = floor_name(colour, item);
        TempDir dir;
        write_scene_with_only(dir, name);
        for (int n = 0; n < points_per_floor; ++n) {
            const DeathPoint& point = death_points[(item + n) % point_count];
            GameWorld w(item * 5 + static_cast<int>(point.record));
            // The slow saw is still on its way up when the ball bursts.
            ASSERT_NO_FATAL_FAILURE(burst_on_floor_one_and_respawn(w, name, point.record, /*catch_up=*/false));
            GameObject& ball = w.object("Ball");
            for (int i = 0; i < 60 && !ball.active_in_hierarchy(); ++i) w.step();
            ASSERT_TRUE(ball.active_in_hierarchy()) << name << ": no respawn";
            const float back = ball.position().y;
            auto check = [&](const char* when, float height, bool every) {
                for (const SawRow& row : saw_rows) {
                    const ChasingSaw& s = w.script<ChasingSaw>(std::string(row.class_name));
                    Vec3 at = w.object(std::string(row.class_name)).position();
                    Vec3 want = s.target(height);
                    bool placed = !every && row.step == SawStep::frame_speed
                                      ? true
                                      : std::fabs(at.x - want.x) < 1e-4f && std::fabs(at.y - want.y) < 1e-4f;
                    if (s.ballY != height || !placed)
                        wrong.push_back(name + ", " + std::string(point.what) + ", " + when + ": " +
                                        std::string(row.class_name) + " record " + std::to_string(s.ballY) + " at y " +
                                        std::to_string(at.y) + ", wanted " + std::to_string(height) + " and " +
                                        std::to_string(want.y));
                }
            };
            check("in the frame of the respawn", back, true);
            // A ball that falls before the first tap falls to the foot of its floor, not into the teeth.
            const float foot = back - (control::floor_spacing - respawn_depth);
            for (const SawRow& row : saw_rows) {
                GameObject& saw = w.object(std::string(row.class_name));
                const ShapeDef& blade = saw.shapes.at(0);
                const float top = saw.position().y + blade.offset.y + blade.radius;
                if (top > foot - 0.45f)
                    wrong.push_back(name + ", " + std::string(point.what) + ": " + std::string(row.class_name) +
                                    " reaches " + std::to_string(top - foot) + " above the floor's foot");
            }
            put_ball(w, 0, back + 0.4f);
            w.step();
            check("after a climb", ball.position().y, false);  // the slow one heads up at its speed
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Themes, RespawnRestartsTheChase, ::testing::ValuesIn(colours),
                         [](const auto& info) { return std::string(info.param); });

// The floor under test, floor 1 (at height 15) of a scene whose random floors are all `name`.
const GameObject* floor_one(GameWorld& w, const std::string& name) {
    for (const auto& root : w.engine().scene()->roots())
        if (!root->destroyed() && root->name() == name && root->position().y == control::floor_spacing)
            return root.get();
    return nullptr;
}

float ball_radius(GameWorld& w) { return w.object("Ball").shapes.at(0).radius; }

// Where every chasing saw stands.
std::vector<Vec3> saw_places(GameWorld& w) {
    std::vector<Vec3> at;
    for (const SawRow& row : saw_rows) at.push_back(w.object(std::string(row.class_name)).position());
    return at;
}

class ARespawnWaitsForItsTap : public ::testing::TestWithParam<std::string_view> {};

// On every floor of every theme, after a burst with the record anywhere in the floor, the emerald's
// respawn puts the ball over a ledge of its floor at the respawn height, that floor cleared of its
// small saws; it and the chase hold still, the cue up, for as long as nobody taps (three seconds
// here), and the first tap, on either control, hides the cue and kicks the ball from rest as any
// tap does.
TEST_P(ARespawnWaitsForItsTap, OverALedgeTheBallAndTheSawsHoldUntilTheFirstTap) {
    constexpr int point_count = static_cast<int>(std::size(death_points));
    std::string colour(GetParam());
    std::vector<std::string> wrong;
    for (int item = 1; item <= 31; ++item) {
        std::string name = floor_name(colour, item);
        TempDir dir;
        write_scene_with_only(dir, name);
        const DeathPoint& point = death_points[item % point_count];
        GameWorld w(item * 3 + 1, dir.path().string(), GameWorld::game_registry());
        ASSERT_NO_FATAL_FAILURE(burst_on_floor_one_and_respawn(w, name, point.record, /*catch_up=*/false));
        GameObject& ball = w.object("Ball");
        for (int i = 0; i < 60 && !ball.active_in_hierarchy(); ++i) w.step();
        ASSERT_TRUE(ball.active_in_hierarchy()) << name << ": no respawn";
        const std::string where = name + ", " + std::string(point.what) + ": ";
        const Vec3 back = ball.position();
        const GameObject* floor = floor_one(w, name);
        ASSERT_NE(floor, nullptr) << name;
        EXPECT_FLOAT_EQ(back.y, 2 * control::floor_spacing - respawn_depth) << name;
        if (!over_a_ledge(*floor, {back.x, back.y}, ball_radius(w)))
            wrong.push_back(where + "in mid air at x " + std::to_string(back.x));
        if (!w.object("tap_to_go").active_in_hierarchy()) wrong.push_back(where + "no cue");
        std::function<bool(const GameObject&)> armed = [&](const GameObject& o) {
            if (o.compare_tag("saw") && o.active_in_hierarchy()) return true;
            for (const auto& c : o.children())
                if (armed(*c)) return true;
            return false;
        };
        if (armed(*floor)) wrong.push_back(where + "a small saw is left in the floor it came back into");
        const std::vector<Vec3> saws = saw_places(w);
        w.run_seconds(3);
        if (!(ball.position() == back)) wrong.push_back(where + "the ball moved before any tap");
        if (saw_places(w) != saws) wrong.push_back(where + "a saw moved before any tap");
        if (!w.object("tap_to_go").active_in_hierarchy()) wrong.push_back(where + "the cue went before any tap");
        // The first tap, on the left control for odd floors, the right for even ones.
        const float side = item % 2 ? -1.0f : 1.0f;
        ASSERT_TRUE(w.tap(side < 0 ? "left_control" : "right_control"));
        const Control& control = w.script<Control>("Ball");
        const Vec2 v = ball.body()->velocity();
        if (std::fabs(v.x - side * control.horizontalImpulse) > 1e-4f ||
            std::fabs(v.y - control.verticalImpulse) > 1e-4f)
            wrong.push_back(where + "the first tap gave (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")");
        if (w.object("tap_to_go").active_in_hierarchy()) wrong.push_back(where + "the cue stays after the tap");
        w.run_seconds(0.1);  // free again: it rises (a ledge above may soon send it back down)
        if (ball.body()->held() || !(ball.position().y > back.y + 0.5f))
            wrong.push_back(where + "the ball is still held after the tap");
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Themes, ARespawnWaitsForItsTap, ::testing::ValuesIn(colours),
                         [](const auto& info) { return std::string(info.param); });

// A pause while the respawned ball waits keeps the wait: after the menu's continue the ball is
// where it came back, the cue up, until the first tap.
TEST(ARespawnWaits, APauseDuringTheWaitKeepsIt) {
    const std::string name = floor_name("green", 10);  // booster gap: x 0 lies over its gap
    TempDir dir;
    write_scene_with_only(dir, name);
    GameWorld w(4, dir.path().string(), GameWorld::game_registry());
    ASSERT_NO_FATAL_FAILURE(burst_on_floor_one_and_respawn(w, name, 2.0f, /*catch_up=*/false));
    w.run_seconds(0.4);
    GameObject& ball = w.object("Ball");
    ASSERT_TRUE(ball.active_in_hierarchy());
    const Vec3 back = ball.position();
    EXPECT_NE(back.x, 0) << "x 0 lies over the gap";
    ASSERT_TRUE(w.tap("Button_pause"));
    w.run_seconds(1);
    ASSERT_TRUE(w.tap("button_continued"));
    w.run_seconds(2);
    EXPECT_TRUE(ball.position() == back) << "it still waits";
    EXPECT_TRUE(w.script<Control>("Ball").waiting_for_tap());
    EXPECT_TRUE(w.object("tap_to_go").active_in_hierarchy());
    ASSERT_TRUE(w.tap("left_control"));
    EXPECT_FALSE(w.object("tap_to_go").active_in_hierarchy());
    w.run_seconds(0.1);
    EXPECT_GT(ball.position().y, back.y + 0.5f);
}

// A ball that climbs to the top of the starting floor and falls straight back through its gap
// lands on the base and stays there: the saws never reach above it while the record is on that
// floor.
TEST(StartingFloor, AFallBackOntoTheBaseNeverTouchesASaw) {
    const float xs[] = {-0.8f, 0.0f, 0.8f};  // through the gap of its barrier
    for (float x : xs) {
        SCOPED_TRACE("dropped at x = " + std::to_string(x));
        GameWorld w(3);
        ASSERT_TRUE(w.load(3));
        w.step();
        GameObject& ball = w.object("Ball");
        const float resting = ball.position().y;
        const float top = control::floor_spacing - 0.3f;  // just short of floor 1's trigger
        put_ball(w, x, top);
        w.step();
        hold_ball(w, x, top - 0.5f, 4.0);  // every saw at its highest for this record
        // Let go: it falls through the barrier's gap onto the base.
        bool burst = false;
        for (int i = 0; i < 4 * 60; ++i) {
            w.step();
            burst = burst || !ball.active_in_hierarchy() || w.engine().scene()->find("dead_ball_0");
        }
        EXPECT_FALSE(burst);
        EXPECT_NEAR(ball.position().y, resting, 0.1f) << "it should lie on the base";
    }
}

// A ball lying still on the starting floor's base just beside the barrier's gap, with the barrier
// brought down to a short hop above the base: under a ledge, near enough to the gap that no plan
// moves it. Every model taps it after about a second, as a person taps a ball that rests (the
// expert once let it lie for ever on a ledge).
struct LyingBallCase {
    std::string_view model;
    float x;
    double by;  // seconds from the start at which the ball has been kicked
};
void PrintTo(const LyingBallCase& c, std::ostream* os) { *os << c.model << " at x " << c.x; }
class ALyingBall : public ::testing::TestWithParam<LyingBallCase> {};

TEST_P(ALyingBall, IsTappedAfterASecond) {
    const PlayerModel* model = find_player_model(GetParam().model);
    ASSERT_NE(model, nullptr);
    GameWorld w(7);
    ASSERT_TRUE(w.load(3));
    w.step();
    GameObject& ball = w.object("Ball");
    const float resting = ball.position().y;
    for (const char* barrier : {"ledge_1", "ledge_2"}) {  // the starting floor's, the only floor yet
        GameObject& ledge = w.object(barrier);
        ledge.set_local_position({ledge.local_position().x, resting + 2.1f, ledge.local_position().z});
    }
    put_ball(w, GetParam().x, resting);
    Autopilot bot(w.engine(), *model, 7);
    const std::uint64_t before = w.engine().presses();
    double first_press = -1;
    float highest = resting;
    for (int frame = 1; frame <= static_cast<int>(GetParam().by * 60) + 60; ++frame) {
        bot.before_step();
        w.step();
        if (first_press < 0 && w.engine().presses() > before) first_press = frame / 60.0;
        highest = std::max(highest, ball.position().y);
    }
    ASSERT_GT(first_press, 0) << "the ball was never tapped";
    EXPECT_GE(first_press, 0.9) << "the plan itself tapped: the case no longer tests a ball lying still";
    EXPECT_LE(first_press, GetParam().by);
    EXPECT_GT(highest, resting + 1.0f) << "the tap did not kick the ball";
}

INSTANTIATE_TEST_SUITE_P(Models, ALyingBall,
                         ::testing::Values(LyingBallCase{"expert", 1.1f, 1.1}, LyingBallCase{"expert", -1.3f, 1.1},
                                           LyingBallCase{"steady", -1.1f, 2.5},
                                           LyingBallCase{"first-timer", 1.2f, 4.5}),
                         [](const auto& info) {
                             std::string name(info.param.model);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + (info.param.x < 0 ? "_left" : "_right");
                         });

// The human models tap as their traits say: no sooner than their first-tap wait, never two taps
// closer than their least interval (the hurried one while the danger cue shows), some taps on
// the other half of the screen; and a game under the same seed repeats exactly.
struct HumanTapsCase {
    std::string_view model;
    double earliest_first_tap;  // seconds
};
void PrintTo(const HumanTapsCase& c, std::ostream* os) { *os << c.model; }
class HumanTaps : public ::testing::TestWithParam<HumanTapsCase> {};

TEST_P(HumanTaps, KeepTheirPaceAndRepeat) {
    const PlayerModel* model = find_player_model(GetParam().model);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->human, nullptr);
    const HumanTraits& traits = *model->human;
    std::vector<std::string> lines;
    for (int run = 0; run < 2; ++run) {
        GameWorld w(11);
        ASSERT_TRUE(w.load(3));
        Autopilot bot(w.engine(), *model, 11);
        std::uint64_t presses = w.engine().presses();
        double last = -1e9, first = -1;
        std::vector<std::string> too_close;
        std::optional<GameResult> result;
        for (int frame = 1; frame <= 600 * 60 && !result; ++frame) {
            const bool cue = danger_cue(*w.engine().scene()) > 0;
            bot.before_step();
            w.step();
            result = bot.take_result();
            if (w.engine().presses() == presses) continue;
            presses = w.engine().presses();
            const double now = frame / 60.0;
            const double least = cue && traits.hurried_interval > 0 ? traits.hurried_interval : traits.min_interval;
            if (first < 0) first = now;
            if (now - last < least - 1.0 / 120) too_close.push_back(std::to_string(now));
            last = now;
        }
        ASSERT_TRUE(result) << "the game did not end in ten minutes";
        EXPECT_GE(first, GetParam().earliest_first_tap);
        EXPECT_TRUE(too_close.empty()) << "taps closer than the least interval at "
                                       << ::testing::PrintToString(too_close);
        lines.push_back(result->json());
    }
    EXPECT_EQ(lines[0], lines[1]) << "the same seed played another game";
}

INSTANTIATE_TEST_SUITE_P(Models, HumanTaps,
                         ::testing::Values(HumanTapsCase{"first-timer", 1.5}, HumanTapsCase{"steady", 0.5}),
                         [](const auto& info) {
                             std::string name(info.param.model);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Each player model's median over a hundred seeded games (under the sanitizers, the first
// fifteen), cut at 60 floors: the expert (the bot itself) as ever, the slower thumbs as a fair
// climb should let them.
struct MedianCase {
    std::string_view model;
    int median;  // floors, at least
};
void PrintTo(const MedianCase& c, std::ostream* os) { *os << c.model << ", median " << c.median; }
class AutopilotGames : public ::testing::TestWithParam<MedianCase> {};

TEST_P(AutopilotGames, AHundredSeededGamesReachTheirMedian) {
    const PlayerModel* model = find_player_model(GetParam().model);
    ASSERT_NE(model, nullptr);
    const int games = bot_games(100, 15);
    std::vector<int> floors;
    for (int seed = 1; seed <= games; ++seed) {
        GameWorld w(seed);
        ASSERT_TRUE(w.load(3));
        Autopilot bot(w.engine(), *model, seed);
        // Long games are cut at 60 floors: the median is what is asked.
        bool still_going = play_until(w, bot, 60 * spacing, 1200);
        floors.push_back(still_going ? 60 : static_cast<int>(bot.best_height() / spacing));
    }
    std::sort(floors.begin(), floors.end());
    int median = (floors[(games - 1) / 2] + floors[games / 2]) / 2;
    EXPECT_GE(median, GetParam().median) << ::testing::PrintToString(floors);
    if (GetParam().median < 60) {
        EXPECT_LT(floors.front(), 60) << "some game should end before the cut, or the bot is not really playing";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AutopilotGames,
                         ::testing::Values(MedianCase{"novice", 15}, MedianCase{"casual", 30},
                                           MedianCase{"expert", 60}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
