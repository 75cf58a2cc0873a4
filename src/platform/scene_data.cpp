/*
 * Turns scene and template JSON into checked definitions, throwing a SceneError at the first thing
 * that is wrong. Text goes through read_json, then each_key walks an object's keys and hands the
 * values to small typed readers, which refuse a wrong type or range. parse_object does this for
 * one object and calls itself for the children; names and images are checked afterwards, once a
 * whole tree is known. SceneLibrary puts the pieces together: read_scene returns one scene by
 * value, while find_template fills a shared map of templates on its first call and answers from
 * that map, or from the stored error, afterwards.
 */
#include "platform/scene_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/outside_file.h"
#include "platform/physics.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Collects the context of a message: file, object path, field.
struct Where {
    // These are references, so the strings passed in must outlive the Where. A Where that is kept
    // in a variable therefore refers to named strings and not to temporaries.
    const std::string& file;
    const std::string& object;
    // Always throws, so callers may use a value straight after the check that guards it. Empty
    // parts are left out: with file "a.json", object "Wall/Brick" and field "angle" the message
    // starts a.json: object "Wall/Brick": field "angle", and with both empty it is the file and
    // the reason alone.
    [[noreturn]] void fail(const std::string& field, const std::string& what) const {
        std::string m = file;
        if (!object.empty()) m += ": object \"" + object + "\"";
        if (!field.empty()) m += ": field \"" + field + "\"";
        throw SceneError(m + ": " + what);
    }
};

// The names carry their article because they follow "found" in messages. The integer, unsigned and
// floating types of the JSON library all fall to the default.
std::string kind_of(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "a number";
    }
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "//note" is a comment, "a//b" is not.
bool is_comment(const std::string& key) { return key.rfind("//", 0) == 0 || key == "comment"; }

// No position, size or speed of a scene comes near this; beyond it floats lose the precision
// physics needs, and far beyond it they overflow.
constexpr double largest_number = 1e6;
// Objects nest at most this deep (a scene's own trees are a few levels).
constexpr int deepest_nesting = 32;

// The range is checked on the double, before narrowing, so the float returned is finite and within
// the limit. The limit itself is accepted: 1000000 passes, 1000001 does not.
float number(const json& j, const Where& w, const std::string& field) {
    if (!j.is_number()) w.fail(field, "expected a number, found " + kind_of(j));
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > largest_number)
        w.fail(field, "found " + j.dump() + "; numbers of a scene lie between -1000000 and 1000000");
    return static_cast<float>(d);
}

// Zero is accepted; callers that need a value above 0 make that check themselves.
float at_least_zero(const json& j, const Where& w, const std::string& field) {
    float f = number(j, w, field);
    if (f < 0) w.fail(field, "found " + j.dump() + "; it must be 0 or more");
    return f;
}

// A bounce gives back at most the speed it took: above 1 every contact adds energy, the ball
// speeds up at each touch until the physics can no longer settle it, and a game never ends.
float restitution(const json& j, const Where& w, const std::string& field) {
    // The general range check runs first, so 2000000 is refused with the message of number, and
    // 1.5 with the one below. Both 0 and 1 pass.
    float f = number(j, w, field);
    if (!(f >= 0 && f <= 1))
        w.fail(field, "found " + j.dump() +
                          "; a restitution lies from 0 (no bounce) to 1 (a bounce that keeps all its speed)");
    return f;
}

