// The frame's draw list and the scene's sprites, from the scene through its camera.
#include "platform/scene/draw_list.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine.h"
#include "platform/scene/physics.h"
#include "platform/scene/screen_pose.h"

namespace {

constexpr float pi = 3.14159265358979f;

// An empty list for the window and its letterboxed game area.
DrawList framed_list(const Viewport& v) {
    DrawList list;
    list.window_w = v.window_w;
    list.window_h = v.window_h;
    list.view_x = v.x;
    list.view_y = v.y;
    list.view_w = v.w;
    list.view_h = v.h;
    return list;
}

// A sprite as the painter draws it: centred at (cx, cy), `sx` by `sy` window pixels a unit.
DrawItem sprite_item(const SpriteDef& sprite, float cx, float cy, float sx, float sy, float angle_deg) {
    DrawItem d;
    d.kind = DrawItem::Kind::image;
    d.image = sprite.image;
    d.colour = sprite.colour;
    d.cx = cx;
    d.cy = cy;
    d.w = std::fabs(sprite.size.x * sx);
    d.h = std::fabs(sprite.size.y * sy);
    d.angle_deg = angle_deg;
    return d;
}

// A label as the painter draws it: its text in its box, at the pose's scale.
DrawItem label_item(const LabelDef& label, const ScreenPose& p) {
    DrawItem d;
    d.kind = DrawItem::Kind::text;
    d.text = label.text;
    d.colour = label.colour;
    d.align = label.align;
    d.cx = p.x;
    d.cy = p.y;
    d.w = std::fabs(label.box.x * p.sx);
    d.h = std::fabs(label.box.y * p.sy);
    d.font_px = std::fabs(label.size * p.sy);
    return d;
}

// How far an item can reach from its centre, window pixels. Text never runs wider than its box
// (the painter shrinks it to fit), or, with no box width, than a font size a character; a line of
// it is less than twice its font size tall, whatever its box says.
Vec2 half_extent(const DrawItem& d) {
    if (d.kind != DrawItem::Kind::text) return {d.w / 2, d.h / 2};
    const float w = d.w > 0 ? d.w : d.font_px * static_cast<float>(d.text.size());
    return {w / 2, std::max(d.h, 2 * d.font_px) / 2};
}

// The one rule for what enters the frame's list: an item whose extent meets the game area, grown
// by a quarter of the game area's longer side on every edge (room for turned items), is drawn.
bool in_view(const DrawItem& d, const Viewport& v) {
    const float margin = 0.25f * std::max(v.w, v.h);
    const Vec2 half = half_extent(d);
    return d.cx + half.x > v.x - margin && d.cx - half.x < v.x + v.w + margin && d.cy + half.y > v.y - margin &&
           d.cy - half.y < v.y + v.h + margin;
}

}  // namespace

WorldView Engine::world_view() const {
    const Viewport& v = viewport_;
    ScreenCamera cam = scene_ ? find_camera(*scene_, v) : ScreenCamera{0, 0, v.w / (2 * 4.5f)};
    WorldView view;
    view.x = cam.x;
    view.y = cam.y;
    view.half_w = v.w / (2 * cam.ppu);
    view.half_h = v.h / (2 * cam.ppu);
    return view;
}

