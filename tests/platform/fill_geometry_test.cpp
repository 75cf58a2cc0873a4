// The geometry of what the painter fills on a GPU: turned quads cut by boxes, the boxes a turned
// sprite is drawn in once later opaque discs are cut away, and the tiles of a long raster.
#include "platform/sdl/fill_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A pixel belongs to a disc when its centre does, and a centre exactly on the rim counts as
// outside. For the disc at (100, 100) with radius 90, pixel (189, 100) is in, as 89.5² + 0.5² =
// 8010.5 is below 8100, while pixel (190, 100) is out.
bool centre_inside(const fill::Disc& d, int x, int y) {
    const float dx = static_cast<float>(x) + 0.5f - d.cx, dy = static_cast<float>(y) + 0.5f - d.cy;
    return dx * dx + dy * dy < d.r * d.r;
}

TEST(FillGeometry, AQuadCutByABoxKeepsTheirCommonArea) {
    struct Case {
        const char* what;
        float cx, cy, w, h, angle;
        float x0, y0, x1, y1;  // the box
        float area;
    };
    // Turning keeps the area, so cuts through the centre give plain fractions: a quarter is 2500,
    // which is also the right triangle's 70.7 * 70.7 / 2.
    const float diamond = 100.0f * 100.0f;  // a 100-square turned 45 degrees, its corners 70.7 out
    const Case cases[] = {
        {"a box inside the turned quad", 50, 50, 100, 100, 30, 40, 40, 60, 60, 400},
        {"a box far outside it", 50, 50, 100, 100, 30, 300, 300, 320, 320, 0},
        {"the quad inside the box", 50, 50, 100, 100, 45, -30, -30, 130, 130, diamond},
        {"the upper half of a diamond", 0, 0, 100, 100, 45, -100, -100, 100, 0, diamond / 2},
        {"one corner of a diamond: a right triangle 70.7 on its legs", 0, 0, 100, 100, 45, 0, 0, 100, 100, diamond / 4},
        {"an upright rectangle, half of it", 0, 0, 40, 20, 0, 0, -50, 50, 50, 400},
        {"turned a half turn, the same rectangle", 0, 0, 40, 20, 180, 0, -50, 50, 50, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto quad = fill::turned_quad(c.cx, c.cy, c.w, c.h, c.angle);
        const std::vector<fill::Point> box{{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
        // Cut either way round, and by the quad wound either way: the same area.
        std::vector<fill::Point> by(quad.begin(), quad.end());
        // The tolerance is absolute, so the case with no overlap must also come out within half a
        // unit of zero.
        EXPECT_NEAR(fill::area(fill::clip_convex(box, by)), c.area, 0.5f);
        // Reversing the corners flips which side of each edge is the inside, so the clipper can't
        // rely on one fixed winding.
        std::reverse(by.begin(), by.end());
        EXPECT_NEAR(fill::area(fill::clip_convex(box, by)), c.area, 0.5f);
        // Here the roles swap: the reversed quad is the polygon being cut and the box does the
        // cutting. The area must still come out positive.
        EXPECT_NEAR(fill::area(fill::clip_convex(by, box)), c.area, 0.5f);
    }
}

TEST(FillGeometry, ATurnedQuadKeepsItsSizeAndTurnsClockwise) {
    // Before the turn the top-left corner is (-20, -10) from the centre. With y down, a clockwise
    // quarter turn takes (x, y) to (-y, x), giving (10, -20) and so the point (20, 0). This also
    // pins the first point as the unturned top-left corner.
    const auto quad = fill::turned_quad(10, 20, 40, 20, 90);
    std::vector<fill::Point> poly(quad.begin(), quad.end());
    EXPECT_NEAR(fill::area(poly), 800.0f, 0.01f);
    // A quarter turn clockwise on a screen (y down) takes the top-left corner to the top-right.
    EXPECT_NEAR(quad[0].x, 20.0f, 1e-4f);
    EXPECT_NEAR(quad[0].y, 0.0f, 1e-4f);
}

TEST(FillGeometry, VisibleBoxesCoverEachShownPixelOnceAndLeaveOutWhatDiscsHide) {
    struct Case {
        const char* what;
        fill::Box bounds;
        fill::Disc painted;
        std::vector<fill::Disc> hiding;
        int band;
        // At most this share of the bounds is filled besides the pixels that show.
        double slack;
    };
    const Case cases[] = {
        {"nothing over it: the painted disc", {0, 0, 200, 200}, {100, 100, 90}, {}, 8, 0.06},
        {"a disc in its middle", {0, 0, 200, 200}, {100, 100, 90}, {{100, 100, 50}}, 8, 0.08},
        {"two discs over each other and its edge",
         {0, 0, 200, 200},
         {100, 100, 95},
         {{60, 80, 45}, {90, 95, 40}, {190, 190, 30}},
         8,
         0.1},
        {"a disc that hides it all", {0, 0, 120, 80}, {60, 40, 200}, {{60, 40, 400}}, 8, 0.0},
        {"rows of one pixel, a disc off centre", {10, 5, 90, 75}, {50, 40, 45}, {{30.3f, 41.7f, 17.2f}}, 1, 0.03},
        {"the view's edge through both discs", {0, 0, 150, 100}, {140, 130, 120}, {{120, 110, 70}}, 16, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<fill::Box> boxes = fill::visible_boxes(c.bounds, c.painted, c.hiding, c.band);
        const int w = c.bounds.w(), h = c.bounds.h();
        // One counter per pixel of the bounds, row by row from their own corner. With bounds {10,
        // 5, 90, 75} the width is 80, so pixel (12, 6) is counted at 1 * 80 + 2 = 82.
        std::vector<int> covered(static_cast<std::size_t>(w * h), 0);
        for (const fill::Box& b : boxes) {
            // These checks are fatal because the counting below indexes by the box's coordinates:
            // a box reaching past the bounds would write outside the counters.
            ASSERT_GE(b.x0, c.bounds.x0);
            ASSERT_GE(b.y0, c.bounds.y0);
            ASSERT_LE(b.x1, c.bounds.x1);
            ASSERT_LE(b.y1, c.bounds.y1);
            // Strictly less: an empty box is a failure, so where nothing shows there should be no
            // box rather than one without size.
            ASSERT_LT(b.x0, b.x1);
            ASSERT_LT(b.y0, b.y1);
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x)
                    ++covered[static_cast<std::size_t>((y - c.bounds.y0) * w + (x - c.bounds.x0))];
        }
        int twice = 0, lost = 0, shown = 0, filled = 0, hidden_filled = 0;
        for (int y = c.bounds.y0; y < c.bounds.y1; ++y)
            for (int x = c.bounds.x0; x < c.bounds.x1; ++x) {
                const int n = covered[static_cast<std::size_t>((y - c.bounds.y0) * w + (x - c.bounds.x0))];
                const bool hidden = std::any_of(c.hiding.begin(), c.hiding.end(),
                                                [&](const fill::Disc& d) { return centre_inside(d, x, y); });
                // Only these pixels must be covered. A pixel under a disc or off the painted one
                // may be filled too, but that counts against the slack.
                const bool shows = centre_inside(c.painted, x, y) && !hidden;
                if (n > 1) ++twice;
                if (shows && n == 0) ++lost;
                if (shows) ++shown;
                if (n > 0) ++filled;
                if (n > 0 && hidden) ++hidden_filled;
            }
        EXPECT_EQ(twice, 0) << "pixels filled twice";
        EXPECT_EQ(lost, 0) << "pixels that show left out";
        // With nothing lost, the difference is exactly the surplus pixels. A slack of 0.06 on 200
        // by 200 allows 2400 and one more; a slack of 0 still allows a single pixel.
        EXPECT_LE(filled - shown, static_cast<int>(c.slack * w * h) + 1)
            << filled << " filled for " << shown << " that show (" << hidden_filled << " under a disc)";
    }
}

TEST(FillGeometry, TilesOfALongRasterMeetExactly) {
    struct Case {
        int w, h, cap;
        int count;
    };
    // The counts are each side divided by the cap, rounded up, then multiplied: 7 by 5 in tiles of
    // 2 gives 4 * 3 = 12.
    const Case cases[] = {
        {90, 6000, 4096, 2},     // the wall at 1080x1920
        {4096, 12, 4096, 1},     // as long as a texture: whole
        {4097, 12, 4096, 2},     // one texel more
        {10000, 9000, 4096, 9},  // long both ways
        {7, 5, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in tiles of " << c.cap);
        const std::vector<fill::Box> tiles = fill::tiles(c.w, c.h, c.cap);
        EXPECT_EQ(static_cast<int>(tiles.size()), c.count);
        long long texels = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const fill::Box& t = tiles[i];
            EXPECT_TRUE(t.x0 >= 0 && t.y0 >= 0 && t.x1 <= c.w && t.y1 <= c.h) << "tile " << i << " outside";
            // The cap limits each side separately, not the tile's area.
            EXPECT_TRUE(t.w() >= 1 && t.h() >= 1 && t.w() <= c.cap && t.h() <= c.cap) << "tile " << i << " size";
            texels += static_cast<long long>(t.w()) * t.h();
            // Starting after i compares each pair once and never a tile with itself.
            for (std::size_t j = i + 1; j < tiles.size(); ++j) {
                const fill::Box& u = tiles[j];
                // The upper edges are exclusive, so spans 0 to 2 and 2 to 4 only touch: 2 < 2 is
                // false.
                const bool overlap = t.x0 < u.x1 && u.x0 < t.x1 && t.y0 < u.y1 && u.y0 < t.y1;
                EXPECT_FALSE(overlap) << "tiles " << i << " and " << j << " overlap";
            }
        }
        // No overlap and every texel's count adding up: no gap either.
        EXPECT_EQ(texels, static_cast<long long>(c.w) * c.h);
    }
}

}  // namespace
