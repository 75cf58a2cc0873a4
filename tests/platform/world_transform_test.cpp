// An object's world transform is kept between calls; whatever changes its place, or the place of
// anything above it, is seen at once by it and by everything under it.
#include <cmath>
#include <functional>
#include <memory>

#include "fixture.h"
#include "platform/script.h"

namespace {

// Three deep: base (at 10, 0, scale 2) > arm (at 1, 0) > hand (at 1, 0); hand is at 14, 0 with
// scale 2. A dynamic body "weight" in a holder (at 0, 5) with a child "tag" 1 to its right.
constexpr const char* tree_scene = R"({"scene": 0, "gravity": [0, -10], "objects": [
    {"name": "base", "position": [10, 0], "scale": 2, "children": [
        {"name": "arm", "position": [1, 0], "children": [{"name": "hand", "position": [1, 0]}]}]},
    {"name": "holder", "position": [0, 5], "children": [
        {"name": "weight", "body": {"type": "dynamic"}, "collider": {"shape": "circle", "radius": 0.5},
         "children": [{"name": "tag", "position": [1, 0]}]}]}]})";

// What a case does to the tree once every object's transform has been read (and so kept).
struct TransformChangeCase {
    const char* what;
    std::function<void(GameWorld&)> change;
    const char* watched;
    // Where the watched object is then, in the world, and its world scale along x.
    float x, y, scale_x;
};

const TransformChangeCase transform_change_cases[] = {
    {"nothing changes: the kept transform is the walked one", [](GameWorld&) {}, "hand", 14, 0, 2},
    {"the grandparent moved",
     [](GameWorld& w) {
         w.object("base").set_local_position({0, 3, 0});
     },
     "hand", 4, 3, 2},
    {"the parent moved",
     [](GameWorld& w) {
         w.object("arm").set_local_position({2, 1, 0});
     },
     "hand", 16, 2, 2},
    {"the grandparent scaled",
     [](GameWorld& w) {
         w.object("base").set_local_scale({3, 3, 1});
     },
     "hand", 16, 0, 3},
    {"the parent placed in the world under a moved grandparent",
     [](GameWorld& w) {
         w.object("base").set_local_position({0, 0, 0});
         w.object("arm").set_position({4, 6, 0});
     },
     "hand", 6, 6, 2},
    // Five units, give or take the steps' integration.
    {"the body above it fell for a second (its place written back by the physics)",
     [](GameWorld& w) { w.run_seconds(1); }, "tag", 1, -0.06f, 1},
};

TEST(WorldTransformTest, AChangeAboveAnObjectMovesItAtOnce) {
    for (const TransformChangeCase& c : transform_change_cases) {
        SCOPED_TRACE(c.what);
        TempDir files;
        files.write("scenes/scene_0.json", tree_scene);
        GameWorld w(1, (files / "scenes").string(), GameWorld::game_registry());
        ASSERT_TRUE(w.load(0));
        for (const char* name : {"base", "arm", "hand", "holder", "weight", "tag"}) w.object(name).position();
        c.change(w);
        const GameObject& o = w.object(c.watched);
        const float tolerance = std::string(c.watched) == "tag" ? 0.1f : 1e-5f;
        EXPECT_NEAR(o.position().x, c.x, tolerance);
        EXPECT_NEAR(o.position().y, c.y, tolerance);
        EXPECT_FLOAT_EQ(o.world_scale().x, c.scale_x);
        // Its own frame goes through the same transform, there and back.
        const Vec3 p = o.point_to_world({0, 0, 0});
        EXPECT_FLOAT_EQ(p.x, o.position().x);
        EXPECT_FLOAT_EQ(p.y, o.position().y);
    }
}

TEST(WorldTransformTest, AnObjectDestroyedLeavesItsParentAndStandsAtItsOwnPlace) {
    TempDir files;
    files.write("scenes/scene_0.json", tree_scene);
    GameWorld w(1, (files / "scenes").string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    GameObject& arm = w.object("arm");
    EXPECT_FLOAT_EQ(arm.position().x, 12);
    const std::shared_ptr<GameObject> kept = arm.shared_from_this();
    w.engine().scene()->destroy(arm);
    w.step();
    ASSERT_EQ(kept->parent(), nullptr);
    EXPECT_FLOAT_EQ(kept->position().x, 1) << "no longer under the base at 10, scale 2";
    EXPECT_FLOAT_EQ(kept->world_scale().x, 1);
    EXPECT_FLOAT_EQ(kept->find_child("hand")->position().x, 2) << "and what it carries goes with it";
}

}  // namespace

// Scene::find keeps its answers while the tree stands as it was: an object made or destroyed is
// seen by the next search of its name, a miss included.
TEST(SceneFindTest, ANameFindsTheFirstLiveObjectOfItAfterEveryChange) {
    TempDir files;
    files.write("scenes/scene_0.json", R"({"scene": 0, "gravity": [0, 0], "objects": [{"name": "box"}]})");
    files.write("scenes/templates/test.json", R"({"templates": [{"name": "spark"}]})");
    GameWorld w(1, (files / "scenes").string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    Scene& scene = *w.engine().scene();
    const TemplateDef& spark = w.engine().library().find_template("spark", "test");
    EXPECT_EQ(scene.find("spark"), nullptr);
    GameObject* first = scene.instantiate(spark, {5, 0, 0});
    EXPECT_EQ(scene.find("spark"), first) << "made after a miss";
    GameObject* second = scene.instantiate(spark, {6, 0, 0});
    EXPECT_EQ(scene.find("spark"), first) << "the first made is still the first";
    scene.destroy(*first);
    EXPECT_EQ(scene.find("spark"), second) << "passed over once destroyed";
    w.step();
    EXPECT_EQ(scene.find("spark"), second) << "and once removed";
    scene.destroy(*second);
    w.step();
    EXPECT_EQ(scene.find("spark"), nullptr);
}
