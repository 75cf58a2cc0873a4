// The game scene: steering, pickups, floor generation, the death sequence, the saws, the camera
// follower and the height record. Most cases run on the real scene 3; a few write a small scene
// of their own where that shows the behaviour more sharply.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "fixture.h"
#include "gameplay/chasers.h"
#include "gameplay/control.h"
#include "platform/scene/physics.h"
#include "shared/skins.h"
#include "test_vfs.h"

namespace {

bool played(const std::vector<std::string>& sounds, const std::string& name) {
    return std::find(sounds.begin(), sounds.end(), name) != sounds.end();
}

long times_played(const std::vector<std::string>& sounds, const std::string& name) {
    return std::count(sounds.begin(), sounds.end(), name);
}

// The first object of the scene with the tag, live or not.
GameObject* first_tagged(GameWorld& w, std::string_view tag) {
    GameObject* found = nullptr;
    w.engine().scene()->for_each_object([&](GameObject& o) {
        if (!found && !o.destroyed() && o.compare_tag(tag)) found = &o;
    });
    return found;
}

std::vector<GameObject*> roots_starting_with(GameWorld& w, std::string_view prefix) {
    std::vector<GameObject*> out;
    for (auto& r : w.engine().scene()->roots())
        if (!r->destroyed() && r->name().starts_with(prefix)) out.push_back(r.get());
    return out;
}

// The floor placed last: the highest floor instance.
GameObject* newest_floor(GameWorld& w) {
    GameObject* top = nullptr;
    for (GameObject* f : roots_starting_with(w, "floor_"))
        if (!top || f->local_position().y > top->local_position().y) top = f;
    return top;
}

int durable_int(GameWorld& w, std::string_view key) { return ProgressStore(*w.reopen_store()).get_int(key); }
float durable_float(GameWorld& w, std::string_view key) { return ProgressStore(*w.reopen_store()).get_float(key); }

// Where the centre of a ball just touching the top of a big saw's blade lies: the blade's centre
// (the saw's point and its collider's offset), its collider's radius and the ball's.
Vec3 rim_of(const GameObject& saw) {
    const ShapeDef& blade = saw.shapes.at(0);
    Vec3 c = saw.position();
    return {c.x + blade.offset.x, c.y + blade.offset.y + blade.radius + 0.45f - 0.02f, 0};
}

// The real game scene, loaded by each test after it has prepared the store.
class GameplayScene : public ::testing::Test {
protected:
    GameWorld w{7};
    void load() { ASSERT_TRUE(w.load(3)); }
    Control& control() { return w.script<Control>("Ball"); }
    GameObject& ball() { return w.object("Ball"); }
    RigidBody& body() { return *ball().body(); }
    void put_ball(Vec3 at, Vec2 velocity = {}) {
        ball().set_position(at);
        body().set_velocity(velocity);
    }
    // Puts the ball just into the rim of a big saw, where it rests: the contact begins at the
    // next physics step and lasts.
    void touch_saw() { put_ball(rim_of(w.object("Saw_2_Down"))); }
    // Steps until the blast sounds; the clock time of that frame.
    double step_until_boom() {
        for (int i = 0; i < 10; ++i) {
            w.step();
            if (played(w.take_sounds(), "boom")) return w.engine().clock().time();
        }
        ADD_FAILURE() << "no saw contact";
        return -1;
    }
    // Passes the generation trigger of the newest floor, as many times as asked.
    void climb(int floors) {
        for (int i = 0; i < floors; ++i) {
            GameObject* trigger = newest_floor(w)->find_child("generation");
            ASSERT_NE(trigger, nullptr);
            put_ball(trigger->position());
            w.step(2);
        }
    }
};

// A small scene of the test's own, run with the game's scripts.
// `draws` pins the random draws of the scene's start hooks, in order.
class Lab {
public:
    explicit Lab(const std::string& objects, const std::string& gravity = "[0, -30]", const std::string& templates = "",
                 std::initializer_list<int> draws = {}) {
        files_.write("scenes/scene_3.json",
                     R"({"scene": 3, "gravity": )" + gravity + R"(, "objects": )" + objects + "}");
        if (!templates.empty()) files_.write("scenes/templates/lab.json", R"({"templates": )" + templates + "}");
        world_ = std::make_unique<GameWorld>(1, (files_ / "scenes").string(), GameWorld::game_registry());
        world_->next_draws(draws);
        EXPECT_TRUE(world_->load(3));
    }
    GameWorld& world() { return *world_; }

private:
    TempDir files_;
    std::unique_ptr<GameWorld> world_;
};

// A ball carrying the controller, at (0, y), with the given colliders and controller fields.
std::string lab_ball(float y, const std::string& fields,
                     const std::string& colliders = R"([{"shape": "circle", "radius": 0.45}])") {
    return R"({"name": "Ball", "position": [0, )" + std::to_string(y) +
           R"(], "sound": true, "body": {"type": "dynamic", "mass": 1}, "colliders": )" + colliders +
           R"(, "scripts": [{"class": "Control", "fields": {"ball": "Ball", )" + fields + "}}]}";
}

// ---- the start of a game -------------------------------------------------------------------------

TEST_F(GameplayScene, StartShowsSkinHintAndWalletAndTheBallRestsOnTheStartingFloor) {
    w.store().set_int(keys::Choose_ball, 7);
    w.store().set_int(keys::save_Cash, 40);
    w.store().set_int(keys::save_Emerald, 3);
    load();
    std::vector<int> shown;
    for (int n = 1; n <= skin_count; ++n)
        if (w.object("ball_" + std::to_string(n)).active_in_hierarchy()) shown.push_back(n);
    EXPECT_EQ(shown, std::vector<int>{7});
    EXPECT_TRUE(w.object("learning").active_in_hierarchy());
    EXPECT_EQ(w.object("cashText").text(), "40");
    EXPECT_EQ(w.object("emeraldText").text(), "3");
    EXPECT_EQ(w.object("scoreText").text(), "0") << "the scene's text until the first score marker";
    w.run_seconds(1);
    const GameObject* base = newest_floor(w)->find_child("ledge_0");
    ASSERT_NE(base, nullptr);
    EXPECT_NEAR(ball().position().y, base->position().y + base->shapes.at(0).size.y / 2 + 0.45f, 0.02f)
        << "on the base";
    EXPECT_LT(length(body().velocity()), 0.05f);
    EXPECT_EQ(newest_floor(w)->local_position().y, 0.0f) << "nothing stacked before the first kick";
}

// Where a first-timer looks: the hint's plate lies in the middle half of the view, under the
// starting floor's base and clear of the teeth below it, and carries the hands and the text.
TEST_F(GameplayScene, TheStartHintLiesByTheRestingBallClearOfTheBaseAndTheTeeth) {
    load();
    w.run_seconds(0.5);
    ASSERT_TRUE(w.object("learning").active_in_hierarchy());
    const GameObject& plate = w.object("hint_plate");
    ASSERT_TRUE(plate.sprite);
    const float top = plate.position().y + plate.sprite->size.y / 2, bottom = top - plate.sprite->size.y;
    const GameObject* base = newest_floor(w)->find_child("ledge_0");
    ASSERT_NE(base, nullptr);
    EXPECT_LT(top, base->position().y - base->shapes.at(0).size.y / 2) << "under the base";
    const std::optional<float> teeth = highest_teeth(*w.engine().scene());
    ASSERT_TRUE(teeth);
    EXPECT_GT(bottom, *teeth + 1.0f) << "clear of the teeth";
    const WorldView view = w.engine().world_view();
    EXPECT_GT(bottom, view.y - view.half_h / 2) << "in the middle half of the view";
    EXPECT_LT(top, view.y + view.half_h / 2) << "in the middle half of the view";
    for (const char* part : {"hint_left", "hint_right", "hint_text"}) {
        const GameObject& o = w.object(part);
        const Vec2 half = o.sprite ? o.sprite->size * 0.5f : Vec2{};  // the text: its middle
        EXPECT_LE(std::fabs(o.position().x - plate.position().x) + half.x, plate.sprite->size.x / 2) << part;
        EXPECT_LE(o.position().y + half.y, top) << part << " on the plate";
        EXPECT_GE(o.position().y - half.y, bottom) << part << " on the plate";
        EXPECT_GT(o.order, plate.order) << part << " over the plate";
    }
}

TEST(GameplayStart, EachThemeShowsItsFloorSetAndItsCoinMarker) {
    const std::map<std::string, std::string> marker_of = {{"green", "vialetCoin"},      {"violet", "yellowCoin"},
                                                          {"yellow", "light_blueCoin"}, {"light_blue", "pinkCoin"},
                                                          {"orange", "greenCoin"},      {"pink", "orangeCoin"}};
    std::set<std::string> seen;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        GameWorld w(seed);
        ASSERT_TRUE(w.load(3));
        auto floors = roots_starting_with(w, "floor_");
        ASSERT_EQ(floors.size(), 1u);
        const std::string& name = floors[0]->name();  // floor_<colour>_00
        ASSERT_TRUE(name.ends_with("_00")) << name;
        std::string colour = name.substr(6, name.size() - 9);
        EXPECT_TRUE(floors[0]->local_position() == (Vec3{0, 0, -1})) << name;
        std::vector<std::string> markers;
        for (std::string_view m : coin_marker_fields)
            if (w.object(std::string(m)).active_in_hierarchy()) markers.emplace_back(m);
        EXPECT_EQ(markers, std::vector<std::string>{marker_of.at(colour)}) << "seed " << seed;
        seen.insert(colour);
    }
    EXPECT_EQ(seen.size(), 6u) << "every theme comes up";
}

