// The engine's contract with scene scripts: hook order, delayed calls, deferred removal and
// scene loads, touch routing and contact dispatch. The scenes are written by the tests.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "fixture.h"
#include "platform/scene/physics.h"
#include "platform/script.h"

namespace {

// Drives the engine through small scenes and checks what scripts, bodies and draw lists do in
// reply. The scenes are JSON texts written to a temporary folder and loaded by a GameWorld;
// Recorder scripts in them append one line per hook to this shared journal, which the tests then
// search for counts and order. Because the journal is global, it has to be cleared before each
// use: the fixture does so in its setup, the rule table for each row. Further tests cover the
// random draws, the script registry and the viewport without a scene, and the last two load the
// game's own scenes.
std::vector<std::string> journal;

// Writes every hook it receives into the journal.
class Recorder : public Script {
public:
    ObjectRef other;
    TemplateRef spawn;
    std::string act;  // what to do in its hooks, set by the scene
    // The names given here are the keys a scene writes under "fields"; a scene that leaves one out
    // leaves that member empty, and an empty act means the script just records.
    void bind(FieldBinder& f) override {
        f("other", other);
        f("spawn", spawn);
        f("act", act);
    }
    // These names are how a method is reached from outside the class: by a DelayedCall, or by a
    // control's "on_press" entry in a scene.
    void methods(MethodTable& m) override {
        m("Ping", [this] { note("Ping"); });
        m("Later", [this] { note("Later"); });
        m("Again", [this] { note("Again"); });
    }
    void on_start() override {
        // Noted before the act is carried out, so whatever the act causes stands later in the
        // journal than this start.
        note("start");
        if (act == "spawn_on_start") instantiate(spawn, {0, 0, 0});
        if (act == "ping_after_1s") invoke(ping_later, 1.0);
        if (act == "hide_other_on_start") other.set_active(false);
        if (act == "three_calls") {  // made in this order: due at 1, 0.5 and 1
            invoke(later, 1.0);
            invoke(ping_later, 0.5);
            invoke(again, 1.0);
        }
        // Used by a second object next to three_calls, to make a call that ties at 1 second with
        // calls of another script.
        if (act == "later_after_1s") invoke(later, 1.0);
    }
    void on_frame() override {
        note("frame");
        // The reference tests false once its object is gone, so over several frames the victim is
        // destroyed once and "destroyed" is noted once.
        if (act == "destroy_other" && other) {
            destroy(*other.get());
            // Written after the destroy call, so this entry marks the point from which the victim
            // must be silent.
            note("destroyed");
        }
        if (act == "load_scene_1") {
            load_scene(1);
            // Shows that the hook runs on to its end after asking for a load, with its own object
            // still usable.
            note("after load request");
            // Cleared so that a further frame would not ask for the scene again.
            act.clear();
        }
    }
    void on_physics_step() override {
        // Noted before the object destroys itself, so a test can prove that the step reached this
        // hook and that a missing contact hook is due to the destroy.
        note("physics");
        if (act == "destroy_self_on_physics") destroy(object());
    }
    void on_trigger_enter(GameObject& o) override { note("trigger " + o.name()); }
    void on_collision_enter(GameObject& o) override { note("collision " + o.name()); }
    void on_press() override {
        note("press");
        // Hides the object in the middle of its own press, after the entry is written; scripts
        // behind this one on the same object, and the control's call, are then expected to get
        // nothing.
        if (act == "hide_self_on_press") object().set_active(false);
    }
    void on_release() override { note("release"); }
    void on_click() override { note("click"); }

    // An entry reads "object: what", for example "a: Ping". Two recorders on one object write the
    // same text, so their entries differ in number alone.
    void note(const std::string& what) { journal.push_back(object().name() + ": " + what); }
    // Each call ties this script to a method by name; the name must be one that methods() lists,
    // or the scene is refused when it loads.
    DelayedCall ping_later{*this, "Ping"};
    DelayedCall later{*this, "Later"};
    DelayedCall again{*this, "Again"};
};

// Means to call a method later that it does not have.
class Misspelt : public Script {
public:
    void methods(MethodTable& m) override {
        m("Ping", [] {});
    }
    // This call is never made. The load must refuse the scene merely because the name "Pong" is
    // not among the methods.
    DelayedCall later{*this, "Pong"};
};

// Built once, on the first call, and kept until the program ends, so the reference can be handed
// to every world the tests make.
const ScriptRegistry& test_registry() {
    static ScriptRegistry r = [] {
        ScriptRegistry x;
        x.add<Recorder>("Recorder");
        x.add<Misspelt>("Misspelt");
        return x;
    }();
    return r;
}

// Compares whole entries, so "b: start" does not count an entry of an object whose name merely
// ends in b. The cast makes the result unsigned, to compare with values such as 1u.
std::size_t count(const std::string& entry) {
    return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
}

// Gives the place of the first such entry, or -1 when there is none. Since -1 is less than every
// real place, a check that one entry comes before another also needs a check that the first one
// exists.
long index_of(const std::string& entry) {
    auto it = std::find(journal.begin(), journal.end(), entry);
    return it == journal.end() ? -1 : it - journal.begin();
}

class EngineTest : public ::testing::Test {
protected:
    // The journal outlives each test, so entries of the previous one would otherwise be counted
    // here.
    void SetUp() override { journal.clear(); }
    // Writes scene `index` with the given objects (JSON array text).
    // `more` adds scene-level fields: "\"cull_reach\": 45, ".
    void scene(int index, const std::string& objects, const std::string& gravity = "[0, -10]",
               const std::string& more = "") {
        // The extra fields are pasted in front of "scene", so they must end with a comma; left
        // empty, the text starts directly with the scene number.
        files.write("scenes/scene_" + std::to_string(index) + ".json",
                    "{" + more + "\"scene\": " + std::to_string(index) + ", \"gravity\": " + gravity +
                        ", \"objects\": " + objects + "}");
    }
    // Takes a JSON array as scene() does. The templates are written before the scene that names
    // them is loaded.
    void templates(const std::string& objects) {
        files.write("scenes/templates/test.json", "{\"templates\": " + objects + "}");
    }
    GameWorld& world() {
        // Made on first use, after the test has written its files, and then kept: two calls in a
        // test give the same world. A test that wants a fresh one resets world_ first.
        if (!world_) world_ = std::make_unique<GameWorld>(1, (files / "scenes").string(), test_registry());
        return *world_;
    }
    // A tower of 200 ledges, 15 apart (two bodies each), a camera at 0 and a ball by it; `more`
    // holds the scene's own fields.
    void write_tower(const std::string& more) {
        templates(R"([{"name": "ledge", "sprite": {"image": "art/floor_green.svg", "size": [4, 0.5]},
                       "children": [{"name": "slab", "collider": {"shape": "box", "size": [4, 0.5]}},
                                    {"name": "mover", "motion": {"amplitude": [1, 0], "period": 2},
                                     "collider": {"shape": "box", "size": [1, 0.2]}}]}])");
        scene(0, R"([{"name": "cam", "camera": {"half_width": 4}, "scripts": [{"class": "Recorder"}]},
                     {"name": "ball", "position": [0, 2], "body": {"type": "dynamic"}, "collider": {"shape": "circle", "radius": 0.4}},
                     {"name": "spawner", "scripts": [{"class": "Recorder", "fields": {"spawn": "ledge"}}]}])",
              "[0, 0]", more);
        // An ASSERT returns from the function it stands in, which is why this helper has to return
        // void.
        ASSERT_TRUE(world().load(0));
        Scene& s = *world().engine().scene();
        TemplateDef& ledge = world().engine().library().find_template("ledge", "test");
        // The ledges stand at heights 0, 15, 30 and so on up to 2985. They are made after the
        // load, each as a root of its own with a slab body and a mover body, 400 bodies in all.
        for (int i = 0; i < 200; ++i) s.instantiate(ledge, {0, 15.0f * i, 0});
    }
    // Declared before world_, so it is destroyed after it: the world never outlives the folder it
    // was given.
    TempDir files;
    std::unique_ptr<GameWorld> world_;
};

