#include "platform/scene/scene_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string_view>

#include "platform/json_fields.h"
#include "platform/outside_file.h"
#include "platform/scene/physics.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using json_fields::boolean;
using json_fields::FieldReader;
using json_fields::integer;
using json_fields::kind_of;
using json_fields::one_of;
using json_fields::read_fields;
using json_fields::text;
using json_fields::Where;

// No position, size or speed of a scene comes near this; beyond it floats lose the precision
// physics needs, and far beyond it they overflow.
constexpr double largest_number = 1e6;
// Objects nest at most this deep (a scene's own trees are a few levels).
constexpr int deepest_nesting = 32;

float number(const json& j, const Where& w, const std::string& field) {
    if (!j.is_number()) w.fail(field, "expected a number, found " + kind_of(j));
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > largest_number)
        w.fail(field, "found " + j.dump() + "; numbers of a scene lie between -1000000 and 1000000");
    return static_cast<float>(d);
}

float at_least_zero(const json& j, const Where& w, const std::string& field) {
    float f = number(j, w, field);
    if (f < 0) w.fail(field, "found " + j.dump() + "; it must be 0 or more");
    return f;
}

// A bounce gives back at most the speed it took: above 1 every contact adds energy, the ball
// speeds up at each touch until the physics can no longer settle it, and a game never ends.
float restitution(const json& j, const Where& w, const std::string& field) {
    float f = number(j, w, field);
    if (!(f >= 0 && f <= 1))
        w.fail(field, "found " + j.dump() +
                          "; a restitution lies from 0 (no bounce) to 1 (a bounce that keeps all its speed)");
    return f;
}

Vec2 vec2(const json& j, const Where& w, const std::string& field) {
    if (!j.is_array() || j.size() != 2) w.fail(field, "expected [x, y]");
    return {number(j[0], w, field), number(j[1], w, field)};
}

Vec3 vec3(const json& j, const Where& w, const std::string& field, float default_z) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 3)) w.fail(field, "expected [x, y] or [x, y, z]");
    return {number(j[0], w, field), number(j[1], w, field), j.size() == 3 ? number(j[2], w, field) : default_z};
}

Colour colour(const json& j, const Where& w, const std::string& field) {
    std::string s = text(j, w, field);
    auto hex = [&](std::size_t i) { return static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)); };
    bool ok = s.size() == 7 || s.size() == 9;
    ok = ok && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) w.fail(field, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : static_cast<unsigned char>(255)};
}

ShapeDef parse_shape(const json& j, const Where& w) {
    ShapeDef s;
    bool have_kind = false;
    read_fields(j, w, "collider",
                {{"shape",
                  [&](const json& v, const std::string& f) {
                      s.kind = one_of<ShapeDef::Kind>(v, w, f,
                                                      {{"circle", ShapeDef::Kind::circle},
                                                       {"box", ShapeDef::Kind::box},
                                                       {"polygon", ShapeDef::Kind::polygon}},
                                                      "expected \"circle\", \"box\" or \"polygon\"");
                      have_kind = true;
                  }},
                 {"radius", [&](const json& v, const std::string& f) { s.radius = number(v, w, f); }},
                 {"size", [&](const json& v, const std::string& f) { s.size = vec2(v, w, f); }},
                 {"points",
                  [&](const json& v, const std::string& f) {
                      if (!v.is_array() || v.size() < 3 || v.size() > 8) w.fail(f, "expected 3 to 8 points [x, y]");
                      for (auto& p : v) s.points.push_back(vec2(p, w, f));
                      std::string why;
                      if (!polygon_is_valid(s.points, why)) w.fail(f, why);
                  }},
                 {"offset", [&](const json& v, const std::string& f) { s.offset = vec2(v, w, f); }},
                 {"angle", [&](const json& v, const std::string& f) { s.angle_deg = number(v, w, f); }},
                 {"trigger", [&](const json& v, const std::string& f) { s.trigger = boolean(v, w, f); }}});
    if (!have_kind) w.fail("collider.shape", "missing (\"circle\", \"box\" or \"polygon\")");
    if (s.kind == ShapeDef::Kind::polygon && s.points.empty()) w.fail("collider.points", "a polygon needs points");
    if (s.kind == ShapeDef::Kind::circle && !(s.radius > 0)) w.fail("collider.radius", "must be above 0");
    if (s.kind == ShapeDef::Kind::box && !(s.size.x > 0 && s.size.y > 0)) w.fail("collider.size", "must be above 0");
    return s;
}