// ---- steering ----------------------------------------------------------------------------------

// The speed the taps compare with 20 is the one sampled at the last physics step: each case puts
// the ball's real speed after that step on the other side of 20.
struct KickCase {
    std::string_view what;
    Vec2 before_step;
    std::string control;
    int taps;
    Vec2 kick;  // the change of velocity the taps make together (the ball's mass is 1)
};
const KickCase kick_cases[] = {
    {"falling at 19.9, past 20 after the step: up and left", {0, -19.9f}, "left_control", 1, {-5, 14}},
    {"falling at 19.9, right control", {0, -19.9f}, "right_control", 1, {5, 14}},
    {"rising at 20.1, below 20 after the step: only sideways", {0, 20.1f}, "left_control", 1, {-5, 0}},
    {"two taps within one step both see 19.9", {0, -19.9f}, "right_control", 2, {10, 28}},
};

TEST_F(GameplayScene, SteeringComparesTheSampledSpeedWithTwenty) {
    load();
    const float free_air = ball().position().y + 0.8f;  // over the starting floor's base, under its barrier
    for (const KickCase& c : kick_cases) {
        SCOPED_TRACE(std::string(c.what));
        w.object("learning").set_active(true);
        put_ball({-2, free_air, 0}, c.before_step);
        w.step();
        float sampled = length(c.before_step);
        ASSERT_FLOAT_EQ(control().velocity, sampled);
        ASSERT_NE(length(body().velocity()) > 20, sampled > 20);
        w.take_sounds();
        Vec2 v0 = body().velocity();
        for (int i = 0; i < c.taps; ++i) w.tap(c.control);
        Vec2 dv = body().velocity() - v0;
        EXPECT_NEAR(dv.x, c.kick.x, 1e-3);
        EXPECT_NEAR(dv.y, c.kick.y, 1e-3);
        EXPECT_EQ(times_played(w.take_sounds(), "jump"), c.taps);
        EXPECT_FALSE(w.object("learning").active_self());
    }
}

TEST_F(GameplayScene, SteeringOneTapFromRestStaysUnderTwentyASecondPassesIt) {
    load();
    w.run_seconds(1);
    w.tap("right_control");
    w.step();
    EXPECT_GT(control().velocity, 10);
    EXPECT_LT(control().velocity, control::kick_speed_limit);
    w.tap("right_control");
    w.step();
    EXPECT_GT(control().velocity, control::kick_speed_limit);
    EXPECT_LT(control().velocity, control::booster_speed_limit) << "a booster still kicks";
    float vy = body().velocity().y;
    w.tap("left_control");
    EXPECT_FLOAT_EQ(body().velocity().y, vy) << "above 20 a tap only pushes sideways";
}

// ---- boosters ----------------------------------------------------------------------------------

const std::string booster =
    R"({"name": "booster", "tag": "bust", "collider": {"shape": "box", "size": [1, 0.5], "trigger": true}})";