// A whole number written as 3.0 is stored as floating point and is refused here. The bounds must
// lie within int, or the final cast would change the value.
int integer(const json& j, const Where& w, const std::string& field, long long lo = INT_MIN, long long hi = INT_MAX) {
    if (!j.is_number_integer()) w.fail(field, "expected an integer, found " + kind_of(j));
    // Unsigned values are compared as unsigned: 18446744073709551615 read as a signed number would
    // become -1 and pass. That branch does not look at lo, so lo must be 0 or below, and hi must
    // not be negative because it is cast to unsigned.
    bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                                       : j.get<long long>() >= lo && j.get<long long>() <= hi;
    if (!fits)
        w.fail(field,
               "found " + j.dump() + "; expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(j.get<long long>());
}

bool boolean(const json& j, const Where& w, const std::string& field) {
    if (!j.is_boolean()) w.fail(field, "expected true or false, found " + kind_of(j));
    return j.get<bool>();
}

// An empty string passes; fields that must not be empty are checked by the caller.
std::string text(const json& j, const Where& w, const std::string& field) {
    if (!j.is_string()) w.fail(field, "expected a string, found " + kind_of(j));
    return j.get<std::string>();
}

// Both components report under the same field name, so a message does not say which of the two was
// wrong.
Vec2 vec2(const json& j, const Where& w, const std::string& field) {
    if (!j.is_array() || j.size() != 2) w.fail(field, "expected [x, y]");
    return {number(j[0], w, field), number(j[1], w, field)};
}

// The third number is optional and the caller picks what stands in for it: with a default of 1,
// [2, 3] becomes {2, 3, 1}.
Vec3 vec3(const json& j, const Where& w, const std::string& field, float default_z) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 3)) w.fail(field, "expected [x, y] or [x, y, z]");
    return {number(j[0], w, field), number(j[1], w, field), j.size() == 3 ? number(j[2], w, field) : default_z};
}

// Example: "#1e1e2e" gives 30, 30, 46 and, with no alpha digits, an alpha of 255. Digits may be in
// either case.
Colour colour(const json& j, const Where& w, const std::string& field) {
    std::string s = text(j, w, field);
    // Reads the two digits at i. It may be called only after the check below has passed: std::stoi
    // throws its own exception on text that is not a number, and that would not name the field.
    auto hex = [&](std::size_t i) { return static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)); };
    bool ok = s.size() == 7 || s.size() == 9;
    // The length test comes first, so s[0] is not read from a string of the wrong length, an empty
    // one included.
    ok = ok && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) w.fail(field, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : static_cast<unsigned char>(255)};
}

// Calls f(key, value) for every key of an object, rejecting keys not in `allowed`.
template <class F>
void each_key(const json& j, const Where& w, const std::string& what, std::initializer_list<const char*> allowed,
              F&& f) {
    // `what` is the name of the enclosing field; it is empty at the top of a file or object, where
    // the key alone names the field.
    if (!j.is_object()) w.fail(what, "expected an object, found " + kind_of(j));
    // The JSON library keeps keys sorted, so f sees them in alphabetical order and not in file
    // order. A callback must not count on one key having been read before another unless their
    // names sort that way.
    for (auto& [k, v] : j.items()) {
        // Skipped before the lookup, so a comment key is accepted in every object read through
        // here and never reaches f.
        if (is_comment(k)) continue;
        bool known = false;
        for (const char* a : allowed) known = known || k == a;
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            w.fail(what.empty() ? k : what + "." + k, "unknown field (known: " + list + ")");
        }
        // f receives only keys from `allowed`, which is why callbacks can treat their last branch
        // as the one key left over. A key added to a list needs its branch in the callback too, or
        // it is accepted and then ignored or taken for another.
        f(k, v);
    }
}

