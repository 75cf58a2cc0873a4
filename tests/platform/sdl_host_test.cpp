// The SDL host, headless: what save_screenshot draws, event translation and audio loading.
// This is the SDL layer's own test, so it may use SDL to read PNGs back and to push events.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_host.h"

namespace fs = std::filesystem;

namespace {

// Pixels lie row by row with no padding, four bytes each in R, G, B, A order. A failed read leaves
// the default 0 by 0 with an empty vector, so callers check the size before they probe.
struct Pixels {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // There is no bounds check: x must be below w and y below h. In a 300-wide picture the pixel
    // (50, 100) starts at byte (100 * 300 + 50) * 4 = 120200.
    Colour at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
        return Colour{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Failures are recorded with ADD_FAILURE, which does not stop the test, and an empty Pixels comes
// back. The caller's own ASSERT on the size is what keeps it from indexing into nothing.
Pixels read_png(const fs::path& file) {
    Pixels p;
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) {
        ADD_FAILURE() << "cannot read " << file << ": " << IMG_GetError();
        return p;
    }
    // RGBA32 names a byte order rather than a packed integer, so on any machine the bytes come out
    // as R, G, B, A and can be copied straight into Pixels. The conversion makes a new surface,
    // which is why the loaded one can go before the result is checked.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        ADD_FAILURE() << "cannot convert " << file;
        return p;
    }
    p.w = rgba->w;
    p.h = rgba->h;
    p.rgba.resize(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4);
    // Copied a row at a time because a surface's pitch may be wider than w * 4; one block copy
    // would then carry the padding along and slant the picture.
    for (int y = 0; y < p.h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, p.w * 4,
                    p.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w) * 4);
    SDL_FreeSurface(rgba);
    return p;
}

