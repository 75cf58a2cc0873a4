// Scene scripts: small classes attached to scene objects, given their fields by the scene data
// and driven by the engine's hooks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/scene/object.h"

class Engine;
class SettingsStore;

// Binds a script's fields to the scene data, by field name. The loader uses it twice: once to
// learn the names and kinds of the fields, once to fill them.
class FieldBinder {
public:
    virtual ~FieldBinder() = default;
    virtual void field(std::string_view name, int& value) = 0;
    virtual void field(std::string_view name, float& value) = 0;
    virtual void field(std::string_view name, bool& value) = 0;
    virtual void field(std::string_view name, std::string& value) = 0;
    virtual void field(std::string_view name, ObjectRef& value) = 0;
    virtual void field(std::string_view name, std::vector<ObjectRef>& value) = 0;
    // A list the script reads by position: the data must name exactly `length` objects.
    virtual void field(std::string_view name, std::vector<ObjectRef>& value, std::size_t length) = 0;
    virtual void field(std::string_view name, LabelRef& value) = 0;
    virtual void field(std::string_view name, TemplateRef& value) = 0;
    virtual void field(std::string_view name, std::vector<TemplateRef>& value) = 0;
    virtual void field(std::string_view name, Clip& value) = 0;
    template <class T>
    void operator()(std::string_view name, T& value) {
        field(name, value);
    }
    template <class T>
    void operator()(std::string_view name, T& value, std::size_t length) {
        field(name, value, length);
    }
};

// The public methods a script offers by name: to delayed calls and to on-screen controls.
class MethodTable {
public:
    void operator()(std::string name, std::function<void()> fn) { entries.push_back({std::move(name), std::move(fn)}); }
    const std::function<void()>* find(std::string_view name) const {
        for (auto& e : entries)
            if (e.name == name) return &e.fn;
        return nullptr;
    }
    struct Entry {
        std::string name;
        std::function<void()> fn;
    };
    std::vector<Entry> entries;
};

class Script;

// A delayed call a script makes: the name of one of its own methods (offered in methods()).
// Declared as a member of the script, so that loading the scene refuses a name the script does
// not offer, and no call site can misspell one.
class DelayedCall {
public:
    DelayedCall(Script& owner, std::string_view method);
    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;
    std::string_view method() const { return method_; }

private:
    std::string_view method_;
};

class Script {
public:
    virtual ~Script() = default;

    virtual void bind(FieldBinder&) {}
    virtual void methods(MethodTable&) {}

    // Hooks. start runs once, when the object is first live, before its first frame or
    // physics-step hook.
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_physics_step() {}
    // After each fixed physics step, its contacts told: what follows the bodies (a camera, a
    // chaser) follows them here, so that it does the same at any frame rate.
    virtual void on_physics_step_end() {}
    virtual void on_trigger_enter(GameObject& /*other*/) {}
    virtual void on_collision_enter(GameObject& /*other*/) {}
    virtual void on_press() {}
    virtual void on_release() {}
    virtual void on_click() {}

    const std::string& class_name() const { return class_name_; }
    GameObject& object() const { return *object_; }
    bool started() const { return started_; }

protected:
    Scene& scene() const;
    Engine& engine() const;
    SettingsStore& settings() const;
    const GameClock& clock() const;
    void set_time_scale(float scale) const;
    int random_range(int lo, int hi) const;  // both included
    SoundPlayer* own_sound_player() const { return object_->sound_player(); }
    RigidBody* own_body() const { return object_->body(); }

    // Runs the call's method after `seconds` of game-clock time.
    void invoke(const DelayedCall& call, double seconds);
    // Loads a scene after the current hook returns.
    void load_scene(int index) const;
    // The same, the new scene starting at this time scale even if a later hook of the same step
    // changes the scale (a second finger lifting off the pause button, say).
    void load_scene(int index, float time_scale) const;
    GameObject* instantiate(const TemplateRef& t, Vec3 world_position) const;
    void destroy(GameObject& o) const;

private:
    friend class Scene;
    friend class SceneBuilder;
    GameObject* object_ = nullptr;
    std::string class_name_;
    MethodTable methods_;
    bool methods_built_ = false;
    friend class DelayedCall;
    std::vector<const DelayedCall*> delayed_calls_;  // declared by the script's members
    bool started_ = false;
    bool wants_frame_ = false, wants_physics_ = false, wants_step_end_ = false;
    const MethodTable& method_table();
};
