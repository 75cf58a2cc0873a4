// Broken scene data is refused before the scene goes live, with a message naming the file, the
// object and the field; the current scene stays.
#include <optional>

#include <sys/stat.h>

#include "fixture.h"

namespace {

// Writes small scene files into temporary folders, loads them through a GameWorld and checks what
// is refused, what the refusal says and which scene is live afterwards. The tests of a refused
// load first load a valid scene 0, so that there is a current scene to keep, then capture stderr
// around the second load and search it for fragments of the message. The template tests go to the
// engine or its library directly and catch SceneError instead of reading stderr. The last test
// leaves the temporary folders aside and loads the scene files of the source tree.
struct BrokenCase {
    std::string_view what;
    std::string objects;  // the objects of scene 1
    // Each part is searched for on its own, so the order of the parts and the words between them
    // are free, but all must appear.
    std::vector<std::string> message_parts;
};

// An object with children nested `depth` deep.
std::string nested(int depth) {
    // The two halves grow in step, so the brackets balance at any depth: nested(1) gives [{"name":
    // "n", "children": [{"name": "leaf"}]}], and nested(0) the leaf alone.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += R"({"name": "n", "children": [)";
        close += "]}";
    }
    // A level adds two JSON nestings, an object and its array. With the file's own object, the
    // outer array and the leaf, nested(40) is 83 deep and nested(10000) is 20003 deep. The first
    // gets as far as a complaint about the field "children"; the second is refused by a limit on
    // arrays and objects in general, which names no field.
    return "[" + open + R"({"name": "leaf"})" + close + "]";
}