// The ball sits in a booster and falls: the contact begins in the first step, after gravity has
// taken the real speed past the sampled one.
struct BoosterCase {
    float falling;
    bool kicks;
};
const BoosterCase booster_cases[] = {{29.9f, true}, {30.0f, false}, {30.1f, false}};

TEST(GameplayBooster, KicksBelowThirtyOnTheSampledSpeedAndAlwaysSounds) {
    for (const BoosterCase& c : booster_cases) {
        SCOPED_TRACE(c.falling);
        Lab lab("[" + lab_ball(0, R"("bust": "bust")") + "," + booster + "]");
        GameWorld& w = lab.world();
        w.object("Ball").body()->set_velocity({0, -c.falling});
        w.step();
        float after_gravity = -c.falling - 30 * static_cast<float>(frame_seconds);
        EXPECT_NEAR(w.object("Ball").body()->velocity().y, after_gravity + (c.kicks ? 10.0f : 0.0f), 1e-3);
        EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"bust"});
    }
}

TEST(GameplayBooster, WorksAgainEachTimeTheBallEntersIt) {
    // Up through the booster, kicked, and back down through it.
    Lab lab("[" + lab_ball(-2, R"("bust": "bust")") + "," + booster + "]");
    GameWorld& w = lab.world();
    RigidBody& rb = *w.object("Ball").body();
    rb.set_velocity({0, 12});
    int kicks = 0;
    for (int i = 0; i < 150; ++i) {
        float vy = rb.velocity().y;
        w.step();
        if (rb.velocity().y - vy > 5) ++kicks;
    }
    EXPECT_EQ(kicks, 2);
    EXPECT_EQ(times_played(w.take_sounds(), "bust"), 2);
    EXPECT_NE(w.engine().scene()->find("booster"), nullptr) << "the booster stays";
}

// ---- pickups -----------------------------------------------------------------------------------

struct PickupCase {
    std::string_view tag;
    std::string label, text;
    std::vector<std::pair<std::string_view, int>> stored;  // each flushed
    std::vector<std::string> sounds;
};

TEST_F(GameplayScene, PickupsAddOneStoreAndFlushAndShowIt) {
    const PickupCase cases[] = {
        {"coin", "cashText", "41", {{keys::save_Cash, 41}, {keys::cash1, 8}}, {"coin"}},
        {"emerald", "emeraldText", "4", {{keys::save_Emerald, 4}}, {"emeraldS"}},
        {"score+", "scoreText", "1", {{keys::levels, 10}}, {}},
    };
    w.store().set_int(keys::save_Cash, 40);
    w.store().set_int(keys::cash1, 7);
    w.store().set_int(keys::save_Emerald, 3);
    w.store().set_int(keys::levels, 9);
    load();
    for (const PickupCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag));
        GameObject* pickup = first_tagged(w, c.tag);
        ASSERT_NE(pickup, nullptr);
        if (c.tag == "emerald") {  // as a winning draw of its chance (1 in 499) shows it
            pickup->set_active(true);
            for (auto& sibling : pickup->parent()->children())
                if (sibling->compare_tag("coin")) sibling->set_active(false);
        }
        ObjectRef ref(pickup->shared_from_this());
        w.take_sounds();
        put_ball(pickup->position());
        w.step(2);
        EXPECT_FALSE(ref) << "taken";
        EXPECT_EQ(w.object(c.label).text(), c.text);
        for (auto& [key, value] : c.stored) {
            EXPECT_EQ(w.store().get_int(key), value) << key;
            EXPECT_EQ(durable_int(w, key), value) << key << " flushed";
        }
        EXPECT_EQ(w.take_sounds(), c.sounds);
    }
    EXPECT_EQ(control().score, 1);
}

// A kill between the wallet's write and the challenge counter's would lose the coin from one of
// them: the two reach the file in one transaction.
TEST(GameplayPickups, ACoinsTwoWritesReachTheFileInOneTransaction) {
    TestVfs vfs;
    StoreOptions options;
    options.vfs = vfs.name();
    GameWorld w(7, options);
    w.store().set_int(keys::save_Cash, 40);
    w.store().set_int(keys::cash1, 7);
    w.store().flush();
    ASSERT_TRUE(w.load(3));
    w.step();
    GameObject* coin = first_tagged(w, "coin");
    ASSERT_NE(coin, nullptr);
    const int before = vfs.write_transactions();
    w.object("Ball").set_position(coin->position());
    w.object("Ball").body()->set_velocity({});
    w.step(2);
    EXPECT_EQ(vfs.write_transactions() - before, 1);
    EXPECT_EQ(durable_int(w, keys::save_Cash), 41);
    EXPECT_EQ(durable_int(w, keys::cash1), 8);
}

// Counters at the largest integer stay there instead of overflowing.
TEST_F(GameplayScene, PickupsHoldACounterAtTheLargestInteger) {
    constexpr int most = std::numeric_limits<int>::max();
    const PickupCase cases[] = {
        {"coin", "cashText", "2147483647", {{keys::save_Cash, most}, {keys::cash1, most}}, {"coin"}},
        {"emerald", "emeraldText", "2147483647", {{keys::save_Emerald, most}}, {"emeraldS"}},
        {"score+", "scoreText", "1", {{keys::levels, most}}, {}},
    };
    for (std::string_view key : {keys::save_Cash, keys::cash1, keys::save_Emerald, keys::levels})
        w.store().set_int(key, most);
    load();
    for (const PickupCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag));
        GameObject* pickup = first_tagged(w, c.tag);
        ASSERT_NE(pickup, nullptr);
        if (c.tag == "emerald") {
            pickup->set_active(true);
            for (auto& sibling : pickup->parent()->children())
                if (sibling->compare_tag("coin")) sibling->set_active(false);
        }
        put_ball(pickup->position());
        w.step(2);
        EXPECT_EQ(w.object(c.label).text(), c.text);
        for (auto& [key, value] : c.stored) EXPECT_EQ(durable_int(w, key), value) << key;
    }
}

