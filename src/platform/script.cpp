/*
 * Gives scripts their shortcuts to scene, engine, clock and settings, all reached through the
 * object a script is attached to. They dereference object_, which is still null while a script is
 * being constructed.
 */
#include "platform/script.h"

#include "platform/engine.h"
#include "platform/scene/scene.h"

const MethodTable& Script::method_table() {
    // Built on first request, because methods() is virtual and each fill appends: a second one
    // would double the entries.
    if (!methods_built_) {
        methods(methods_);
        methods_built_ = true;
    }
    return methods_;
}

Scene& Script::scene() const { return object_->scene(); }
Engine& Script::engine() const { return object_->scene().engine(); }
SettingsStore& Script::settings() const { return engine().settings(); }
const GameClock& Script::clock() const { return engine().clock(); }
void Script::set_time_scale(float s) const { engine().clock().set_time_scale(s); }
int Script::random_range(int lo, int hi) const { return engine().random().range(lo, hi); }
void Script::load_scene(int index) const { engine().request_scene(index); }
void Script::load_scene(int index, float time_scale) const { engine().request_scene(index, time_scale); }
void Script::destroy(GameObject& o) const { o.scene().destroy(o); }

// The name is kept as a view, so its characters must outlive this object.
DelayedCall::DelayedCall(Script& owner, std::string_view method) : method_(method) {
    owner.delayed_calls_.push_back(this);
}

void Script::invoke(const DelayedCall& call, double seconds) {
    // The due time is absolute: 1.5 seconds asked at clock time 12 is due at 13.5.
    scene().schedule(*this, call.method(), engine().clock().time() + seconds);
}

GameObject* Script::instantiate(const TemplateRef& t, Vec3 world_position) const {
    if (!t.def) return nullptr;
    return scene().instantiate(*t.def, world_position);
}