Anchor parse_anchor(const json& j, const Where& w, const std::string& fk) {
    const std::string s = text(j, w, fk);
    static const std::pair<const char*, Anchor> names[] = {{"center", Anchor::center},
                                                           {"top", Anchor::top},
                                                           {"bottom", Anchor::bottom},
                                                           {"left", Anchor::left},
                                                           {"right", Anchor::right},
                                                           {"top_left", Anchor::top_left},
                                                           {"top_right", Anchor::top_right},
                                                           {"bottom_left", Anchor::bottom_left},
                                                           {"bottom_right", Anchor::bottom_right}};
    for (auto& [n, a] : names)
        if (s == n) return a;
    w.fail(fk, "unknown anchor \"" + s + "\" (center, top, bottom, left, right, top_left, ...)");
}

SpriteDef parse_sprite(const json& j, const Where& w) {
    SpriteDef s;
    read_fields(j, w, "sprite",
                {{"image", [&](const json& x, const std::string& f) { s.image = text(x, w, f); }},
                 {"size", [&](const json& x, const std::string& f) { s.size = vec2(x, w, f); }},
                 {"colour", [&](const json& x, const std::string& f) { s.colour = colour(x, w, f); }},
                 {"spin", [&](const json& x, const std::string& f) { s.spin = number(x, w, f); }}});
    return s;
}

LabelDef parse_label(const json& j, const Where& w) {
    LabelDef l;
    read_fields(j, w, "label",
                {{"text", [&](const json& x, const std::string& f) { l.text = text(x, w, f); }},
                 {"size", [&](const json& x, const std::string& f) { l.size = number(x, w, f); }},
                 {"box", [&](const json& x, const std::string& f) { l.box = vec2(x, w, f); }},
                 {"colour", [&](const json& x, const std::string& f) { l.colour = colour(x, w, f); }},
                 {"align", [&](const json& x, const std::string& f) {
                      l.align = one_of<TextAlign>(
                          x, w, f,
                          {{"left", TextAlign::left}, {"right", TextAlign::right}, {"center", TextAlign::center}},
                          "expected \"left\", \"center\" or \"right\"");
                  }}});
    return l;
}

BodyDef parse_body(const json& j, const Where& w) {
    BodyDef b;
    read_fields(
        j, w, "body",
        {{"type",
          [&](const json& x, const std::string& f) {
              b.type = one_of<BodyDef::Type>(x, w, f,
                                             {{"static", BodyDef::Type::fixed},
                                              {"kinematic", BodyDef::Type::kinematic},
                                              {"dynamic", BodyDef::Type::dynamic}},
                                             "expected \"static\", \"kinematic\" or \"dynamic\"");
          }},
         {"density", [&](const json& x, const std::string& f) { b.density = at_least_zero(x, w, f); }},
         {"friction", [&](const json& x, const std::string& f) { b.friction = at_least_zero(x, w, f); }},
         {"restitution", [&](const json& x, const std::string& f) { b.restitution = restitution(x, w, f); }},
         {"linear_damping", [&](const json& x, const std::string& f) { b.linear_damping = at_least_zero(x, w, f); }},
         {"angular_damping", [&](const json& x, const std::string& f) { b.angular_damping = at_least_zero(x, w, f); }},
         {"gravity_scale", [&](const json& x, const std::string& f) { b.gravity_scale = number(x, w, f); }},
         {"mass", [&](const json& x, const std::string& f) { b.mass = at_least_zero(x, w, f); }},
         {"fixed_rotation", [&](const json& x, const std::string& f) { b.fixed_rotation = boolean(x, w, f); }},
         {"bullet", [&](const json& x, const std::string& f) { b.bullet = boolean(x, w, f); }},
         {"group", [&](const json& x, const std::string& f) {
              b.group = integer(x, w, f, -32768, 32767);  // a Box2D group index
          }}});
    return b;
}

MotionDef parse_motion(const json& j, const Where& w) {
    MotionDef m;
    read_fields(j, w, "motion",
                {{"amplitude", [&](const json& x, const std::string& f) { m.amplitude = vec2(x, w, f); }},
                 {"period", [&](const json& x, const std::string& f) { m.period = number(x, w, f); }},
                 {"phase", [&](const json& x, const std::string& f) { m.phase = number(x, w, f); }}});
    if (!(m.period > 0)) w.fail("motion.period", "must be above 0");
    return m;
}

CameraDef parse_camera(const json& j, const Where& w) {
    CameraDef c;
    read_fields(j, w, "camera",
                {{"half_width", [&](const json& x, const std::string& f) { c.half_width = number(x, w, f); }}});
    if (!(c.half_width > 0)) w.fail("camera.half_width", "must be above 0");
    return c;
}

