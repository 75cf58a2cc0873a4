// Scene objects: a hierarchy with local position and scale, exact string tags and activation,
// carrying optional components (sprite, label, colliders, body, sound player, camera) and scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/asset_name.h"
#include "platform/audio.h"
#include "platform/math.h"
#include "platform/scene/draw_list.h"

class Scene;
class Script;
class RigidBody;

enum class Layer { world, ui };
enum class Anchor { center, top, bottom, left, right, top_left, top_right, bottom_left, bottom_right };

struct SpriteDef {
    AssetName image;  // relative to assets/
    Vec2 size{1, 1};  // world units (world layer) or reference pixels (ui layer)
    Colour colour;
    float spin = 0;  // degrees per second of game-clock time, for the look only
};

struct LabelDef {
    std::string text;
    float size = 48;    // text height, in the layer's units
    Vec2 box{400, 80};  // the label's box, in the layer's units
    Colour colour;
    TextAlign align = TextAlign::center;
};

struct ShapeDef {
    enum class Kind { circle, box, polygon };
    Kind kind = Kind::box;
    float radius = 0.5f;
    Vec2 size{1, 1};
    std::vector<Vec2> points;
    Vec2 offset;
    float angle_deg = 0;
    bool trigger = false;
};

// A box in the world, world units.
struct Extent {
    float x0, y0, x1, y1;
};
// The box around a shape of an object at world `position` and `scale`, turned by `angle` radians
// (a circle's is its square, however it turns).
Extent shape_extent(const ShapeDef& shape, Vec3 position, Vec3 scale, float angle);

struct BodyDef {
    enum class Type { fixed, kinematic, dynamic };
    Type type = Type::fixed;
    float density = 1, friction = 0.2f, restitution = 0, linear_damping = 0, angular_damping = 0;
    float gravity_scale = 1;
    float mass = 0;  // when above 0, the body's mass is set to it
    bool fixed_rotation = false, bullet = false;
    // Bodies that share a negative group never touch each other (the ball and its debris).
    int group = 0;
};

// A kinematic back-and-forth movement for ledges: position = start + amplitude * sin(2πt/period).
struct MotionDef {
    Vec2 amplitude;
    float period = 2;
    float phase = 0;  // in periods
};

struct CameraDef {
    float half_width = 4.5f;  // world units visible either side of the centre
};

// An on-screen control whose press calls a public method of a script.
struct PressBinding {
    std::weak_ptr<class GameObject> target;
    std::string method;
    std::function<void()> call;
};

class SoundPlayer {
public:
    explicit SoundPlayer(AudioOut& out) : out_(&out) {}
    // Plays the clip once at full volume, overlapping whatever this player already plays.
    void play_one_shot(const Clip& clip) const {
        if (clip.valid()) out_->play(clip.id);
    }

private:
    AudioOut* out_;
};

class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    bool compare_tag(std::string_view t) const { return tag_ == t; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    std::uint64_t id() const { return id_; }

    // Activation: an object is live when it and all its ancestors are active, it is in the live
    // scene and it is not destroyed.
    void set_active(bool active);
    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    bool destroyed() const { return destroyed_; }
    // How many times the object has gone live (active in the hierarchy); a press that began at
    // another count ended when the object was hidden.
    std::uint64_t times_live() const { return times_live_; }

    // Transform. Positions carry a depth (z) that orders nothing but is kept as given.
    Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p);
    Vec3 position() const { return world().position; }  // world
    void set_position(Vec3 world);
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s) {
        local_scale_ = s;
        transform_changed();
    }
    Vec3 world_scale() const { return world().scale; }
    float angle() const { return angle_; }  // radians, counter-clockwise, own only
    float world_angle() const { return world().angle; }
    // The one local-to-world transform: a point given in this object's own frame (where its
    // children's local positions live) in world coordinates, and back. Every placement of a
    // child (positions, moving ledges, bodies written back, the UI layout) goes through these.
    Vec3 point_to_world(Vec3 local) const;
    Vec3 point_to_local(Vec3 world) const;

    // Where a moving ledge's path is centred, relative to its parent.
    Vec3 motion_origin() const { return motion_origin_; }

    GameObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    GameObject* find_child(std::string_view name) const;  // depth-first, by exact name

    Scene& scene() const { return *scene_; }
    RigidBody* body() const { return body_.get(); }
    SoundPlayer* sound_player() const { return sound_player_.get(); }
    bool has_label() const { return label_.has_value(); }
    const LabelDef* label() const { return label_ ? &*label_ : nullptr; }
    // Out of physics and drawing: the scene's cull reach leaves it too far from the camera.
    bool culled() const { return culled_; }
    // Its world position before the latest physics step (drawing interpolates from it).
    Vec3 previous_position() const { return previous_position_; }
    void set_text(std::string text);
    const std::string& text() const;

    const std::vector<std::unique_ptr<Script>>& scripts() const { return scripts_; }
    template <class T>
    T* script() const {
        for (auto& s : scripts_) {
            if constexpr (std::is_final_v<T>) {
                // Nothing derives from a final class: a script is one exactly when its own class
                // is T, which one comparison of types tells (cheaper than a dynamic_cast).
                if (is_exactly(*s, typeid(T))) return static_cast<T*>(s.get());
            } else if (auto* t = dynamic_cast<T*>(s.get())) {
                return t;
            }
        }
        return nullptr;
    }

    // Component data, set while the object is built from scene data.
    Layer layer = Layer::world;
    Anchor anchor = Anchor::center;
    int order = 0;
    std::optional<SpriteDef> sprite;
    std::vector<ShapeDef> shapes;
    std::optional<BodyDef> body_def;
    std::optional<MotionDef> motion;
    std::optional<CameraDef> camera;
    std::vector<std::string> keys;  // keyboard keys that press this object
    std::optional<PressBinding> on_press;

