// Scene data: scenes and templates read from JSON files under scenes/, checked in full before a
// scene goes live. A broken file is rejected with a message that names the file, the object and
// the field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json_fields.h"
#include "platform/scene/object.h"

class ScriptRegistry;

// A scene or template file refused: its message names the file, object and field.
using SceneError = FieldError;

struct ScriptDef {
    std::string class_name;
    nlohmann::json fields = nlohmann::json::object();
};

struct PressBindingDef {
    std::string object, method;
};

// One object of a scene or template, as the data gives it.
struct ObjectDef {
    std::string name, tag = "Untagged";
    std::string path;  // "Parent/Child", for messages
    bool active = true;
    Layer layer = Layer::world;
    Anchor anchor = Anchor::center;
    Vec3 position, scale{1, 1, 1};
    float angle_deg = 0;
    int order = 0;
    std::optional<SpriteDef> sprite;
    std::optional<LabelDef> label;
    std::vector<ShapeDef> shapes;
    std::optional<BodyDef> body;
    std::optional<MotionDef> motion;
    std::optional<CameraDef> camera;
    bool sound = false;
    std::vector<std::string> keys;
    std::optional<PressBindingDef> on_press;
    std::vector<ScriptDef> scripts;
    std::vector<ObjectDef> children;
};

struct TemplateDef {
    std::string name, file;
    ObjectDef root;
    bool checked = false;  // its scripts and references were checked once
};

struct SceneDef {
    int index = 0;
    std::string file, title;
    Colour background{30, 30, 46, 255};
    Vec2 gravity{0, -9.81f};
    // How far from the camera, vertically, roots stay in physics and drawing; none: all of them
    // always (a scene that grows without end, such as a tower, sets a few screens' worth).
    std::optional<float> cull_reach;
    std::vector<ObjectDef> objects;
};

// Reads scene and template files. Templates are found by name across every file of
// scenes/templates/; each is read once per application.
class SceneLibrary {
public:
    SceneLibrary(std::string scenes_dir, std::string assets_dir);
    const std::string& scenes_dir() const { return scenes_dir_; }
    const std::string& assets_dir() const { return assets_dir_; }

    // The file of a scene index; throws SceneError when there is none or it is malformed. The
    // data read is kept, with the file's size and modification time: a file unchanged since is
    // not parsed again (a file changed during the run is, and a broken one is never kept); its
    // images are looked for on every read.
    SceneDef read_scene(int index);
    // Throws SceneError naming the template when it does not exist. The first call reads
    // whatever template files read_templates_ahead has not read yet.
    TemplateDef& find_template(const std::string& name, const std::string& wanted_by);
    // Reads one more template file, for a caller that spreads the reading over frames (the
    // files hold every floor of every theme: together they take a few frames' time to parse).
    // False, reading nothing, once every file is read. A file that cannot be read ends the
    // reading; the next find_template says why.
    bool read_templates_ahead();
    // Whether an image is a regular file under the assets folder; false with `why` (for a message
    // after the image's name) when it is missing, or a folder, a pipe or a device.
    bool image_exists(const std::string& relative, std::string& why) const;
    // The clip file for a clip name: "" when there is none, with `why` (for a message) when the
    // one there is not a regular file. Nothing is opened, so a pipe cannot block.
    std::string clip_path(const std::string& name, std::string& why) const;

private:
    SceneDef parse_scene(const std::filesystem::path& p, const std::string& shown, int index) const;
    void list_template_files();
    void index_template_file(const std::filesystem::path& file);
    void index_templates();
    void index_failed(const SceneError& e);
    std::string scenes_dir_, assets_dir_;
    bool listed_ = false;  // template_files_ holds the files still to read
    std::vector<std::filesystem::path> template_files_;
    std::size_t next_template_file_ = 0;
    bool indexed_ = false;
    std::string index_error_;  // why the templates could not be read, once that failed
    std::map<std::string, TemplateDef, std::less<>> templates_;
    // The scenes read so far, and what their files were when they were read.
    struct FileStamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        bool operator==(const FileStamp& o) const { return size == o.size && written == o.written; }
    };
    struct ReadScene {
        FileStamp stamp;
        SceneDef def;
    };
    std::map<int, ReadScene> scenes_read_;
};

// Parses one object (and its children) from JSON; `where` names the file for messages. Values
// the physics cannot take (a degenerate polygon, negative damping, a number beyond 1e6, objects
// nested too deep) are refused here, with the file, object and field.
ObjectDef parse_object(const nlohmann::json& j, const std::string& where, const std::string& parent_path,
                       Layer parent_layer, int depth = 1);
