// The engine's contract with scene scripts: hook order, delayed calls, deferred removal and
// scene loads, touch routing and contact dispatch. The scenes are written by the tests.
#include <algorithm>

#include "fixture.h"
#include "platform/physics.h"
#include "platform/script.h"

namespace {

std::vector<std::string> journal;

// Writes every hook it receives into the journal.
class Recorder : public Script {
public:
    ObjectRef other;
    TemplateRef spawn;
    std::string act;  // what to do in its hooks, set by the scene
    void bind(FieldBinder& f) override {
        f("other", other);
        f("spawn", spawn);
        f("act", act);
    }
    void methods(MethodTable& m) override {
        m("Ping", [this] { note("Ping"); });
        m("Later", [this] { note("Later"); });
    }
    void on_start() override {
        note("start");
        if (act == "spawn_on_start") instantiate(spawn, {0, 0, 0});
        if (act == "ping_after_1s") invoke(ping_later, 1.0);
    }
    void on_frame() override {
        note("frame");
        if (act == "destroy_other" && other) {
            destroy(*other.get());
            note("destroyed");
        }
        if (act == "load_scene_1") {
            load_scene(1);
            note("after load request");
            act.clear();
        }
    }
    void on_physics_step() override { note("physics"); }
    void on_trigger_enter(GameObject& o) override { note("trigger " + o.name()); }
    void on_collision_enter(GameObject& o) override { note("collision " + o.name()); }
    void on_press() override { note("press"); }
    void on_release() override { note("release"); }
    void on_click() override { note("click"); }

    void note(const std::string& what) { journal.push_back(object().name() + ": " + what); }
    DelayedCall ping_later{*this, "Ping"};
};

// Means to call a method later that it does not have.
class Misspelt : public Script {
public:
    void methods(MethodTable& m) override {
        m("Ping", [] {});
    }
    DelayedCall later{*this, "Pong"};
};

const ScriptRegistry& test_registry() {
    static ScriptRegistry r = [] {
        ScriptRegistry x;
        x.add<Recorder>("Recorder");
        x.add<Misspelt>("Misspelt");
        return x;
    }();
    return r;
}

std::size_t count(const std::string& entry) {
    return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
}

long index_of(const std::string& entry) {
    auto it = std::find(journal.begin(), journal.end(), entry);
    return it == journal.end() ? -1 : it - journal.begin();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    // Writes scene `index` with the given objects (JSON array text).
    void scene(int index, const std::string& objects, const std::string& gravity = "[0, -10]") {
        files.write(
            "scenes/scene_" + std::to_string(index) + ".json",
            "{\"scene\": " + std::to_string(index) + ", \"gravity\": " + gravity + ", \"objects\": " + objects + "}");
    }
    void templates(const std::string& objects) {
        files.write("scenes/templates/test.json", "{\"templates\": " + objects + "}");
    }
    GameWorld& world() {
        if (!world_) world_ = std::make_unique<GameWorld>(1, (files / "scenes").string(), test_registry());
        return *world_;
    }
    TempDir files;
    std::unique_ptr<GameWorld> world_;
};

TEST_F(EngineTest, StartRunsOnceBeforeTheFirstHooksAndWaitsForActivation) {
    scene(0, R"([
        {"name": "a", "collider": {"shape": "box", "size": [1, 1]}, "scripts": [{"class": "Recorder"}]},
        {"name": "sleeper", "active": false, "scripts": [{"class": "Recorder"}]}
    ])");
    ASSERT_TRUE(world().load(0));
    world().step(3);
    EXPECT_EQ(count("a: start"), 1u);
    EXPECT_LT(index_of("a: start"), index_of("a: physics"));
    EXPECT_LT(index_of("a: start"), index_of("a: frame"));
    EXPECT_EQ(count("a: frame"), 3u);
    EXPECT_EQ(count("sleeper: start"), 0u) << "an inactive object starts when it is first live";
    world().object("sleeper").set_active(true);
    world().step(1);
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
    EXPECT_LT(index_of("child: start"), index_of("child: frame"));
}

TEST_F(EngineTest, DelayedCallsRunOnGameTimeHoldAtScaleZeroAndSurviveDeactivation) {
    scene(0, R"([{"name": "a", "scripts": [{"class": "Recorder", "fields": {"act": "ping_after_1s"}}]}])");
    ASSERT_TRUE(world().load(0));
    world().run_seconds(0.5);
    world().object("a").set_active(false);  // delayed calls run on a deactivated object too
    world().engine().clock().set_time_scale(0);
    world().run_seconds(5);
    EXPECT_EQ(count("a: Ping"), 0u) << "a frozen clock holds delayed calls";
    world().engine().clock().set_time_scale(1);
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
    world().run_seconds(2);
    EXPECT_EQ(count("a: Ping"), 0u);
}