TEST_F(EngineTest, StartRunsOnceBeforeTheFirstHooksAndWaitsForActivation) {
    scene(0, R"([
        {"name": "a", "collider": {"shape": "box", "size": [1, 1]}, "scripts": [{"class": "Recorder"}]},
        {"name": "sleeper", "active": false, "scripts": [{"class": "Recorder"}]}
    ])");
    // Loading alone makes the scene live; the steps that follow then give one frame hook each,
    // hence three frame entries below.
    ASSERT_TRUE(world().load(0));
    world().step(3);
    EXPECT_EQ(count("a: start"), 1u);
    EXPECT_LT(index_of("a: start"), index_of("a: physics"));
    EXPECT_LT(index_of("a: start"), index_of("a: frame"));
    EXPECT_EQ(count("a: frame"), 3u);
    EXPECT_EQ(count("sleeper: start"), 0u) << "an inactive object starts when it is first live";
    world().object("sleeper").set_active(true);
    world().step(1);
    // Hiding and showing the object again must not bring a second start, which the count of 1
    // below would reveal.
    world().object("sleeper").set_active(false);
    world().object("sleeper").set_active(true);
    world().step(1);
    EXPECT_EQ(count("sleeper: start"), 1u);
    EXPECT_LT(index_of("sleeper: start"), index_of("sleeper: frame"));
}

TEST_F(EngineTest, AnInstanceMadeInAStartHookStartsBeforeItsFirstFrame) {
    templates(R"([{"name": "child", "scripts": [{"class": "Recorder"}]}])");
    scene(
        0,
        R"([{"name": "parent", "scripts": [{"class": "Recorder", "fields": {"act": "spawn_on_start", "spawn": "child"}}]}])");
    ASSERT_TRUE(world().load(0));
    world().step(1);
    EXPECT_EQ(count("child: start"), 1u);
    // The parent makes the child inside its own start hook, so the child's start has to be fitted
    // in before the frame hooks of that same step.
    EXPECT_LT(index_of("child: start"), index_of("child: frame"));
}

TEST_F(EngineTest, DelayedCallsRunOnGameTimeHoldAtScaleZeroAndSurviveDeactivation) {
    scene(0, R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}])");
    ASSERT_TRUE(world().load(0));
    world().run_seconds(0.5);
    world().object("a").set_active(false);  // delayed calls run on a deactivated object too
    world().engine().clock().set_time_scale(0);
    // Five seconds at scale zero add nothing to game time, which stays at 0.5; the call would be
    // long overdue if it ran on real time.
    world().run_seconds(5);
    EXPECT_EQ(count("a: Ping"), 0u) << "a frozen clock holds delayed calls";
    world().engine().clock().set_time_scale(1);
    // Game time goes from 0.5 to 0.95, just short of the call's 1 second, and the next 0.1 takes
    // it to 1.05. The object is still inactive when the call runs.
    world().run_seconds(0.45);
    EXPECT_EQ(count("a: Ping"), 0u);
    world().run_seconds(0.1);
    EXPECT_EQ(count("a: Ping"), 1u);
}

TEST_F(EngineTest, DelayedCallsAreDroppedWithTheirScene) {
    scene(0, R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}])");
    scene(1, R"([{"name": "b"}])");
    ASSERT_TRUE(world().load(0));
    world().run_seconds(0.5);
    ASSERT_TRUE(world().load(1));
    // Game time passes well beyond the second the call was waiting for, so a call that had
    // outlived its scene would show up here.
    world().run_seconds(2);
    EXPECT_EQ(count("a: Ping"), 0u);
}

TEST_F(EngineTest, ADelayedCallToAMethodTheScriptLacksIsRefusedAtLoad) {
    scene(0, R"([{"name": "a"}])");
    scene(1, R"([{"name": "caller", "scripts": [{"class": "Misspelt"}]}])");
    // A good scene is loaded first so that there is one to keep when the second load is refused.
    ASSERT_TRUE(world().load(0));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(world().load(1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(world().scene_index(), 0);
    // The message must let a scene's author find the mistake: which object, which script, the
    // wrong name, and the names that would have been right.
    for (const char* part : {"object \"caller\"", "script \"Misspelt\"", "delayed call \"Pong\"", "methods: Ping"})
        EXPECT_NE(err.find(part), std::string::npos) << part << " missing from: " << err;
}

TEST_F(EngineTest, DestroyIsDeferredToTheEndOfTheStep) {
    scene(0, R"([
        {"name": "killer", "scripts": [{"class": "Recorder", "fields": {"act": "destroy_other", "other": "victim"}}]},
        {"name": "victim", "scripts": [{"class": "Recorder"}]}
    ])");
    ASSERT_TRUE(world().load(0));
    world().step(1);
    EXPECT_EQ(count("killer: destroyed"), 1u);
    // The killer is listed before the victim, so its frame hook runs while the victim's own frame
    // hook of that step is still to come.
    EXPECT_EQ(count("victim: frame"), 0u) << "a destroyed object fires no further hooks, even in the same step";
    // Looking up a name that no object has throws, and that is how the test sees that the victim
    // is gone once the step is over.
    EXPECT_THROW(world().object("victim"), std::runtime_error);
    world().step(2);
    EXPECT_EQ(count("killer: frame"), 3u);
}

TEST_F(EngineTest, ASceneLoadTakesEffectAfterTheHookAndTheStep) {
    scene(0, R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "load_scene_1"}}]},
                 {"name": "z", "scripts": [{"class": "Recorder"}]}])");
    scene(1, R"([{"name": "b", "scripts": [{"class": "Recorder"}]}])");
    ASSERT_TRUE(world().load(0));
    world().step(1);
    EXPECT_EQ(count("a: after load request"), 1u);
    // Object z stands after a in the scene, so its frame hook comes after the load request and
    // must still be called in the old scene.
    EXPECT_EQ(count("z: frame"), 1u) << "the rest of the step still runs";
    EXPECT_EQ(world().scene_index(), 1);
    // No step has been made since the scene changed, so b's start hook already ran as part of the
    // change.
    EXPECT_EQ(count("b: start"), 1u);
}

TEST_F(EngineTest, ASceneWithoutDataKeepsTheCurrentSceneAndSaysSo) {
    scene(0, R"([{"name": "a"}])");
    ASSERT_TRUE(world().load(0));
    testing::internal::CaptureStderr();
    // No file was written for scene 3. The load must return false and report it on stderr, and the
    // scene on screen has to stay.
    EXPECT_FALSE(world().load(3));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(world().scene_index(), 0);
    EXPECT_NE(err.find("scene 3"), std::string::npos) << err;
}