private:
    friend class Scene;
    friend class SceneBuilder;
    friend class PhysicsWorld;
    friend class Engine;
    void refresh_hierarchy(bool parent_live);
    void sync_bodies();
    static bool is_exactly(const Script& s, const std::type_info& type);

    // The world transform, cached. The one rule: whatever writes local_position_, local_scale_,
    // angle_ or parent_ calls transform_changed() after, which marks the object and everything
    // under it stale. A stale object's children are stale too (a child's cache is filled only
    // after its parent's), so the marking stops at one already stale. Filled on demand by the
    // same arithmetic, in the same order, as walking up to the root each time: the same bits.
    struct WorldTransform {
        Vec3 position, scale;
        float angle = 0;
        float cos = 1, sin = 0;  // of angle, when it is not 0 (rotations by 0 are skipped)
    };
    // Inline, for the many reads of a cached transform each step; the filling is out of line.
    const WorldTransform& world() const { return world_known_ ? world_ : fill_world(); }
    const WorldTransform& fill_world() const;
    void transform_changed();
    // A point of this frame in the world, through its world transform `w`.
    static Vec3 through(const WorldTransform& w, Vec3 local);

    Scene* scene_;
    std::string name_, tag_;
    std::uint64_t id_;
    bool active_self_ = true, active_in_hierarchy_ = false, destroyed_ = false;
    // True from its entry into the live scene until it leaves it; never while it is built, nor in
    // a scratch scene (one built only to be checked or drawn once).
    bool in_scene_ = false;
    Vec3 local_position_, local_scale_{1, 1, 1};
    float angle_ = 0;
    mutable WorldTransform world_;
    mutable bool world_known_ = false;
    Vec3 previous_position_;
    Vec3 motion_origin_;  // world, at the previous physics step (render interpolation)
    GameObject* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::unique_ptr<RigidBody> body_;
    std::unique_ptr<SoundPlayer> sound_player_;
    std::optional<LabelDef> label_;
    std::vector<std::unique_ptr<Script>> scripts_;
    bool culled_ = false;
    std::uint64_t times_live_ = 0;
};

// A reference from a script to a scene object. Empty when the scene gave none or the object was
// destroyed since; get() then returns nullptr.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(const std::shared_ptr<GameObject>& o) : ptr_(o) {}
    GameObject* get() const {
        auto p = ptr_.lock();
        return p && !p->destroyed() ? p.get() : nullptr;
    }
    GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Convenience for the common case; does nothing on an empty reference.
    void set_active(bool active) const {
        if (auto* o = get()) o->set_active(active);
    }

private:
    std::weak_ptr<GameObject> ptr_;
};

// A text label of the scene, as a script field.
class LabelRef {
public:
    LabelRef() = default;
    explicit LabelRef(ObjectRef o) : object_(std::move(o)) {}
    void set_text(std::string text) const {
        if (auto* o = object_.get()) o->set_text(std::move(text));
    }
    // Numbers show as plain decimal text: a minus sign only when negative, no grouping.
    void set_number(long long n) const { set_text(std::to_string(n)); }
    std::string text() const {
        auto* o = object_.get();
        return o ? o->text() : std::string();
    }
    GameObject* object() const { return object_.get(); }

private:
    ObjectRef object_;
};

struct ObjectDef;
// A template (prefab) that scripts can instantiate.
struct TemplateRef {
    const ObjectDef* def = nullptr;
    std::string name;
    explicit operator bool() const { return def != nullptr; }
};
