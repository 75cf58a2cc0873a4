// Scene data names scripts by class name; the registry makes them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/script.h"

struct ScriptClass {
    std::string name;
    std::function<std::unique_ptr<Script>()> make;
    bool has_frame = false, has_physics = false;  // overrides on_frame / on_physics_step
    bool has_step_end = false;                    // overrides on_physics_step_end
};

class ScriptRegistry {
public:
    // Registers T under `name`; `args` are passed to T's constructor (families of one type
    // registered under many names with a row of their table each). A name registered twice is
    // a mistake in the game's registration (the second would silently replace the first): it
    // throws std::logic_error naming it.
    template <class T, class... Args>
    void add(std::string name, Args... args) {
        if (classes_.count(name)) throw std::logic_error("script class \"" + name + "\" is registered twice");
        ScriptClass c;
        c.name = name;
        c.make = [args...] { return std::unique_ptr<Script>(new T(args...)); };
        c.has_frame = !std::is_same_v<decltype(&T::on_frame), void (Script::*)()>;
        c.has_physics = !std::is_same_v<decltype(&T::on_physics_step), void (Script::*)()>;
        c.has_step_end = !std::is_same_v<decltype(&T::on_physics_step_end), void (Script::*)()>;
        classes_[name] = std::move(c);
    }
    const ScriptClass* find(std::string_view name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, ScriptClass, std::less<>>& all() const { return classes_; }

private:
    std::map<std::string, ScriptClass, std::less<>> classes_;
};
