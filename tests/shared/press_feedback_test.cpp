// Every button of every real scene, pressed and released: the pressed scale while the finger is
// down and the released scale after, as the game's rules give them (written out below, not read
// from the table under test), and the release clip its row names (the one the scene data binds
// to that field). Family members find their family's row.
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "challenges/challenge_table.h"
#include "collection/skin_offers.h"
#include "collection/skin_selection.h"
#include "fixture.h"
#include "platform/scene/scene_data.h"
#include "shared/button.h"
#include "shared/press_feedback.h"

namespace {

// Touchable classes that give no press feedback (a click hook only): the settings panel's shade
// covers the whole menu around the panel.
const std::set<std::string, std::less<>> without_feedback = {"circle_balls", "circle_balls_challebge", "ball_sprain",
                                                             "SettingsShade"};

// The pressed and released scales (x, y; z is always 1) of every class and family.
struct Scales {
    float pressed_x, pressed_y, released_x, released_y;
};
const std::map<std::string, Scales, std::less<>> rules_scales = {
    {"Button_play", {1.28f, 1.28f, 1.315f, 1.315f}},
    {"Button_settings", {1.2f, 1.2f, 1.27f, 1.27f}},
    {"Button_back", {0.65f, 0.6f, 0.688f, 0.619f}},
    {"Buttons_ball", {1.2f, 1.2f, 1.237f, 1.237f}},
    {"button_chalenges", {1.2f, 1.2f, 1.237f, 1.237f}},
    {"Button_pause", {0.9f, 0.9f, 0.9733332f, 0.9733332f}},
    {"Button_pause_2", {0.9f, 0.9f, 0.9733332f, 0.9733332f}},
    {"button_continued", {1.6f, 1.6f, 1.666667f, 1.666667f}},
    {"button_restart", {1.6f, 1.6f, 1.666667f, 1.666667f}},
    {"button_quit", {1.6f, 1.6f, 1.666667f, 1.666667f}},
    {"respawn_button", {2.3f, 2.3f, 2.367743f, 2.367743f}},
    {"respawn_1_button", {2, 2, 2.13195f, 2.13195f}},
    {"no_thanks", {1.58f, 1.58f, 1.591483f, 1.591483f}},
    {"ad_30", {0.4f, 0.4f, 0.43714f, 0.43714f}},
    {"adds_button", {0.5f, 0.5f, 0.55f, 0.55f}},
    {"selection buttons", {0.23f, 0.23f, 0.25f, 0.25f}},
    {"purchase buttons", {0.4f, 0.4f, 0.4252297f, 0.4252297f}},
    {"challenge cards", {0.97f, 0.97f, 1, 1}},
    // The buttons the game adds: the game over panel's, the settings panel's and a playback's.
    {"PlayAgain", {0.94f, 0.94f, 1, 1}},
    {"SoundSwitch", {0.96f, 0.96f, 1, 1}},
    {"SettingsClose", {0.9f, 0.9f, 1, 1}},
    {"FullScreenSwitch", {0.96f, 0.96f, 1, 1}},
    {"BackupSave", {0.96f, 0.96f, 1, 1}},
    {"BackupRestore", {0.96f, 0.96f, 1, 1}},
    {"WatchBestRow", {0.96f, 0.96f, 1, 1}},
    {"WatchLastGame", {0.94f, 0.94f, 1, 1}},
    {"PlaybackClose", {0.9f, 0.9f, 1, 1}},
    {"PlaybackSave", {0.94f, 0.94f, 1, 1}},
    {"PlaybackShare", {0.94f, 0.94f, 1, 1}},
};

std::vector<int> real_scene_indices() {
    std::vector<int> out;
    for (auto& e : std::filesystem::directory_iterator(BALLCLIMB_SOURCE_DIR "/scenes")) {
        std::string stem = e.path().stem().string();
        if (e.path().extension() == ".json" && stem.rfind("scene_", 0) == 0) out.push_back(std::stoi(stem.substr(6)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

const ObjectDef* find_def(const std::vector<ObjectDef>& defs, const std::string& name) {
    for (const ObjectDef& d : defs) {
        if (d.name == name) return &d;
        if (const ObjectDef* c = find_def(d.children, name)) return c;
    }
    return nullptr;
}

// The clip the scene data binds to a script's field ("" when none).
std::string bound_clip(const SceneDef& scene, const GameObject& o, const Script& s, std::string_view field) {
    const ObjectDef* def = find_def(scene.objects, o.name());
    if (!def) return "";
    for (const ScriptDef& sd : def->scripts)
        if (sd.class_name == s.class_name() && sd.fields.contains(field)) return sd.fields[std::string(field)];
    return "";
}

void show_with_ancestors(GameObject& o) {
    for (GameObject* p = &o; p; p = p->parent()) p->set_active(true);
}

TEST(PressFeedback, EveryButtonOfEveryRealSceneGivesItsRowsScalesAndReleaseClip) {
    std::set<std::string, std::less<>> exercised, rows_exercised;
    SceneLibrary library(BALLCLIMB_SOURCE_DIR "/scenes", BALLCLIMB_SOURCE_DIR "/assets");
    for (int index : real_scene_indices()) {
        SCOPED_TRACE("scene " + std::to_string(index));
        SceneDef scene = library.read_scene(index);
        GameWorld w;
        ASSERT_TRUE(w.load(index));
        std::vector<GameObject*> touchable;
        w.engine().scene()->for_each_object([&](GameObject& o) {
            if (!o.shapes.empty() && o.layer == Layer::ui && !o.scripts().empty()) touchable.push_back(&o);
        });
        w.engine().clock().set_time_scale(0);  // nothing in the scene moves on while we tap
        for (GameObject* o : touchable) show_with_ancestors(*o);
        w.step();  // the start hooks of what was hidden
        for (GameObject* o : touchable) {
            for (auto& s : o->scripts()) {
                SCOPED_TRACE(o->name() + " (" + s->class_name() + ")");
                auto* button = dynamic_cast<Button*>(s.get());
                if (!button) {
                    EXPECT_TRUE(without_feedback.count(s->class_name())) << "a touchable class with no feedback row";
                    continue;
                }
                const FeedbackRow* row = &button->feedback_row();
                auto rule = rules_scales.find(row->class_name);
                ASSERT_NE(rule, rules_scales.end()) << "no scales written out for " << row->class_name;
                const Vec3 pressed{rule->second.pressed_x, rule->second.pressed_y, 1};
                const Vec3 released{rule->second.released_x, rule->second.released_y, 1};
                exercised.insert(s->class_name());
                rows_exercised.insert(std::string(row->class_name));
                for (int round = 0; round < 2; ++round) {  // nothing accumulates
                    show_with_ancestors(*o);               // a release may have hidden it (the pause menu's)
                    w.take_sounds();
                    ASSERT_TRUE(w.press(o->name()));
                    EXPECT_EQ(o->local_scale(), pressed);
                    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{}) << "a press plays nothing";
                    ASSERT_TRUE(w.release(o->name(), /*over=*/false));
                    EXPECT_EQ(o->local_scale(), released);
                    std::vector<std::string> expected;
                    if (!row->release_sound.empty()) expected.push_back(bound_clip(scene, *o, *s, row->release_sound));
                    EXPECT_EQ(w.take_sounds(), expected);
                }
            }
        }
    }
    // Every class and family of the rules was pressed: none of their scales went untried.
    for (const auto& [name, scales] : rules_scales) EXPECT_EQ(rows_exercised.count(name), 1u) << name << " not pressed";
    EXPECT_EQ(rows_exercised.size(), feedback::table.size()) << "a row with no scales written out above";
    // Every registered class with a feedback row sits on some object of a real scene, but for
    // those whose scenes are still to come (take a class off this list when its scene lands).
    const std::set<std::string, std::less<>> scene_still_to_come = {};
    for (auto& [name, cls] : GameWorld::game_registry().all()) {
        if (!dynamic_cast<Button*>(cls.make().get())) continue;
        EXPECT_NE(exercised.count(name), scene_still_to_come.count(name))
            << name << (exercised.count(name) ? " is placed now: take it off the list" : " is on no touchable object");
    }
}

// A family's members are listed once, in their own table: each member's button takes its
// family's row, and only classes and families have rows.
TEST(PressFeedback, FamilyMembersTakeTheirFamilysRowAndOthersNone) {
    struct Case {
        std::string_view class_name, row;
    } cases[] = {
        {"ball_1", feedback::selection_buttons},          {"coin_ball", feedback::selection_buttons},
        {"ball_10_buy", feedback::purchase_buttons},      {"ball_24_buy", feedback::purchase_buttons},
        {"complet_50_levels", feedback::challenge_cards}, {"Button_back", "Button_back"},
    };
    const ScriptRegistry& registry = GameWorld::game_registry();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.class_name));
        const ScriptClass* cls = registry.find(c.class_name);
        ASSERT_NE(cls, nullptr);
        auto script = cls->make();
        auto* button = dynamic_cast<Button*>(script.get());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->feedback_row().class_name, c.row);
    }
    std::size_t members = 0;
    for (auto& [name, cls] : registry.all()) {
        auto script = cls.make();
        auto* button = dynamic_cast<Button*>(script.get());
        if (!button) continue;
        const bool family = button->feedback_row().class_name != name;
        members += family;
        EXPECT_EQ(feedback::find_row(name) == nullptr, family) << name << ": a member has no row of its own";
    }
    // Every selection button, purchase button and challenge card, and nothing else.
    EXPECT_EQ(members, skin_choices.size() + skin_offers.size() + challenges::table.size());
    EXPECT_EQ(registry.find("ball_1_buy"), nullptr) << "skin 1 is owned from the start";
    EXPECT_EQ(feedback::find_row("Button_back")->scales.released, (Vec3{0.688f, 0.619f, 1}));
    EXPECT_EQ(feedback::find_row("circle_balls"), nullptr);
    EXPECT_THROW(feedback::row("Button_Play"), std::out_of_range) << "names are exact";
}

}  // namespace