PressBindingDef parse_on_press(const json& j, const Where& w) {
    PressBindingDef p;
    read_fields(j, w, "on_press",
                {{"object", [&](const json& x, const std::string& f) { p.object = text(x, w, f); }},
                 {"method", [&](const json& x, const std::string& f) { p.method = text(x, w, f); }}});
    if (p.object.empty() || p.method.empty()) w.fail("on_press", "needs both \"object\" and \"method\"");
    return p;
}

ScriptDef parse_script(const json& j, const Where& w) {
    ScriptDef sd;
    read_fields(j, w, "scripts",
                {{"class", [&](const json& x, const std::string& f) { sd.class_name = text(x, w, f); }},
                 {"fields", [&](const json& x, const std::string& f) {
                      if (!x.is_object()) w.fail(f, "expected an object");
                      sd.fields = x;
                  }}});
    if (sd.class_name.empty()) w.fail("scripts.class", "every script needs its class name");
    return sd;
}

}  // namespace

ObjectDef parse_object(const json& j, const std::string& file, const std::string& parent_path, Layer parent_layer,
                       int depth) {
    ObjectDef d;
    d.layer = parent_layer;
    if (!j.is_object()) Where{file, parent_path}.fail("children", "expected an object, found " + kind_of(j));
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        Where{file, parent_path}.fail("name", "every object needs a non-empty \"name\"");
    d.name = j["name"].get<std::string>();
    d.path = parent_path.empty() ? d.name : parent_path + "/" + d.name;
    const Where w{file, d.path};
    auto array_of = [&](const json& v, const std::string& k, const char* what) -> const json& {
        if (!v.is_array()) w.fail(k, std::string("expected an array of ") + what);
        return v;
    };
    read_fields(j, w, "",
                {{"name", [](const json&, const std::string&) {}},  // read above
                 {"tag", [&](const json& v, const std::string& k) { d.tag = text(v, w, k); }},
                 {"active", [&](const json& v, const std::string& k) { d.active = boolean(v, w, k); }},
                 {"layer",
                  [&](const json& v, const std::string& k) {
                      d.layer = one_of<Layer>(v, w, k, {{"world", Layer::world}, {"ui", Layer::ui}},
                                              "expected \"world\" or \"ui\"");
                  }},
                 {"anchor", [&](const json& v, const std::string& k) { d.anchor = parse_anchor(v, w, k); }},
                 {"position", [&](const json& v, const std::string& k) { d.position = vec3(v, w, k, 0); }},
                 {"scale",
                  [&](const json& v, const std::string& k) {
                      if (v.is_number()) {
                          const float s = number(v, w, k);
                          d.scale = {s, s, 1};
                      } else {
                          d.scale = vec3(v, w, k, 1);
                      }
                  }},
                 {"angle", [&](const json& v, const std::string& k) { d.angle_deg = number(v, w, k); }},
                 {"order", [&](const json& v, const std::string& k) { d.order = integer(v, w, k); }},
                 {"sprite", [&](const json& v, const std::string&) { d.sprite = parse_sprite(v, w); }},
                 {"label", [&](const json& v, const std::string&) { d.label = parse_label(v, w); }},
                 {"collider", [&](const json& v, const std::string&) { d.shapes.push_back(parse_shape(v, w)); }},
                 {"colliders",
                  [&](const json& v, const std::string& k) {
                      for (auto& s : array_of(v, k, "colliders")) d.shapes.push_back(parse_shape(s, w));
                  }},
                 {"body", [&](const json& v, const std::string&) { d.body = parse_body(v, w); }},
                 {"motion", [&](const json& v, const std::string&) { d.motion = parse_motion(v, w); }},
                 {"camera", [&](const json& v, const std::string&) { d.camera = parse_camera(v, w); }},
                 {"sound", [&](const json& v, const std::string& k) { d.sound = boolean(v, w, k); }},
                 {"keys",
                  [&](const json& v, const std::string& k) {
                      for (auto& x : array_of(v, k, "key names")) d.keys.push_back(text(x, w, k));
                  }},
                 {"on_press", [&](const json& v, const std::string&) { d.on_press = parse_on_press(v, w); }},
                 {"scripts",
                  [&](const json& v, const std::string& k) {
                      for (auto& s : array_of(v, k, "scripts")) d.scripts.push_back(parse_script(s, w));
                  }},
                 {"children", [](const json&, const std::string&) {}}});  // read below, once the layer is known
    if (j.contains("children")) {
        const json& c = j["children"];
        if (!c.is_array()) w.fail("children", "expected an array of objects");
        if (!c.empty() && depth >= deepest_nesting)
            w.fail("children", "objects nest more than " + std::to_string(deepest_nesting) + " deep; flatten the tree");
        for (auto& x : c) d.children.push_back(parse_object(x, file, d.path, d.layer, depth + 1));
    }
    return d;
}

