#include "gameplay/control.h"

#include <algorithm>
#include <cstddef>

#include "gameplay/chasers.h"
#include "gameplay/props.h"
#include "gameplay/respawn_place.h"
#include "platform/scene/physics.h"
#include "platform/scene/scene.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

const TemplateRef* FloorSets::item(int theme, int item) const {
    if (theme < 1 || theme > theme_count || item < 0) return nullptr;
    std::string_view wanted = themes[theme - 1].floors;
    for (int i = 0; i < theme_count; ++i) {
        if (floor_set_fields[i] != wanted) continue;
        const auto& set = sets_[i];
        if (static_cast<std::size_t>(item) >= set.size() || !set[item]) return nullptr;
        return &set[item];
    }
    return nullptr;
}

void Control::bind(FieldBinder& f) {
    f("time", time);
    f("levels", levels);
    f("game", game);
    f("cash1", cash1);
    f("boom", boom);
    f("bust", bust);
    f("jump", jump);
    f("coin", coin);
    f("emeraldS", emeraldS);
    f("bounce", bounce);
    floor_sets.bind(f);
    coin_markers.bind(f);
    f("dead_ball", dead_ball);
    f("ball", ball);
    f("hearth", hearth);
    f("dead_background", dead_background);
    f("respawn_1", respawn_1);
    f("respawn", respawn);
    f("no_thanks", no_thanks);
    f("button_pause", button_pause);
    f("learning", learning);
    f("tap_to_go", tap_to_go);
    skins.bind(f);
    f("velocity", velocity);
    f("sizeX", sizeX);
    f("verticalImpulse", verticalImpulse);
    f("horizontalImpulse", horizontalImpulse);
    f("Cash", Cash);
    f("emerald", emerald);
    f("score", score);
    f("maxScore", maxScore);
    f("cashText", cashText);
    f("scoreText", scoreText);
    f("emeraldText", emeraldText);
    f("ball_type", ball_type);
    f("floorY", floorY);
    f("gentle_floors", gentle_floors);
}

void Control::methods(MethodTable& m) {
    m("Active", [this] { Active(); });
    m("dead", [this] { dead(); });
    m("LoadScene", [this] { LoadScene(); });
    m("LeftButtonDown", [this] { LeftButtonDown(); });
    m("RightButtonDown", [this] { RightButtonDown(); });
}

void Control::on_start() {
    learning.set_active(true);
    AudioS = own_sound_player();
    color = random_range(1, theme_count);
    ball_type = store().get_int(keys::Choose_ball);
    levels = store().get_int(keys::levels);
    maxScore = store().get_int(keys::maxScore);
    skins.show(ball_type);
    if (const TemplateRef* start = floor_sets.item(color, 0))
        if (GameObject* f = instantiate(*start, {0, 0, control::floor_depth})) {
            floor1 = ObjectRef(f->shared_from_this());
            floors_.push_back(floor1);
        }
    coin_markers.show(color);
    emerald = store().get_int(keys::save_Emerald);
    emeraldText.set_number(emerald);
    rb = own_body();
    Cash = store().get_int(keys::save_Cash);
    cashText.set_number(Cash);
    cash1 = store().get_int(keys::cash1);
    // The score label keeps the scene's text until the first score marker.
}

void Control::on_physics_step() {
    if (over_ && hidden_ && ball && ball->active_self()) over_ = hidden_ = false;  // respawned
    cashText.set_number(Cash);
    emerald = store().get_int(keys::save_Emerald);  // a paid respawn lowers it from elsewhere
    emeraldText.set_number(emerald);
    if (rb) velocity = length(rb->velocity());
}

// ---- steering --------------------------------------------------------------------------------

void Control::LeftButtonDown() { kick(-1); }
void Control::RightButtonDown() { kick(+1); }

// Both tests read the speed sampled at the last physics step, so a tap applies at most one kick;
// at exactly the limit it applies none.
void Control::kick(float side) {
    if (waiting_) {
        // The respawned ball goes: it kicks from rest, as from any other standstill.
        waiting_ = false;
        if (rb) rb->release();
        tap_to_go.set_active(false);
    }
    if (rb && velocity < control::kick_speed_limit) rb->apply_impulse({side * horizontalImpulse, verticalImpulse});
    if (rb && velocity > control::kick_speed_limit) rb->apply_impulse({side * horizontalImpulse, 0});
    Audio(jump);
    learning.set_active(false);
}

// ---- pickups and floors -----------------------------------------------------------------------

void Control::on_trigger_enter(GameObject& other) {
    if (other.compare_tag("coin")) take_coin(other);
    if (other.compare_tag("bust")) use_booster();
    if (other.compare_tag("score+")) pass_score_marker(other);
    if (other.compare_tag("emerald")) take_emerald(other);
    if (other.compare_tag("generation")) stack_next_floor(other);
}

void Control::take_coin(GameObject& coin_object) {
    destroy(coin_object);
    {
        // The wallet and the challenge counter reach the file together or not at all.
        auto together = store().batch();
        Cash = saturating_add(Cash, 1);
        store().set_int(keys::save_Cash, Cash);
        cash1 = saturating_add(cash1, 1);
        store().set_int(keys::cash1, cash1);
        store().flush();
    }
    cashText.set_number(Cash);
    Audio(coin);
}

void Control::use_booster() {
    if (rb && velocity < control::booster_speed_limit) rb->apply_impulse(control::booster_impulse);
    Audio(bust);  // the booster stays for the next time
}

void Control::pass_score_marker(GameObject& marker) {
    if (over_) return;  // left for the ball if it comes back
    destroy(marker);
    score = saturating_add(score, 1);
    score1 = score;
    scoreText.set_number(score);
    levels = saturating_add(levels, 1);
    store().set_int(keys::levels, levels);
    store().flush();
}