// Compares channel by channel, so a gap of 3 in each of the three still passes by default. Alpha
// is ignored, and a tolerance of 0 asks for the exact colour.
bool near(Colour a, Colour b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string str(Colour c) {
    // Alpha is left out, as near() does not compare it either.
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

constexpr Colour kBlack{0, 0, 0, 255};
constexpr Colour kMagenta{255, 0, 255, 255};

// The position is the centre, not a corner: cx 40 with w 80 covers x 0 to 80.
DrawItem rect_item(float cx, float cy, float w, float h, Colour c) {
    DrawItem it;
    it.kind = DrawItem::Kind::rect;
    it.cx = cx, it.cy = cy, it.w = w, it.h = h;
    it.colour = c;
    return it;
}
// Built on rect_item, so the colour given there becomes the image's tint; white leaves the
// artwork's own colours as they are.
DrawItem image_item(std::string path, float cx, float cy, float w, float h, Colour tint) {
    DrawItem it = rect_item(cx, cy, w, h, tint);
    it.kind = DrawItem::Kind::image;
    it.image = std::move(path);
    return it;
}
// The text is white, and px is the size asked for. Text too long for w is expected to come out
// smaller, as the alignment test checks.
DrawItem text_item(std::string text, float cx, float cy, float w, float h, float px, TextAlign align) {
    DrawItem it = rect_item(cx, cy, w, h, Colour{255, 255, 255, 255});
    it.kind = DrawItem::Kind::text;
    it.text = std::move(text);
    it.font_px = px;
    it.align = align;
    return it;
}

// Each test gets its own asset folder and its own host, so rasters, loaded clips and "already
// reported" marks do not pass from one test to the next.
class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("ballclimb_sdl_host_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "art");
        std::ofstream(dir_ / "art" / "square.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
               "viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#ffffff\"/></svg>";
        HostOptions options;
        options.headless = true;
        options.assets_dir = dir_.string();
        host_ = SdlHost::create(options);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use host_
        // without a null check.
        ASSERT_NE(host_, nullptr);
        host_->poll_events();  // whatever SDL queued while starting
    }
    void TearDown() override {
        // The host goes before the folder it reads its assets from. The error_code overload keeps
        // a failed removal from throwing out of TearDown.
        host_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Draws through save_screenshot and reads the PNG back, so a test sees what was really
    // written. Each call overwrites the same file, but the returned Pixels holds its own copy. The
    // size checks here are EXPECTs: a caller that probes pixels must ASSERT the size itself.
    Pixels shoot(const DrawList& list) {
        const fs::path png = dir_ / "shot.png";
        EXPECT_TRUE(host_->save_screenshot(list, png.string()));
        Pixels p = read_png(png);
        EXPECT_EQ(p.w, list.window_w);
        EXPECT_EQ(p.h, list.window_h);
        return p;
    }
    // The view covers the whole window, so nothing is letterboxed. The background stays at
    // DrawList's default, which is why tests compare with list.background rather than a fixed
    // colour.
    static DrawList blank_list(int w, int h) {
        DrawList list;
        list.window_w = w;
        list.window_h = h;
        list.view_x = 0, list.view_y = 0;
        list.view_w = static_cast<float>(w), list.view_h = static_cast<float>(h);
        return list;
    }

    fs::path dir_;
    std::unique_ptr<SdlHost> host_;
};

TEST_F(SdlHostTest, ScreenshotDrawsBackgroundClipRectImageAndText) {
    DrawList list;
    list.window_w = 300, list.window_h = 400;
    // The view is smaller than the window on all four sides: it spans x 20 to 280 and y 40 to 360,
    // and what lies around it must stay black.
    list.view_x = 20, list.view_y = 40, list.view_w = 260, list.view_h = 320;
    list.background = Colour{30, 30, 46, 255};
    const Colour red{200, 40, 40, 255}, green{40, 200, 90, 255};
    // The rect reaches across the view's left edge (x 0..80, view from x 20).
    list.items.push_back(rect_item(40, 100, 80, 40, red));
    list.items.push_back(image_item("art/square.svg", 200, 120, 60, 60, green));
    list.items.push_back(text_item("Hello", 150, 260, 200, 50, 32, TextAlign::center));
    const Pixels p = shoot(list);
    ASSERT_EQ(p.w, 300);

    struct Probe {
        const char* what;
        int x, y;
        Colour expected;
    };
    // The red rect spans x 0 to 80 and y 80 to 120, so x 22 is just inside the view and x 10 is
    // cut off. The svg spans x 170 to 230 and y 90 to 150: (173, 93) is three pixels in from its
    // corner and (200, 160) ten below its edge.
    const Probe probes[] = {
        {"rect inside the view", 50, 100, red},
        {"rect near the view edge", 22, 110, red},
        {"rect clipped off left of the view", 10, 100, kBlack},
        {"above the view", 150, 20, kBlack},
        {"below the view", 150, 380, kBlack},
        {"right of the view", 290, 200, kBlack},
        {"empty view", 150, 330, list.background},
        {"tinted white svg, centre", 200, 120, green},
        {"tinted white svg, near its corner", 173, 93, green},
        {"just outside the svg", 200, 160, list.background},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(near(p.at(probe.x, probe.y), probe.expected))
            << probe.what << " at " << probe.x << "," << probe.y << ": got " << str(p.at(probe.x, probe.y)) << ", want "
            << str(probe.expected);

    // Counts inked pixels inside the text's own box, x 50 to 250 and y 235 to 285, instead of
    // comparing glyphs, whose exact shapes depend on the font and its smoothing.
    int ink = 0;
    for (int y = 235; y < 285; ++y)
        for (int x = 50; x < 250; ++x)
            if (!near(p.at(x, y), list.background, 20)) ++ink;
    EXPECT_GT(ink, 150) << "the text box shows hardly any text";
}

// What SDL's own software renderer draws for one turned image on black, clipped to the view:
// the look the painter's own turning keeps.
Pixels sdl_turned(const fs::path& svg, const DrawList& list, const DrawItem& item) {
    Pixels p;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, list.window_w, list.window_h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_RWops* rw = SDL_RWFromFile(svg.string().c_str(), "rb");  // the loader leaves it open
    // Rasterised at the size it is drawn, so that the reference shows the turn alone and no
    // scaling is mixed into it.
    SDL_Surface* raster = rw ? IMG_LoadSizedSVG_RW(rw, static_cast<int>(item.w), static_cast<int>(item.h)) : nullptr;
    if (rw) SDL_RWclose(rw);
    SDL_Texture* texture = r && raster ? SDL_CreateTextureFromSurface(r, raster) : nullptr;
    // One check covers the whole chain: without a renderer or a raster the texture is null too.
    // The code still runs on to the clean-up, and the empty Pixels returned fails the caller's
    // size check.
    if (!texture) {
        ADD_FAILURE() << "cannot draw the reference: " << SDL_GetError();
    } else {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        const SDL_Rect view{static_cast<int>(list.view_x), static_cast<int>(list.view_y), static_cast<int>(list.view_w),
                            static_cast<int>(list.view_h)};
        SDL_RenderSetClipRect(r, &view);
        // From centre to top-left corner: the saw case, centre (80, 420) and size 640, starts at
        // (-240, 100). The null centre passed below makes SDL turn the image about the middle of
        // this rectangle.
        const SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
        SDL_RenderCopyExF(r, texture, nullptr, &dst, item.angle_deg, nullptr, SDL_FLIP_NONE);
        // SDL may queue drawing commands. Without the flush, the surface's pixels could be read
        // before the image has reached them.
        SDL_RenderFlush(r);
        p.w = target->w;
        p.h = target->h;
        p.rgba.resize(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4);
        for (int y = 0; y < p.h; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(target->pixels) + y * target->pitch, p.w * 4,
                        p.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w) * 4);
    }
    // Order matters: destroying a renderer frees its textures as well, so the texture goes first,
    // and the surface goes last because the renderer draws into it.
    if (texture) SDL_DestroyTexture(texture);
    if (raster) SDL_FreeSurface(raster);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
    return p;
}

// The software renderer turns only the part of a sprite inside the view (a saw three screens
// wide shows a band of teeth); what it draws must look as SDL's turning of the whole sprite does.
TEST_F(SdlHostTest, TurnedImagesLookAsSdlTurnsThemWhateverPartIsSeen) {
    // Four coloured quarters, so that a turn the wrong way, or about the wrong point, shows.
    std::ofstream(dir_ / "art" / "quarters.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 40\">"
           "<rect width=\"20\" height=\"20\" fill=\"#ff0000\"/><rect x=\"20\" width=\"20\" height=\"20\" "
           "fill=\"#00ff00\"/><rect y=\"20\" width=\"20\" height=\"20\" fill=\"#0000ff\"/>"
           "<circle cx=\"30\" cy=\"30\" r=\"9\" fill=\"#ffffff\"/></svg>";
    struct Case {
        const char* what;
        float view_x, view_y, view_w, view_h;
        float cx, cy, size, angle;
        // Prepared as a turning sprite first: the software renderer keeps its raster without a
        // texture and turns it itself, even at rest.
        bool prepared_turning = false;
    };
    const Case cases[] = {
        {"prepared to turn, at rest", 0, 0, 160, 120, 80, 60, 70, 0, true},
        {"prepared to turn, turned", 0, 0, 160, 120, 80, 60, 70, 50, true},
        {"inside the view, a small turn", 0, 0, 160, 120, 80, 60, 80, 12},
        {"inside the view, past a half turn", 0, 0, 160, 120, 80, 60, 80, 200},
        {"a negative angle", 0, 0, 160, 120, 80, 60, 80, -75},
        {"across the view's right edge", 0, 0, 160, 120, 150, 60, 90, 33},
        {"letterboxed view, across its top", 20, 10, 120, 100, 80, 15, 90, 140},
        {"four views wide, only its top seen (a saw)", 0, 0, 160, 120, 80, 420, 640, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawList list = blank_list(160, 120);
        list.background = kBlack;
        list.view_x = c.view_x, list.view_y = c.view_y, list.view_w = c.view_w, list.view_h = c.view_h;
        DrawItem item = image_item("art/quarters.svg", c.cx, c.cy, c.size, c.size, Colour{255, 255, 255, 255});
        // Only a copy of the item gets the angle of 1, so the list that is shot keeps the case's
        // own angle. For the case at rest, angle 0, this call is what marks the sprite as one that
        // turns.
        if (c.prepared_turning) {
            DrawList sprites = list;
            sprites.items.push_back(item);
            sprites.items.back().angle_deg = 1;  // as a scene lists a sprite that spins
            host_->prepare(sprites);
        }
        item.angle_deg = c.angle;
        list.items.push_back(item);
        // Both pictures are made from the same list and item, so only the way of turning differs.
        // Were both reads to fail, the sizes would match at zero, but the check on inked pixels
        // below would still catch it.
        const Pixels got = shoot(list), want = sdl_turned(dir_ / "art" / "quarters.svg", list, item);
        ASSERT_EQ(got.rgba.size(), want.rgba.size());
        // Sampling may differ by a fraction of a texel, so colour edges may differ by a pixel;
        // everything else must match.
        int inked = 0, off = 0, outside_view = 0;
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x) {
                // Three tolerances for three questions: 8 tells ink from black in the reference,
                // 48 forgives the blending at smooth edges, and 0 outside the view lets not even a
                // faint pixel through.
                const Colour g = got.at(x, y), w = want.at(x, y);
                if (!near(w, kBlack, 8)) ++inked;
                if (!near(g, w, 48)) ++off;
                const bool in_view =
                    x >= c.view_x && x < c.view_x + c.view_w && y >= c.view_y && y < c.view_y + c.view_h;
                if (!in_view && !near(g, kBlack, 0)) ++outside_view;
            }
        EXPECT_GT(inked, 500) << "the reference shows hardly any of the sprite";
        // The limit grows with the sprite. At size 80 the three filled quarters cover 4800 pixels
        // and the disc of radius 18 about 1018, so roughly 290 of some 5800 may differ. A wrong
        // turn moves whole quarters and goes far past that.
        EXPECT_LT(off, inked / 20) << off << " of " << inked << " pixels differ from SDL's turning";
        EXPECT_EQ(outside_view, 0) << "drawn outside the view";
    }
}

TEST_F(SdlHostTest, TextIsAlignedInItsBoxAndShrunkToFit) {
    struct Case {
        const char* text;
        TextAlign align;
        float box_w;
        bool fills_box;  // too long for the box: shrunk until it just fits
    };
    const Case cases[] = {
        {"Hi", TextAlign::left, 300, false},
        {"Hi", TextAlign::center, 300, false},
        {"Hi", TextAlign::right, 300, false},
        {"A label far too long for its little box", TextAlign::center, 200, true},
        {"A label far too long for its little box", TextAlign::left, 200, true},
    };
    constexpr float kRow = 80, kPx = 36, kCx = 200;
    // One picture holds all the cases, one band of 80 pixels each, so five cases make it 400 tall.
    // The boxes are 60 tall and centred in their bands, which leaves 10 pixels free above and
    // below.
    DrawList list = blank_list(400, static_cast<int>(kRow) * static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        list.items.push_back(text_item(cases[i].text, kCx, kRow * (static_cast<float>(i) + 0.5f), cases[i].box_w, 60,
                                       kPx, cases[i].align));
    const Pixels p = shoot(list);
    ASSERT_EQ(p.w, 400);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.text) + " align " + std::to_string(static_cast<int>(c.align)));
        // The bounds start inside out, so the first inked pixel sets all four. If none is found
        // max_x stays at -1, which the ASSERT below turns into "no text drawn".
        int min_x = p.w, max_x = -1, min_y = p.h, max_y = -1;
        const int row_top = static_cast<int>(kRow * static_cast<float>(i));
        for (int y = row_top; y < row_top + static_cast<int>(kRow); ++y)
            for (int x = 0; x < p.w; ++x)
                if (!near(p.at(x, y), list.background, 40)) {
                    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
                }
        ASSERT_GE(max_x, 0) << "no text drawn";
        // A 300-wide box spans x 50 to 350 and a 200-wide one x 100 to 300. One pixel of slack on
        // either side allows for smoothed glyph edges.
        const float left = kCx - c.box_w / 2, right = kCx + c.box_w / 2;
        const float row_centre = kRow * (static_cast<float>(i) + 0.5f);
        EXPECT_GE(min_x, left - 1);
        EXPECT_LE(max_x, right + 1);
        // The measured middle is that of the ink, not of the line of type: "Hi" has nothing below
        // the baseline. A quarter of the font size, 9 pixels, covers that shift.
        EXPECT_NEAR((min_y + max_y) / 2.0f, row_centre, kPx * 0.25f) << "not centred vertically";
        if (c.fills_box) {
            // The edge checks above already bound the width from above; this one bounds it from
            // below. In a 200-wide box the text must span more than 170 pixels, so shrinking it
            // far too much fails as well.
            EXPECT_GT(max_x - min_x, c.box_w * 0.85f) << "shrunk more than needed";
        } else if (c.align == TextAlign::left) {
            EXPECT_LE(min_x, left + 8);
            // Being near the left edge is not enough: "Hi" must also end before the centre, so
            // text stretched across its box would fail.
            EXPECT_LT(max_x, kCx);
        } else if (c.align == TextAlign::right) {
            EXPECT_GE(max_x, right - 8);
            EXPECT_GT(min_x, kCx);
        } else {
            EXPECT_NEAR((min_x + max_x) / 2.0f, kCx, 4.0f);
        }
    }
}

TEST_F(SdlHostTest, MissingImageDrawsMagentaAndIsReportedOncePerPath) {
    DrawList list = blank_list(200, 100);
    list.items.push_back(image_item("art/nowhere.png", 50, 50, 40, 40, Colour{}));
    list.items.push_back(image_item("art/nowhere.svg", 150, 50, 40, 40, Colour{}));
    // The capture spans both shots, so a report repeated by the second one would be counted.
    testing::internal::CaptureStderr();
    Pixels first = shoot(list);
    Pixels second = shoot(list);
    const std::string messages = testing::internal::GetCapturedStderr();
    // The second shot matters as much as the first: once a path has been reported, it must go on
    // being drawn as missing rather than vanish.
    for (const Pixels* p : {&first, &second}) {
        ASSERT_EQ(p->w, 200);
        EXPECT_TRUE(near(p->at(50, 50), kMagenta)) << str(p->at(50, 50));
        EXPECT_TRUE(near(p->at(150, 50), kMagenta)) << str(p->at(150, 50));
        EXPECT_TRUE(near(p->at(100, 50), list.background)) << str(p->at(100, 50));
    }
    for (const char* name : {"nowhere.png", "nowhere.svg"}) {
        int lines = 0;
        std::istringstream in(messages);
        // Counts lines, not occurrences, so one message may name the path twice and still count as
        // one report.
        for (std::string line; std::getline(in, line);)
            if (line.find(name) != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1) << name << " should be reported once in: " << messages;
    }
}

// A device or a folder in an image's place is refused before it is read (a device never ends),
// said as such once, and drawn as a missing image.
TEST_F(SdlHostTest, AnImageThatIsNotARegularFileIsRefusedAndDrawsMagenta) {
    struct Case {
        std::string rel;
        bool device;  // else a folder
    } cases[] = {{"art/zero.png", true}, {"art/folder.png", false}, {"art/folder.svg", false}};
    // The three images sit side by side, centred at x 50, 150 and 250, so each can be probed
    // apart.
    DrawList list = blank_list(300, 100);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.device) {
            if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
            // Through the link the path has an ordinary image name inside the asset folder, yet
            // opens a device; the name alone cannot tell the host what it is.
            fs::create_symlink("/dev/zero", dir_ / c.rel);
        } else {
            fs::create_directories(dir_ / c.rel);
        }
        list.items.push_back(image_item(c.rel, 50.0f + 100.0f * static_cast<float>(i), 50, 40, 40, Colour{}));
    }
    testing::internal::CaptureStderr();
    Pixels p = shoot(list);
    shoot(list);
    const std::string messages = testing::internal::GetCapturedStderr();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].rel);
        EXPECT_TRUE(near(p.at(50 + 100 * static_cast<int>(i), 50), kMagenta));
        const std::string said =
            cases[i].rel + ": is not a regular file (it is a " + (cases[i].device ? "device" : "folder") + ")";
        // This check has to stand beside the next one: if the text were absent, find and rfind
        // would both give npos and compare equal.
        EXPECT_NE(messages.find(said), std::string::npos) << messages;
        EXPECT_EQ(messages.find(said), messages.rfind(said)) << "said once: " << messages;
    }
}