// Reads all keys first and checks the shape as a whole afterwards, because "points" and "radius"
// sort before "shape" and the kind is not known yet when they arrive.
ShapeDef parse_shape(const json& j, const Where& w) {
    ShapeDef s;
    bool have_kind = false;
    each_key(j, w, "collider", {"shape", "radius", "size", "points", "offset", "angle", "trigger"},
             [&](const std::string& k, const json& v) {
                 std::string f = "collider." + k;
                 if (k == "shape") {
                     std::string t = text(v, w, f);
                     if (t == "circle")
                         s.kind = ShapeDef::Kind::circle;
                     else if (t == "box")
                         s.kind = ShapeDef::Kind::box;
                     else if (t == "polygon")
                         s.kind = ShapeDef::Kind::polygon;
                     else
                         w.fail(f, "expected \"circle\", \"box\" or \"polygon\", found \"" + t + "\"");
                     have_kind = true;
                 } else if (k == "radius")
                     s.radius = number(v, w, f);
                 else if (k == "size")
                     s.size = vec2(v, w, f);
                 else if (k == "offset")
                     s.offset = vec2(v, w, f);
                 else if (k == "angle")
                     s.angle_deg = number(v, w, f);
                 else if (k == "trigger")
                     s.trigger = boolean(v, w, f);
                 else if (k == "points") {
                     // The count is checked before any point is read, and the outline as a whole
                     // only once all points are in. Both checks apply whenever "points" is given,
                     // whatever the shape.
                     if (!v.is_array() || v.size() < 3 || v.size() > 8) w.fail(f, "expected 3 to 8 points [x, y]");
                     for (auto& p : v) s.points.push_back(vec2(p, w, f));
                     std::string why;
                     if (!polygon_is_valid(s.points, why)) w.fail(f, why);
                 }
             });
    // The kind member holds a value even when the key was absent, so a flag is needed to tell the
    // two apart.
    if (!have_kind) w.fail("collider.shape", "missing (\"circle\", \"box\" or \"polygon\")");
    if (s.kind == ShapeDef::Kind::polygon && s.points.empty()) w.fail("collider.points", "a polygon needs points");
    // This and the box check also cover a key that was left out: the value tested is then the
    // default of ShapeDef. Sizes are checked only for the kind that uses them.
    if (s.kind == ShapeDef::Kind::circle && !(s.radius > 0)) w.fail("collider.radius", "must be above 0");
    if (s.kind == ShapeDef::Kind::box && !(s.size.x > 0 && s.size.y > 0)) w.fail("collider.size", "must be above 0");
    return s;
}

// Names must match exactly, including case. No return is needed after the loop because fail does
// not return.
Anchor parse_anchor(const std::string& s, const Where& w) {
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
    w.fail("anchor", "unknown anchor \"" + s + "\" (center, top, bottom, left, right, top_left, ...)");
}

}  // namespace

