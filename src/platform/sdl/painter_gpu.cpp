// Turned sprites on a GPU: triangles over the parts that show, cut to the painted disc, the view
// and what later opaque discs leave.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sdl/fill_geometry.h"
#include "platform/sdl/painter_parts.h"

using painting::kTurnedBand;

// A GPU turns a texture for the cost of the pixels it covers, and a big saw covers three views:
// the turned sprite is drawn as triangles instead, only where its painted disc reaches inside the
// view and not under an opaque disc drawn after it, in bands of rows. Each piece samples the
// texture as the whole turned quad would (the same affine map), so what shows is unchanged.
void Painter::draw_turned_on_gpu(const Cached& image, const DrawItem& item, std::size_t index) {
    const RasterFacts& f = image.facts;
    const float su = static_cast<float>(f.w) / item.w, sv = static_cast<float>(f.h) / item.h;
    const auto quad = fill::turned_quad(item.cx, item.cy, item.w, item.h, item.angle_deg);
    float qx0 = quad[0].x, qy0 = quad[0].y, qx1 = qx0, qy1 = qy0;
    for (const fill::Point& p : quad) {
        qx0 = std::min(qx0, p.x), qy0 = std::min(qy0, p.y), qx1 = std::max(qx1, p.x), qy1 = std::max(qy1, p.y);
    }
    const fill::Box bounds{static_cast<int>(std::floor(std::max(qx0, view_.x))),
                           static_cast<int>(std::floor(std::max(qy0, view_.y))),
                           static_cast<int>(std::ceil(std::min(qx1, view_.x + view_.w))),
                           static_cast<int>(std::ceil(std::min(qy1, view_.y + view_.h)))};
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return;
    find_hiding(index, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
    const fill::Disc painted{item.cx, item.cy, f.painted_radius / std::min(su, sv)};
    const std::vector<fill::Box> boxes = fill::visible_boxes(bounds, painted, hiding_, kTurnedBand);
    const Cached::Tile whole{image.texture, SDL_Rect{0, 0, f.w, f.h}};
    const Cached::Tile* first = image.tiles.empty() ? &whole : image.tiles.data();
    const Cached::Tile* last = image.tiles.empty() ? &whole + 1 : image.tiles.data() + image.tiles.size();
    for (const Cached::Tile* t = first; t != last; ++t) {
        vertices_.clear();
        indices_.clear();
        add_pieces(*t, f, item, boxes);
        if (indices_.empty()) continue;
        // The colour rides on the vertices; the texture's own modulation stays neutral.
        SDL_SetTextureColorMod(t->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(t->texture, 255);
        SDL_SetTextureBlendMode(t->texture, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, t->texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    }
}

// The triangles of the boxes cut to where one tile of a turned raster lands (its own turned
// quad), each corner with the texel under it, into vertices_ and indices_.
void Painter::add_pieces(const Cached::Tile& t, const RasterFacts& f, const DrawItem& item,
                         const std::vector<fill::Box>& boxes) {
    const float su = static_cast<float>(f.w) / item.w, sv = static_cast<float>(f.h) / item.h;
    const float a = item.angle_deg * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float half_w = static_cast<float>(f.w) * 0.5f, half_h = static_cast<float>(f.h) * 0.5f;
    const SDL_Color colour{item.colour.r, item.colour.g, item.colour.b, item.colour.a};
    const float tcx = (static_cast<float>(t.at.x) + static_cast<float>(t.at.w) * 0.5f - half_w) / su;
    const float tcy = (static_cast<float>(t.at.y) + static_cast<float>(t.at.h) * 0.5f - half_h) / sv;
    const auto tq = fill::turned_quad(item.cx + c * tcx - s * tcy, item.cy + s * tcx + c * tcy,
                                      static_cast<float>(t.at.w) / su, static_cast<float>(t.at.h) / sv, item.angle_deg);
    const std::vector<fill::Point> tile_quad(tq.begin(), tq.end());
    for (const fill::Box& b : boxes) {
        const auto x0 = static_cast<float>(b.x0), y0 = static_cast<float>(b.y0);
        const auto x1 = static_cast<float>(b.x1), y1 = static_cast<float>(b.y1);
        const std::vector<fill::Point> piece = fill::clip_convex({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, tile_quad);
        if (piece.empty()) continue;
        filled_ += fill::area(piece);
        const int base = static_cast<int>(vertices_.size());
        for (const fill::Point& p : piece) {
            // The texel under p: S * R(-angle) * (p - centre) + size / 2, then within the tile.
            const float dx = p.x - item.cx, dy = p.y - item.cy;
            const float u = (dx * c + dy * s) * su + half_w, v = (-dx * s + dy * c) * sv + half_h;
            // SDL refuses a whole call for one coordinate past the texture's edge, where a corner
            // cut on the quad's edge may land by a rounding.
            const float tu = (u - static_cast<float>(t.at.x)) / static_cast<float>(t.at.w);
            const float tv = (v - static_cast<float>(t.at.y)) / static_cast<float>(t.at.h);
            vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, colour,
                                           SDL_FPoint{std::clamp(tu, 0.0f, 1.0f), std::clamp(tv, 0.0f, 1.0f)}});
        }
        for (int k = 2; k < static_cast<int>(piece.size()); ++k) {
            indices_.push_back(base);
            indices_.push_back(base + k - 1);
            indices_.push_back(base + k);
        }
    }
}
