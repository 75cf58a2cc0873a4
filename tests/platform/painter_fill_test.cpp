// The painter's fill, drawn into a software surface: sprites turned as on a GPU (triangles cut to
// what shows) leave out what an opaque disc hides, and a raster longer than a texture may be is
// copied pixel for pixel.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/sdl/sdl_painter.h"

namespace fs = std::filesystem;

namespace {

struct Surface {
    SDL_Surface* s = nullptr;
    SDL_Renderer* r = nullptr;
    Surface(int w, int h) {
        s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
    }
    ~Surface() {
        if (r) SDL_DestroyRenderer(r);
        if (s) SDL_FreeSurface(s);
    }
    Uint32 at(int x, int y) const {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
    }
};

int channel_gap(Uint32 a, Uint32 b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

DrawItem image(const std::string& path, float cx, float cy, float w, float h, float angle = 0) {
    DrawItem it;
    it.kind = DrawItem::Kind::image;
    it.image = path;
    it.cx = cx, it.cy = cy, it.w = w, it.h = h;
    it.angle_deg = angle;
    it.colour = Colour{255, 255, 255, 255};
    return it;
}

DrawList list_of(int w, int h, float vx, float vy, float vw, float vh) {
    DrawList list;
    list.window_w = w, list.window_h = h;
    list.view_x = vx, list.view_y = vy, list.view_w = vw, list.view_h = vh;
    list.background = Colour{0, 0, 0, 255};
    return list;
}

class PainterFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(0), 0);
        dir_ = fs::temp_directory_path() / ("ballclimb_painter_fill_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        assets_ = std::make_unique<AssetStore>(dir_.string(), false);
    }
    void TearDown() override {
        assets_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
    std::unique_ptr<AssetStore> assets_;
};

// A sprite turned as on a GPU is cut to its painted disc, the view and what later opaque discs
// leave: the fill shrinks by what the disc hides, the disc still shows whole over it and nothing is
// drawn outside the view. (Here SDL's software renderer draws the triangles, which it samples less
// exactly than a GPU: the picture itself is compared on a GPU, by hand.)
TEST_F(PainterFillTest, TurnedOnAGpuWhatAnOpaqueDiscHidesIsNotFilled) {
    // Four coloured quarters inside a painted disc, and an opaque disc to lay over them.
    std::ofstream(dir_ / "quarters.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 40\">"
           "<path d=\"M20 20 L20 0 A20 20 0 0 0 0 20 Z\" fill=\"#ff0000\"/>"
           "<path d=\"M20 20 L40 20 A20 20 0 0 0 20 0 Z\" fill=\"#00ff00\"/>"
           "<path d=\"M20 20 L0 20 A20 20 0 0 0 20 40 Z\" fill=\"#0000ff\"/>"
           "<path d=\"M20 20 L20 40 A20 20 0 0 0 40 20 Z\" fill=\"#ffff00\"/></svg>";
    std::ofstream(dir_ / "disc.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" "
                                        "viewBox=\"0 0 40 40\"><circle cx=\"20\" cy=\"20\" r=\"19\" "
                                        "fill=\"#ffffff\"/></svg>";
    struct Case {
        const char* what;
        float view_x, view_y, view_w, view_h;
        float cx, cy, size, angle;
        float disc_x, disc_y, disc_size;
    };
    const Case cases[] = {
        {"a disc over its middle", 0, 0, 200, 150, 100, 75, 140, 30, 100, 75, 80},
        {"a disc over one edge, past a half turn", 0, 0, 200, 150, 100, 75, 140, 215, 140, 60, 90},
        {"four views wide, a disc over the part seen", 0, 0, 200, 150, 100, 500, 900, 77, 90, 120, 100},
        {"letterboxed, the disc across the view's edge", 20, 10, 160, 130, 100, 40, 160, -50, 40, 20, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawList list = list_of(200, 150, c.view_x, c.view_y, c.view_w, c.view_h);
        list.items.push_back(image("quarters.svg", c.cx, c.cy, c.size, c.size, c.angle));
        Surface got(200, 150);
        ASSERT_TRUE(got.r);
        Painter gpu(got.r, *assets_, {}, true);
        gpu.draw(list);
        const double alone = gpu.fill_screens();
        list.items.push_back(image("disc.svg", c.disc_x, c.disc_y, c.disc_size, c.disc_size));
        gpu.draw(list);  // the disc's raster, now made, hides what it covers from here on
        gpu.draw(list);
        SDL_RenderFlush(got.r);
        const double covered = gpu.fill_screens();
        int inked = 0, disc_off = 0, outside_view = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const Uint32 p = got.at(x, y);
                const bool in_view =
                    x >= c.view_x && x < c.view_x + c.view_w && y >= c.view_y && y < c.view_y + c.view_h;
                const float dx = static_cast<float>(x) + 0.5f - c.disc_x, dy = static_cast<float>(y) + 0.5f - c.disc_y;
                const float r = c.disc_size * 0.5f * 0.9f;
                if (in_view && (p & 0xffffff) != 0) ++inked;
                if (in_view && dx * dx + dy * dy < r * r && channel_gap(p, 0xffffff) > 3) ++disc_off;
                if (!in_view && (p & 0xffffff) != 0) ++outside_view;
            }
        EXPECT_GT(inked, 2000) << "hardly anything drawn";
        EXPECT_EQ(disc_off, 0) << "pixels inside the disc not the disc's";
        EXPECT_EQ(outside_view, 0) << "drawn outside the view";
        // The disc adds its own box, and takes at least half its area from the turned sprite.
        const double view = static_cast<double>(c.view_w) * c.view_h;
        const double disc_box = static_cast<double>(c.disc_size) * c.disc_size / view;
        EXPECT_LT(covered, alone + disc_box * 0.6) << "filled " << covered << " with the disc, " << alone << " without";
    }
}

// The wall at 1080x1920 is 6000 pixels tall: longer than a texture may be, it is cut into tiles,
// and copied at its drawn size it is its own raster pixel for pixel, on either path.
TEST_F(PainterFillTest, ARasterLongerThanATextureIsCopiedPixelForPixel) {
    // Stripes seven rows tall, of three colours: a stretch or a seam between tiles shows.
    const int tall = 6000;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"6000\" viewBox=\"0 0 6 6000\">";
    const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
    for (int y = 0, i = 0; y < tall; y += 7, ++i)
        svg += "<rect y=\"" + std::to_string(y) + "\" width=\"6\" height=\"7\" fill=\"" + colours[i % 3] + "\"/>";
    std::ofstream(dir_ / "stripes.svg") << svg << "</svg>";
    const Uint32 rgb[] = {0xff0000, 0x00ff00, 0x0000ff};
    for (const bool as_gpu : {false, true}) {
        SCOPED_TRACE(as_gpu ? "as on a GPU" : "software");
        Surface out(10, tall);
        ASSERT_TRUE(out.r);
        Painter painter(
            out.r, *assets_, [s = out.s] { return s; }, as_gpu);
        DrawList list = list_of(10, tall, 0, 0, 10, static_cast<float>(tall));
        list.items.push_back(image("stripes.svg", 5, static_cast<float>(tall) / 2, 6, static_cast<float>(tall)));
        painter.draw(list);
        SDL_RenderFlush(out.r);
        int wrong = 0, first_wrong = -1;
        for (int y = 0; y < tall; ++y)
            if (channel_gap(out.at(4, y), rgb[(y / 7) % 3]) > 3 && wrong++ == 0) first_wrong = y;
        EXPECT_EQ(wrong, 0) << "rows off their stripe's colour, the first at " << first_wrong;
    }
}

}  // namespace
