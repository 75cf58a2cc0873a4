// The teeth that are drawn are the teeth that kill: every saw's blade, rasterised from its real
// artwork as the painter rasterises it (SDL_image, at the size it is drawn), reaches out to its
// collider's circle and no further, and nothing the ball passes through is drawn over a blade. A
// ball drawn touching a tooth dies; a ball that survives was drawn clear of the teeth. This test
// reads the artwork, so it may use SDL_image as the painter does.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "fixture.h"

namespace {

// How far the drawn blade may reach beyond (or fall short of) its collider, world units.
constexpr float tips_tolerance = 0.2f;
const char* colours[] = {"green", "violet", "yellow", "light_blue", "orange", "pink"};

// The reference screen is 1080 pixels wide: the pixels a world unit covers there.
float reference_ppu(GameWorld& w) { return 1080.0f / (2 * w.object("Main Camera").camera->half_width); }

// How far from the middle of an image the tips of a blade drawn `size` world units wide reach, in
// world units: the furthest pixel at least half opaque, rasterised at `ppu` pixels a unit.
float drawn_tips(const std::string& image, float size, float ppu) {
    std::ifstream in(std::string(BALLCLIMB_SOURCE_DIR "/assets/") + image, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    EXPECT_FALSE(svg.empty()) << image;
    const int px = static_cast<int>(std::lround(size * ppu));
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* drawn = rw ? IMG_LoadSizedSVG_RW(rw, px, px) : nullptr;
    if (rw) SDL_RWclose(rw);
    SDL_Surface* argb = drawn ? SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(drawn);
    if (!argb) {
        ADD_FAILURE() << "cannot rasterise " << image << ": " << IMG_GetError();
        return 0;
    }
    EXPECT_EQ(argb->w, px);
    EXPECT_EQ(argb->h, px);
    const float cx = static_cast<float>(argb->w) / 2, cy = static_cast<float>(argb->h) / 2;
    float reach = 0;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) >= 128)
                reach =
                    std::max(reach, std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy));
    }
    SDL_FreeSurface(argb);
    return reach / ppu;
}

// A blade as the scene data has it: its image and width, and the collider's radius.
struct Blade {
    std::string image;
    float size;
    float radius;
    auto operator<=>(const Blade&) const = default;
};

TEST(SawArt, TheBigBladesTeethLieOnTheirCollidersCircle) {
    GameWorld w;
    ASSERT_TRUE(w.load(3));
    std::set<Blade> blades;  // the four share one, rasterised once
    for (const char* name : {"Saw_1_Down", "Saw_2_Down", "Saw_3_Down", "Saw_4_Down"}) {
        SCOPED_TRACE(name);
        GameObject& saw = w.object(name);
        ASSERT_EQ(saw.shapes.size(), 1u);
        const ShapeDef& collider = saw.shapes[0];
        ASSERT_EQ(collider.kind, ShapeDef::Kind::circle);
        const GameObject* blade = saw.find_child(std::string(name) + "_blade");
        ASSERT_NE(blade, nullptr);
        ASSERT_TRUE(blade->sprite);
        EXPECT_EQ(blade->sprite->size.x, blade->sprite->size.y) << "a round blade";
        EXPECT_NEAR(blade->local_position().x, collider.offset.x, 1e-4f) << "drawn about the collider's centre";
        EXPECT_NEAR(blade->local_position().y, collider.offset.y, 1e-4f) << "drawn about the collider's centre";
        blades.insert({blade->sprite->image, blade->sprite->size.x, collider.radius});
    }
    for (const Blade& b : blades)
        EXPECT_NEAR(drawn_tips(b.image, b.size, reference_ppu(w)), b.radius, tips_tolerance) << b.image;
}

TEST(SawArt, TheFloorsSmallSawsTeethLieOnTheirCollidersCircle) {
    GameWorld w;
    ASSERT_TRUE(w.load(3));
    const float ppu = reference_ppu(w);
    // Every size of small saw the floors use, once.
    std::set<Blade> blades;
    std::function<void(const ObjectDef&)> collect = [&](const ObjectDef& d) {
        if (d.tag == "saw") {
            EXPECT_TRUE(d.sprite && d.shapes.size() == 1 && d.shapes[0].kind == ShapeDef::Kind::circle) << d.path;
            if (d.sprite && !d.shapes.empty()) {
                EXPECT_EQ(d.sprite->size.x, d.sprite->size.y) << d.path;
                EXPECT_EQ(d.shapes[0].offset, Vec2{}) << d.path << ": drawn about the collider's centre";
                blades.insert({d.sprite->image, d.sprite->size.x, d.shapes[0].radius});
            }
        }
        for (const ObjectDef& c : d.children) collect(c);
    };
    for (const char* colour : colours)
        for (int item = 0; item < 32; ++item) {
            char name[40];
            std::snprintf(name, sizeof name, "floor_%s_%02d", colour, item);
            collect(w.engine().library().find_template(name, "the saw art test").root);
        }
    ASSERT_GE(blades.size(), 3u) << "the floors' small saws come in several sizes";
    for (const Blade& b : blades) {
        SCOPED_TRACE(b.image + " " + std::to_string(b.size) + " wide");
        EXPECT_NEAR(drawn_tips(b.image, b.size, ppu), b.radius, tips_tolerance);
    }
}

// What a floor draws, by the tags of the game: the draw order of each kind a floor holds.
struct FloorOrders {
    std::map<std::string, std::set<int>> of_tag;
    void collect(const ObjectDef& d) {
        if (d.sprite) of_tag[d.tag].insert(d.order);
        for (const ObjectDef& c : d.children) collect(c);
    }
};

struct OverCase {
    std::string_view what;
    std::string_view tag;  // drawn by the floors
    bool under_small_saws;
};
const OverCase drawn_under_the_blades[] = {
    {"coins", "coin", true},
    {"emeralds", "emerald", true},
    {"boosters", "bust", true},
    {"score markers", "score+", true},
    {"ledges (a small saw sits behind its ledge)", "untagget", false},
};

TEST(SawArt, NothingOfTheFloorsIsDrawnOverTheBigBladeNorAnythingTheBallPassesOverASmallOne) {
    GameWorld w;
    ASSERT_TRUE(w.load(3));
    FloorOrders floors;
    for (const char* colour : colours)
        for (int item = 0; item < 32; ++item) {
            char name[40];
            std::snprintf(name, sizeof name, "floor_%s_%02d", colour, item);
            floors.collect(w.engine().library().find_template(name, "the saw art test").root);
        }
    const int big = w.object("Saw_2_Down").find_child("Saw_2_Down_blade")->order;
    const std::set<int>& small = floors.of_tag["saw"];
    ASSERT_FALSE(small.empty());
    for (const OverCase& c : drawn_under_the_blades) {
        SCOPED_TRACE(std::string(c.what));
        const std::set<int>& orders = floors.of_tag[std::string(c.tag)];
        ASSERT_FALSE(orders.empty()) << "the floors draw some";
        EXPECT_LT(*orders.rbegin(), big) << "under the big blade";
        if (c.under_small_saws) {
            EXPECT_LT(*orders.rbegin(), *small.begin()) << "under the small saws";
        }
    }
    EXPECT_LT(w.object("you_score").order, big) << "the record line";
    EXPECT_LT(*small.rbegin(), big);
    for (const char* over : {"Ball", "ball_1", "wall_left"}) EXPECT_GT(w.object(over).order, big) << over;
}

}  // namespace