TEST(GameplayPickups, ACoinAndAMarkerTouchedByTwoFixturesOfTheBallCountOnce) {
    const std::string two_circles = R"([{"shape": "circle", "radius": 0.4, "offset": [-0.05, 0]},
                                        {"shape": "circle", "radius": 0.4, "offset": [0.05, 0]}])";
    Lab lab("[" + lab_ball(0, R"("coin": "coin")", two_circles) + R"(,
             {"name": "coin", "tag": "coin", "position": [0, 2],
              "collider": {"shape": "circle", "radius": 0.3, "trigger": true}},
             {"name": "marker", "tag": "score+", "position": [0, 4],
              "collider": {"shape": "box", "size": [6.4, 0.2], "trigger": true}}])",
            "[0, 0]");
    GameWorld& w = lab.world();
    w.object("Ball").body()->set_velocity({0, 10});
    w.run_seconds(1);
    Control& c = w.script<Control>("Ball");
    EXPECT_EQ(c.Cash, 1);
    EXPECT_EQ(c.score, 1);
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 1);
    EXPECT_EQ(w.store().get_int(keys::levels), 1);
    EXPECT_EQ(times_played(w.take_sounds(), "coin"), 1);
}

// ---- floor generation --------------------------------------------------------------------------

TEST_F(GameplayScene, FloorsStackFifteenApartAndFloorYFollowsUnflushed) {
    load();
    w.run_seconds(20);  // the camera follower then keeps up with a ball moved by hand
    climb(1);
    EXPECT_TRUE(newest_floor(w)->local_position() == (Vec3{0, 15, -1}));
    EXPECT_EQ(w.store().get_float(keys::floorY), 15.0f);
    climb(9);
    std::vector<float> heights;
    for (GameObject* f : roots_starting_with(w, "floor_")) {
        heights.push_back(f->local_position().y);
        EXPECT_EQ(f->local_position().x, 0.0f);
        EXPECT_EQ(f->local_position().z, -1.0f);
    }
    std::sort(heights.begin(), heights.end());
    // The floors far below the saws are gone (see FloorsOutOfReachAreReleased); the rest stand
    // 15 apart up to the newest.
    ASSERT_FALSE(heights.empty());
    std::vector<float> expected;
    for (float y = heights.front(); y <= 150.0f; y += 15.0f) expected.push_back(y);
    EXPECT_EQ(heights, expected);
    EXPECT_EQ(std::fmod(heights.front(), 15.0f), 0.0f);
    EXPECT_EQ(control().floorY, 150.0f);
    EXPECT_EQ(w.store().get_float(keys::floorY), 150.0f);
    EXPECT_EQ(durable_float(w, keys::floorY), 0.0f) << "no flush";
}

TEST_F(GameplayScene, FloorsDrawItemsOneToThirtyOneOfTheGamesTheme) {
    load();
    w.run_seconds(20);
    std::string start = newest_floor(w)->name();
    std::string colour = start.substr(0, start.size() - 2);  // floor_<colour>_
    std::vector<std::string> names{start};
    for (int i = 0; i < 300; ++i) {  // one at a time: the low ones are released on the way
        climb(1);
        names.push_back(newest_floor(w)->name());
    }
    std::set<int> drawn;
    int starting_floors = 0;
    for (const std::string& name : names) {
        ASSERT_TRUE(name.starts_with(colour)) << name;
        int item = std::stoi(name.substr(colour.size()));
        if (item == 0) ++starting_floors;
        drawn.insert(item);
    }
    EXPECT_EQ(starting_floors, 1) << "item 0 is never drawn";
    EXPECT_TRUE(drawn.count(1));
    EXPECT_TRUE(drawn.count(31));
    EXPECT_EQ(*drawn.rbegin(), 31);
}

// Every saw spans the column and only rises, so below the highest saw's bottom nothing is reached
// or seen again; a respawn lands 7.5 below the newest floor. A floor wholly below both by the
// margin is released, and only such a floor: the memory of a game stays flat however high it goes.
TEST_F(GameplayScene, FloorsOutOfReachAreReleased) {
    load();
    w.run_seconds(20);
    struct Case {
        int floors;     // climbed in all
        bool released;  // some floor must be gone by then
    };
    const Case cases[] = {{1, false}, {5, false}, {10, true}, {40, true}, {400, true}};
    int climbed = 0;
    std::size_t floors_at_40 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.floors) + " floors");
        climb(c.floors - climbed);
        climbed = c.floors;
        float highest_bottom = -1e9f;
        for (const SawRow& row : saw_rows) {
            GameObject& saw = w.object(std::string(row.class_name));
            const ShapeDef& blade = saw.shapes.at(0);
            highest_bottom = std::max(highest_bottom, saw.position().y + blade.offset.y - blade.radius);
        }
        const float newest = newest_floor(w)->local_position().y;
        EXPECT_EQ(newest, 15.0f * static_cast<float>(c.floors));
        EXPECT_EQ(w.store().get_float(keys::floorY), newest) << "releasing touches no stored value";
        const float line = std::min(highest_bottom, newest - 7.5f) - control::release_margin;
        std::vector<float> heights;
        for (GameObject* f : roots_starting_with(w, "floor_")) heights.push_back(f->local_position().y);
        std::sort(heights.begin(), heights.end());
        for (std::size_t i = 1; i < heights.size(); ++i) EXPECT_EQ(heights[i] - heights[i - 1], 15.0f) << "a gap";
        const float lowest = heights.front();
        // The floor under the lowest one kept lay wholly below the line: nothing above it is gone.
        if (lowest > 0) {
            EXPECT_LT(lowest, line);
        }
        if (c.released) {
            EXPECT_GT(lowest, 0.0f) << "the starting floor is still there";
            // Released at the last stacking, when the saws were at most a floor lower.
            EXPECT_GE(lowest + 15.0f, line - 15.0f - 0.5f) << "floors out of reach are kept";
        }
        if (c.floors == 40) floors_at_40 = heights.size();
        if (c.floors == 400) {
            EXPECT_LE(heights.size(), floors_at_40 + 1) << "the floors kept grow with the tower";
        }
    }
}

// ---- the death sequence --------------------------------------------------------------------------