TEST_F(EngineTest, PressReleaseAndClickFollowTheFinger) {
    // Two buttons side by side on the UI layer; the upper one partly covers a world object.
    scene(0, R"([
        {"name": "left", "layer": "ui", "position": [-300, 0], "collider": {"shape": "box", "size": [200, 200]},
         "scripts": [{"class": "Recorder"}]},
        {"name": "right", "layer": "ui", "position": [300, 0], "collider": {"shape": "box", "size": [200, 200]},
         "scripts": [{"class": "Recorder"}]},
        {"name": "under", "position": [-1.5, 0], "collider": {"shape": "circle", "radius": 1},
         "scripts": [{"class": "Recorder"}]}
    ])");
    ASSERT_TRUE(world().load(0));
    world().step(1);
    // Drops the start and frame entries of the first step, so that the journal can be compared as
    // a whole from here on.
    journal.clear();
    Engine& e = world().engine();
    // 540 x 960 window: half a reference pixel per window pixel; centre at (270, 480).
    const float lx = 270 - 150, rx = 270 + 150, y = 480;
    e.pointer_down(1, lx, y);  // the UI button wins over the world object below it
    e.pointer_up(1, lx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "left: release", "left: click"}));
    journal.clear();

    // The release goes to the object that was pressed, not to the one now under the finger. There
    // is no click because the finger lifted elsewhere, and the right button notices nothing.
    e.pointer_down(2, lx, y);  // slides off and lifts over the other button
    e.pointer_move(2, rx, y);
    e.pointer_up(2, rx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "left: release"}));
    journal.clear();

    // Each finger has its own number and its own pressed object, so lifting the first leaves the
    // second's press in place.
    e.pointer_down(3, lx, y);  // two thumbs at once, lifted in the other order
    e.pointer_down(4, rx, y);
    e.pointer_up(3, lx, y);
    e.pointer_up(4, rx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "right: press", "left: release", "left: click",
                                                 "right: release", "right: click"}));
    EXPECT_EQ(world().object("left").body(), nullptr) << "UI colliders are for touch, not physics";
    EXPECT_NE(world().object("under").body(), nullptr);
}

// A window of another shape than the game area's has bars beside it (landscape) or above and
// below it (taller than any phone). A finger there counts at the area's nearest edge, so that
// halves that reach the area's sides reach the screen's; inside the area, and in a window of the
// area's own shape, every touch lands where it did.
TEST_F(EngineTest, ATouchInTheBarsCountsAtTheGameAreasNearestEdge) {
    // Two halves with a gap between them, and a small button in the top right corner.
    scene(0, R"([
        {"name": "left", "layer": "ui", "position": [-290, 0], "collider": {"shape": "box", "size": [500, 2600]},
         "scripts": [{"class": "Recorder"}]},
        {"name": "right", "layer": "ui", "position": [290, 0], "collider": {"shape": "box", "size": [500, 2600]},
         "scripts": [{"class": "Recorder"}]},
        {"name": "corner", "layer": "ui", "anchor": "top_right", "position": [-100, -100], "order": 5,
         "collider": {"shape": "box", "size": [200, 200]}, "scripts": [{"class": "Recorder"}]}
    ])");
    ASSERT_TRUE(world().load(0));
    world().step(1);
    // In reference pixels the left half spans -540 to -40 and the right half 40 to 540, so both
    // reach the area's sides. For example, x = 168.8 in the 844 wide window lies left of the
    // area's edge at 312.3, counts as that edge, which is -540, and so presses the left half. The
    // halves are 2600 tall, more than the tallest area's 2520, so they also meet touches from
    // above and below.
    const struct Case {
        const char* what;
        int w, h;
        float x, y;           // window pixels
        const char* pressed;  // nullptr: nothing
    } cases[] = {
        // 844 x 390 (a phone held sideways): the area is 219.4 wide, from x = 312.3.
        {"sideways, a left thumb at a fifth of the width", 844, 390, 168.8f, 195, "left"},
        {"sideways, a right thumb at four fifths", 844, 390, 675.2f, 195, "right"},
        {"sideways, the very left edge", 844, 390, 0, 200, "left"},
        {"sideways, the very right edge, low", 844, 390, 843, 389, "right"},
        {"sideways, beside the corner button at its height", 844, 390, 800, 10, "corner"},
        {"sideways, inside the area: the gap between the halves", 844, 390, 422, 195, nullptr},
        {"sideways, inside the area: the left half", 844, 390, 340, 195, "left"},
        // 1000 x 3000: the area is 2333.3 tall, from y = 333.3.
        {"taller than a phone, above the area by the corner", 1000, 3000, 990, 5, "corner"},
        {"taller than a phone, below the area on the left", 1000, 3000, 100, 2990, "left"},
        {"taller than a phone, below the gap", 1000, 3000, 500, 2990, nullptr},
        // 540 x 960, the area's own shape: no bars, nothing moves.
        {"the area's shape, the gap", 540, 960, 270, 480, nullptr},
        {"the area's shape, the left half's outer edge", 540, 960, 10, 480, "left"},
        {"the area's shape, the corner", 540, 960, 530, 10, "corner"},
        {"the area's shape, just below the corner", 540, 960, 530, 110, "right"},
    };
    Engine& e = world().engine();
    long long finger = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is loaded once; the window alone changes between cases, and the touches that
        // follow must use the new shape at once.
        e.set_window_size(c.w, c.h);
        journal.clear();
        // A new number for each case, so no case can be affected by a press of an earlier finger.
        ++finger;
        e.pointer_down(finger, c.x, c.y);
        e.pointer_up(finger, c.x, c.y);
        // A finger that met nothing must leave the journal wholly empty: no press, and no release
        // or click when it lifts either.
        if (c.pressed)
            EXPECT_EQ(journal, (std::vector<std::string>{std::string(c.pressed) + ": press",
                                                         std::string(c.pressed) + ": release",
                                                         std::string(c.pressed) + ": click"}));
        else
            EXPECT_EQ(journal, std::vector<std::string>{});
    }
}

TEST_F(EngineTest, ContactsReachBothSidesOnceEvenWithTwoFixtures) {
    // A ball with two fixtures falls through a coin trigger onto a floor.
    scene(0, R"([
        {"name": "ball", "position": [0, 3], "body": {"type": "dynamic"},
         "colliders": [{"shape": "circle", "radius": 0.5}, {"shape": "circle", "radius": 0.4, "offset": [0, 0.05]}],
         "scripts": [{"class": "Recorder"}]},
        {"name": "coin", "position": [0, 1.5], "collider": {"shape": "circle", "radius": 0.3, "trigger": true},
         "scripts": [{"class": "Recorder"}]},
        {"name": "floor", "position": [0, -1], "collider": {"shape": "box", "size": [10, 1]},
         "scripts": [{"class": "Recorder"}]}
    ])");
    ASSERT_TRUE(world().load(0));
    // Falling 3 units at 10 units per second squared takes about 0.77 seconds, so two seconds also
    // leave time to come to rest.
    world().run_seconds(2);
    // Both of the ball's circles pass through the coin, which makes two fixture contacts but must
    // be told to the scripts as one meeting.
    EXPECT_EQ(count("ball: trigger coin"), 1u);
    EXPECT_EQ(count("coin: trigger ball"), 1u);
    EXPECT_EQ(count("ball: collision floor"), 1u);
    EXPECT_EQ(count("floor: collision ball"), 1u);
    // The floor's top is at -1 + 0.5 = -0.5, and the larger circle of radius 0.5 resting on it
    // puts the ball's centre at 0.
    EXPECT_NEAR(world().object("ball").position().y, 0.0f, 0.05f) << "it rests on the floor";
}