// Some rows look alike but test different rules. 1e400 and the thousand digits exceed the largest
// double, about 1.8e308, so the number itself is refused; 1e39 is a fine double and is refused by
// the range of the field "position". The five tiles all name the one object "t", so it is the
// entries of the list that are counted, not distinct objects. In the duplicate-name row the
// message gives the path "b/a" of the second "a", not only its name.
const BrokenCase broken_cases[] = {
    {"unknown script class",
     R"([{"name": "a", "scripts": [{"class": "Button_plya"}]}])",
     {"scenes/scene_1.json", "object \"a\"", "unknown script class \"Button_plya\""}},
    {"unknown field of a script",
     R"([{"name": "Button_play", "scripts": [{"class": "Button_play", "fields": {"clik": "click"}}]}])",
     {"object \"Button_play\"", "script \"Button_play\"", "field \"clik\"", "no such field"}},
    {"wrong type of a field",
     R"([{"name": "Button_play", "scripts": [{"class": "Button_play", "fields": {"game": "ten"}}]}])",
     {"field \"game\"", "expected an integer"}},
    {"dangling reference",
     R"([{"name": "m", "scripts": [{"class": "main_menu_controll", "fields": {"greenCoin": "nobody"}}]}])",
     {"object \"m\"", "field \"greenCoin\"", "no object named \"nobody\""}},
    {"label field on an object without a label",
     R"([{"name": "x"}, {"name": "m", "scripts": [{"class": "main_menu_controll", "fields": {"cashText": "x"}}]}])",
     {"field \"cashText\"", "has no label"}},
    {"unknown sound clip",
     R"([{"name": "Button_play", "scripts": [{"class": "Button_play", "fields": {"click": "klick"}}]}])",
     {"field \"click\"", "no sound clip \"klick\""}},
    {"missing image",
     R"([{"name": "a", "sprite": {"image": "art/none.svg"}}])",
     {"object \"a\"", "field \"sprite.image\"", "art/none.svg"}},
    {"duplicate name",
     R"([{"name": "a"}, {"name": "b", "children": [{"name": "a"}]}])",
     {"object \"b/a\"", "duplicate name \"a\""}},
    {"unknown object field",
     R"([{"name": "a", "positon": [0, 0]}])",
     {"object \"a\"", "field \"positon\"", "unknown field"}},
    {"bad vector", R"([{"name": "a", "position": [0]}])", {"field \"position\"", "expected [x, y]"}},
    {"bad colour",
     R"([{"name": "a", "sprite": {"image": "art/coin_green.svg", "colour": "red"}}])",
     {"field \"sprite.colour\"", "\"#rrggbb\""}},
    {"collider without a shape",
     R"([{"name": "a", "collider": {"radius": 1}}])",
     {"field \"collider.shape\"", "missing"}},
    {"press bound to a method nobody offers",
     R"([{"name": "c", "collider": {"shape": "box", "size": [1, 1]}, "on_press": {"object": "Button_play", "method": "Jump"}}, {"name": "Button_play", "scripts": [{"class": "Button_play"}]}])",
     {"object \"c\"", "field \"on_press.method\"", "\"Jump\""}},
    // The ad-tile spawner shows the tile at the position its draw names, one of four.
    {"an ad-tile spawner given three tiles",
     R"([{"name": "t0"}, {"name": "t1"}, {"name": "t2"}, {"name": "s", "scripts": [{"class": "adds_spawn", "fields": {"adds": ["t0", "t1", "t2"]}}]}])",
     {"scenes/scene_1.json", "object \"s\"", "script \"adds_spawn\"", "field \"adds\"", "lists 3 objects",
      "exactly 4"}},
    {"an ad-tile spawner given five tiles",
     R"([{"name": "t"}, {"name": "s", "scripts": [{"class": "adds_spawn", "fields": {"adds": ["t", "t", "t", "t", "t"]}}]}])",
     {"scenes/scene_1.json", "object \"s\"", "field \"adds\"", "lists 5 objects", "exactly 4"}},
    {"an ad-tile spawner given no list",
     R"([{"name": "s", "scripts": [{"class": "adds_spawn", "fields": {"adds": "t"}}]}])",
     {"object \"s\"", "field \"adds\"", "an array of 4 object names"}},
    {"not JSON at all", "[{\"name\": \"a\",,}]", {"scenes/scene_1.json", "not valid JSON"}},
    // Values the physics would abort on, and numbers no double holds.
    {"a number beyond a double",
     R"([{"name": "a", "position": [1e400, 0]}])",
     {"scenes/scene_1.json", "beyond the range of a double", "1e400"}},
    {"a thousand-digit number",
     R"([{"name": "a", "position": [)" + std::string(1000, '4') + R"(, 0]}])",
     {"scenes/scene_1.json", "beyond the range of a double"}},
    {"a position far out of any tower",
     R"([{"name": "a", "position": [1e39, 0], "collider": {"shape": "circle", "radius": 1}, "body": {"type": "dynamic"}}])",
     {"object \"a\"", "field \"position\"", "between -1000000 and 1000000"}},
    {"collinear polygon points",
     R"([{"name": "a", "collider": {"shape": "polygon", "points": [[0, 0], [1, 1], [2, 2]]}}])",
     {"object \"a\"", "field \"collider.points\"", "one line"}},
    {"polygon points that coincide",
     R"([{"name": "a", "collider": {"shape": "polygon", "points": [[0, 0], [0, 0], [1, 0]]}}])",
     {"object \"a\"", "field \"collider.points\"", "apart"}},
    {"a sliver of a polygon",
     R"([{"name": "a", "collider": {"shape": "polygon", "points": [[0, 0], [1, 0], [0.5, 0.000001]]}}])",
     {"object \"a\"", "field \"collider.points\"", "area"}},
    {"negative damping",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"type": "dynamic", "linear_damping": -1}}])",
     {"object \"a\"", "field \"body.linear_damping\"", "0 or more"}},
    {"negative density",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"type": "dynamic", "density": -2}}])",
     {"object \"a\"", "field \"body.density\"", "0 or more"}},
    {"negative friction",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"friction": -0.5}}])",
     {"object \"a\"", "field \"body.friction\"", "0 or more"}},
    // A bounce that gives back more than it took speeds the ball up at each touch.
    {"a restitution of a million",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"type": "dynamic", "restitution": 1e6}}])",
     {"object \"a\"", "field \"body.restitution\"", "from 0 (no bounce) to 1"}},
    {"a restitution just above 1",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"type": "dynamic", "restitution": 1.01}}])",
     {"object \"a\"", "field \"body.restitution\"", "found 1.01", "from 0 (no bounce) to 1"}},
    {"a collision group Box2D cannot hold",
     R"([{"name": "a", "collider": {"shape": "circle", "radius": 1}, "body": {"group": 40000}}])",
     {"object \"a\"", "field \"body.group\"", "-32768 to 32767"}},
    {"an integer field beyond an int",
     R"([{"name": "Button_play", "scripts": [{"class": "Button_play", "fields": {"game": 10000000000}}]}])",
     {"field \"game\"", "an integer from"}},
    {"children nested forty deep", nested(40), {"scenes/scene_1.json", "field \"children\"", "nest more than"}},
    {"children nested ten thousand deep", nested(10000), {"scenes/scene_1.json", "nests arrays and objects more than"}},
};

