// A live scene: its objects, the scripts' hooks, delayed calls, physics and deferred removal.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/physics.h"
#include "platform/scene/scene_data.h"

class Engine;
struct ScriptClass;

class Scene {
public:
    // A scratch scene only builds objects (to check templates); it runs nothing.
    Scene(Engine& engine, const SceneDef& def, bool scratch = false);
    bool scratch() const { return scratch_; }
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int index() const { return index_; }
    const std::string& file() const { return file_; }
    Colour background() const { return background_; }
    // From the scene data: how far from the camera roots stay live (none: no culling).
    const std::optional<float>& cull_reach() const { return cull_reach_; }
    Engine& engine() const { return *engine_; }
    PhysicsWorld& physics() { return *physics_; }

    // Builds the scene's objects from its data and binds every script; throws SceneError.
    void build(const SceneDef& def);
    // Puts the built scene live: bodies for live objects, start hooks queued.
    void go_live();

    GameObject* instantiate(const TemplateDef& t, Vec3 world_position);
    GameObject* instantiate(const ObjectDef& def, Vec3 world_position);
    // Deferred to the end of the step; the object and its children fire no further hooks.
    void destroy(GameObject& o);

    GameObject* find(std::string_view name) const;  // first by exact name, live or not
    const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }
    template <class F>
    void for_each_object(F&& f) const;
    std::size_t object_count() const { return object_count_; }

    void schedule(Script& s, std::string_view method, double due);
    std::size_t pending_delayed_calls() const { return delayed_.size(); }

    // The engine's step, phase by phase.
    void run_starts();
    void fixed_step(float dt);
    void run_delayed(double now);
    void run_frame();
    void end_of_step();

    // From GameObject: activation changes.
    void object_went_live(GameObject& o);
    void object_went_dead(GameObject& o);
    void object_moved(GameObject& o);

    // Culling keeps the cost of a frame flat as the tower grows: roots that are far from the
    // camera (more than `reach` away vertically) leave physics and drawing, and come back when
    // the camera is near again. Roots that carry a camera or scripts with frame or
    // physics-step hooks, and the UI, are never culled; a culled object still gets its other
    // hooks (none can reach it: nothing touches it).
    void update_culling(float centre_y, float reach);
    // The roots that are drawn and touched: the never-culled ones, then the awake ones.
    template <class F>
    void for_each_live_root(F&& f) const {
        for (GameObject* r : always_roots_) f(*r);
        for (GameObject* r : awake_roots_) f(*r);
    }
    std::size_t awake_root_count() const { return always_roots_.size() + awake_roots_.size(); }
    std::size_t sleeping_root_count() const { return sleeping_.size(); }
    // The first live object that carries a camera, or nullptr.
    GameObject* camera() const;

    // The templates the scene's scripts may instantiate (their fields name them), each once.
    const std::vector<const ObjectDef*>& templates() const { return templates_; }
    void uses_template(const ObjectDef& root) {
        if (std::find(templates_.begin(), templates_.end(), &root) == templates_.end()) templates_.push_back(&root);
    }

private:
    friend class SceneBuilder;
    struct Delayed {
        double due;
        unsigned long long seq;
        std::weak_ptr<GameObject> owner;
        Script* script;
        std::string method;
    };
    void add_script(GameObject& o, std::unique_ptr<Script> s, const ScriptClass& c);
    void register_tree(GameObject& o);
    void detach(GameObject& o);
    void for_each_moving_previous();
    void add_root(GameObject& r);
    void set_culled(GameObject& root, bool culled);
    template <class F>
    static void walk(const std::shared_ptr<GameObject>& o, F& f);

    Engine* engine_;
    int index_;
    std::string file_;
    Colour background_;
    std::optional<float> cull_reach_;
    bool scratch_;
    bool live_ = false;
    std::unique_ptr<PhysicsWorld> physics_;
    std::vector<std::shared_ptr<GameObject>> roots_;
    // find()'s answers (misses too) since the tree last changed: an object made, marked destroyed
    // or removed clears them (tree_changed()); until then a name finds what it found.
    mutable std::vector<std::pair<std::string, GameObject*>> found_;
    void tree_changed() { found_.clear(); }
    std::size_t object_count_ = 0;
    std::vector<const ObjectDef*> templates_;
    std::vector<Script*> frame_scripts_, physics_scripts_, step_end_scripts_, pending_start_;
    std::vector<Delayed> delayed_;
    unsigned long long delayed_seq_ = 0;
    double physics_time_ = 0;  // game time at the start of the next physics step
    std::vector<std::shared_ptr<GameObject>> to_destroy_;
    std::vector<GameObject*> always_roots_, awake_roots_, cameras_;
    std::multimap<float, GameObject*> sleeping_;  // culled roots by their height when culled
};

template <class F>
void Scene::walk(const std::shared_ptr<GameObject>& o, F& f) {
    f(*o);
    for (auto& c : o->children()) walk(c, f);
}

template <class F>
void Scene::for_each_object(F&& f) const {
    for (auto& r : roots_) walk(r, f);
}