TEST_F(EngineTest, ADeactivatedBodyLeavesTheSimulationAndComesBack) {
    scene(0, R"([{"name": "ball", "position": [0, 0], "body": {"type": "dynamic"},
                  "collider": {"shape": "circle", "radius": 0.5}}])");
    ASSERT_TRUE(world().load(0));
    GameObject& ball = world().object("ball");
    world().run_seconds(0.5);
    ball.set_active(false);
    const float left_at = ball.position().y;
    world().run_seconds(1);
    // An exact comparison is right here: a body out of the simulation is not moved at all, not
    // even by a rounding error.
    EXPECT_EQ(ball.position().y, left_at);
    ball.set_active(true);
    world().step();
    // One step of 1/60 second from rest at gravity -10 gives about -0.167. Had the body kept its
    // speed from the first half second of falling, it would be near -5 instead.
    EXPECT_NEAR(ball.body()->velocity().y, -10.0f / 60, 1e-3) << "it comes back at rest, then falls again";
    world().run_seconds(1);
    EXPECT_LT(ball.position().y, left_at - 1.0f);
}

TEST_F(EngineTest, ImpulsesChangeMomentumAtOnce) {
    scene(
        0,
        R"([{"name": "ball", "body": {"type": "dynamic", "mass": 2}, "collider": {"shape": "circle", "radius": 0.5}}])",
        "[0, 0]");
    ASSERT_TRUE(world().load(0));
    RigidBody* rb = world().object("ball").body();
    ASSERT_NE(rb, nullptr);
    // Impulse divided by mass gives the change in velocity: 4 / 2 = 2 and 10 / 2 = 5. No step is
    // made before reading it, so the change has to be immediate.
    rb->apply_impulse({4, 10});
    EXPECT_FLOAT_EQ(rb->velocity().x, 2);
    EXPECT_FLOAT_EQ(rb->velocity().y, 5);
}

// A held body stands still under gravity and under a body that falls onto it, keeps its mass
// through the hold, and falls again once released.
TEST_F(EngineTest, AHeldBodyStandsStillUntilReleased) {
    scene(0, R"([{"name": "ball", "position": [0, 0], "body": {"type": "dynamic", "mass": 2},
                  "collider": {"shape": "circle", "radius": 0.5}},
                 {"name": "rock", "position": [0, 3], "body": {"type": "dynamic"},
                  "collider": {"shape": "circle", "radius": 0.5}}])");
    ASSERT_TRUE(world().load(0));
    GameObject& ball = world().object("ball");
    RigidBody* rb = ball.body();
    ASSERT_NE(rb, nullptr);
    // Gives the body some speed first, so that the checks below can show that holding it stops it
    // and that the speed does not come back on release.
    rb->set_velocity({3, 4});
    rb->hold();
    EXPECT_TRUE(rb->held());
    // Taken after the hold began, as the place the body has to keep exactly, with the rock's
    // weight on it.
    const Vec3 at = ball.position();
    world().run_seconds(2);  // the rock lands on it and rests there
    EXPECT_EQ(ball.position().x, at.x);
    EXPECT_EQ(ball.position().y, at.y);
    // Two circles of radius 0.5 touch when their centres are 1 apart, so the rock comes to rest 1
    // above the held ball.
    EXPECT_NEAR(world().object("rock").position().y, at.y + 1, 0.05f) << "it is met as a wall is";
    rb->release();
    EXPECT_FALSE(rb->held());
    EXPECT_FLOAT_EQ(rb->mass(), 2) << "its mass is its own again";
    EXPECT_EQ(rb->velocity().y, 0) << "it is let go at rest";
    // The same sum as for a body that was never held: 4 / 2 = 2, which shows that the mass of 2 is
    // really in use again and not merely reported.
    rb->apply_impulse({4, 0});
    EXPECT_FLOAT_EQ(rb->velocity().x, 2);
    world().run_seconds(1);
    EXPECT_LT(ball.position().y, at.y - 1.0f) << "it falls again";
}

TEST_F(EngineTest, TheSceneSaysHowFarFromTheCameraRootsStayLive) {
    struct Case {
        std::string more;
        // Each live ledge brings two bodies and the ball one; the camera and the spawner have
        // none. A reach of 15 includes the ledge at exactly 15. A reach of 100 takes the ledges at
        // 0, 15 and so on to 90, which are 7, so 2 * 7 + 1 = 15 bodies stay and 200 - 7 = 193
        // ledges sleep.
        int bodies;
        std::size_t sleeping;
    } cases[] = {
        {"", 2 * 200 + 1, 0},                      // no reach: nothing is culled
        {"\"cull_reach\": 15, ", 2 * 2 + 1, 198},  // the ledges at 0 and 15, and the ball
        {"\"cull_reach\": 100, ", 2 * 7 + 1, 193},
    };
    for (const Case& c : cases) {
        // Without this, world() would hand back the world of the previous case, with that case's
        // tower still in it.
        world_.reset();
        write_tower(c.more);
        world().step();
        Scene& s = *world().engine().scene();
        EXPECT_EQ(s.physics().body_count(), c.bodies) << c.more;
        EXPECT_EQ(s.sleeping_root_count(), c.sleeping) << c.more;
    }
}

TEST_F(EngineTest, FarRootsLeavePhysicsAndDrawingAndComeBackWhenNear) {
    write_tower("\"cull_reach\": 45, ");
    Scene& s = *world().engine().scene();
    world().step();
    // Within 45 of the camera: the ledges at 0, 15, 30 and 45 (two bodies each) and the ball.
    EXPECT_EQ(s.physics().body_count(), 2 * 4 + 1);
    EXPECT_EQ(s.sleeping_root_count(), 200u - 4u);

    GameObject& cam = world().object("cam");
    // The live ledges follow the camera alone: 1455 is 97 * 15 and 1545 is 103 * 15, which makes 7
    // ledges. The ball near height 2 is far out of reach, so its body goes too.
    cam.set_position({0, 1500, 0});
    world().step();
    EXPECT_EQ(s.physics().body_count(), 2 * 7) << "the ledges from 1455 to 1545 wake; the ball sleeps";
    // Kept to compare with the list at height 0. The view reaches about 7 units up and down and
    // the ledges are 15 apart, so in both places just the ledge at the camera's own height should
    // be drawn.
    DrawList far_list = world().engine().draw_list();

    cam.set_position({0, 0, 0});
    world().run_seconds(1.25);  // a moving ledge comes back where its path puts it
    GameObject* mover = nullptr;
    s.for_each_live_root([&](GameObject& r) {
        // All ledges share their names, so the right one is found by its height. An exact 0 is
        // fine because the first ledge was placed at 15 * 0; the camera and the spawner are also
        // at 0 but have no mover.
        if (r.local_position().y == 0 && r.find_child("mover")) mover = r.find_child("mover");
    });
    ASSERT_NE(mover, nullptr);
    // The path is a function of the clock, not of time spent awake. With amplitude 1 and period 2,
    // at about 1.28 seconds the mover should be near sin(1.28 * pi), about -0.78.
    EXPECT_NEAR(mover->position().x, std::sin(2 * 3.14159265 * world().engine().clock().time() / 2), 0.1);
    EXPECT_EQ(far_list.items.size(), world().engine().draw_list().items.size());
}