namespace {

json read_json(const fs::path& p, const std::string& shown) {
    std::string text, error;
    if (!outside::read_file(p.string(), outside::max_json_bytes, text, error)) throw SceneError(shown + ": " + error);
    auto j = outside::parse_json(text, /*allow_comments=*/true, error);
    if (!j) throw SceneError(shown + ": " + error);
    return std::move(*j);
}

// No two objects of a scene, or of a template, share a name. The names are looked at where they
// lie: a template's tree is not copied for it.
void check_names_unique(std::span<const ObjectDef> objects, const std::string& file) {
    std::set<std::string_view> seen;
    auto visit = [&](auto& self, const ObjectDef& o) -> void {
        if (!seen.insert(o.name).second)
            throw SceneError(file + ": object \"" + o.path + "\": duplicate name \"" + o.name +
                             "\" (names must be unique within a scene or template)");
        for (auto& c : o.children) self(self, c);
    };
    for (auto& o : objects) visit(visit, o);
}

// Every sprite's image is a file under the assets folder. Many objects of a file share an image
// (a floor's coins, a theme's ledges): each is looked for once a check, and a missing one is
// named with the first object that wants it.
class ImageCheck {
public:
    ImageCheck(const SceneLibrary& lib, const std::string& file) : lib_(lib), file_(file) {}
    void operator()(const ObjectDef& o) {
        std::string why;
        if (o.sprite && looked_for_.insert(o.sprite->image).second && !lib_.image_exists(o.sprite->image, why))
            throw SceneError(file_ + ": object \"" + o.path + "\": field \"sprite.image\": " + why);
        for (auto& c : o.children) (*this)(c);
    }

private:
    const SceneLibrary& lib_;
    const std::string& file_;
    std::set<std::string, std::less<>> looked_for_;
};

}  // namespace

SceneLibrary::SceneLibrary(std::string scenes_dir, std::string assets_dir)
    : scenes_dir_(std::move(scenes_dir)), assets_dir_(std::move(assets_dir)) {}

SceneDef SceneLibrary::read_scene(int index) {
    std::string shown = "scenes/scene_" + std::to_string(index) + ".json";
    fs::path p = fs::path(scenes_dir_) / ("scene_" + std::to_string(index) + ".json");
    if (!fs::exists(p)) {
        scenes_read_.erase(index);
        throw SceneError(shown + ": scene " + std::to_string(index) + " has no data (no such file under " +
                         scenes_dir_ + "; add it, or load a scene that exists)");
    }
    // A regular file of the size and time it had when it was read is the data read then. Its
    // images are looked for again: one may have gone since.
    std::error_code ec;
    std::optional<FileStamp> stamp;
    if (fs::is_regular_file(p, ec)) {
        FileStamp s{fs::file_size(p, ec), {}};
        if (!ec) s.written = fs::last_write_time(p, ec);
        if (!ec) stamp = s;
    }
    if (auto it = scenes_read_.find(index); it != scenes_read_.end()) {
        if (stamp && it->second.stamp == *stamp) {
            ImageCheck check_images(*this, shown);
            for (auto& o : it->second.def.objects) check_images(o);
            return it->second.def;
        }
        scenes_read_.erase(it);
    }
    SceneDef d = parse_scene(p, shown, index);
    if (stamp) scenes_read_[index] = ReadScene{*stamp, d};
    return d;
}