TEST_F(SdlHostTest, TranslatesTouchMouseKeyAndWindowEvents) {
    int w = 0, h = 0;
    host_->drawable_size(w, h);
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    // Round sizes make the touch cases easy to follow: a finger at (0.25, 0.5) must come out as
    // 250, 1000 in pixels. Width and height differ, so swapped axes show.
    host_->set_offscreen_size(1000, 2000);
    host_->drawable_size(w, h);
    ASSERT_EQ(w, 1000);
    ASSERT_EQ(h, 2000);

    using K = HostEvent::Kind;
    // Touch positions are fractions of the window from 0 to 1, while the mouse helpers below take
    // pixels. The empty braces zero the fields a case does not set.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x, e.tfinger.y = y;
        return e;
    };
    auto button = [](Uint32 type, Uint32 which, Uint8 which_button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which, e.button.button = which_button;
        e.button.x = x, e.button.y = y;
        return e;
    };
    auto motion = [](Uint32 which, int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x, e.motion.y = y;
        return e;
    };
    auto key = [](Uint32 type, SDL_Keycode sym, Uint8 repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    };
    auto window = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    };
    auto plain = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    auto ptr = [](K kind, long long id, float x, float y) {
        HostEvent ev;
        ev.kind = kind, ev.finger = id, ev.x = x, ev.y = y;
        return ev;
    };
    auto keyev = [](K kind, const char* name) {
        HostEvent ev;
        ev.kind = kind, ev.key = name;
        return ev;
    };
    auto simple = [](K kind) {
        HostEvent ev;
        ev.kind = kind;
        return ev;
    };

    struct Case {
        const char* what;
        SDL_Event in;
        std::vector<HostEvent> out;
    };
    // The order of the rows is part of the test, because the host remembers whether the left
    // button is down. The same kind of motion event gives nothing before the press, a move of
    // finger -1 while it is held, and nothing again after the release. An empty list means the
    // event must be dropped.
    const Case cases[] = {
        {"finger down, normalised to pixels",
         finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f),
         {ptr(K::pointer_down, 7, 250, 1000)}},
        {"second finger, independent", finger(SDL_FINGERDOWN, 9, 1.0f, 0.0f), {ptr(K::pointer_down, 9, 1000, 0)}},
        {"finger move", finger(SDL_FINGERMOTION, 7, 0.5f, 0.75f), {ptr(K::pointer_move, 7, 500, 1500)}},
        {"finger up", finger(SDL_FINGERUP, 9, 0.1f, 0.2f), {ptr(K::pointer_up, 9, 100, 400)}},
        {"mouse move with no button down", motion(0, 5, 5), {}},
        {"mouse synthesised from touch", button(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, SDL_BUTTON_LEFT, 3, 3), {}},
        {"right button", button(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_RIGHT, 3, 3), {}},
        {"left button down is finger -1",
         button(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_LEFT, 10, 20),
         {ptr(K::pointer_down, -1, 10, 20)}},
        {"drag", motion(0, 30, 40), {ptr(K::pointer_move, -1, 30, 40)}},
        {"drag synthesised from touch", motion(SDL_TOUCH_MOUSEID, 1, 1), {}},
        {"left button up", button(SDL_MOUSEBUTTONUP, 0, SDL_BUTTON_LEFT, 31, 41), {ptr(K::pointer_up, -1, 31, 41)}},
        {"mouse move after release", motion(0, 50, 50), {}},
        {"left arrow", key(SDL_KEYDOWN, SDLK_LEFT, 0), {keyev(K::key_down, "left")}},
        {"key repeat", key(SDL_KEYDOWN, SDLK_LEFT, 1), {}},
        {"left arrow up", key(SDL_KEYUP, SDLK_LEFT, 0), {keyev(K::key_up, "left")}},
        {"right arrow", key(SDL_KEYDOWN, SDLK_RIGHT, 0), {keyev(K::key_down, "right")}},
        {"a", key(SDL_KEYDOWN, SDLK_a, 0), {keyev(K::key_down, "a")}},
        {"d up", key(SDL_KEYUP, SDLK_d, 0), {keyev(K::key_up, "d")}},
        {"space", key(SDL_KEYDOWN, SDLK_SPACE, 0), {keyev(K::key_down, "space")}},
        {"enter", key(SDL_KEYDOWN, SDLK_RETURN, 0), {keyev(K::key_down, "return")}},
        {"the keypad's enter", key(SDL_KEYDOWN, SDLK_KP_ENTER, 0), {keyev(K::key_down, "return")}},
        {"escape", key(SDL_KEYDOWN, SDLK_ESCAPE, 0), {keyev(K::key_down, "escape")}},
        {"Android back", key(SDL_KEYDOWN, SDLK_AC_BACK, 0), {keyev(K::key_down, "escape")}},
        {"unmapped key", key(SDL_KEYDOWN, SDLK_q, 0), {}},
        {"focus lost", window(SDL_WINDOWEVENT_FOCUS_LOST), {simple(K::focus_lost)}},
        {"focus gained", window(SDL_WINDOWEVENT_FOCUS_GAINED), {simple(K::focus_gained)}},
        {"minimised", window(SDL_WINDOWEVENT_MINIMIZED), {simple(K::background)}},
        {"restored", window(SDL_WINDOWEVENT_RESTORED), {simple(K::foreground)}},
        {"size changed", window(SDL_WINDOWEVENT_SIZE_CHANGED), {simple(K::resized)}},
        {"window moved", window(SDL_WINDOWEVENT_MOVED), {}},
        {"app will enter background", plain(SDL_APP_WILLENTERBACKGROUND), {simple(K::background)}},
        {"app entered background", plain(SDL_APP_DIDENTERBACKGROUND), {simple(K::background)}},
        {"app entered foreground", plain(SDL_APP_DIDENTERFOREGROUND), {simple(K::foreground)}},
        {"quit", plain(SDL_QUIT), {simple(K::quit)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event e = c.in;
        // SDL returns 1 when the event was queued and 0 when a filter dropped it, so anything but
        // 1 would make the translation check meaningless.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        // Polling after each push empties the queue, so the size check sees just this row's event,
        // and one that should have been dropped cannot surface in a later row.
        const std::vector<HostEvent> got = host_->poll_events();
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.out[i].kind);
            EXPECT_EQ(got[i].key, c.out[i].key);
            // Finger and position mean something for pointer events alone. The key is compared for
            // every kind, and is left at its default in the rows that name none.
            if (got[i].kind == K::pointer_down || got[i].kind == K::pointer_move || got[i].kind == K::pointer_up) {
                EXPECT_EQ(got[i].finger, c.out[i].finger);
                EXPECT_FLOAT_EQ(got[i].x, c.out[i].x);
                EXPECT_FLOAT_EQ(got[i].y, c.out[i].y);
            }
        }
    }
}