// One rule decides what enters the frame's list, for sprites and labels alike: what reaches into
// the game area (grown by a margin) is drawn, what lies wholly beyond it is left out.
TEST_F(EngineTest, OnlyWhatReachesIntoViewEntersTheFramesListSpriteOrLabel) {
    // The visible width runs from -4 to 4. The label at -30 with a box 56 wide spans -58 to -2 and
    // so reaches into view, while the one at -60 with a box 1.6 wide ends at -59.2. It is the box
    // that decides, not the label's position.
    struct Case {
        const char* what;
        const char* object;  // JSON; the camera shows 8 by 14.2 units around 0
        DrawItem::Kind kind;
        bool drawn;
    } cases[] = {
        {"a sprite in view", R"({"name": "it", "sprite": {"image": "art/floor_green.svg", "size": [4, 0.5]}})",
         DrawItem::Kind::image, true},
        {"a sprite far above", R"({"name": "it", "position": [0, 100], "sprite": {"image": "art/floor_green.svg"}})",
         DrawItem::Kind::image, false},
        {"a label in view", R"({"name": "it", "label": {"text": "7", "size": 0.5, "box": [1.6, 0.5]}})",
         DrawItem::Kind::text, true},
        {"a label far above",
         R"({"name": "it", "position": [0, 100], "label": {"text": "7", "size": 0.5, "box": [1.6, 0.5]}})",
         DrawItem::Kind::text, false},
        {"a label far to the left",
         R"({"name": "it", "position": [-60, 0], "label": {"text": "7", "size": 0.5, "box": [1.6, 0.5]}})",
         DrawItem::Kind::text, false},
        {"a label off to the left whose box reaches into view",
         R"({"name": "it", "position": [-30, 0], "label": {"text": "7", "size": 0.5, "box": [56, 0.5]}})",
         DrawItem::Kind::text, true},
        {"a UI label below the screen",
         R"({"name": "it", "layer": "ui", "position": [0, -5000], "label": {"text": "7"}})", DrawItem::Kind::text,
         false},
        {"a UI label on the screen", R"({"name": "it", "layer": "ui", "label": {"text": "7"}})", DrawItem::Kind::text,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, since the file of scene 0 is written anew each time and must
        // be read again.
        world_.reset();
        scene(0, std::string(R"([{"name": "cam", "camera": {"half_width": 4}}, )") + c.object + "]", "[0, 0]");
        ASSERT_TRUE(world().load(0));
        world().step();
        const DrawList list = world().engine().draw_list();
        // The scene holds a camera and this one object, so an item of the expected kind in the
        // list can come from nothing else.
        const bool drawn =
            std::any_of(list.items.begin(), list.items.end(), [&](const DrawItem& d) { return d.kind == c.kind; });
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(EngineTest, AMovingLedgeUnderAScaledParentFollowsItsPathFromTheFirstStep) {
    // The ledge sits at x = 1 in a parent of scale 2: x = 2 in the world, and its path of
    // amplitude 0.5 spans 1 either side of that.
    scene(0, R"([{"name": "holder", "scale": 2, "children": [
                   {"name": "ledge", "position": [1, 0], "motion": {"amplitude": [0.5, 0], "period": 2},
                    "collider": {"shape": "box", "size": [1, 0.2]}}]}])",
          "[0, 0]");
    ASSERT_TRUE(world().load(0));
    GameObject& ledge = world().object("ledge");
    // Checked before any step: the path starts at its middle, so the ledge stands at its own
    // place, 1 * 2 = 2.
    EXPECT_FLOAT_EQ(ledge.position().x, 2);
    // 45 steps cover 0.75 seconds of the 2 second period. The ledge goes from x = 2 to its turning
    // point at 3 after half a second, then back to about 2.71, so both directions are checked.
    for (int i = 0; i < 45; ++i) {
        world().step();
        double t = world().engine().clock().time();
        EXPECT_NEAR(ledge.position().x, 2 + 2 * 0.5 * std::sin(2 * 3.14159265358979 * t / 2), 1e-3) << "at " << t;
        EXPECT_NEAR(ledge.position().y, 0, 1e-4);
    }
}

// The seam that lets a test say what the next random draws give.
struct QueuedDrawCase {
    // The range includes both ends: for 1 to 499, the values 1 and 499 are accepted, and 0 and 500
    // are refused.
    int value, lo, hi;
    bool refused;
};
const QueuedDrawCase queued_draw_cases[] = {
    {1, 1, 499, false},   {499, 1, 499, false}, {0, 1, 499, true},  {500, 1, 499, true},
    {-10, -10, 9, false}, {9, -10, 9, false},   {10, -10, 9, true}, {-11, -10, 9, true},
};

TEST(RandomTest, AQueuedValueMustLieInTheRangeOfTheDrawItMeets) {
    for (const QueuedDrawCase& c : queued_draw_cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.lo) + " to " + std::to_string(c.hi));
        Random r(1);
        // The value is accepted here whatever it is, as the range is not known until a draw asks
        // for one; the refusal comes from range().
        r.queue({c.value});
        if (!c.refused) {
            EXPECT_EQ(r.range(c.lo, c.hi), c.value);
            continue;
        }
        try {
            r.range(c.lo, c.hi);
            // Reached just when the draw did not throw. It records a failure without an exception,
            // so the catch below cannot swallow it.
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& e) {
            std::string m = e.what();
            // The message has to name the value and both ends of the range, so that a test with a
            // wrong queue can be put right from the message alone.
            for (int n : {c.value, c.lo, c.hi}) EXPECT_NE(m.find(std::to_string(n)), std::string::npos) << m;
        }
    }
}

TEST(RandomTest, QueuedDrawsComeFirstInOrderAndLeaveTheGeneratorAlone) {
    // Two generators with the same seed; the second draws nothing from the queue and serves as the
    // measure for the first.
    Random pinned(9), plain(9);
    pinned.queue({3, -2});
    // A second call adds to the queue and does not replace it, so three values wait and come out
    // as 3, -2 and 7.
    pinned.queue({7});
    EXPECT_EQ(pinned.queued(), 3u);
    EXPECT_EQ(pinned.range(1, 6), 3);
    EXPECT_EQ(pinned.range(-5, 5), -2);
    EXPECT_EQ(pinned.range(0, 9), 7);
    EXPECT_EQ(pinned.queued(), 0u);
    // If a queued draw had also advanced the generator, the first one would now be three numbers
    // ahead of the second and the sequences would differ.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(pinned.range(0, 999), plain.range(0, 999)) << i;
}