TEST_F(GameplayScene, DeathBurstsTheBallHidesItAtPointTwoAndOpensThePanelAtOne) {
    const char* panel[] = {"hearth", "dead_background", "respawn_1", "respawn", "no_thanks"};
    w.store().set_int(keys::Choose_ball, 5);
    load();
    w.step(5);
    for (const char* p : panel) ASSERT_FALSE(w.object(p).active_self()) << p;
    w.take_sounds();
    touch_saw();
    double contact = step_until_boom();
    EXPECT_FALSE(w.object("ball_5").active_self()) << "the skin goes at once";
    EXPECT_FALSE(w.object("Button_pause").active_self());
    auto pieces = roots_starting_with(w, "dead_ball_");
    ASSERT_EQ(pieces.size(), 8u);
    // Each piece has had its kick, an integer impulse from -10 to 9 a side, drawn on its own.
    std::set<std::pair<float, float>> kicks;
    for (GameObject* p : pieces) {
        EXPECT_TRUE(p->position() == ball().local_position()) << p->name();
        ASSERT_NE(p->body(), nullptr);
        Vec2 kick = p->body()->velocity() * p->body()->mass();
        for (float k : {kick.x, kick.y}) {
            EXPECT_NEAR(k, std::round(k), 1e-4) << p->name();
            EXPECT_GE(k, -10.0f);
            EXPECT_LE(k, 9.0f);
        }
        kicks.insert({kick.x, kick.y});
    }
    EXPECT_GT(kicks.size(), 4u) << "the pieces fly apart";

    double hidden = -1, opened = -1;
    for (int i = 0; i < 90 && opened < 0; ++i) {
        w.step();
        if (hidden < 0 && !ball().active_self()) hidden = w.engine().clock().time();
        if (w.object("hearth").active_self()) opened = w.engine().clock().time();
    }
    // The game's rules: the ball hidden 0.2 s after the contact, the panel open 1 s after it.
    EXPECT_NEAR(hidden - contact, 0.2, frame_seconds * 1.01);
    EXPECT_NEAR(opened - contact, 1.0, frame_seconds * 1.01);
    for (const char* p : panel) EXPECT_TRUE(w.object(p).active_self()) << p;
    EXPECT_FALSE(ball().active_self());
}

// The score of the game is made by passing the starting floor's marker, from `score_before`.
struct ScoreCase {
    int best, score_before;
    int score, maxScore;  // stored and flushed
};
const ScoreCase score_cases[] = {{12, 11, 12, 12}, {12, 12, 13, 13}};

TEST(GameplayDeath, StoresTheScoresAndTheBestOnlyWhenBeaten) {
    for (const ScoreCase& c : score_cases) {
        SCOPED_TRACE(c.score_before);
        GameWorld w(3);
        w.store().set_int(keys::maxScore, c.best);
        w.store().flush();
        ASSERT_TRUE(w.load(3));
        Control& control = w.script<Control>("Ball");
        GameObject& ball = w.object("Ball");
        control.score = c.score_before;
        GameObject* marker = first_tagged(w, "score+");
        ASSERT_NE(marker, nullptr);
        ball.set_position(marker->position());
        w.step(2);
        ball.set_position(rim_of(w.object("Saw_2_Down")));
        ball.body()->set_velocity({});
        w.step(2);
        EXPECT_EQ(durable_int(w, keys::score), c.score);
        EXPECT_EQ(durable_int(w, keys::score1), c.score);
        EXPECT_EQ(durable_int(w, keys::maxScore), c.maxScore);
        EXPECT_EQ(control.maxScore, c.maxScore);
    }
}

// The scores are stored at the saw contact: a score marker the bursting ball passes after it
// counts for nothing (so the levels counter agrees with the scores), and it counts once the
// ball is back in play.
TEST_F(GameplayScene, AMarkerPassedAfterTheSawContactCountsOnlyOnceTheBallIsBack) {
    load();
    w.step(5);
    control().score = 4;
    const int levels = w.store().get_int(keys::levels);
    touch_saw();
    step_until_boom();
    GameObject* marker = first_tagged(w, "score+");
    ASSERT_NE(marker, nullptr);
    put_ball(marker->position());
    w.step(2);
    EXPECT_EQ(control().score, 4);
    EXPECT_EQ(w.store().get_int(keys::levels), levels);
    EXPECT_EQ(w.store().get_int(keys::score), 4) << "what was stored stays the score";
    ASSERT_FALSE(marker->destroyed()) << "left for the ball if it comes back";

    w.run_seconds(0.3);  // the ball is hidden, as after every death
    ASSERT_FALSE(ball().active_self());
    ball().set_active(true);                                    // as a respawn brings it back
    const Vec3 below = marker->position() + Vec3{0, -2.5f, 0};  // clear of the marker and the saws
    put_ball(below);
    w.step(2);
    put_ball(marker->position());
    w.step(2);
    EXPECT_EQ(control().score, 5);
    EXPECT_EQ(w.store().get_int(keys::levels), levels + 1);
}

TEST_F(GameplayScene, DeathASecondContactBeforeTheBallIsHiddenRunsItAllAgain) {
    load();
    w.step(5);
    control().score = 4;
    touch_saw();
    step_until_boom();
    w.store().set_int(keys::score, -1);
    put_ball({-2, 4, 0});  // off the saw ...
    w.step();
    touch_saw();  // ... and back on it, well within 0.2 s
    step_until_boom();
    ASSERT_TRUE(ball().active_self());
    EXPECT_EQ(roots_starting_with(w, "dead_ball_").size(), 16u);
    EXPECT_EQ(w.store().get_int(keys::score), 4);
    EXPECT_EQ(w.engine().scene()->pending_delayed_calls(), 4u) << "two of Active and two of dead";
    w.run_seconds(1.1);
    EXPECT_FALSE(ball().active_self());
    EXPECT_TRUE(w.object("no_thanks").active_self());
}

