// A scene read once is kept: a later load of it gives the same data as a fresh read of the file,
// a file changed since is read again, and a broken file is refused, with file, object and field,
// on every load that wants it.
#include <chrono>
#include <sstream>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Everything the data says of an object and its children, as text, to compare two reads.
void describe(const ObjectDef& o, std::ostream& out) {
    auto v2 = [&](Vec2 v) { out << v.x << ',' << v.y << ' '; };
    auto colour = [&](Colour c) { out << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ' '; };
    out << o.path << " tag " << o.tag << " active " << o.active << " layer " << int(o.layer) << " anchor "
        << int(o.anchor) << " at " << o.position.x << ',' << o.position.y << ',' << o.position.z << " scale "
        << o.scale.x << ',' << o.scale.y << ',' << o.scale.z << " angle " << o.angle_deg << " order " << o.order;
    if (o.sprite) {
        out << " sprite " << o.sprite->image << ' ' << o.sprite->spin << ' ';
        v2(o.sprite->size);
        colour(o.sprite->colour);
    }
    if (o.label) {
        out << " label " << o.label->text << ' ' << o.label->size << ' ' << int(o.label->align) << ' ';
        v2(o.label->box);
        colour(o.label->colour);
    }
    for (const ShapeDef& s : o.shapes) {
        out << " shape " << int(s.kind) << ' ' << s.radius << ' ' << s.angle_deg << ' ' << s.trigger << ' ';
        v2(s.size);
        v2(s.offset);
        for (Vec2 p : s.points) v2(p);
    }
    out << " body " << o.body.has_value() << " motion " << o.motion.has_value() << " camera " << o.camera.has_value()
        << " sound " << o.sound;
    for (const std::string& k : o.keys) out << " key " << k;
    if (o.on_press) out << " press " << o.on_press->object << '.' << o.on_press->method;
    for (const ScriptDef& s : o.scripts) out << " script " << s.class_name << ' ' << s.fields.dump();
    out << '\n';
    for (const ObjectDef& c : o.children) describe(c, out);
}

std::string describe(const SceneDef& d) {
    std::ostringstream out;
    out << d.index << ' ' << d.file << ' ' << d.title << ' ' << int(d.background.r) << ',' << int(d.background.g) << ','
        << int(d.background.b) << ' ' << d.gravity.x << ',' << d.gravity.y << ' '
        << (d.cull_reach ? *d.cull_reach : -1.0f) << '\n';
    for (const ObjectDef& o : d.objects) describe(o, out);
    return out.str();
}

// What read_scene threw, or "" when it read the scene.
std::string refusal(SceneLibrary& library, int index) {
    try {
        library.read_scene(index);
        return "";
    } catch (const SceneError& e) {
        return e.what();
    }
}

// Sets a file's modification time, to the second.
void set_written(const fs::path& p, long seconds) {
    fs::last_write_time(p, fs::file_time_type() + std::chrono::seconds(seconds));
}

const std::string assets = BALLCLIMB_SOURCE_DIR "/assets";

TEST(SceneCacheTest, EveryGameSceneReadAgainIsTheSceneAFreshReadGives) {
    SceneLibrary kept(BALLCLIMB_SOURCE_DIR "/scenes", assets);
    for (int index = 0; index <= 6; ++index) {
        const std::string first = describe(kept.read_scene(index));
        SceneDef again = kept.read_scene(index);
        again.objects.clear();  // what one load does to its copy is not the next load's
        SceneLibrary fresh(BALLCLIMB_SOURCE_DIR "/scenes", assets);
        const std::string read_fresh = describe(fresh.read_scene(index));
        EXPECT_GT(first.size(), 100u) << "scene " << index;
        EXPECT_EQ(describe(kept.read_scene(index)), read_fresh) << "scene " << index;
        EXPECT_EQ(first, read_fresh) << "scene " << index;
    }
}

TEST(SceneCacheTest, AFileIsKnownByItsSizeAndTimeAndReadAgainWhenEitherChanged) {
    TempDir dir;
    const fs::path file = dir / "scene_1.json";
    auto write = [&](const std::string& title, long written) {
        dir.write("scene_1.json", R"({"scene": 1, "title": ")" + title + R"(", "objects": [{"name": "a"}]})");
        set_written(file, written);
    };
    SceneLibrary library(dir.path().string(), assets);
    write("one", 1000);
    EXPECT_EQ(library.read_scene(1).title, "one");
    // The same size and time: the file is taken to be the one read (what a load from the kept
    // data gives; a writer that keeps both is not looked for).
    write("two", 1000);
    EXPECT_EQ(library.read_scene(1).title, "one");
    write("two", 1001);
    EXPECT_EQ(library.read_scene(1).title, "two") << "a new time: read again";
    write("three!", 1001);
    EXPECT_EQ(library.read_scene(1).title, "three!") << "a new size: read again";
    fs::remove(file);
    EXPECT_NE(refusal(library, 1).find("scene 1 has no data"), std::string::npos) << "a file gone is gone";
}

TEST(SceneCacheTest, ABrokenFileIsRefusedOnEveryLoadAndItsMendReadAtOnce) {
    TempDir dir;
    const fs::path file = dir / "scene_1.json";
    SceneLibrary library(dir.path().string(), assets);
    dir.write("scene_1.json", R"({"scene": 1, "objects": [{"name": "a", "position": [0, 0]}]})");
    set_written(file, 1000);
    ASSERT_EQ(refusal(library, 1), "");
    dir.write("scene_1.json", R"({"scene": 1, "objects": [{"name": "a", "position": [0]}]})");
    set_written(file, 1001);
    for (int load = 0; load < 2; ++load) {
        const std::string said = refusal(library, 1);
        EXPECT_NE(said.find("scenes/scene_1.json"), std::string::npos) << said;
        EXPECT_NE(said.find("object \"a\""), std::string::npos) << said;
        EXPECT_NE(said.find("field \"position\""), std::string::npos) << said;
    }
    dir.write("scene_1.json", R"({"scene": 1, "objects": [{"name": "b", "position": [0, 0]}]})");
    set_written(file, 1001);  // the broken file's time: a broken read was never kept
    ASSERT_EQ(refusal(library, 1), "");
    EXPECT_EQ(library.read_scene(1).objects.at(0).name, "b");
}

TEST(SceneCacheTest, AnImageGoneSinceTheSceneWasReadIsRefusedByName) {
    TempDir dir;
    dir.write("art/dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)");
    dir.write("scenes/scene_1.json", R"({"scene": 1, "objects": [{"name": "d", "sprite": {"image": "art/dot.svg"}}]})");
    SceneLibrary library((dir / "scenes").string(), dir.path().string());
    ASSERT_EQ(refusal(library, 1), "");
    fs::remove(dir / "art/dot.svg");
    const std::string said = refusal(library, 1);
    EXPECT_NE(said.find("object \"d\": field \"sprite.image\""), std::string::npos) << said;
    EXPECT_NE(said.find("art/dot.svg"), std::string::npos) << said;
}

}  // namespace
