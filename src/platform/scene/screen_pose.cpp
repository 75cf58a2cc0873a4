#include "platform/scene/screen_pose.h"

namespace {

Vec2 anchor_point(Anchor a, const Viewport& v) {
    float l = v.x, c = v.x + v.w / 2, r = v.x + v.w, t = v.y, m = v.y + v.h / 2, b = v.y + v.h;
    switch (a) {
        case Anchor::center: return {c, m};
        case Anchor::top: return {c, t};
        case Anchor::bottom: return {c, b};
        case Anchor::left: return {l, m};
        case Anchor::right: return {r, m};
        case Anchor::top_left: return {l, t};
        case Anchor::top_right: return {r, t};
        case Anchor::bottom_left: return {l, b};
        case Anchor::bottom_right: return {r, b};
    }
    return {c, m};
}

}  // namespace

ScreenCamera find_camera(const Scene& scene, const Viewport& v) {
    ScreenCamera cam;
    const GameObject* best = scene.camera();
    if (!best && scene.scratch()) {
        // A scene built aside is not live and has no cameras yet: the first one its data leaves
        // active is the one its load will find.
        scene.for_each_object([&](const GameObject& o) {
            if (best || !o.camera) return;
            for (const GameObject* a = &o; a; a = a->parent())
                if (!a->active_self()) return;
            best = &o;
        });
    }
    float half_width = best ? best->camera->half_width : 4.5f;
    cam.ppu = v.w / (2 * half_width);
    if (best) {
        Vec3 p = best->position();
        cam.x = p.x;
        cam.y = p.y;
    }
    return cam;
}

ScreenPose screen_pose(const GameObject& o, const Viewport& v, const ScreenCamera& cam, Vec2 offset) {
    Vec3 s = o.world_scale();
    if (o.layer == Layer::world) {
        Vec3 p = o.position();
        return {v.x + v.w / 2 + (p.x + offset.x - cam.x) * cam.ppu, v.y + v.h / 2 - (p.y + offset.y - cam.y) * cam.ppu,
                s.x * cam.ppu, s.y * cam.ppu, o.world_angle()};
    }
    float u = v.ui_scale();
    // The root of the UI branch carries the anchor; below it, positions are reference pixels
    // from that anchor, placed by the same transform as the world's.
    const GameObject* root = &o;
    while (root->parent() && root->parent()->layer == Layer::ui) root = root->parent();
    Vec2 a = anchor_point(root->anchor, v);
    Vec3 ui = root->parent() ? root->parent()->point_to_local(o.position()) : o.position();
    float x = a.x + ui.x * u, y = a.y - ui.y * u;
    return {x, y, s.x * u, s.y * u, o.world_angle()};
}