// However many templates the scene gives beyond eight, eight pieces appear: items 0 to 7.
TEST(GameplayDeath, MakesExactlyEightPiecesAtTheBallFromTheFirstEightTemplates) {
    std::string templates = "[", names;
    for (int i = 0; i < 10; ++i) {
        std::string n = "\"piece_" + std::to_string(i) + "\"";
        templates += std::string(i ? "," : "") + R"({"name": )" + n +
                     R"(, "body": {"type": "dynamic"}, "scripts": [{"class": "dead_ball"}]})";
        names += std::string(i ? "," : "") + n;
    }
    templates += "]";
    Lab lab("[" + lab_ball(0.3f, R"("boom": "boom", "dead_ball": [)" + names + "]") + R"(,
             {"name": "saw", "tag": "saw", "position": [0, -0.5], "collider": {"shape": "box", "size": [4, 1]}}])",
            "[0, 0]", templates);
    GameWorld& w = lab.world();
    w.object("Ball").body()->set_velocity({0, -6});
    std::vector<GameObject*> pieces;
    for (int i = 0; i < 30 && pieces.empty(); ++i) {
        w.step();
        pieces = roots_starting_with(w, "piece_");
    }
    std::vector<std::string> made;
    for (GameObject* p : pieces) {
        made.push_back(p->name());
        EXPECT_TRUE(p->position() == w.object("Ball").local_position()) << p->name();
    }
    EXPECT_EQ(made, (std::vector<std::string>{"piece_0", "piece_1", "piece_2", "piece_3", "piece_4", "piece_5",
                                              "piece_6", "piece_7"}));
}

// ---- saws and the camera follower ----------------------------------------------------------------

const char* saw_lab = R"([
    {"name": "ball"},
    {"name": "Saw_1_Down", "scripts": [{"class": "Saw_1_Down", "fields": {"ball": "ball"}}]},
    {"name": "Saw_2_Down", "scripts": [{"class": "Saw_2_Down", "fields": {"ball": "ball"}}]},
    {"name": "Saw_3_Down", "scripts": [{"class": "Saw_3_Down", "fields": {"ball": "ball"}}]},
    {"name": "Saw_4_Down", "scripts": [{"class": "Saw_4_Down", "fields": {"ball": "ball", "speed": 5}}]},
    {"name": "Empty", "scripts": [{"class": "Empty", "fields": {"ball": "ball"}}]}])";

void expect_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// Whether `now` lies on the way from `before` to `target`, `step` away from `before`.
void expect_heading(Vec3 before, Vec3 now, Vec3 target, float step) {
    Vec3 moved = now - before, wanted = target - before;
    ASSERT_GT(length(wanted), step);
    EXPECT_NEAR(length(moved), step, 1e-4);
    expect_near(moved * (1 / length(moved)), wanted * (1 / length(wanted)), "direction");
}

struct FirstFrameCase {
    float ball_y, record;
    Vec3 saw_1_target;
};
const FirstFrameCase first_frame_cases[] = {{2, 2, {1.45f, -15, 0}}, {-5, -3, {1.45f, -20, 0}}};

TEST(GameplaySaws, TheRecordStartsAtMinusThree) {
    for (const FirstFrameCase& c : first_frame_cases) {
        SCOPED_TRACE(c.ball_y);
        Lab lab(saw_lab, "[0, 0]");
        GameWorld& w = lab.world();
        w.object("ball").set_local_position({0, c.ball_y, 0});
        Vec3 before = w.object("Saw_1_Down").position();
        w.step();
        for (const SawRow& row : saw_rows)
            EXPECT_EQ(w.script<ChasingSaw>(std::string(row.class_name)).ballY, c.record) << row.class_name;
        expect_heading(before, w.object("Saw_1_Down").position(), c.saw_1_target,
                       static_cast<float>(w.engine().clock().time()));
    }
}

TEST(GameplaySaws, FollowTheRecordNotTheBallAndTheFourthAtItsOwnSpeed) {
    Lab lab(saw_lab, "[0, 0]");
    GameWorld& w = lab.world();
    GameObject& ball = w.object("ball");
    auto at = [&](const char* saw) { return w.object(saw).position(); };
    w.step();
    ball.set_local_position({0, -1, 0});  // below the record of 0: every frame moves the saws
    w.run_seconds(45);                    // and by now the first three cover any distance at once

    // A record of 10 puts Saw_4 10 short of its target; below the record, it keeps moving.
    ball.set_local_position({0, 10, 0});
    w.step();
    double from = w.engine().clock().time() - frame_seconds, reached = -1;
    ball.set_local_position({0, 9, 0});
    for (int i = 0; i < 180 && reached < 0; ++i) {
        w.step();
        if (at("Saw_4_Down") == (Vec3{-1.87f, -5, 0})) reached = w.engine().clock().time();
    }
    EXPECT_NEAR(reached - from, 2.0, frame_seconds * 1.01) << "speed 5 closes a gap of 10 in 2 s";

    ball.set_local_position({0, 40, 0});
    w.step();
    expect_near(at("Saw_1_Down"), {1.45f, 23, 0}, "Saw_1_Down");
    expect_near(at("Saw_2_Down"), {0.22f, 24.9f, 0}, "Saw_2_Down");
    expect_near(at("Saw_3_Down"), {-1.68f, 22, 0}, "Saw_3_Down");
    Vec3 saw_4 = at("Saw_4_Down");
    w.step();
    EXPECT_TRUE(at("Saw_4_Down") == saw_4) << "the ball at its record: no saw moves, even short of its target";

    ball.set_local_position({0.7f, 20, 5});
    w.step();
    expect_near(at("Saw_1_Down"), {1.45f, 23, 0}, "Saw_1_Down stays");
    expect_near(at("Saw_2_Down"), {0.22f, 24.9f, 0}, "Saw_2_Down stays");
    expect_near(at("Saw_3_Down"), {-1.68f, 22, 0}, "Saw_3_Down stays");
    expect_heading(saw_4, at("Saw_4_Down"), {-1.87f, 25, 0}, 5 * static_cast<float>(frame_seconds));
    EXPECT_TRUE(at("Empty") == (Vec3{0, 20, Empty::depth})) << "the follower takes the height only";
}

// ---- the gentle start -----------------------------------------------------------------------------