// Reads the name first, since every later message needs the path built from it, then the other
// keys in one pass, and the children last. For a root, parent_path is empty and depth is 1; the
// result owns its whole subtree.
ObjectDef parse_object(const json& j, const std::string& file, const std::string& parent_path, Layer parent_layer,
                       int depth) {
    ObjectDef d;
    // An object takes its parent's layer unless it gives its own, which overwrites this below.
    d.layer = parent_layer;
    static const std::string none;
    // Until the name is known, errors are reported against the parent's path; for a root that is
    // empty and the message names the file alone.
    if (!j.is_object()) Where{file, parent_path}.fail("children", "expected an object, found " + kind_of(j));
    // The order matters: indexing a const JSON object with a missing key is undefined, and reading
    // a non-string as a string would throw the library's own exception instead of a SceneError.
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        Where{file, parent_path}.fail("name", "every object needs a non-empty \"name\"");
    d.name = j["name"].get<std::string>();
    d.path = parent_path.empty() ? d.name : parent_path + "/" + d.name;
    // Holds a reference to d.path, so the path must be final by here.
    Where w{file, d.path};
    bool layer_given = false;
    each_key(j, w, "", {"name",   "tag",    "active", "layer", "anchor",   "position",  "scale",
                        "angle",  "order",  "sprite", "label", "collider", "colliders", "body",
                        "motion", "camera", "sound",  "keys",  "on_press", "scripts",   "children"},
             [&](const std::string& k, const json& v) {
                 // Already read above; it stays in the list of allowed keys so that it is not
                 // refused as unknown.
                 if (k == "name") return;
                 if (k == "tag")
                     d.tag = text(v, w, k);
                 else if (k == "active")
                     d.active = boolean(v, w, k);
                 else if (k == "layer") {
                     std::string l = text(v, w, k);
                     if (l != "world" && l != "ui") w.fail(k, "expected \"world\" or \"ui\"");
                     d.layer = l == "ui" ? Layer::ui : Layer::world;
                     layer_given = true;
                 } else if (k == "anchor")
                     d.anchor = parse_anchor(text(v, w, k), w);
                 else if (k == "position")
                     d.position = vec3(v, w, k, 0);
                 else if (k == "scale") {
                     // A single number scales x and y alike and leaves z at 1: 2 becomes {2, 2,
                     // 1}.
                     if (v.is_number()) {
                         float s = number(v, w, k);
                         d.scale = {s, s, 1};
                     } else
                         d.scale = vec3(v, w, k, 1);
                 } else if (k == "angle")
                     d.angle_deg = number(v, w, k);
                 else if (k == "order")
                     d.order = integer(v, w, k);
                 else if (k == "sound")
                     d.sound = boolean(v, w, k);
                 else if (k == "sprite") {
                     // Fields left out keep the defaults of the struct, and an empty object still
                     // gives the object a sprite. Whether the image is there is checked later, by
                     // check_images. The label, body, motion and camera below are filled in the
                     // same way.
                     SpriteDef s;
                     each_key(v, w, k, {"image", "size", "colour", "spin"}, [&](const std::string& f, const json& x) {
                         std::string fk = "sprite." + f;
                         if (f == "image")
                             s.image = text(x, w, fk);
                         else if (f == "size")
                             s.size = vec2(x, w, fk);
                         else if (f == "colour")
                             s.colour = colour(x, w, fk);
                         else if (f == "spin")
                             s.spin = number(x, w, fk);
                     });
                     d.sprite = s;
                 } else if (k == "label") {
                     LabelDef l;
                     each_key(v, w, k, {"text", "size", "box", "colour", "align"},
                              [&](const std::string& f, const json& x) {
                                  std::string fk = "label." + f;
                                  if (f == "text")
                                      l.text = text(x, w, fk);
                                  else if (f == "size")
                                      l.size = number(x, w, fk);
                                  else if (f == "box")
                                      l.box = vec2(x, w, fk);
                                  else if (f == "colour")
                                      l.colour = colour(x, w, fk);
                                  else if (f == "align") {
                                      std::string a = text(x, w, fk);
                                      if (a == "left")
                                          l.align = TextAlign::left;
                                      else if (a == "right")
                                          l.align = TextAlign::right;
                                      else if (a == "center")
                                          l.align = TextAlign::center;
                                      else
                                          w.fail(fk, "expected \"left\", \"center\" or \"right\"");
                                  }
                              });
                     d.label = l;
                 } else if (k == "collider")
                     d.shapes.push_back(parse_shape(v, w));
                 else if (k == "colliders") {
                     // "collider" and "colliders" may both be given: the shapes add up, and the
                     // single one comes first because its key sorts first.
                     if (!v.is_array()) w.fail(k, "expected an array of colliders");
                     for (auto& s : v) d.shapes.push_back(parse_shape(s, w));
                 } else if (k == "body") {
                     BodyDef b;
                     each_key(v, w, k,
                              {"type", "density", "friction", "restitution", "linear_damping", "angular_damping",
                               "gravity_scale", "mass", "fixed_rotation", "bullet", "group"},
                              [&](const std::string& f, const json& x) {
                                  std::string fk = "body." + f;
                                  // The data says "static", which is a C++ keyword, so the
                                  // enumerator is called fixed.
                                  if (f == "type") {
                                      std::string t = text(x, w, fk);
                                      if (t == "static")
                                          b.type = BodyDef::Type::fixed;
                                      else if (t == "kinematic")
                                          b.type = BodyDef::Type::kinematic;
                                      else if (t == "dynamic")
                                          b.type = BodyDef::Type::dynamic;
                                      else
                                          w.fail(fk, "expected \"static\", \"kinematic\" or \"dynamic\"");
                                  } else if (f == "density")
                                      b.density = at_least_zero(x, w, fk);
                                  else if (f == "friction")
                                      b.friction = at_least_zero(x, w, fk);
                                  else if (f == "restitution")
                                      b.restitution = restitution(x, w, fk);
                                  else if (f == "linear_damping")
                                      b.linear_damping = at_least_zero(x, w, fk);
                                  else if (f == "angular_damping")
                                      b.angular_damping = at_least_zero(x, w, fk);
                                  else if (f == "gravity_scale")
                                      b.gravity_scale = number(x, w, fk);
                                  else if (f == "mass")
                                      b.mass = at_least_zero(x, w, fk);
                                  else if (f == "fixed_rotation")
                                      b.fixed_rotation = boolean(x, w, fk);
                                  else if (f == "bullet")
                                      b.bullet = boolean(x, w, fk);
                                  else if (f == "group")
                                      b.group = integer(x, w, fk, -32768, 32767);  // a Box2D group index
                              });
                     d.body = b;
                 } else if (k == "motion") {
                     MotionDef m;
                     each_key(v, w, k, {"amplitude", "period", "phase"}, [&](const std::string& f, const json& x) {
                         std::string fk = "motion." + f;
                         if (f == "amplitude")
                             m.amplitude = vec2(x, w, fk);
                         else if (f == "period")
                             m.period = number(x, w, fk);
                         else if (f == "phase")
                             m.phase = number(x, w, fk);
                     });
                     // Tested after all keys, so it holds for the period that will be used,
                     // whether given or default.
                     if (!(m.period > 0)) w.fail("motion.period", "must be above 0");
                     d.motion = m;
                 } else if (k == "camera") {
                     CameraDef c;
                     each_key(v, w, k, {"half_width"},
                              [&](const std::string& f, const json& x) { c.half_width = number(x, w, "camera." + f); });
                     // find_camera divides the viewport width by twice this value, so 0 would give
                     // no usable scale and a negative one would mirror the world.
                     if (!(c.half_width > 0)) w.fail("camera.half_width", "must be above 0");
                     d.camera = c;
                 } else if (k == "keys") {
                     if (!v.is_array()) w.fail(k, "expected an array of key names");
                     // Any string is accepted; whether a key of that name exists is not checked
                     // here.
                     for (auto& x : v) d.keys.push_back(text(x, w, k));
                 } else if (k == "on_press") {
                     PressBindingDef p;
                     each_key(v, w, k, {"object", "method"}, [&](const std::string& f, const json& x) {
                         (f == "object" ? p.object : p.method) = text(x, w, "on_press." + f);
                     });
                     // Catches a missing half as well as an empty one, since both strings start
                     // empty. Whether the named object and method exist is not checked here.
                     if (p.object.empty() || p.method.empty())
                         w.fail("on_press", "needs both \"object\" and \"method\"");
                     d.on_press = p;
                 } else if (k == "scripts") {
                     if (!v.is_array()) w.fail(k, "expected an array of scripts");
                     for (auto& s : v) {
                         ScriptDef sd;
                         each_key(s, w, "scripts", {"class", "fields"}, [&](const std::string& f, const json& x) {
                             // The fields are kept as raw JSON and do not pass through each_key,
                             // so their names are not checked and comment keys inside them are
                             // kept.
                             if (f == "class")
                                 sd.class_name = text(x, w, "scripts.class");
                             else if (!x.is_object())
                                 w.fail("scripts.fields", "expected an object");
                             else
                                 sd.fields = x;
                         });
                         // Outside the key loop, so that a script with no "class" at all is
                         // refused too.
                         if (sd.class_name.empty()) w.fail("scripts.class", "every script needs its class name");
                         d.scripts.push_back(std::move(sd));
                     }
                 } else if (k == "children") {
                     // read after the layer is known
                 }
             });
    (void)layer_given;
    // Children need this object's final layer, and "children" sorts before "layer": read inside
    // the loop above, they would get the parent's layer even when this object sets its own.
    if (j.contains("children")) {
        const json& c = j["children"];
        if (!c.is_array()) w.fail("children", "expected an array of objects");
        // The root is at depth 1, so an object at depth 32 may carry an empty list but no child.
        // This bounds the recursion here and in the later walks over the tree.
        if (!c.empty() && depth >= deepest_nesting)
            w.fail("children", "objects nest more than " + std::to_string(deepest_nesting) + " deep; flatten the tree");
        for (auto& x : c) d.children.push_back(parse_object(x, file, d.path, d.layer, depth + 1));
    }
    return d;
}