TEST(ScriptRegistryTest, RefusesANameRegisteredTwiceAndKeepsTheFirst) {
    ScriptRegistry r;
    r.add<Recorder>("Recorder");
    try {
        // The second registration uses another class under the same name, so that the checks below
        // can tell which of the two was kept.
        r.add<Misspelt>("Recorder");
        ADD_FAILURE() << "registered twice";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"Recorder\""), std::string::npos) << e.what();
    }
    ASSERT_NE(r.find("Recorder"), nullptr);
    // Makes a script from the entry and asks for its real type: a Misspelt would give null here.
    // The script made lives until the end of this statement, long enough for the check.
    EXPECT_NE(dynamic_cast<Recorder*>(r.find("Recorder")->make().get()), nullptr);
    ScriptRegistry game;
    EXPECT_NO_THROW(register_game_scripts(game)) << "the game registers every class once";
}

// ---- the engine's hook rules, one row each ---------------------------------------------------

// A rule the engine keeps for every script: a scene, what happens in it (after the scene has
// loaded and its start hooks have run), and what the journal must and must not show.
struct HookRule {
    // Holds a view and not a copy, which is enough because the table's rules are string literals
    // that last as long as the program.
    std::string_view rule;
    std::string objects;  // the scene, as JSON
    // Runs on an empty journal: what the load and the start hooks wrote has been cleared by then.
    // Start entries seen in a row therefore come from something that happened in play.
    std::function<void(GameWorld&)> play;
    std::vector<std::string> seen;                              // each appears exactly as often as it is listed
    std::vector<std::string> unseen;                            // none of these appear
    std::vector<std::pair<std::string, std::string>> in_order;  // the first appears before the second
    // After the entry, nothing from the object: no entry that starts with "<object>: ".
    std::vector<std::pair<std::string, std::string>> silent_after = {};
};

// Puts a line of the test's own between the scripts' entries, either to record that a condition
// held or to give a moment that other entries must come before or after.
void mark(const std::string& what) { journal.push_back("test: " + what); }

// A UI button with a recorder, 200 reference pixels square at the centre of the screen.
std::string button(const std::string& name, const std::string& extra = "",
                   const std::string& scripts = R"([{"class": "Recorder"}])") {
    // The extra fields are pasted behind the collider, so they must begin with a comma, as in the
    // row that adds "keys".
    return R"({"name": ")" + name + R"(", "layer": "ui", "collider": {"shape": "box", "size": [200, 200]})" + extra +
           R"(, "scripts": )" + scripts + "}";
}

// Has to stay above the table: both are built at program start in the order they are defined, and
// the table's rows copy this text.
const std::string ball_at_origin = R"({"name": "ball", "body": {"type": "dynamic"},
    "collider": {"shape": "circle", "radius": 0.5}, "scripts": [{"class": "Recorder"}]})";