// At a game's start the saws stand lower than their distance below the record, and make it up
// as the record climbs: most forgiving at first, the saw's own distance once the climb is done.
TEST_F(GameplayScene, AGameStartsWithTheSawsFarBelowAndTheyCloseInOverTheFirstFloors) {
    load();
    w.step();
    const ChasingSaw& saw = w.script<ChasingSaw>("Saw_2_Down");
    const float start = ball().local_position().y;
    w.run_seconds(10);  // by now the saws cover any distance in a frame
    ASSERT_GT(saw.start_grace, 0);
    ASSERT_GT(saw.start_climb, 0);
    const float rule = -saw.row().below;  // the saw's height below the record, by the game's rule
    struct Stop {
        float climbed;  // of the start's climb
        float least_grace, most_grace;
    };
    const Stop stops[] = {
        {0, saw.start_grace, saw.start_grace},
        {0.25f, saw.start_grace / 2, saw.start_grace},  // slowly at first
        {0.5f, 0.01f, saw.start_grace / 2},
        {1, 0, 0},
        {1.5f, 0, 0},
    };
    float last = saw.start_grace;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.climbed);
        const float record = start + stop.climbed * saw.start_climb;
        put_ball({0, record, 0});
        w.step();
        for (int i = 0; i < 40; ++i) {  // just below its record, every saw moves on to its target
            put_ball({0, record - 0.01f, 0});
            w.step();
        }
        const float grace = record + rule - w.object("Saw_2_Down").position().y;
        EXPECT_GE(grace, stop.least_grace - 0.02f);
        EXPECT_LE(grace, stop.most_grace + 0.02f);
        EXPECT_LE(grace, last + 0.02f) << "the saws only close in";
        last = grace;
    }
    // A respawn during the start takes the larger of its grace and what is left of the start's.
    for (float climbed : {0.1f, 0.6f}) {
        SCOPED_TRACE(climbed);
        GameWorld fresh{7};
        ASSERT_TRUE(fresh.load(3));
        fresh.step();
        ChasingSaw& s = fresh.script<ChasingSaw>("Saw_2_Down");
        const float height = start + climbed * s.start_climb;
        const float start_left = s.grace(height);
        s.restart_at(height);
        EXPECT_FLOAT_EQ(s.grace(height), std::max(s.respawn_grace, start_left));
    }
}

// The first floors of a game come without their edge saws; the rest with them, as their layouts
// have them.
TEST_F(GameplayScene, TheFirstFloorsOfAGameComeWithoutTheirEdgeSaws) {
    load();
    w.run_seconds(10);  // the camera keeps up with the climb at once: no floor is culled ahead
    const int gentle = control().gentle_floors;
    ASSERT_GT(gentle, 0);
    int armed_later = 0;
    for (int i = 1; i <= gentle + 8; ++i) {
        climb(1);
        const GameObject* floor = newest_floor(w);
        ASSERT_NE(floor, nullptr);
        int edge = 0, armed = 0;
        std::function<void(const GameObject&)> count = [&](const GameObject& o) {
            for (const auto& c : o.children()) count(*c);
            if (!o.name().starts_with(control::edge_saw_name)) return;
            ++edge;
            armed += o.active_self();
        };
        count(*floor);
        SCOPED_TRACE(floor->name() + ", floor " + std::to_string(i));
        if (i <= gentle) {
            EXPECT_EQ(armed, 0);
        } else {
            EXPECT_EQ(armed, edge) << "a later floor keeps every edge saw";
            armed_later += armed;
        }
    }
    EXPECT_GT(armed_later, 0) << "no later floor had an edge saw: the case shows nothing";
}

// ---- the threat made felt -------------------------------------------------------------------------

// Where the ball is and how it moves, and whether the danger cue shows then.
struct CueCase {
    std::string_view what;
    bool on_ledge;  // at rest on the starting floor's base; else high over open space
    Vec2 velocity;
    bool cue;
};
const Vec3 kHigh{0, 200, 0};  // far above every floor there is, and the start's grace made up
const CueCase cue_cases[] = {
    {"resting on a ledge", true, {0, 0}, false},
    {"over open space, left alone: it falls into the teeth", false, {0, 0}, true},
    {"over open space, kicked up so hard that the teeth are far off", false, {0, 40}, false},
};

TEST_F(GameplayScene, TheCueShowsWhenTheBallsUntappedPathEndsInTheTeethAndOnlyThen) {
    for (const CueCase& c : cue_cases) {
        SCOPED_TRACE(std::string(c.what));
        GameWorld fresh{7};
        ASSERT_TRUE(fresh.load(3));
        fresh.run_seconds(10);  // by now the saws cover any distance in a frame
        GameObject& b = fresh.object("Ball");
        const Vec3 rest = b.position();
        if (!c.on_ledge) {
            // Up past every floor and the start's grace, kicked hard and a little lower each frame,
            // so that the saws, which move only while the ball is off its record, take their places.
            for (int i = 0; i < 60; ++i) {
                b.set_position(kHigh - Vec3{0, 0.01f * static_cast<float>(i), 0});
                b.body()->set_velocity({0, 40});
                fresh.step();
            }
        }
        const ChaseThreat& threat = fresh.script<ChaseThreat>("Main Camera");
        ASSERT_FALSE(threat.cue_on());
        fresh.take_sounds();
        b.set_position(c.on_ledge ? rest : kHigh);
        b.body()->set_velocity(c.velocity);
        fresh.step(static_cast<int>(threat.confirm_for * 60) + 2);  // past the moment it takes to start
        EXPECT_EQ(threat.cue_on(), c.cue);
        EXPECT_EQ(times_played(fresh.take_sounds(), "rumble"), c.cue ? 1 : 0);
        for (const char* glow : {"saw_glow_left", "saw_glow_right", "saw_glow"}) {
            const int alpha = fresh.object(glow).sprite->colour.a;
            if (c.cue) {
                EXPECT_GT(alpha, 0) << glow;
            } else {
                EXPECT_EQ(alpha, 0) << glow;
            }
        }
        const Colour blade = fresh.object("Saw_2_Down_blade").sprite->colour;
        EXPECT_EQ(blade.g < 255, c.cue) << "the blades run red while the cue shows";
    }
}