namespace {

// `p` is the file opened and `shown` the short name used in messages. Reading is capped at
// outside::max_json_bytes, and a failure to read or to parse becomes a SceneError.
json read_json(const fs::path& p, const std::string& shown) {
    std::string text, error;
    if (!outside::read_file(p.string(), outside::max_json_bytes, text, error)) throw SceneError(shown + ": " + error);
    auto j = outside::parse_json(text, /*allow_comments=*/true, error);
    if (!j) throw SceneError(shown + ": " + error);
    return std::move(*j);
}

// One set serves the whole forest, so names must differ even under different parents: "A/Lamp" and
// "B/Lamp" clash. The walk is depth first, and the message gives the path of the later of the two.
void check_names_unique(const std::vector<ObjectDef>& objects, const std::string& file) {
    std::set<std::string> seen;
    std::function<void(const ObjectDef&)> visit = [&](const ObjectDef& o) {
        if (!seen.insert(o.name).second)
            throw SceneError(file + ": object \"" + o.path + "\": duplicate name \"" + o.name +
                             "\" (names must be unique within a scene or template)");
        for (auto& c : o.children) visit(c);
    };
    for (auto& o : objects) visit(o);
}

// Walks the tree and stops at the first sprite whose image is missing or not a regular file.
// Objects without a sprite are passed over, but their children are still visited.
void check_images(const ObjectDef& o, const SceneLibrary& lib, const std::string& file) {
    std::string why;
    if (o.sprite && !lib.image_exists(o.sprite->image, why))
        throw SceneError(file + ": object \"" + o.path + "\": field \"sprite.image\": " + why);
    for (auto& c : o.children) check_images(c, lib, file);
}

}  // namespace

