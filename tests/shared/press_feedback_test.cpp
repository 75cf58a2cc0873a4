// Every button of every real scene, pressed and released, against its row of the feedback table:
// the pressed scale while the finger is down, the released scale after, and the release clip the
// row names (the one the scene data binds to that field). Family members find their family's row.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "challenges/challenge_table.h"
#include "collection/skin_offers.h"
#include "collection/skin_selection.h"
#include "fixture.h"
#include "platform/scene_data.h"
#include "shared/button.h"
#include "shared/press_feedback.h"

namespace {

// Touchable classes that give no press feedback (a click hook only): the settings panel's shade
// covers the whole menu around the panel.
const std::set<std::string, std::less<>> without_feedback = {"circle_balls", "circle_balls_challebge", "ball_sprain",
                                                             "SettingsShade"};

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
    std::set<std::string, std::less<>> exercised;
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
                exercised.insert(s->class_name());
                for (int round = 0; round < 2; ++round) {  // nothing accumulates
                    show_with_ancestors(*o);               // a release may have hidden it (the pause menu's)
                    w.take_sounds();
                    ASSERT_TRUE(w.press(o->name()));
                    EXPECT_EQ(o->local_scale(), row->scales.pressed);
                    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{}) << "a press plays nothing";
                    ASSERT_TRUE(w.release(o->name(), /*over=*/false));
                    EXPECT_EQ(o->local_scale(), row->scales.released);
                    std::vector<std::string> expected;
                    if (!row->release_sound.empty()) expected.push_back(bound_clip(scene, *o, *s, row->release_sound));
                    EXPECT_EQ(w.take_sounds(), expected);
                }
            }
        }
    }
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
