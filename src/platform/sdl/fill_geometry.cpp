/*
 * Works out which pixels of a sprite still need drawing, and how a large raster is cut up. One
 * part handles convex polygons: turned_quad makes the corners, clip_convex cuts one polygon by
 * another, and area measures what is left. The other part yields whole-pixel boxes, half-open so
 * that neighbours share an edge value without sharing a pixel. The functions keep no state.
 */
#include "platform/sdl/fill_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fill {

namespace {

// The shoelace sum: its sign gives the winding, and it is zero for fewer than three points. The
// square (0,0), (1,0), (1,1), (0,1) gives +1, and -1 in reverse order.
float signed_area(const std::vector<Point>& poly) {
    float twice = 0;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice * 0.5f;
}

// Which side of the line a -> b the point p lies on, times `side`: positive inside.
float inside(const Point& a, const Point& b, const Point& p, float side) {
    return side * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
}

}  // namespace

std::array<Point, 4> turned_quad(float cx, float cy, float w, float h, float angle_deg) {
    const float a = angle_deg * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float hw = w * 0.5f, hh = h * 0.5f;
    // At 90 degrees c is 0 and s is 1, so the top left corner (-hw, -hh) lands at (cx + hh, cy -
    // hw), the top right.
    auto at = [&](float u, float v) { return Point{cx + c * u - s * v, cy + s * u + c * v}; };
    return {at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh)};
}

// Cuts poly by one edge of `by` at a time, each pass taking the last one's output. This holds only
// while `by` is convex, since a point must be inside every edge's line.
std::vector<Point> clip_convex(const std::vector<Point>& poly, const std::vector<Point>& by) {
    const float wound = signed_area(by);
    if (poly.size() < 3 || by.size() < 3 || wound == 0) return {};
    const float side = wound > 0 ? 1.0f : -1.0f;
    std::vector<Point> out = poly, in;
    for (std::size_t e = 0, n = by.size(); e < n && !out.empty(); ++e) {
        const Point& a = by[e];
        const Point& b = by[(e + 1) % n];
        in.swap(out);
        out.clear();
        for (std::size_t i = 0, m = in.size(); i < m; ++i) {
            const Point& p = in[i];
            const Point& q = in[(i + 1) % m];
            const float dp = inside(a, b, p, side), dq = inside(a, b, q, side);
            if (dp >= 0) out.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // The crossing point, as a fraction of the way from p to q. The signs differ here,
                // so the divisor is not zero: dp 3 and dq -1 give t = 0.75.
                const float t = dp / (dp - dq);
                out.push_back(Point{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
    }
    if (out.size() < 3) out.clear();
    return out;
}

float area(const std::vector<Point>& poly) { return std::abs(signed_area(poly)); }

std::vector<Box> visible_boxes(const Box& bounds, const Disc& painted, const std::vector<Disc>& hiding, int band) {
    std::vector<Box> boxes;
    std::vector<std::pair<int, int>> hidden;
    // A band below 1 would keep the row loop from advancing.
    band = std::max(band, 1);
    for (int ya = bounds.y0; ya < bounds.y1; ya += band) {
        const int yb = std::min(ya + band, bounds.y1);
        // The widest the painted disc reaches over the band's rows, out to whole pixels.
        const float near_dy = std::clamp(painted.cy, static_cast<float>(ya), static_cast<float>(yb)) - painted.cy;
        const float reach2 = painted.r * painted.r - near_dy * near_dy;
        if (reach2 <= 0) continue;
        const float reach = std::sqrt(reach2);
        const int xa = std::max(bounds.x0, static_cast<int>(std::floor(painted.cx - reach)));
        const int xb = std::min(bounds.x1, static_cast<int>(std::ceil(painted.cx + reach)));
        if (xa >= xb) continue;
        // The pixels whose centres lie inside a hiding disc in the band's every row.
        hidden.clear();
        // Hiding is judged at the row centre farthest from the disc's centre, where the disc is
        // narrowest, while painting used the nearest edge. Both err towards drawing too much. For
        // rows 0 to 4 and a centre at y 10, the distances are 9.5 and 6.
        const float top = static_cast<float>(ya) + 0.5f, bottom = static_cast<float>(yb) - 0.5f;
        for (const Disc& d : hiding) {
            const float far_dy = std::max(std::abs(top - d.cy), std::abs(bottom - d.cy));
            const float half2 = d.r * d.r - far_dy * far_dy;
            if (half2 <= 0) continue;
            const float half = std::sqrt(half2);
            // Pixel x has its centre at x + 0.5. With cx 10 and half 3 the span is 7 to 13, the
            // end excluded.
            const int from = std::max(xa, static_cast<int>(std::ceil(d.cx - half - 0.5f)));
            const int to = std::min(xb, static_cast<int>(std::floor(d.cx + half - 0.5f)) + 1);
            if (from < to) hidden.emplace_back(from, to);
        }
        std::sort(hidden.begin(), hidden.end());
        // An empty span at the right end makes the loop emit the last gap too. Each span starts
        // before xb, so the list stays sorted.
        hidden.emplace_back(xb, xb);
        int from = xa;
        for (const auto& [hide_from, hide_to] : hidden) {
            if (hide_from > from) boxes.push_back(Box{from, ya, hide_from, yb});
            // The max copes with overlapping or nested spans: for 0 to 20 with 5-9 and 6-8 hidden,
            // the boxes are 0-5 and 9-20.
            from = std::max(from, hide_to);
        }
    }
    return boxes;
}

std::vector<Box> tiles(int w, int h, int cap) {
    std::vector<Box> out;
    if (w <= 0 || h <= 0 || cap <= 0) return out;
    // Rounded up, so that no piece exceeds cap: a width of 10 with cap 4 gives 3 pieces, with
    // edges at 0, 3, 6 and 10.
    const int across = (w + cap - 1) / cap, down = (h + cap - 1) / cap;
    // Pieces of (nearly) equal size: edge i of n at i * length / n.
    auto edge = [](int i, int n, int length) { return static_cast<int>(static_cast<long long>(i) * length / n); };
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i)
            out.push_back(Box{edge(i, across, w), edge(j, down, h), edge(i + 1, across, w), edge(j + 1, down, h)});
    return out;
}

}  // namespace fill