TEST_F(EngineTest, ADelayedCallToAMethodTheScriptLacksIsRefusedAtLoad) {
    scene(0, R"([{"name": "a"}])");
    scene(1, R"([{"name": "caller", "scripts": [{"class": "Misspelt"}]}])");
    ASSERT_TRUE(world().load(0));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(world().load(1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(world().scene_index(), 0);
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
    EXPECT_EQ(count("victim: frame"), 0u) << "a destroyed object fires no further hooks, even in the same step";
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
    EXPECT_EQ(count("z: frame"), 1u) << "the rest of the step still runs";
    EXPECT_EQ(world().scene_index(), 1);
    EXPECT_EQ(count("b: start"), 1u);
}

TEST_F(EngineTest, ASceneWithoutDataKeepsTheCurrentSceneAndSaysSo) {
    scene(0, R"([{"name": "a"}])");
    ASSERT_TRUE(world().load(0));
    testing::internal::CaptureStderr();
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
    journal.clear();
    Engine& e = world().engine();
    // 540 x 960 window: half a reference pixel per window pixel; centre at (270, 480).
    const float lx = 270 - 150, rx = 270 + 150, y = 480;
    e.pointer_down(1, lx, y);  // the UI button wins over the world object below it
    e.pointer_up(1, lx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "left: release", "left: click"}));
    journal.clear();

    e.pointer_down(2, lx, y);  // slides off and lifts over the other button
    e.pointer_move(2, rx, y);
    e.pointer_up(2, rx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "left: release"}));
    journal.clear();

    e.pointer_down(3, lx, y);  // two thumbs at once, lifted in the other order
    e.pointer_down(4, rx, y);
    e.pointer_up(3, lx, y);
    e.pointer_up(4, rx, y);
    EXPECT_EQ(journal, (std::vector<std::string>{"left: press", "right: press", "left: release", "left: click",
                                                 "right: release", "right: click"}));
    EXPECT_EQ(world().object("left").body(), nullptr) << "UI colliders are for touch, not physics";
    EXPECT_NE(world().object("under").body(), nullptr);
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
    world().run_seconds(2);
    EXPECT_EQ(count("ball: trigger coin"), 1u);
    EXPECT_EQ(count("coin: trigger ball"), 1u);
    EXPECT_EQ(count("ball: collision floor"), 1u);
    EXPECT_EQ(count("floor: collision ball"), 1u);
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
    EXPECT_EQ(ball.position().y, left_at);
    ball.set_active(true);
    world().step();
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
    rb->apply_impulse({4, 10});
    EXPECT_FLOAT_EQ(rb->velocity().x, 2);
    EXPECT_FLOAT_EQ(rb->velocity().y, 5);
}

TEST_F(EngineTest, FarRootsLeavePhysicsAndDrawingAndComeBackWhenNear) {
    templates(R"([{"name": "ledge", "sprite": {"image": "art/floor_green.svg", "size": [4, 0.5]},
                   "children": [{"name": "slab", "collider": {"shape": "box", "size": [4, 0.5]}},
                                {"name": "mover", "motion": {"amplitude": [1, 0], "period": 2},
                                 "collider": {"shape": "box", "size": [1, 0.2]}}]}])");
    scene(0, R"([{"name": "cam", "camera": {"half_width": 4}, "scripts": [{"class": "Recorder"}]},
                 {"name": "ball", "position": [0, 2], "body": {"type": "dynamic"}, "collider": {"shape": "circle", "radius": 0.4}},
                 {"name": "spawner", "scripts": [{"class": "Recorder", "fields": {"spawn": "ledge"}}]}])",
          "[0, 0]");
    ASSERT_TRUE(world().load(0));
    Scene& s = *world().engine().scene();
    TemplateDef& t = world().engine().library().find_template("ledge", "test");
    for (int i = 0; i < 200; ++i) s.instantiate(t, {0, 15.0f * i, 0});
    world().step();
    // Within 45 of the camera: the ledges at 0, 15, 30 and 45 (two bodies each) and the ball.
    EXPECT_EQ(s.physics().body_count(), 2 * 4 + 1);
    EXPECT_EQ(s.sleeping_root_count(), 200u - 4u);

    GameObject& cam = world().object("cam");
    cam.set_position({0, 1500, 0});
    world().step();
    EXPECT_EQ(s.physics().body_count(), 2 * 7) << "the ledges from 1455 to 1545 wake; the ball sleeps";
    DrawList far_list = world().engine().draw_list();

    cam.set_position({0, 0, 0});
    world().run_seconds(1.25);  // a moving ledge comes back where its path puts it
    GameObject* mover = nullptr;
    s.for_each_live_root([&](GameObject& r) {
        if (r.local_position().y == 0 && r.find_child("mover")) mover = r.find_child("mover");
    });
    ASSERT_NE(mover, nullptr);
    EXPECT_NEAR(mover->position().x, std::sin(2 * 3.14159265 * world().engine().clock().time() / 2), 0.1);
    EXPECT_EQ(far_list.items.size(), world().engine().draw_list().items.size());
}

TEST(ViewportTest, KeepsThePhoneShapeAndLetterboxesTheRest) {
    struct Case {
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
        EXPECT_NEAR(v.x * 2 + v.w, c.w, 0.01);
        // The whole reference layout fits inside the game area.
        EXPECT_LE(Viewport::reference_w * v.ui_scale(), v.w + 0.01);
        EXPECT_LE(Viewport::reference_h * v.ui_scale(), v.h + 0.01);
    }
}

}  // namespace