TEST_F(SdlHostTest, AudioLoadsClipsOnceAndRefusesMissingFiles) {
    // A 0.1 s mono 16-bit silent WAV.
    const int samples = 2205;
    // RIFF numbers are little-endian, so the low byte goes first whatever the machine: 22050, or
    // 0x5622, is written as 22 56 00 00.
    auto u32 = [](std::ofstream& o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](std::ofstream& o, std::uint16_t v) {
        o.put(static_cast<char>(v & 0xff));
        o.put(static_cast<char>(v >> 8));
    };
    {
        // The stream lives in its own block so that it is flushed and closed before the clip is
        // loaded.
        std::ofstream o(dir_ / "pop.wav", std::ios::binary);
        o << "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36, plus 2205 samples of 2 bytes, in total 4446.
        u32(o, 36 + samples * 2);
        o << "WAVEfmt ";
        // In order: a 16-byte format body, PCM, one channel, 22050 samples a second, 44100 bytes a
        // second, 2 bytes a frame and 16 bits a sample. The byte rate and frame size follow from
        // the others, so a change of rate or depth must change them too.
        u32(o, 16), u16(o, 1), u16(o, 1), u32(o, 22050), u32(o, 44100), u16(o, 2), u16(o, 16);
        o << "data";
        u32(o, samples * 2);
        for (int i = 0; i < samples; ++i) u16(o, 0);
    }
    AudioOut& audio = host_->audio();
    const int by_relative = audio.load("pop.wav");
    // The absolute path must load as well, but the test does not ask that it share the id of the
    // relative one.
    const int by_absolute = audio.load((dir_ / "pop.wav").string());
    EXPECT_GE(by_relative, 0);
    EXPECT_GE(by_absolute, 0);
    EXPECT_EQ(audio.load("pop.wav"), by_relative) << "the same clip loaded twice";
    testing::internal::CaptureStderr();
    const int missing = audio.load("no_such_clip.wav");
    // A device never ends and a folder holds no sound: neither is opened.
    fs::create_directories(dir_ / "folder.wav");
    const bool have_zero = fs::exists("/dev/zero");
    if (have_zero) fs::create_symlink("/dev/zero", dir_ / "zero.wav");
    const int folder = audio.load("folder.wav");
    // Where /dev/zero is absent the result is set to -1 by hand, so the check on the id holds and
    // only the check on the message needs its own condition.
    const int zero = have_zero ? audio.load("zero.wav") : -1;
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, -1);
    EXPECT_NE(message.find("no_such_clip.wav"), std::string::npos) << message;
    EXPECT_EQ(folder, -1);
    EXPECT_NE(message.find("folder.wav: it is not a regular file (it is a folder)"), std::string::npos) << message;
    EXPECT_EQ(zero, -1);
    if (have_zero) {
        EXPECT_NE(message.find("zero.wav: it is not a regular file (it is a device)"), std::string::npos) << message;
    }
    // More plays than mixer channels, muted and not, and ids it never handed out.
    for (int i = 0; i < 40; ++i) audio.play(by_relative);
    audio.set_muted(true);
    audio.play(by_absolute);
    audio.set_muted(false);
    // These ids must be ignored. There is nothing to assert: the test passes if the calls return.
    audio.play(-1);
    audio.play(1000);
}

