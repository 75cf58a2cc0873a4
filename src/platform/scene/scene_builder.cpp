#include "platform/scene/scene_builder.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/engine.h"
#include "platform/scene/scene.h"
#include "platform/script.h"
#include "platform/script_registry.h"

namespace {
constexpr float deg = 3.14159265358979f / 180.0f;
}  // namespace

std::shared_ptr<GameObject> SceneBuilder::make(const ObjectDef& d, GameObject* parent) {
    auto o = std::shared_ptr<GameObject>(new GameObject(scene_, d.name));
    o->tag_ = d.tag;
    o->active_self_ = d.active;
    o->layer = d.layer;
    o->anchor = d.anchor;
    o->order = d.order;
    o->local_position_ = d.position;
    o->local_scale_ = d.scale;
    o->angle_ = d.angle_deg * deg;
    o->sprite = d.sprite;
    o->label_ = d.label;
    o->shapes = d.shapes;
    o->body_def = d.body;
    o->motion = d.motion;
    o->camera = d.camera;
    o->keys = d.keys;
    o->parent_ = parent;
    o->transform_changed();
    if (d.sound) o->sound_player_ = std::make_unique<SoundPlayer>(scene_.engine().audio());
    names_.emplace(d.name, o);
    for (const ScriptDef& sd : d.scripts) {
        const ScriptClass* c = scene_.engine().registry().find(sd.class_name);
        if (!c) fail(d, "", "scripts.class", "unknown script class \"" + sd.class_name + "\"");
        auto s = c->make();
        scene_.add_script(*o, std::move(s), *c);
        pending_.push_back({o.get(), o->scripts_.back().get(), &sd, &d});
    }
    if (d.on_press) presses_.push_back({o.get(), &d});
    for (const ObjectDef& cd : d.children) o->children_.push_back(make(cd, o.get()));
    return o;
}

namespace {

// First pass: which fields does the script declare?
class FieldNames final : public FieldBinder {
public:
    std::map<std::string, std::string, std::less<>> kinds;
    void field(std::string_view n, int&) override { kinds[std::string(n)] = "an integer"; }
    void field(std::string_view n, float&) override { kinds[std::string(n)] = "a number"; }
    void field(std::string_view n, bool&) override { kinds[std::string(n)] = "true or false"; }
    void field(std::string_view n, std::string&) override { kinds[std::string(n)] = "a string"; }
    void field(std::string_view n, ObjectRef&) override { kinds[std::string(n)] = "an object name"; }
    void field(std::string_view n, std::vector<ObjectRef>&) override { kinds[std::string(n)] = "object names"; }
    void field(std::string_view n, std::vector<ObjectRef>&, std::size_t length) override {
        kinds[std::string(n)] = std::to_string(length) + " object names";
    }
    void field(std::string_view n, LabelRef&) override { kinds[std::string(n)] = "a label object name"; }
    void field(std::string_view n, TemplateRef&) override { kinds[std::string(n)] = "a template name"; }
    void field(std::string_view n, std::vector<TemplateRef>&) override { kinds[std::string(n)] = "template names"; }
    void field(std::string_view n, Clip&) override { kinds[std::string(n)] = "a sound clip name"; }
};

// Second pass: fill the fields the data gives.
class FieldFiller final : public FieldBinder {
public:
    FieldFiller(SceneBuilder& b, const SceneBuilder::Pending& p) : b_(b), p_(p) {}