TEST(SceneDataTest, BrokenFilesAreRefusedWithFileObjectAndField) {
    for (const BrokenCase& c : broken_cases) {
        // A new folder for each row, so no file of an earlier row can be picked up.
        TempDir dir;
        dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
        // The objects are pasted in as raw text rather than built by a JSON writer, which is what
        // lets the row that is not JSON at all reach the loader.
        dir.write("scene_1.json", "{\"scene\": 1, \"objects\": " + c.objects + "}");
        GameWorld w(1, dir.path().string(), GameWorld::game_registry());
        // Scene 0 must be live first, or the check below that it stays would prove nothing.
        ASSERT_TRUE(w.load(0));
        // Capturing starts only after scene 0 has loaded, so nothing printed by that load can
        // supply a fragment looked for below.
        testing::internal::CaptureStderr();
        bool loaded = w.load(1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded) << c.what;
        // A false result alone would not show that the old scene survived; the index shows that
        // the refused load did not switch.
        EXPECT_EQ(w.scene_index(), 0) << c.what << ": the current scene stays";
        for (const std::string& part : c.message_parts)
            EXPECT_NE(err.find(part), std::string::npos) << c.what << ": message lacks " << part << "\n" << err;
    }
}

// A sound or an image whose place holds a pipe, a device or a folder is refused at load, by its
// path, without opening it: a pipe nobody writes to would hold the game.
TEST(SceneDataTest, ASoundOrImageThatIsNotARegularFileIsRefusedAndNothingBlocks) {
    // Chooses what is put in the place of the file before the load.
    enum class Kind { pipe, device, folder };
    // The field names the clip without folder or ending; the cases below place it as
    // sounds/klick.wav or sounds/klick.ogg, and the message must name the path that was found.
    const std::string sound =
        R"([{"name": "Button_play", "scripts": [{"class": "Button_play", "fields": {"click": "klick"}}]}])";
    const std::string image = R"([{"name": "a", "sprite": {"image": "art/odd.svg"}}])";
    struct Case {
        // The path is also expected in the message, so a case that changes one has to change the
        // other.
        std::string what, file;  // the file under the assets folder
        Kind kind;
        std::string objects;
        std::vector<std::string> message_parts;
    } cases[] = {
        {"a sound that is a pipe",
         "sounds/klick.wav",
         Kind::pipe,
         sound,
         {"object \"Button_play\"", "field \"click\"", "sounds/klick.wav", "is not a regular file (it is a pipe)"}},
        {"a sound that is a device",
         "sounds/klick.wav",
         Kind::device,
         sound,
         {"field \"click\"", "sounds/klick.wav", "is not a regular file (it is a device)"}},
        {"a sound that is a folder",
         "sounds/klick.ogg",
         Kind::folder,
         sound,
         {"field \"click\"", "sounds/klick.ogg", "is not a regular file (it is a folder)"}},
        {"an image that is a pipe",
         "art/odd.svg",
         Kind::pipe,
         image,
         {"object \"a\"", "field \"sprite.image\"", "art/odd.svg", "is not a regular file (it is a pipe)"}},
        {"an image that is a device",
         "art/odd.svg",
         Kind::device,
         image,
         {"field \"sprite.image\"", "art/odd.svg", "is not a regular file (it is a device)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A system without /dev/zero skips the device cases; the pipe and folder cases still run.
        if (c.kind == Kind::device && !std::filesystem::exists("/dev/zero")) continue;
        // Scenes and assets get separate folders, because the world takes them as separate
        // arguments.
        TempDir dir, assets;
        dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
        dir.write("scene_1.json", "{\"scene\": 1, \"objects\": " + c.objects + "}");
        const std::filesystem::path p = assets / c.file;
        // Neither mkfifo nor create_symlink makes missing parent folders, so sounds or art has to
        // exist first.
        std::filesystem::create_directories(p.parent_path());
        if (c.kind == Kind::pipe) {
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        } else if (c.kind == Kind::device) {
            // Making a real device node usually needs root, so a link to an existing one stands in
            // its place. The message must say "device", so the loader has to judge the target of
            // the link and not the link itself. Reading /dev/zero never reaches an end.
            std::filesystem::create_symlink("/dev/zero", p);
        } else {
            // The folder carries the full file name, ending included, so a check that the path
            // merely exists would accept it.
            std::filesystem::create_directories(p);
        }
        GameWorld w(1, dir.path().string(), GameWorld::game_registry(), {}, assets.path().string());
        ASSERT_TRUE(w.load(0));
        testing::internal::CaptureStderr();
        // Opening a pipe for reading waits until someone opens it for writing, and nobody does
        // here. A loader that opened the file before checking its kind would hang on this line
        // instead of failing an expectation.
        const bool loaded = w.load(1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(w.scene_index(), 0) << "the current scene stays";
        EXPECT_NE(err.find("scenes/scene_1.json"), std::string::npos) << err;
        for (const std::string& part : c.message_parts)
            EXPECT_NE(err.find(part), std::string::npos) << "message lacks " << part << "\n" << err;
    }
}

// Shows when a template's script fields are checked: scene 1 loads although the templates file
// holds a bad field, because scene 1 refers to no template. The error comes from check_template.
TEST(SceneDataTest, ATemplateIsCheckedWhenASceneRefersToIt) {
    TempDir dir;
    dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
    // The fault is 1.5 in "game", a field that takes an integer. The file is valid JSON and its
    // template can be found by name, so only the check of the fields can object.
    dir.write(
        "templates/floors.json",
        R"({"templates": [{"name": "floor_a", "children": [{"name": "coin", "scripts": [{"class": "Button_play", "fields": {"game": 1.5}}]}]}]})");
    dir.write("scene_1.json",
              R"({"scene": 1, "objects": [{"name": "a", "collider": {"shape": "box", "size": [1, 1]}}]})");
    GameWorld w(1, dir.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    ASSERT_TRUE(w.load(1));
    // Finding the template succeeds in spite of its bad field. It is outside the try block, so a
    // SceneError from here would fail the test rather than pass for the expected one.
    TemplateDef& t = w.engine().library().find_template("floor_a", "test");
    try {
        w.engine().check_template(t);
        // Reached only when nothing was thrown; without it a check that accepts the template would
        // pass the test unnoticed.
        FAIL() << "a broken template passed its check";
    } catch (const SceneError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("scenes/templates/floors.json"), std::string::npos) << m;
        // The path starts at the template's own root, as no scene object holds it here.
        EXPECT_NE(m.find("object \"floor_a/coin\""), std::string::npos) << m;
        EXPECT_NE(m.find("field \"game\""), std::string::npos) << m;
    }
}

TEST(SceneDataTest, TheCullReachOfASceneIsANumberAboveZero) {
    struct Case {
        // Pasted into the file as it is, so a string value brings its own quotes, as "far" does.
        std::string reach;          // the field's JSON; "" leaves it out
        // Empty for two reasons: the field was left out and the scene loads without a value, or
        // the load is refused and this is not looked at.
        std::optional<float> read;  // what the scene keeps when it loads
        std::string message;        // what the refusal says, when it is refused
    } cases[] = {
        {"", std::nullopt, ""},
        {"45", 45.0f, ""},
        {"2.5", 2.5f, ""},
        {"0", std::nullopt, "must be above 0"},
        {"-10", std::nullopt, "must be above 0"},
        {"\"far\"", std::nullopt, "expected a number"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
        // With an empty reach the whole field goes, comma included, giving {"scene": 1, "objects":
        // ...}; with 45 it becomes {"scene": 1, "cull_reach": 45, "objects": ...}.
        dir.write("scene_1.json", "{\"scene\": 1, " + (c.reach.empty() ? "" : "\"cull_reach\": " + c.reach + ", ") +
                                      "\"objects\": [{\"name\": \"a\"}]}");
        GameWorld w(1, dir.path().string(), GameWorld::game_registry());
        ASSERT_TRUE(w.load(0));
        testing::internal::CaptureStderr();
        const bool loaded = w.load(1);
        const std::string err = testing::internal::GetCapturedStderr();
        // An empty message doubles as the expectation that the scene loads.
        EXPECT_EQ(loaded, c.message.empty()) << c.reach << ": " << err;
        if (loaded) {
            // A field left out must read back as no value, not as some default number. 45 and 2.5
            // are exact in a float, so comparing for equality is sound.
            EXPECT_EQ(w.engine().scene()->cull_reach(), c.read) << c.reach;
        } else {
            EXPECT_NE(err.find("scenes/scene_1.json"), std::string::npos) << err;
            EXPECT_NE(err.find("field \"cull_reach\""), std::string::npos) << err;
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
    }
}

TEST(SceneDataTest, AnySceneIndexWithAFileLoadsAndOneWithoutSaysWhichFileIsMissing) {
    TempDir dir;
    dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
    // Index 12 leaves a gap after 0, so a loader that counted files or stopped at the first
    // missing number would not find it.
    dir.write("scene_12.json", R"({"scene": 12, "objects": [{"name": "far"}]})");
    GameWorld w(1, dir.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    EXPECT_TRUE(w.load(12));
    EXPECT_EQ(w.scene_index(), 12);
    // 7 lies between the two scenes that exist, and -1 must be treated as a missing file too: the
    // message names scenes/scene_-1.json.
    for (int missing : {7, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(w.load(missing));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.scene_index(), 12) << "the current scene stays";
        EXPECT_NE(err.find("scenes/scene_" + std::to_string(missing) + ".json"), std::string::npos) << err;
        EXPECT_NE(err.find("no such file"), std::string::npos) << err;
    }
}

// Data can be valid in each field and still give the physics a shape it would abort on, once
// the parents' scales are applied: such a collider is left out, said once, and the scene runs.
TEST(SceneDataTest, AColliderThatItsParentsScaleFlattensIsLeftOutAndSaidOnce) {
    TempDir dir;
    dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
    // The parent's scale of [1, 0] turns the 1 by 1 box into 1 by 0, and moves the wedge's corner
    // (0, 1) onto (0, 0), so neither has any area left. The circle "fine" sits outside that parent
    // and keeps its shape.
    dir.write("scene_1.json", R"({"scene": 1, "objects": [{"name": "flat", "scale": [1, 0], "children": [
        {"name": "box", "collider": {"shape": "box", "size": [1, 1]}, "body": {"type": "dynamic"}},
        {"name": "wedge", "collider": {"shape": "polygon", "points": [[0, 0], [1, 0], [0, 1]]}}]},
        {"name": "fine", "collider": {"shape": "circle", "radius": 0.5}, "body": {"type": "dynamic"}}]})");
    GameWorld w(1, dir.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.load(1));
    // Simulates while stderr is still captured, so a message repeated at each step would be caught
    // along with those of the load.
    w.run_seconds(1);
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* name : {"\"box\"", "\"wedge\""}) {
        EXPECT_NE(err.find(name), std::string::npos) << err;
        // The first and the last occurrence are the same place only when the name appears exactly
        // once.
        EXPECT_EQ(err.find(name), err.rfind(name)) << "said once: " << err;
    }
    EXPECT_EQ(err.find("\"fine\""), std::string::npos) << err;
    // The circle is a dynamic body with nothing beneath it, so it falls as long as the physics
    // keeps stepping.
    EXPECT_LT(w.object("fine").position().y, -1) << "the rest of the scene simulates";
}

// Templates that cannot be read are the cause of every load that wants one, not only the first.
TEST(SceneDataTest, ABrokenTemplateFileIsNamedByEveryLoadThatWantsATemplate) {
    TempDir dir;
    dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
    // 1e400 fits no double, so the file already fails when it is read, before any template can be
    // looked up in it.
    dir.write("templates/floors.json", R"({"templates": [{"name": "floor_a", "position": [1e400, 0]}]})");
    GameWorld w(1, dir.path().string(), GameWorld::game_registry());
    ASSERT_TRUE(w.load(0));
    // Repeated because the first failure must not leave the library believing its templates were
    // read: a later call would then report an unknown template and hide the broken file.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            // The second argument says who wants the template, and the message must repeat it next
            // to the file that is at fault.
            w.engine().library().find_template("floor_a", "scenes/scene_3.json");
            FAIL() << "a template came out of a broken file";
        } catch (const SceneError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("scenes/scene_3.json"), std::string::npos) << m;
            EXPECT_NE(m.find("floors.json"), std::string::npos) << m;
            EXPECT_NE(m.find("beyond the range of a double"), std::string::npos) << m;
        }
    }
}