// A row lists the scene, the play, then what is seen, not seen and in order. Rows that need it add
// entries after which an object must be silent.
const HookRule hook_rules[] = {
    // Touch: press, release and click reach live objects only, and a press ends when its object is hidden.
    {"a finger lifted over its object gives a release and a click",
     "[" + button("button") + "]",
     [](GameWorld& w) {
         w.press("button");
         w.release("button");
     },
     {"button: press", "button: release", "button: click"},
     {},
     {{"button: press", "button: release"}, {"button: release", "button: click"}}},
    {"a finger lifted away from its object gives a release and no click",
     "[" + button("button") + "]",
     [](GameWorld& w) {
         // The press is the same as in the row before; just the place where the finger lifts
         // differs, and that costs the click but not the release.
         w.press("button");
         w.release("button", /*over=*/false);
     },
     {"button: press", "button: release"},
     {"button: click"},
     {}},
    {"an object hidden under a finger gets no release and no click",
     "[" + button("button") + "]",
     [](GameWorld& w) {
         w.press("button");
         // The press ends here, at once, so the release that follows no longer has an object to go
         // to.
         w.object("button").set_active(false);
         w.release("button");
     },
     {"button: press"},
     {"button: release", "button: click"},
     {}},
    {"nor when it is live again by the time the finger lifts: the press ended when it was hidden",
     "[" + button("button") + "]",
     [](GameWorld& w) {
         w.press("button");
         w.object("button").set_active(false);
         // The object stays hidden through a whole step, so this covers a press that is forgotten
         // during a step as well as at the moment of hiding.
         w.step();
         w.object("button").set_active(true);
         w.release("button");
     },
     {"button: press"},
     {"button: release", "button: click"},
     {}},
    {"nor when it was its parent that was hidden and shown again",
     R"([{"name": "panel", "layer": "ui", "children": [)" + button("button") + "]}]",
     [](GameWorld& w) {
         w.press("button");
         // Hidden and shown with no step between, so the press must end at the call itself. The
         // button's own active flag is not touched; it stops being live through its parent.
         w.object("panel").set_active(false);
         w.object("panel").set_active(true);
         w.release("button");
     },
     {"button: press"},
     {"button: release", "button: click"},
     {}},
    {"a key held on an object that is hidden and shown again gives no release",
     "[" + button("button", R"(, "keys": ["escape"])") + "]",
     [](GameWorld& w) {
         // A key named in the scene presses the object as a finger does and follows the same rule:
         // hiding the object ends the press, and lifting the key finds nothing to release.
         w.engine().key_down("escape");
         w.object("button").set_active(false);
         w.object("button").set_active(true);
         w.engine().key_up("escape");
     },
     {"button: press"},
     {"button: release", "button: click"},
     {}},
    {"a press hook that hides its own object: the later scripts of the object get nothing",
     "[" +
         button("button", "",
                R"([{"class": "Recorder", "fields": {"act": "hide_self_on_press"}}, {"class": "Recorder"}])") +
         "]",
     [](GameWorld& w) {
         // Both recorders would write "button: press", so seeing that entry once proves that the
         // second script was passed over after the first hid the object.
         w.press("button");
         w.release("button");
     },
     {"button: press"},
     {"button: release", "button: click"},
     {}},
    {"an on-screen control calls its method only while the target is live",
     "[" + button("control", R"(, "on_press": {"object": "target", "method": "Ping"})") +
         R"(, {"name": "target", "scripts": [{"class": "Recorder"}]}])",
     [](GameWorld& w) {
         w.tap("control");
         // Just the target is hidden, so the second tap still presses and clicks the control. That
         // gives two clicks in the journal but a single Ping.
         w.object("target").set_active(false);
         w.tap("control");
     },
     {"target: Ping", "control: click", "control: click"},
     {},
     {}},
    {"a control hidden by its own press hook calls nothing",
     "[" +
         button("control", R"(, "on_press": {"object": "target", "method": "Ping"})",
                R"([{"class": "Recorder", "fields": {"act": "hide_self_on_press"}}])") +
         R"(, {"name": "target", "scripts": [{"class": "Recorder"}]}])",
     [](GameWorld& w) { w.tap("control"); },
     {"control: press"},
     {"target: Ping"},
     {}},

    // Destroy: the object and all below it fire nothing more and leave at the end of the step.
    {"a destroyed object fires no further hooks, even in the same step",
     R"([{"name": "killer", "scripts": [{"class": "Recorder", "fields": {"act": "destroy_other", "other": "victim"}}]},
         {"name": "victim", "scripts": [{"class": "Recorder"}]}])",
     [](GameWorld& w) { w.step(3); },
     {"killer: destroyed"},
     {"victim: frame"},
     {},
     {{"killer: destroyed", "victim"}}},
    {"its children fire no hooks either and leave with it",
     R"([{"name": "killer", "scripts": [{"class": "Recorder", "fields": {"act": "destroy_other", "other": "victim"}}]},
         {"name": "victim", "children": [{"name": "kid", "scripts": [{"class": "Recorder"}]}]}])",
     [](GameWorld& w) {
         w.step(3);
         // The mark is written when the lookup gives null, so its presence in the journal is the
         // proof that the child left with its parent.
         if (!w.engine().scene()->find("kid")) mark("kid gone");
         // The count covers children too: of killer, victim and kid, one object must be left.
         if (w.engine().scene()->object_count() == 1) mark("only the killer left");
     },
     {"killer: destroyed", "test: kid gone", "test: only the killer left"},
     {"kid: frame"},
     {},
     {{"killer: destroyed", "kid"}}},
    {"an object destroyed before its contact is reported gets no trigger hook, nor does the other side",
     "[" + ball_at_origin + R"(,
         {"name": "mine", "collider": {"shape": "circle", "radius": 0.3, "trigger": true},
          "scripts": [{"class": "Recorder", "fields": {"act": "destroy_self_on_physics"}}]},
         {"name": "coin", "collider": {"shape": "circle", "radius": 0.3, "trigger": true},
          "scripts": [{"class": "Recorder"}]}])",
     [](GameWorld& w) { w.step(3); },
     {"ball: trigger coin", "coin: trigger ball", "mine: physics"},
     {"ball: trigger mine", "mine: trigger ball"},
     {}},
    {"nor a collision hook",
     "[" + ball_at_origin + R"(,
         {"name": "wall", "position": [0, -0.9], "collider": {"shape": "box", "size": [4, 1]},
          "scripts": [{"class": "Recorder", "fields": {"act": "destroy_self_on_physics"}}]}])",
     [](GameWorld& w) { w.step(3); },
     {"wall: physics"},
     {"ball: collision wall", "wall: collision ball"},
     {}},
    {"a deactivated object still gets its delayed calls",
     R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}])",
     [](GameWorld& w) {
         w.run_seconds(0.5);
         // The call was due at 1 second and half a second has passed; another full second takes
         // the clock to 1.5 with the object still hidden.
         w.object("a").set_active(false);
         w.run_seconds(1);
     },
     {"a: Ping"},
     {},
     {}},
    {"a destroyed object's delayed calls are dropped with it",
     R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}])",
     [](GameWorld& w) {
         w.run_seconds(0.5);
         // Destroys the object from outside any hook. It must not be used after this, and its
         // waiting call must go with it.
         w.engine().scene()->destroy(w.object("a"));
         w.run_seconds(1);
     },
     {},
     {"a: Ping"},
     {}},
    {"and so are its children's",
     R"([{"name": "p", "children": [{"name": "kid", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}]}])",
     [](GameWorld& w) {
         w.run_seconds(0.5);
         w.engine().scene()->destroy(w.object("p"));
         w.run_seconds(1);
         // The silence of kid could also mean that its call was skipped when due; an empty list
         // shows that it was taken out.
         if (w.engine().scene()->pending_delayed_calls() == 0) mark("no calls left");
     },
     {"test: no calls left"},
     {"kid: Ping"},
     {}},

    // Start: once, when the object is first live, before its other hooks.
    {"a start hook queued before a deactivation runs when the object is live again, not before",
     R"([{"name": "hider", "scripts": [{"class": "Recorder", "fields": {"act": "hide_other_on_start", "other": "b"}}]},
         {"name": "b", "collider": {"shape": "box", "size": [1, 1]}, "scripts": [{"class": "Recorder"}]}])",
     [](GameWorld& w) {
         // The hider comes first and hides b in its own start hook, before b's start has run.
         // During these two steps b must stay silent, and the mark below gives the moment its
         // start has to follow.
         w.step(2);
         mark("shown");
         w.object("b").set_active(true);
         w.step(2);
     },
     {"b: start"},
     {},
     {{"test: shown", "b: start"}, {"b: start", "b: physics"}, {"b: start", "b: frame"}}},
    {"the same when it was a parent that was hidden",
     R"([{"name": "hider", "scripts": [{"class": "Recorder", "fields": {"act": "hide_other_on_start", "other": "panel"}}]},
         {"name": "panel", "children": [{"name": "b", "scripts": [{"class": "Recorder"}]}]}])",
     [](GameWorld& w) {
         w.step(2);
         mark("shown");
         // Showing the parent makes b live for the first time, although b itself was never
         // switched off or on.
         w.object("panel").set_active(true);
         w.step();
     },
     {"b: start"},
     {},
     {{"test: shown", "b: start"}, {"b: start", "b: frame"}}},

    // Delayed calls: earlier due first; due together, in the order they were made (by any script).
    {"delayed calls that fall due in one frame run earlier due first, then in the order made",
     R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "three_calls"}}]},
         {"name": "b", "scripts": [{"class": "Recorder", "fields": {"act": "later_after_1s"}}]}])",
     [](GameWorld& w) { w.engine().step(2.0); },  // one long frame: all four are due at once
     {"a: Ping", "a: Later", "a: Again", "b: Later"},
     {},
     {{"a: Ping", "a: Later"}, {"a: Later", "a: Again"}, {"a: Again", "b: Later"}}},
    {"and in the order made when they fall due in separate frames at the same time",
     R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "three_calls"}}]},
         {"name": "b", "scripts": [{"class": "Recorder", "fields": {"act": "later_after_1s"}}]}])",
     [](GameWorld& w) { w.run_seconds(1.5); },
     {"a: Ping", "a: Later", "a: Again", "b: Later"},
     {},
     {{"a: Ping", "a: Later"}, {"a: Later", "a: Again"}, {"a: Again", "b: Later"}}},
};

TEST(EngineHookRules, EveryScriptGetsItsHooksByTheseRules) {
    for (const HookRule& r : hook_rules) {
        SCOPED_TRACE(std::string(r.rule));
        TempDir files;
        // Gravity is zero, so the bodies stay where the row puts them and contacts come just from
        // objects that overlap from the beginning.
        files.write("scenes/scene_0.json", R"({"scene": 0, "gravity": [0, 0], "objects": )" + r.objects + "}");
        GameWorld w(1, (files / "scenes").string(), test_registry());
        ASSERT_TRUE(w.load(0));
        // Also removes what the row before left behind, since every row writes to the same
        // journal.
        journal.clear();
        r.play(w);
        std::map<std::string, std::size_t> wanted;
        // Turns the list into counts, so that an entry listed twice, as "control: click" is in one
        // row, must appear exactly twice.
        for (const std::string& e : r.seen) ++wanted[e];
        for (auto& [entry, times] : wanted) EXPECT_EQ(count(entry), times) << entry;
        for (const std::string& e : r.unseen) EXPECT_EQ(count(e), 0u) << e;
        for (auto& [first, second] : r.in_order) {
            // Needed besides the comparison below, which a missing first entry would pass with its
            // place of -1.
            EXPECT_NE(index_of(first), -1) << first;
            EXPECT_LT(index_of(first), index_of(second)) << first << " before " << second;
        }
        for (auto& [entry, object] : r.silent_after) {
            long from = index_of(entry);
            // Without the entry there would be no place to start from, as -1 would point before
            // the beginning of the journal. An ASSERT ends the whole test, so later rows do not
            // run.
            ASSERT_NE(from, -1) << entry;
            // The colon belongs to the search, so that silence asked of "kid" is not broken by an
            // object whose name merely begins with it.
            for (auto it = journal.begin() + from; it != journal.end(); ++it)
                EXPECT_FALSE(it->starts_with(object + ": ")) << *it << " after " << entry;
        }
    }
    // This test does not use the fixture, so it leaves the shared journal empty itself.
    journal.clear();
}