    void field(std::string_view n, int& v) override {
        if (auto* j = get(n)) {
            if (!j->is_number_integer()) bad(n, "an integer");
            bool fits = j->is_number_unsigned()
                            ? j->get<std::uint64_t>() <= INT_MAX
                            : j->get<std::int64_t>() >= INT_MIN && j->get<std::int64_t>() <= INT_MAX;
            if (!fits) bad(n, "an integer from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX));
            v = static_cast<int>(j->get<std::int64_t>());
        }
    }
    void field(std::string_view n, float& v) override {
        if (auto* j = get(n)) {
            if (!j->is_number()) bad(n, "a number");
            double d = j->get<double>();
            if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) bad(n, "a number within the range of a float");
            v = static_cast<float>(d);
        }
    }
    void field(std::string_view n, bool& v) override {
        if (auto* j = get(n)) {
            if (!j->is_boolean()) bad(n, "true or false");
            v = j->get<bool>();
        }
    }
    void field(std::string_view n, std::string& v) override {
        if (auto* j = get(n)) {
            if (!j->is_string()) bad(n, "a string");
            v = j->get<std::string>();
        }
    }
    void field(std::string_view n, ObjectRef& v) override {
        if (auto* j = get(n)) v = object(n, *j);
    }
    void field(std::string_view n, std::vector<ObjectRef>& v) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) bad(n, "an array of object names");
            v.clear();
            for (auto& x : *j) v.push_back(object(n, x));
        }
    }
    void field(std::string_view n, std::vector<ObjectRef>& v, std::size_t length) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) bad(n, "an array of " + std::to_string(length) + " object names");
            if (j->size() != length)
                b_.fail(*p_.object_def, p_.def->class_name, std::string(n),
                        "lists " + std::to_string(j->size()) + " objects; name exactly " + std::to_string(length) +
                            ", as the script picks them by their place in the list");
            field(n, v);
        }
    }
    void field(std::string_view n, LabelRef& v) override {
        if (auto* j = get(n)) {
            ObjectRef r = object(n, *j);
            if (r && !r->has_label())
                b_.fail(*p_.object_def, p_.def->class_name, std::string(n),
                        "object \"" + j->get<std::string>() + "\" has no label");
            v = LabelRef(r);
        }
    }
    void field(std::string_view n, TemplateRef& v) override {
        if (auto* j = get(n)) v = templ(n, *j);
    }
    void field(std::string_view n, std::vector<TemplateRef>& v) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) bad(n, "an array of template names");
            v.clear();
            for (auto& x : *j) v.push_back(templ(n, x));
        }
    }
    void field(std::string_view n, Clip& v) override {
        if (auto* j = get(n)) {
            if (!j->is_string()) bad(n, "a sound clip name");
            std::string why;
            v = b_.scene().engine().clip(j->get<std::string>(), why);
            if (!v.valid())
                b_.fail(*p_.object_def, p_.def->class_name, std::string(n),
                        !why.empty() ? why
                                     : "no sound clip \"" + j->get<std::string>() + "\" (expected assets/sounds/" +
                                           j->get<std::string>() + ".wav or .ogg)");
        }
    }

private:
    const nlohmann::json* get(std::string_view n) const {
        auto it = p_.def->fields.find(std::string(n));
        return it == p_.def->fields.end() ? nullptr : &*it;
    }
    [[noreturn]] void bad(std::string_view n, const std::string& expected) const {
        b_.fail(*p_.object_def, p_.def->class_name, std::string(n), "expected " + expected);
    }
    ObjectRef object(std::string_view n, const nlohmann::json& j) const {
        if (j.is_null()) return {};
        if (!j.is_string()) bad(n, "an object name");
        auto o = b_.lookup(j.get<std::string>());
        if (!o)
            b_.fail(*p_.object_def, p_.def->class_name, std::string(n),
                    "no object named \"" + j.get<std::string>() + "\" here");
        return ObjectRef(o);
    }
    TemplateRef templ(std::string_view n, const nlohmann::json& j) const {
        if (!j.is_string()) bad(n, "a template name");
        std::string where = b_.file() + ": object \"" + p_.object_def->path + "\": script \"" + p_.def->class_name +
                            "\": field \"" + std::string(n) + "\"";
        TemplateDef& t = b_.scene().engine().library().find_template(j.get<std::string>(), where);
        b_.scene().engine().check_template(t);
        b_.scene().uses_template(t.root);
        return TemplateRef{&t.root, t.name};
    }
    SceneBuilder& b_;
    const SceneBuilder::Pending& p_;
};

}  // namespace

void SceneBuilder::bind_all() {
    for (auto& p : pending_) {
        FieldNames names;
        p.script->bind(names);
        for (auto& [k, v] : p.def->fields.items()) {
            if (k.rfind("//", 0) == 0) continue;
            if (!names.kinds.count(k)) {
                std::string known;
                for (auto& [n, kind] : names.kinds) known += (known.empty() ? "" : ", ") + n;
                fail(*p.object_def, p.def->class_name, k,
                     "the script has no such field" + (known.empty() ? std::string() : " (fields: " + known + ")"));
            }
        }
        FieldFiller filler(*this, p);
        p.script->bind(filler);
        const MethodTable& offered = p.script->method_table();
        for (const DelayedCall* call : p.script->delayed_calls_) {
            if (offered.find(call->method())) continue;
            std::string known;
            for (auto& e : offered.entries) known += (known.empty() ? "" : ", ") + e.name;
            fail(*p.object_def, p.def->class_name, "",
                 "its delayed call \"" + std::string(call->method()) + "\" names no method the script offers" +
                     (known.empty() ? std::string(" (it offers none)") : " (methods: " + known + ")"));
        }
    }
    for (auto& pr : presses_) {
        const PressBindingDef& pb = *pr.def->on_press;
        auto target = lookup(pb.object);
        if (!target) fail(*pr.def, "", "on_press.object", "no object named \"" + pb.object + "\" here");
        const std::function<void()>* fn = nullptr;
        for (auto& s : target->scripts_) {
            MethodTable t;
            s->methods(t);
            if (t.find(pb.method)) {
                fn = &s->method_table().find(pb.method)[0];
                break;
            }
        }
        if (!fn)
            fail(*pr.def, "", "on_press.method",
                 "no script on \"" + pb.object + "\" offers a method \"" + pb.method + "\"");
        pr.object->on_press = PressBinding{target, pb.method, *fn};
    }
}