// The template files can be read one a call ahead of the load that needs them (the app reads one
// a frame while its launch screen shows). The load then finds what it would have read itself,
// and a broken file gives every load the message it gives when the load reads it.
TEST(SceneDataTest, TemplateFilesReadAheadOneACallServeTheLoadsAsIfTheyReadThem) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "the second file is broken" : "all files fine");
        TempDir dir;
        dir.write("scene_0.json", R"({"scene": 0, "objects": [{"name": "start"}]})");
        dir.write("templates/a.json", R"({"templates": [{"name": "floor_a"}]})");
        dir.write("templates/b.json", broken ? R"({"templates": [{"name": "floor_b", "position": [1e400, 0]}]})"
                                             : R"({"templates": [{"name": "floor_b"}]})");
        dir.write("templates/c.json", R"({"templates": [{"name": "floor_c"}]})");
        GameWorld w(1, dir.path().string(), GameWorld::game_registry());
        SceneLibrary& library = w.engine().library();
        // One file a call, in name order, until none is left; a broken file ends the reading.
        const int reads = broken ? 2 : 3;
        for (int i = 0; i < reads; ++i) EXPECT_TRUE(library.read_templates_ahead()) << "call " << i;
        EXPECT_FALSE(library.read_templates_ahead());
        // With b broken, all three names are refused with b's message, even floor_a, whose own
        // file was read without trouble before it. One bad file spoils the whole set of templates.
        for (const char* name : {"floor_a", "floor_b", "floor_c"}) {
            SCOPED_TRACE(name);
            if (!broken) {
                EXPECT_EQ(library.find_template(name, "test").name, name);
                continue;
            }
            try {
                library.find_template(name, "scenes/scene_3.json");
                FAIL() << "a template came out of a broken file";
            } catch (const SceneError& e) {
                const std::string m = e.what();
                EXPECT_NE(m.find("b.json"), std::string::npos) << m;
                EXPECT_NE(m.find("beyond the range of a double"), std::string::npos) << m;
            }
        }
    }
}

TEST(SceneDataTest, TheGamesOwnScenesAllLoad) {
    // Made without arguments, unlike the worlds above, so no temporary folder is involved.
    GameWorld w;
    for (int index = 0; index <= 6; ++index) {
        // Numbers without a scene file are passed over, so a gap between 0 and 6 is no failure. A
        // new scene above 6 is tested only once the bound is raised.
        if (!std::filesystem::exists(std::string(BALLCLIMB_SOURCE_DIR "/scenes/scene_") + std::to_string(index) +
                                     ".json"))
            continue;
        // One world loads them in turn, so each load after the first also replaces a live scene.
        // EXPECT rather than ASSERT lets the remaining scenes be tried after one fails.
        EXPECT_TRUE(w.load(index)) << "scene " << index;
    }
}

}  // namespace
