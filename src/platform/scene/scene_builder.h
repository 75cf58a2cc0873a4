// The scene loader's builder, for `Scene` alone (nothing outside the engine includes it).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/scene_data.h"

class Scene;
class Script;

// Builds objects from their data and binds their scripts' fields. One builder per scene load or
// template instance: object names resolve within what it built.
class SceneBuilder {
public:
    SceneBuilder(Scene& scene, std::string file) : scene_(scene), file_(std::move(file)) {}

    // Makes the object of `d` and its children, with their scripts (fields not yet bound).
    std::shared_ptr<GameObject> make(const ObjectDef& d, GameObject* parent);

    // Fills every script's fields and the press bindings; throws SceneError.
    void bind_all();

    [[noreturn]] void fail(const ObjectDef& d, const std::string& script, const std::string& field,
                           const std::string& what) const {
        json_fields::Where{file_, d.path, script, ""}.fail(field, what);
    }

    // The object built under `name` by this builder, or nullptr.
    std::shared_ptr<GameObject> lookup(const std::string& name) const {
        auto it = names_.find(name);
        return it == names_.end() ? nullptr : it->second;
    }
    Scene& scene() const { return scene_; }
    // The file (or template) being built, as messages name it.
    const std::string& file() const { return file_; }

    // A script made but not yet bound, with the data it is bound from.
    struct Pending {
        GameObject* object;
        Script* script;
        const ScriptDef* def;
        const ObjectDef* object_def;
    };

private:
    Scene& scene_;
    std::string file_;
    std::map<std::string, std::shared_ptr<GameObject>> names_;
    std::vector<Pending> pending_;
    struct Press {
        GameObject* object;
        const ObjectDef* def;
    };
    std::vector<Press> presses_;
};