TEST(ViewportTest, KeepsThePhoneShapeAndLetterboxesTheRest) {
    struct Case {
        // The first two numbers are the window, the others the game area expected in it. A window
        // between 16:9 and 21:9 upright is used whole. A wider one keeps its height, 1080 * 9 / 16
        // = 607.5; a taller one keeps its width, 1000 * 21 / 9 = 2333.3.
        int w, h;
        float view_w, view_h;
    } cases[] = {
        {1080, 1920, 1080, 1920},        // 16:9 phone
        {1080, 2520, 1080, 2520},        // 21:9 phone: the whole screen
        {1920, 1080, 607.5f, 1080},      // landscape desktop: bars left and right
        {1000, 3000, 1000, 2333.3333f},  // taller than any phone: bars top and bottom
    };
    for (const Case& c : cases) {
        Viewport v = Viewport::fit(c.w, c.h);
        EXPECT_NEAR(v.w, c.view_w, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(v.h, c.view_h, 0.01) << c.w << "x" << c.h;
        // The bars left and right are equally wide: for the landscape window, 2 * 656.25 + 607.5 =
        // 1920.
        EXPECT_NEAR(v.x * 2 + v.w, c.w, 0.01);
        // The whole reference layout fits inside the game area.
        EXPECT_LE(Viewport::reference_w * v.ui_scale(), v.w + 0.01);
        EXPECT_LE(Viewport::reference_h * v.ui_scale(), v.h + 0.01);
    }
}

}  // namespace

// What a scene shows is rasterised when it loads: every sprite a frame draws is among the scene's
// sprites (Engine::scene_sprites) at the same size, whether it was shown at the load or not (the
// chasing saws, far below the ball at first), and a sprite that turns there turns in the list.
TEST(EngineSceneSprites, EverySpriteAFrameDrawsIsAmongTheScenesSpritesAtItsSize) {
    struct Case {
        const char* what;
        int scene;
        const char* carry_ball_to;  // the ball moved there, and the camera after it; null: none
    };
    const Case cases[] = {
        {"the main menu", 2, nullptr},
        {"the game at its start", 3, nullptr},
        {"the game with the ball on a chasing saw", 3, "Saw_2_Down"},
        {"the collection", 4, nullptr},
        {"the challenge board", 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w(5);
        ASSERT_TRUE(w.load(c.scene));
        // Taken before the ball is moved and before any step, so it holds what the load alone made
        // known, including sprites that are not yet in view.
        const DrawList sprites = w.engine().scene_sprites();
        if (c.carry_ball_to) w.object("Ball").set_position(w.object(c.carry_ball_to).position());
        int drawn = 0, turned = 0;
        // Forty frames rather than one, so that sprites which move into view or start to turn are
        // checked as well.
        for (int frame = 0; frame < 40; ++frame) {
            w.step();
            for (const DrawItem& item : w.engine().draw_list().items) {
                if (item.kind != DrawItem::Kind::image) continue;
                ++drawn;
                // A whole number of full turns looks the same as no turn, so 360 degrees counts as
                // not turned.
                const bool turns = std::fmod(item.angle_deg, 360.0f) != 0;
                turned += turns ? 1 : 0;
                const bool listed = std::any_of(sprites.items.begin(), sprites.items.end(), [&](const DrawItem& s) {
                    // Sizes are compared in whole pixels. For a turned sprite the listed one must
                    // have some angle, but not the same one, because the angle changes from frame
                    // to frame.
                    return s.image == item.image && std::lround(s.w) == std::lround(item.w) &&
                           std::lround(s.h) == std::lround(item.h) && (!turns || s.angle_deg != 0);
                });
                EXPECT_TRUE(listed) << item.image << " drawn at " << item.w << "x" << item.h
                                    << (turns ? ", turned," : "") << " is not among the scene's sprites";
                // Leaves the whole test at the first missing sprite, which would otherwise be
                // reported again in up to forty frames.
                if (!listed) return;
            }
        }
        // An empty frame list would pass every check above, so something must have been drawn.
        EXPECT_GT(drawn, 0);
        if (c.carry_ball_to) {
            EXPECT_GT(turned, 0) << "no turning saw came into view";
        }
    }
}

// A scene's artwork can be rasterised before its first load, from the scene built aside: the
// sprites it lists are those its load lists (but for sprites its start hooks size to nothing: an
// empty progress bar), and building it runs nothing (no store write, no
// sound, the scene on screen unchanged). A scene with no file lists nothing.
TEST(EngineSceneSprites, AScenesSpritesBuiltAsideAreThoseItsLoadLists) {
    using Sprite = std::tuple<std::string, long, long, bool>;
    auto sprites = [](const DrawList& list) {
        // A set ignores how often and in which order sprites are listed. Of the angle just zero or
        // not zero is kept, and sizes are rounded to whole pixels.
        std::set<Sprite> out;
        for (const DrawItem& item : list.items)
            if (item.kind == DrawItem::Kind::image && std::lround(item.w) > 0 && std::lround(item.h) > 0)
                out.insert({item.image, std::lround(item.w), std::lround(item.h), item.angle_deg != 0});
        return out;
    };
    for (int scene = 0; scene <= 6; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        GameWorld w(5);
        w.store().set_int("save_Cash", 120);
        ASSERT_TRUE(w.load(2));
        w.step();
        // Empties the list of sounds the first scene may have played, so that the check below sees
        // those of the building alone.
        w.take_sounds();
        // A copy of all the settings, taken before the building, to show afterwards that none was
        // added, changed or removed.
        const SettingMap before = w.settings().all();
        // With a number the engine builds that scene aside and lists its sprites; without one, as
        // used further down, it lists those of the scene that is loaded.
        const std::set<Sprite> aside = sprites(w.engine().scene_sprites(scene));
        EXPECT_EQ(w.scene_index(), 2);
        EXPECT_EQ(w.settings().all(), before);
        EXPECT_TRUE(w.take_sounds().empty());
        // Now the same scene is loaded for real, in the same world, and its own list is the
        // measure for the one built aside.
        ASSERT_TRUE(w.load(scene));
        const std::set<Sprite> loaded = sprites(w.engine().scene_sprites());
        // Two empty lists would be equal, so the comparison proves something just when the loaded
        // scene has sprites.
        EXPECT_FALSE(loaded.empty());
        EXPECT_EQ(aside, loaded);
    }
    GameWorld w(5);
    EXPECT_TRUE(w.engine().scene_sprites(99).items.empty());
}