// A sound file that is there but does not decode plays as silence, said once: the scene that
// names it still loads. Only a file that cannot be read at all is refused.
TEST_F(SdlHostTest, AClipThatDoesNotDecodePlaysAsSilenceAndIsSaidOnce) {
    // The driver hint is read when SDL's audio starts, so it has to be set before that. The dummy
    // driver needs no sound card.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        // The inner block destroys the SdlAudio before the SDL_QuitSubSystem below, which balances
        // the test's own SDL_InitSubSystem.
        SdlAudio audio(SdlAudio::Device::open, false, dir_.string());
        ASSERT_TRUE(audio.is_open()) << "the dummy driver always opens";
        std::ofstream(dir_ / "broken.wav", std::ios::binary) << "RIFF\x10\x00\x00\x00WAVEjunk, not a sound";
        testing::internal::CaptureStderr();
        const int broken = audio.load("broken.wav");
        const int again = audio.load("broken.wav");
        const int missing = audio.load("no_such_clip.wav");
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_GE(broken, 0) << message;
        // The clip that failed to decode keeps its id, so a second load finds it again instead of
        // decoding, and reporting, anew.
        EXPECT_EQ(again, broken);
        EXPECT_EQ(missing, -1);
        const std::string said = "cannot decode sound";
        ASSERT_NE(message.find(said), std::string::npos) << message;
        EXPECT_EQ(message.find(said), message.rfind(said)) << "said once: " << message;
        EXPECT_NE(message.find("broken.wav"), std::string::npos) << message;
        EXPECT_NE(message.find("silence"), std::string::npos) << message;
        for (int i = 0; i < 3; ++i) audio.play(broken);  // plays nothing, harms nothing
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A game started muted opens no sound device (nor SDL's audio) until the sound is turned on.
TEST_F(SdlHostTest, AMutedGameOpensNoSoundDeviceUntilTheSoundIsTurnedOn) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    {
        // The second argument starts it muted. The load, the play and the repeated mute that
        // follow are all calls that must not open the device by themselves.
        SdlAudio audio(SdlAudio::Device::open, true, dir_.string());
        const int clip = audio.load("no_such_clip.wav");
        audio.play(clip);
        audio.set_muted(true);
        EXPECT_FALSE(audio.is_open());
        // SDL_WasInit speaks for the whole process, so this also needs the fixture's headless
        // host, still alive here, to have left SDL's audio off.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio started while muted";
        audio.set_muted(false);
        EXPECT_TRUE(audio.is_open()) << "the dummy driver always opens";
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

// The artwork a scene prepared at its load is never rasterised in a frame: not in the first
// that shows it, nor when it comes back after many frames without it (a saw rising into view
// again), nor after another scene (the menu between two games), nor when it was prepared ahead of
// its scene. Artwork that was never prepared
// is rasterised when first drawn and dropped once unused for a while.
TEST_F(SdlHostTest, PreparedArtworkIsNeverRasterisedInAFrame) {
    std::ofstream(dir_ / "art" / "big.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
           "<circle cx=\"5\" cy=\"5\" r=\"5\" fill=\"#ff8000\"/></svg>";
    struct Case {
        const char* what;
        bool prepared;
        int frames_without;  // frames drawn without it before it shows again
        bool other_scene;    // another scene's artwork prepared in between
        int rasters_in_frames;
        bool ahead = false;  // first prepared ahead, while another scene showed
    };
    // The row never prepared expects 2: one raster in the first frame that shows it, and another
    // after 300 frames without it, because the first was dropped in between. The last row has no
    // ordinary prepare at all, so its 0 rests on the artwork prepared ahead.
    const Case cases[] = {
        {"prepared, shown at once", true, 0, false, 0},
        {"prepared, back after 300 frames without it", true, 300, false, 0},
        {"prepared, back after another scene", true, 300, true, 0},
        {"never prepared, back after 300 frames without it", false, 300, false, 2},
        {"prepared ahead of its scene only", false, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host per case starts with no rasters kept; otherwise an earlier case's big.svg
        // would serve the later ones. The old host is gone before the new one is created.
        host_.reset();
        HostOptions options;
        options.headless = true;
        options.assets_dir = dir_.string();
        host_ = SdlHost::create(options);
        ASSERT_NE(host_, nullptr);
        DrawList scene = blank_list(200, 300);
        // At 400 pixels across and centred at (100, 290), it covers y 90 to 490 in a window 300
        // tall: partly in view, like a saw rising from below.
        scene.items.push_back(image_item("art/big.svg", 100, 290, 400, 400, Colour{255, 255, 255, 255}));
        scene.items.back().angle_deg = 1;
        if (c.ahead) host_->prepare(scene, ArtworkWanted::later);
        if (c.prepared) host_->prepare(scene);
        // The count is taken after the prepare calls, so rasters asked for at the load are not
        // held against the frames.
        const std::uint64_t at_load = host_->rasters_made();
        EXPECT_TRUE(host_->render_offscreen(scene));
        for (int i = 0; i < c.frames_without; ++i) {
            if (c.other_scene && i == c.frames_without / 2) {
                DrawList menu = blank_list(200, 300);
                menu.items.push_back(image_item("art/square.svg", 100, 150, 50, 50, Colour{255, 255, 255, 255}));
                host_->prepare(menu);
            }
            EXPECT_TRUE(host_->render_offscreen(blank_list(200, 300)));
        }
        // This comes after the baseline, so a raster made again here would count too: preparing a
        // scene a second time must find its artwork still kept.
        if (c.prepared) host_->prepare(scene);  // the scene loaded again
        EXPECT_TRUE(host_->render_offscreen(scene));
        // In the row with another scene the count rises by one for square.svg, prepared halfway at
        // frame 150. Taking it off leaves 1 - 1 = 0 for the frames.
        const int menu_rasters = c.other_scene ? 1 : 0;  // made by that scene's prepare, not in a frame
        EXPECT_EQ(static_cast<int>(host_->rasters_made() - at_load) - menu_rasters, c.rasters_in_frames);
    }
}

// The run's first scene shows before its pictures are made: its frames draw the scene's colour
// where a picture still being rasterised goes, neither waiting for it nor marking it missing, and
// show the picture from the first frame after it is made. The other scenes' frames wait.
TEST_F(SdlHostTest, ArtworkWantedWhenMadeIsLeftOutUntilMadeWhileOtherScenesWaitForTheirs) {
    std::ofstream(dir_ / "art" / "disc.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
           "<circle cx=\"5\" cy=\"5\" r=\"5\" fill=\"#ff8000\"/></svg>";
    const Colour orange{255, 128, 0, 255}, colour{27, 21, 48, 255};
    for (const ArtworkWanted wanted : {ArtworkWanted::when_made, ArtworkWanted::now}) {
        const bool late = wanted == ArtworkWanted::when_made;
        SCOPED_TRACE(late ? "when made" : "now");
        DrawList scene = blank_list(200, 300);
        scene.background = colour;
        // One size per case: the second case's raster is not the first's, already made.
        const float size = late ? 120.0f : 140.0f;
        scene.items.push_back(image_item("art/disc.svg", 100, 150, size, size, Colour{255, 255, 255, 255}));
        // Holding the rasteriser makes "not made yet" certain instead of a race with the first
        // shot. In the "now" round it is held as well, so a frame that did not wait for its
        // picture would show the bare background.
        host_->hold_rasterising(true);
        host_->prepare(scene, wanted);
        // Read while the picture is still held back, and expected to be the same after it is
        // finished, so the count must not rise again when work already asked for is completed.
        const std::uint64_t asked = host_->rasters_made();
        const Pixels first = shoot(scene);
        // The probe is the disc's middle. A magenta missing-image mark would match neither colour,
        // so it fails in both rounds.
        EXPECT_TRUE(near(first.at(100, 150), late ? colour : orange)) << "the frame before the picture is made";
        host_->finish_rasterising();
        const Pixels next = shoot(scene);
        EXPECT_TRUE(near(next.at(100, 150), orange)) << "the frame after it is made";
        EXPECT_EQ(host_->rasters_made(), asked) << "rasterised in a frame";
    }
}

// What a sound library writes to the terminal itself: ALSA's own lines, on a machine with no sound
// card, before the game's one line saying it runs silent. Only the game's line is to be seen.
TEST_F(SdlHostTest, OpeningTheSoundLeavesOnlyTheGamesOwnLinesOnTheTerminal) {
    // Override priority lets the hint win over an SDL_AUDIODRIVER set in the environment, which an
    // ordinary hint would not.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "alsa", SDL_HINT_OVERRIDE);
    const fs::path captured = dir_ / "stderr.txt";
    std::fflush(stderr);
    // The redirection is made on the file descriptor, so what a C library writes is caught as well
    // as the game's own lines. The copy kept here is the way back to the real terminal.
    const int saved = ::dup(2);
    const int file = ::open(captured.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    bool started = false;
    {
        SdlAudio audio(SdlAudio::Device::open, false, dir_.string());
        // Read while the SdlAudio is still alive, since the shutdown below would make the answer
        // no in any case.
        started = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Flushed before the descriptor is switched back, so text still in the buffer lands in the
    // file and not on the terminal.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Cleared at the same priority, because a weaker call could not replace an override.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, nullptr, SDL_HINT_OVERRIDE);
    // The skip returns from the test, so it comes after stderr and the hint have been put back.
    if (!started) GTEST_SKIP() << "SDL has no ALSA driver here";
    // The search is anchored at the start of each line, so the game's own line about running
    // silent passes whatever it says further on.
    std::ifstream in(captured);
    std::string line;
    while (std::getline(in, line)) EXPECT_EQ(line.rfind("ALSA lib", 0), std::string::npos) << line;
}