DrawList Engine::draw_list() const {
    const Viewport& v = viewport_;
    DrawList list = framed_list(v);
    if (!scene_) return list;
    list.background = scene_->background();
    ScreenCamera cam = find_camera(*scene_, v);
    const float alpha = std::clamp(physics_alpha(), 0.0f, 1.0f);
    const double time = clock_.time();
    // The items in the walk's order, and beside them what orders them; the keys alone are
    // sorted (each seq is an item's own, so the order is total), the items moved once after.
    struct Key {
        int layer, order;
        std::uint64_t seq;  // creation order, which is also the order of the scene data
        std::size_t item;
    };
    std::vector<DrawItem> drawn;
    std::vector<Key> keys;
    drawn.reserve(64);  // more than most frames draw: no growing on the way
    keys.reserve(64);
    auto add = [&](const GameObject& o, std::uint64_t seq, DrawItem d) {
        if (!in_view(d, v)) return;
        keys.push_back({o.layer == Layer::ui ? 1 : 0, o.order, seq, drawn.size()});
        drawn.push_back(std::move(d));
    };
    // An object's sprite and label, where it stands on the window.
    auto draw = [&](const GameObject& o, Vec2 offset, const LabelDef* label) {
        const ScreenPose p = screen_pose(o, v, cam, offset);
        const float angle = -p.angle * 180 / pi;
        if (o.sprite) {
            // A sprite that does not spin is turned by fmod(0 * time, 360), which is that product
            // itself (fmod keeps a zero, and its sign): the same angle without the call.
            const double turn = o.sprite->spin * time;
            const float spun = static_cast<float>(o.sprite->spin != 0 ? std::fmod(turn, 360.0) : turn);
            add(o, o.id() * 2, sprite_item(*o.sprite, p.x, p.y, p.sx, p.sy, angle + spun));
        }
        if (label) add(o, o.id() * 2 + 1, label_item(*label, p));
    };
    // Walk the tree, carrying the interpolation offset of moving bodies down to their children
    // (a generic lambda handed itself, not a std::function: a direct call per object).
    auto visit = [&](auto& self, const GameObject& o, Vec2 offset) -> void {
        if (!o.active_in_hierarchy() || o.culled()) return;
        if (o.body() && o.body()->is_dynamic()) {
            Vec3 cur = o.position();
            Vec3 prev = o.previous_position();
            offset = {(prev.x - cur.x) * (1 - alpha), (prev.y - cur.y) * (1 - alpha)};
        }
        const LabelDef* label = o.label();
        const bool labelled = label && !label->text.empty();
        if (o.sprite || labelled) draw(o, offset, labelled ? label : nullptr);
        for (auto& c : o.children()) self(self, *c, offset);
    };
    scene_->for_each_live_root([&](const GameObject& r) { visit(visit, r, {}); });
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    list.items.reserve(keys.size());
    for (const Key& k : keys) list.items.push_back(std::move(drawn[k.item]));
    return list;
}

namespace {

// Every sprite of a scene, and of the templates it may instantiate, at the size it would be
// drawn at in the viewport.
DrawList sprites_of(const Scene& scene, const Viewport& v) {
    DrawList list = framed_list(v);
    list.background = scene.background();
    const ScreenCamera cam = find_camera(scene, v);
    scene.for_each_object([&](const GameObject& o) {
        if (!o.sprite || o.destroyed()) return;
        const ScreenPose p = screen_pose(o, v, cam);
        list.items.push_back(
            sprite_item(*o.sprite, p.x, p.y, p.sx, p.sy, o.sprite->spin != 0 ? 1.0f : -p.angle * 180 / pi));
    });
    // And those of the templates the scene may instantiate (debris, floors), at their own scale.
    std::function<void(const ObjectDef&, Vec2)> visit = [&](const ObjectDef& def, Vec2 scale) {
        scale = {scale.x * def.scale.x, scale.y * def.scale.y};
        if (def.sprite) {
            const float px = def.layer == Layer::ui ? v.ui_scale() : cam.ppu;
            list.items.push_back(
                sprite_item(*def.sprite, 0, 0, scale.x * px, scale.y * px, def.sprite->spin != 0 ? 1.0f : 0.0f));
        }
        for (const ObjectDef& child : def.children) visit(child, scale);
    };
    for (const ObjectDef* t : scene.templates()) visit(*t, {1, 1});
    return list;
}

}  // namespace

DrawList Engine::scene_sprites() const {
    if (!scene_) return framed_list(viewport_);
    return sprites_of(*scene_, viewport_);
}

DrawList Engine::scene_sprites(int index) {
    try {
        SceneDef def = library_.read_scene(index);
        Scene scratch(*this, def, /*scratch=*/true);
        scratch.build(def);
        return sprites_of(scratch, viewport_);
    } catch (const SceneError&) {
        return framed_list(viewport_);  // its load, if it ever comes, says what is wrong
    }
}
