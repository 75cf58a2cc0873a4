// scripts/touch_areas.py checks every scene's buttons by laying the UI out as the engine does (the
// reference screen, the tallest phone, anchors, scales, colliders); it keeps its own copy of those
// rules. Here both place every touch area of every real scene, on the reference screen and on the
// tallest phone's, and a touch area placed differently fails, naming the scene, shape and object.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "platform/engine.h"

namespace {

// The script's screens, and windows far wider and far taller than any phone: the engine fits in
// them its widest game area (the reference screen's shape) and its tallest (the tallest phone's).
struct Window {
    const char* screen;  // as scripts/touch_areas.py names it in ASPECTS
    int w, h;
};
constexpr Window windows[] = {{"reference", 4000, 1920}, {"tallest", 900, 4000}};
constexpr int real_scenes[] = {0, 1, 2, 3, 4, 5, 6};
constexpr float tolerance = 0.5f;  // reference pixels
constexpr const char* box_parts[] = {"centre x", "centre y", "width", "height"};

// What the script says, by screen: name -> [centre x, centre y, width, height], reference
// pixels, y up from the centre.
nlohmann::json script_areas(int scene) {
    const std::string command = "python3 '" BALLCLIMB_SOURCE_DIR
                                "/scripts/touch_areas.py' --areas '" BALLCLIMB_SOURCE_DIR "/scenes/scene_" +
                                std::to_string(scene) + ".json'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;) out.append(buffer.data(), n);
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return nlohmann::json::parse(out, nullptr, false);
}

// The box around an object's colliders as the engine places them, in the script's terms.
std::array<float, 4> engine_area(const Engine& e, const GameObject& o) {
    const Viewport& v = e.viewport();
    const float s = v.ui_scale(), mid_x = v.x + v.w / 2, mid_y = v.y + v.h / 2;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const ShapeDef& shape : o.shapes) {
        const Vec2 half = shape.kind == ShapeDef::Kind::circle ? Vec2{shape.radius, shape.radius}
                                                               : Vec2{shape.size.x / 2, shape.size.y / 2};
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                Vec2 p = e.window_point(o, {shape.offset.x + sx * half.x, shape.offset.y + sy * half.y});
                float x = (p.x - mid_x) / s, y = (mid_y - p.y) / s;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    }
    return {(x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0};
}

TEST(TouchLayout, TheSceneCheckPlacesEveryTouchAreaWhereTheEngineDoes) {
    int compared = 0;
    for (int scene : real_scenes) {
        const nlohmann::json script = script_areas(scene);
        ASSERT_TRUE(script.is_object()) << "scene " << scene << ": scripts/touch_areas.py --areas gave no answer";
        for (const Window& win : windows) {
            SCOPED_TRACE("scene " + std::to_string(scene) + " on the " + win.screen + " screen");
            ASSERT_TRUE(script.contains(win.screen)) << "the script has no such screen";
            const nlohmann::json& said = script[win.screen];
            GameWorld w;
            ASSERT_TRUE(w.load(scene));
            w.engine().set_window_size(win.w, win.h);
            std::size_t touchable = 0;
            w.engine().scene()->for_each_object([&](GameObject& o) {
                if (o.layer != Layer::ui || o.shapes.empty()) return;
                ++touchable;
                ASSERT_TRUE(said.contains(o.name())) << o.name() << ": touchable, but not to the script";
                const std::array<float, 4> mine = engine_area(w.engine(), o);
                for (std::size_t i = 0; i < mine.size(); ++i)
                    EXPECT_NEAR(said[o.name()][i].get<float>(), mine[i], tolerance) << o.name() << ", " << box_parts[i];
                ++compared;
            });
            EXPECT_EQ(touchable, said.size()) << "the script finds other touchables";
        }
    }
    EXPECT_GT(compared, 100) << "the real scenes' buttons were compared";
}

}  // namespace