void Control::take_emerald(GameObject& emerald_object) {
    destroy(emerald_object);
    emerald = saturating_add(emerald, 1);
    store().set_int(keys::save_Emerald, emerald);
    store().flush();
    emeraldText.set_number(emerald);
    Audio(emeraldS);
}

void Control::stack_next_floor(GameObject& trigger) {
    level = random_range(control::first_random_floor, control::last_random_floor);
    destroy(trigger);
    const TemplateRef* next = floor_sets.item(color, level);
    float h = floor1 ? floor1->local_position().y : floorY;
    if (next)
        if (GameObject* f = instantiate(*next, {0, h + control::floor_spacing, control::floor_depth})) {
            floor1 = ObjectRef(f->shared_from_this());
            floors_.push_back(floor1);
            if (++floors_stacked_ <= gentle_floors) disarm_saws(*f, SawsToDisarm::edge_saws);
        }
    coin_markers.show(color);
    if (!floor1) return;
    floorY = floor1->local_position().y;
    store().set_float(keys::floorY, floorY);  // no flush: the respawn offers read it in this run
    release_unreachable_floors();
}

void Control::release_unreachable_floors() {
    // Each saw spans the whole column, so the ball never falls past the bottom of the highest
    // one; the saws rise with the record, and drop only at a respawn, below the newest floor, by
    // at most the 7.25 that the record lies above the respawn point and their respawn grace. A
    // floor wholly below both, by a margin wider than that drop and than the view reaches below
    // the ball, is never seen again.
    float highest_bottom = 0;
    bool saw_seen = false;
    for (const auto& root : scene().roots()) {
        if (root->destroyed() || !root->script<ChasingSaw>()) continue;
        // The blade may hang below the saw's own point: its circle's offset places it.
        float reach_down = 0;
        for (const ShapeDef& shape : root->shapes)
            if (shape.kind == ShapeDef::Kind::circle)
                reach_down = std::max(reach_down, (shape.radius - shape.offset.y) * root->world_scale().y);
        const float bottom = root->position().y - reach_down;
        highest_bottom = saw_seen ? std::max(highest_bottom, bottom) : bottom;
        saw_seen = true;
    }
    if (!saw_seen) return;  // no saw, no floor is out of reach
    const float line = std::min(highest_bottom, floorY - props::record_below_floor) - control::release_margin;
    while (floors_.size() > 1) {  // the newest floor always stays: it is the respawn's
        GameObject* lowest = floors_.front().get();
        if (lowest && lowest->local_position().y + control::floor_spacing >= line) break;
        if (lowest) destroy(*lowest);
        floors_.pop_front();
    }
}

// Every frame, the pause's frozen clock too: the device acts only on a change.
void Control::on_frame() { engine().device().keep_awake(!over_ && clock().time_scale() > 0); }

// ---- death -------------------------------------------------------------------------------------

void Control::on_collision_enter(GameObject& other) {
    if (other.compare_tag("untagget")) Audio(bounce);
    if (other.compare_tag("saw")) hit_saw();
}

void Control::hit_saw() {
    over_ = true;
    hidden_ = false;
    Audio(boom);
    Vibrate(vibration::death);
    skins.hide(ball_type);
    {
        auto together = store().batch();  // the scores and the points counter, as one
        store().set_int(keys::score, score);
        store().flush();
        store().set_int(keys::score1, score1);
        store().flush();
        if (score > maxScore) {
            maxScore = score;
            store().set_int(keys::maxScore, maxScore);
            store().flush();
        }
    }
    invoke(hide_ball_later_, control::hide_ball_after);
    const std::size_t pieces = std::min<std::size_t>(control::debris_pieces, dead_ball.size());
    for (std::size_t i = 0; i < pieces; ++i) {
        Vec3 at = ball ? ball->local_position() : object().local_position();
        if (GameObject* piece = instantiate(dead_ball[i], at)) floor3 = ObjectRef(piece->shared_from_this());
    }
    button_pause.set_active(false);
    if (ChaseThreat* threat = ChaseThreat::of(scene())) threat->burst();
    invoke(open_panel_later_, control::panel_after);
}

void Control::Active() {
    ball.set_active(false);
    hidden_ = over_;
}

void Control::dead() {
    hearth.set_active(true);
    dead_background.set_active(true);
    respawn_1.set_active(true);
    respawn.set_active(true);
    no_thanks.set_active(true);
}

void Control::LoadScene() { load_scene(scene::main_menu); }

// ---- respawn -----------------------------------------------------------------------------------

GameObject* Control::floor_at(float y) const {
    for (const ObjectRef& ref : floors_)
        if (GameObject* f = ref.get(); f && y >= f->position().y && y < f->position().y + control::floor_spacing)
            return f;
    return nullptr;
}

float Control::respawn_x(float y) const {
    float radius = 0;
    for (const ShapeDef& shape : object().shapes)
        if (shape.kind == ShapeDef::Kind::circle) radius = std::max(radius, shape.radius);
    const GameObject* f = floor_at(y);
    return f ? ::respawn_x(*f, y, radius, control::column_half_width) : 0;
}

void Control::clear_saws_of_floor_at(float y) {
    if (GameObject* f = floor_at(y)) disarm_saws(*f, SawsToDisarm::all);
}

void Control::disarm_saws(GameObject& floor, SawsToDisarm which) {
    for (const auto& child : floor.children()) {
        disarm_saws(*child, which);
        if (child->compare_tag("saw") &&
            (which == SawsToDisarm::all || child->name().starts_with(control::edge_saw_name)))
            child->set_active(false);
    }
}

void Control::wait_for_first_tap() {
    waiting_ = true;
    if (rb) rb->hold();
    tap_to_go.set_active(true);
}