SceneDef SceneLibrary::parse_scene(const fs::path& p, const std::string& shown, int index) const {
    json j = read_json(p, shown);
    SceneDef d;
    d.index = index;
    d.file = shown;
    static const std::string top;
    Where w{shown, top};
    read_fields(
        j, w, "",
        {{"scene",
          [&](const json& v, const std::string& k) {
              if (integer(v, w, k) != index)
                  w.fail(k, "says " + std::to_string(v.get<int>()) + " but the file is scene " + std::to_string(index));
          }},
         {"title", [&](const json& v, const std::string& k) { d.title = text(v, w, k); }},
         {"background", [&](const json& v, const std::string& k) { d.background = colour(v, w, k); }},
         {"gravity", [&](const json& v, const std::string& k) { d.gravity = vec2(v, w, k); }},
         {"cull_reach",
          [&](const json& v, const std::string& k) {
              d.cull_reach = number(v, w, k);
              if (!(*d.cull_reach > 0))
                  w.fail(k, "must be above 0 (world units from the camera); leave it out to cull nothing");
          }},
         {"objects", [&](const json& v, const std::string& k) {
              if (!v.is_array()) w.fail(k, "expected an array of objects");
              for (auto& o : v) d.objects.push_back(parse_object(o, shown, "", Layer::world));
          }}});
    check_names_unique(d.objects, shown);
    ImageCheck check_images(*this, shown);
    for (auto& o : d.objects) check_images(o);
    return d;
}

void SceneLibrary::list_template_files() {
    listed_ = true;
    fs::path dir = fs::path(scenes_dir_) / "templates";
    if (!fs::is_directory(dir)) return;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") template_files_.push_back(e.path());
    std::sort(template_files_.begin(), template_files_.end());
}

void SceneLibrary::index_template_file(const fs::path& f) {
    std::string shown = "scenes/templates/" + f.filename().string();
    json j = read_json(f, shown);
    static const std::string top;
    Where w{shown, top};
    ImageCheck check_images(*this, shown);
    read_fields(j, w, "", {{"templates", [&](const json& v, const std::string&) {
                                if (!v.is_array()) w.fail("templates", "expected an array of objects");
                                for (auto& o : v) {
                                    TemplateDef t;
                                    t.file = shown;
                                    t.root = parse_object(o, shown, "", Layer::world);
                                    t.name = t.root.name;
                                    check_names_unique({&t.root, 1}, shown);
                                    check_images(t.root);
                                    auto [it, fresh] = templates_.emplace(t.name, std::move(t));
                                    if (!fresh)
                                        throw SceneError(shown + ": object \"" + o["name"].get<std::string>() +
                                                         "\": a template of that name exists already in " +
                                                         it->second.file);
                                }
                            }}});
}

// Reads the files not read yet, in name order; throws SceneError for the first that cannot be read.
void SceneLibrary::index_templates() {
    indexed_ = true;  // set first: whatever happens, the reading ends here
    if (!listed_) list_template_files();
    while (next_template_file_ < template_files_.size()) index_template_file(template_files_[next_template_file_++]);
}

void SceneLibrary::index_failed(const SceneError& e) {
    indexed_ = true;
    // Every later load fails for the same reason, and says so.
    index_error_ = e.what();
    templates_.clear();
}

bool SceneLibrary::read_templates_ahead() {
    if (indexed_) return false;
    try {
        if (!listed_) list_template_files();
        if (next_template_file_ >= template_files_.size()) {
            indexed_ = true;
            return false;
        }
        index_template_file(template_files_[next_template_file_++]);
        if (next_template_file_ == template_files_.size()) indexed_ = true;
    } catch (const SceneError& e) {
        index_failed(e);
    }
    return true;
}

TemplateDef& SceneLibrary::find_template(const std::string& name, const std::string& wanted_by) {
    if (!indexed_) {
        try {
            index_templates();
        } catch (const SceneError& e) {
            index_failed(e);
        }
    }
    if (!index_error_.empty())
        throw SceneError(wanted_by + ": wants template \"" + name +
                         "\", but the templates cannot be read: " + index_error_);
    auto it = templates_.find(name);
    if (it == templates_.end()) throw SceneError(wanted_by + ": no template \"" + name + "\" in scenes/templates/");
    return it->second;
}

bool SceneLibrary::image_exists(const std::string& relative, std::string& why) const {
    std::string error = "does not exist";
    if (!relative.empty() && outside::is_regular_file((fs::path(assets_dir_) / relative).string(), error)) return true;
    if (error == "does not exist")
        why = "no image \"" + relative + "\" under " + assets_dir_;
    else
        why = "image \"" + relative + "\" under " + assets_dir_ + " " + error + "; put an image file there";
    return false;
}

std::string SceneLibrary::clip_path(const std::string& name, std::string& why) const {
    why.clear();
    for (const char* ext : {".wav", ".ogg"}) {
        fs::path p = fs::path(assets_dir_) / "sounds" / (name + ext);
        std::string error;
        if (outside::is_regular_file(p.string(), error)) return p.string();
        if (why.empty() && error != "does not exist")
            why = "sound clip \"" + name + "\": " + p.string() + " " + error + "; put a sound file there";
    }
    return {};
}