// Nothing is read here: a bad folder shows up only when a scene, template, image or clip is asked
// for.
SceneLibrary::SceneLibrary(std::string scenes_dir, std::string assets_dir)
    : scenes_dir_(std::move(scenes_dir)), assets_dir_(std::move(assets_dir)) {}

// Throws on the first problem, so a caller gets either a complete definition or none.
SceneDef SceneLibrary::read_scene(int index) const {
    std::string shown = "scenes/scene_" + std::to_string(index) + ".json";
    fs::path p = fs::path(scenes_dir_) / ("scene_" + std::to_string(index) + ".json");
    // Tested apart from the read so that a scene that does not exist gets advice of its own and
    // not a plain read error.
    if (!fs::exists(p))
        throw SceneError(shown + ": scene " + std::to_string(index) + " has no data (no such file under " +
                         scenes_dir_ + "; add it, or load a scene that exists)");
    json j = read_json(p, shown);
    SceneDef d;
    d.index = index;
    d.file = shown;
    // There is no object at this level; the empty name keeps that part out of the message. It is a
    // named string because Where holds only a reference.
    static const std::string top;
    Where w{shown, top};
    each_key(j, w, "", {"scene", "title", "background", "gravity", "cull_reach", "objects"},
             [&](const std::string& k, const json& v) {
                 if (k == "scene") {
                     // "scene" may be left out, and then nothing is compared. When given it must
                     // match the file name, which catches a file copied to a new number without
                     // being edited. The get<int> in the message is sound because integer has
                     // already checked the value.
                     if (integer(v, w, k) != index)
                         w.fail(k, "says " + std::to_string(v.get<int>()) + " but the file is scene " +
                                       std::to_string(index));
                 } else if (k == "title")
                     d.title = text(v, w, k);
                 else if (k == "background")
                     d.background = colour(v, w, k);
                 else if (k == "gravity")
                     d.gravity = vec2(v, w, k);
                 else if (k == "cull_reach") {
                     // Left out, the optional stays empty, which is how "cull nothing" is told
                     // from a distance.
                     d.cull_reach = number(v, w, k);
                     if (!(*d.cull_reach > 0))
                         w.fail(k, "must be above 0 (world units from the camera); leave it out to cull nothing");
                 } else if (k == "objects") {
                     if (!v.is_array()) w.fail(k, "expected an array of objects");
                     // Roots have no parent path and start in the world layer, which an object may
                     // change for itself and its subtree.
                     for (auto& o : v) d.objects.push_back(parse_object(o, shown, "", Layer::world));
                 }
             });
    // Runs after the key loop, when every root has been read, because uniqueness spans the whole
    // scene.
    check_names_unique(d.objects, shown);
    for (auto& o : d.objects) check_images(o, *this, shown);
    return d;
}