TEST_F(GameplayScene, OneSpellOfDangerIsOneCueOneRumbleAndTheViewShakesAtTheBurst) {
    load();
    w.run_seconds(10);
    GameObject& camera = w.object("Main Camera");
    const ChaseThreat& threat = w.script<ChaseThreat>("Main Camera");
    const Vec3 rest = camera.local_position();
    const Vec3 high = kHigh;
    const int confirm = static_cast<int>(threat.confirm_for * 60), keep = static_cast<int>(threat.keep_for * 60);
    auto hold_ball = [&](Vec3 at, int frames) {
        for (int i = 0; i < frames; ++i) {
            // Kicked up hard, a little lower each frame, so that the saws, which move only while the
            // ball is off its record, stand at their places: no danger.
            put_ball(at - Vec3{0, 0.01f * static_cast<float>(i + 1), 0}, {0, 40});
            w.step();
        }
    };
    put_ball(high);
    w.step();
    hold_ball(high, 60);
    ASSERT_FALSE(threat.cue_on());
    w.take_sounds();
    put_ball(high);  // left alone over open space: heading into the teeth
    w.step(confirm / 2);
    hold_ball(high, 2);
    EXPECT_FALSE(threat.cue_on()) << "a moment's danger that a tap mends is no warning";
    hold_ball(high, keep + 2);
    put_ball(high);
    w.step(confirm + 2);
    ASSERT_TRUE(threat.cue_on());
    hold_ball(high, keep / 2);
    EXPECT_TRUE(threat.cue_on()) << "the cue holds through a moment's mend";
    put_ball(high);
    w.step(confirm + 2);
    hold_ball(high, keep + 2);
    EXPECT_FALSE(threat.cue_on()) << "and goes out once the path has been clear a while";
    put_ball(high);
    w.step(confirm + 2);
    EXPECT_TRUE(threat.cue_on());
    EXPECT_EQ(times_played(w.take_sounds(), "rumble"), 2) << "a rumble for each spell, none for the mend";
    EXPECT_TRUE(camera.local_position() == rest) << "no shake before a burst";
    touch_saw();
    step_until_boom();
    bool shaken = false;
    for (int i = 0; i < 10; ++i) {
        w.step();
        shaken = shaken || !(camera.local_position() == rest);
    }
    EXPECT_TRUE(shaken);
    w.run_seconds(threat::shake_seconds);
    EXPECT_TRUE(camera.local_position() == rest) << "the shake is short";
}

// ---- the height record ---------------------------------------------------------------------------

struct RecordCase {
    std::string_view what;
    float floorY, MaxFloorY;  // stored and flushed before the scene loads; 0 is never set
    float record_y, best;
};
const RecordCase record_cases[] = {
    {"fresh installation", 0, 0, -7.5f, 0},
    {"a higher floor than the best", 150, 120, 142.5f, 150},
    {"a lower floor than the best", 90, 120, 112.5f, 120},
};

TEST(GameplayHeightRecord, StandsSevenAndAHalfBelowTheBestFloorHeight) {
    for (const RecordCase& c : record_cases) {
        SCOPED_TRACE(std::string(c.what));
        GameWorld w;
        if (c.floorY != 0) w.store().set_float(keys::floorY, c.floorY);
        if (c.MaxFloorY != 0) w.store().set_float(keys::MaxFloorY, c.MaxFloorY);
        w.store().flush();
        ASSERT_TRUE(w.load(3));
        EXPECT_TRUE(w.object("you_score").local_position() == (Vec3{0, c.record_y, 1}));
        EXPECT_EQ(w.store().get_float(keys::MaxFloorY), c.best);
        EXPECT_EQ(durable_float(w, keys::MaxFloorY), c.MaxFloorY) << "not flushed";
    }
}

// ---- props ---------------------------------------------------------------------------------------

const char* coin_spot = R"([{"name": "spot", "scripts": [{"class": "emeralds_spawn",
                              "fields": {"coin": "coin", "emerald": "emerald"}}]},
                            {"name": "coin"}, {"name": "emerald"}])";

TEST(GameplayProps, ACoinSpotIsAnEmeraldOnlyWhenItsDrawFromOneTo499GivesTwo) {
    struct Case {
        int draw;
        bool emerald;
    } cases[] = {{1, false}, {2, true}, {3, false}, {499, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("draw " + std::to_string(c.draw));
        Lab lab(coin_spot, "[0, -30]", "", {c.draw});
        GameWorld& w = lab.world();
        EXPECT_EQ(w.draws_left(), 0u);
        EXPECT_EQ(w.object("emerald").active_in_hierarchy(), c.emerald);
        EXPECT_EQ(w.object("coin").active_in_hierarchy(), !c.emerald);
    }
}

// A piece of the burst ball: kicked by (horizontal, vertical), each drawn from -10 to 9; the
// draw's bounds are checked by queueing values just outside them.
TEST(GameplayProps, ADebrisPieceIsKickedByTwoDrawsFromMinusTenToNine) {
    const char* piece = R"([{"name": "piece", "body": {"type": "dynamic", "mass": 1},
                            "collider": {"shape": "circle", "radius": 0.2}, "scripts": [{"class": "dead_ball"}]}])";
    struct Case {
        int vertical, horizontal;
    } cases[] = {{-10, 9}, {9, -10}, {0, 3}};
    for (const Case& c : cases) {
        Lab lab(piece, "[0, 0]", "", {c.vertical, c.horizontal});
        Vec2 v = lab.world().object("piece").body()->velocity();
        float m = lab.world().object("piece").body()->mass();
        EXPECT_NEAR(v.x * m, c.horizontal, 1e-4);
        EXPECT_NEAR(v.y * m, c.vertical, 1e-4);
    }
    for (int outside : {-11, 10}) {
        TempDir files;
        files.write("scenes/scene_3.json", std::string(R"({"scene": 3, "objects": )") + piece + "}");
        GameWorld w(1, (files / "scenes").string(), GameWorld::game_registry());
        w.next_draws({outside});
        EXPECT_THROW(w.load(3), std::logic_error) << outside << " is outside the kick's draw";
    }
}

// The self-removing object leaves when anything not tagged "delete" enters its trigger.
TEST(GameplayProps, TheDeleteScriptLeavesForAnythingNotTaggedDelete) {
    for (std::string tag : {"delete", "Player", ""}) {
        SCOPED_TRACE("tag \"" + tag + "\"");
        Lab lab(R"([{"name": "remover", "collider": {"shape": "box", "size": [2, 2], "trigger": true},
                     "scripts": [{"class": "delete"}]},
                    {"name": "visitor", "tag": ")" +
                    tag + R"(", "position": [0, 5],
                     "body": {"type": "dynamic"}, "collider": {"shape": "circle", "radius": 0.3}}])",
                "[0, 0]");
        GameWorld& w = lab.world();
        w.object("visitor").set_position({0, 0, 0});
        w.step(3);
        bool gone = !w.engine().scene()->find("remover");
        EXPECT_EQ(gone, tag != "delete");
    }
}

}  // namespace