void SceneLibrary::index_templates() {
    // Set before the work, so that after a failure find_template repeats the stored reason and
    // does not read the files again.
    indexed_ = true;
    fs::path dir = fs::path(scenes_dir_) / "templates";
    // No templates folder is not an error: the map stays empty, and a request for a template then
    // fails as not found.
    if (!fs::is_directory(dir)) return;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; sorting makes the same file be reported each time when
    // several are broken or two define the same name.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::string shown = "scenes/templates/" + f.filename().string();
        json j = read_json(f, shown);
        static const std::string top;
        Where w{shown, top};
        each_key(j, w, "", {"templates"}, [&](const std::string&, const json& v) {
            if (!v.is_array()) w.fail("templates", "expected an array of objects");
            for (auto& o : v) {
                TemplateDef t;
                t.file = shown;
                t.root = parse_object(o, shown, "", Layer::world);
                t.name = t.root.name;
                // Checked one template at a time, so two templates may each have a child called
                // "Lamp". Only the names of their roots must differ across files.
                check_names_unique({t.root}, shown);
                check_images(t.root, *this, shown);
                // The key is copied from t.name before t is moved into the entry. On a duplicate t
                // may already have been moved from, so the message below takes the name from the
                // JSON and the other file from the existing entry.
                auto [it, fresh] = templates_.emplace(t.name, std::move(t));
                if (!fresh)
                    throw SceneError(shown + ": object \"" + o["name"].get<std::string>() +
                                     "\": a template of that name exists already in " + it->second.file);
            }
        });
    }
}

// `wanted_by` opens every message, so the user sees who asked for the template as well as what
// went wrong.
TemplateDef& SceneLibrary::find_template(const std::string& name, const std::string& wanted_by) {
    if (!indexed_) {
        try {
            index_templates();
        } catch (const SceneError& e) {
            // Every later load fails for the same reason, and says so.
            index_error_ = e.what();
            // Drops the templates read before the failure, so that no half-filled set remains: one
            // broken file makes every lookup fail, even for templates in good files.
            templates_.clear();
        }
    }
    if (!index_error_.empty())
        throw SceneError(wanted_by + ": wants template \"" + name +
                         "\", but the templates cannot be read: " + index_error_);
    auto it = templates_.find(name);
    if (it == templates_.end()) throw SceneError(wanted_by + ": no template \"" + name + "\" in scenes/templates/");
    // The reference is to the map's own entry, so changes made through it are seen by later
    // callers. Map entries do not move when others are added, and the map is cleared only when the
    // first read fails, before any reference was given out.
    return it->second;
}

bool SceneLibrary::image_exists(const std::string& relative, std::string& why) const {
    // Preset so that an empty name, for which the file test is skipped, is reported as missing.
    // The comparison below relies on the exact wording that outside::is_regular_file gives for a
    // missing file; the two must change together.
    std::string error = "does not exist";
    // An empty name would otherwise test the assets folder itself. On success `why` is left as it
    // was.
    if (!relative.empty() && outside::is_regular_file((fs::path(assets_dir_) / relative).string(), error)) return true;
    if (error == "does not exist")
        why = "no image \"" + relative + "\" under " + assets_dir_;
    else
        why = "image \"" + relative + "\" under " + assets_dir_ + " " + error + "; put an image file there";
    return false;
}

// Tries .wav before .ogg, so the .wav wins when both exist. Judge by the returned path and not by
// `why`: if "pop.wav" is a folder and "pop.ogg" a file, the .ogg path comes back with `why` filled
// in.
std::string SceneLibrary::clip_path(const std::string& name, std::string& why) const {
    why.clear();
    for (const char* ext : {".wav", ".ogg"}) {
        fs::path p = fs::path(assets_dir_) / "sounds" / (name + ext);
        std::string error;
        if (outside::is_regular_file(p.string(), error)) return p.string();
        // Keeps the first complaint only. A file that is merely missing is not one, so an empty
        // result with an empty `why` means there is no clip of that name.
        if (why.empty() && error != "does not exist")
            why = "sound clip \"" + name + "\": " + p.string() + " " + error + "; put a sound file there";
    }
    return {};
}
