// The death panel's respawn offers and the pause menu, with the game's real scripts on a small
// game scene written by the test: a ball with its 24 skin slots, the five panel objects, the
// pause button, the two steering controls and the menu.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "death_panel/pause_on_focus_loss.h"
#include "fixture.h"
#include "platform/adverts.h"
#include "platform/app/app.h"
#include "scripted_ads.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"
#include "shared/skins.h"

namespace {

using nlohmann::json;

// Must lie within 1..skin_count, since start() stores it as the chosen skin and die() builds the
// slot name "ball_7" from it. After a respawn it is also the one slot expected to be showing.
constexpr int skin_in_use = 7;
// Stored by start() as the newest floor. A respawn puts the ball 7.5 below it, so the tests that
// leave it alone expect y = 42.5 - 7.5 = 35.
constexpr float newest_floor = 42.5f;
// Besides being opened by die() and checked by the expect_ helpers, these names pick out the
// objects that write_app_with_panel_up() switches on, so each must match an object name in
// game_scene().
const std::vector<std::string> panel = {"hearth", "dead_background", "respawn_1", "respawn", "no_thanks"};
// The resume button is left out because it is a child of "background" and appears and disappears
// with it.
const std::vector<std::string> menu_objects = {"continued", "restart", "quit", "background"};
const std::vector<std::string> controls = {"left_control", "right_control"};

// Builds one scene object with a box collider and a single script. Each button made here gets the
// same position, so the tests reach them by name rather than by coordinates. The json::array call
// keeps the lone script entry a list of one.
json button(const std::string& name, const std::string& script, json fields, bool active, int order = 0) {
    json o = {{"name", name},          {"layer", "ui"},
              {"position", {0, -800}}, {"active", active},
              {"order", order},        {"collider", {{"shape", "box"}, {"size", {240, 120}}}},
              {"sound", true},         {"scripts", json::array({{{"class", script}, {"fields", std::move(fields)}}})}};
    return o;
}

// Links each script field to the scene object of the same name. The loop adds one field per skin
// slot, from ball_1 up to ball_<skin_count>, so these names must stay in step with the slots that
// game_scene() creates.
json offer_fields() {
    json f = {{"ball", "ball"},
              {"dead_background", "dead_background"},
              {"respawn", "respawn"},
              {"respawn_1", "respawn_1"},
              {"hearth", "hearth"},
              {"no_thanks", "no_thanks"},
              {"pause_button", "pause_button"},
              {"respawnA", "respawnA"}};
    for (int n = 1; n <= skin_count; ++n) f["ball_" + std::to_string(n)] = "ball_" + std::to_string(n);
    return f;
}

// The links that the pause, continue, resume and advert-offer scripts have in common. button_1 and
// button_2 are the two steering controls, which the tests expect to be hidden while the menu is
// open and back once it closes.
json menu_fields() {
    return {{"continued", "continued"},   {"restart", "restart"},       {"quit", "quit"},
            {"background", "background"}, {"button_1", "left_control"}, {"button_2", "right_control"}};
}

// The game scene as far as the death panel and the pause menu see it.
std::string game_scene() {
    // Every slot starts hidden and nothing in this scene text shows one, so a slot seen after a
    // respawn is evidence that the respawn switched it on.
    json slots = json::array();
    for (int n = 1; n <= skin_count; ++n) slots.push_back({{"name", "ball_" + std::to_string(n)}, {"active", false}});
    json objects = json::array();
    // The slots are children of the ball, so hiding the ball hides whichever skin is active. The
    // starting x of 1.5 differs from the 0 expected after a respawn, which keeps that check
    // meaningful.
    objects.push_back({{"name", "ball"},
                       {"position", {1.5, 3, 1}},
                       {"collider", {{"shape", "circle"}, {"radius", 0.5}}},
                       {"body", {{"type", "dynamic"}}},
                       {"children", slots}});
    objects.push_back({{"name", "hearth"}, {"layer", "ui"}, {"active", false}});
    objects.push_back({{"name", "dead_background"}, {"layer", "ui"}, {"active", false}});
    objects.push_back(button("respawn_1", "respawn_1_button", offer_fields(), false));
    // The advert offer's script takes the menu links as well as the offer links. The two sets
    // share no key, so update() adds to the first without overwriting anything. "deadballs" is
    // given as an empty list.
    json advert = offer_fields();
    advert.update(menu_fields());
    advert["deadballs"] = json::array();
    objects.push_back(button("respawn", "respawn_button", advert, false));
    objects.push_back(button("no_thanks", "no_thanks", {{"click_L", "click"}}, false));
    json pause = menu_fields();
    pause["click"] = "click";
    // Escape is bound both here and on the continue button. Which of the two answers depends on
    // what is active: on the death panel this button is hidden and the menu is closed, so neither
    // does.
    json pause_button = button("pause_button", "Button_pause", pause, true, 10);
    pause_button["keys"] = {"escape"};
    objects.push_back(pause_button);
    objects.push_back({{"name", "left_control"}, {"layer", "ui"}});
    objects.push_back({{"name", "right_control"}, {"layer", "ui"}});
    // The continue button's script gets no link to itself; the rest of the menu links stay as they
    // are for the other scripts.
    json cont = menu_fields();
    cont.erase("continued");
    json continued = button("continued", "button_continued", cont, false, 20);
    continued["keys"] = {"escape"};
    objects.push_back(continued);
    objects.push_back(button("restart", "button_restart", json::object(), false, 20));
    objects.push_back(button("quit", "button_quit", json::object(), false, 20));
    // This button is active in its own right but sits under the inactive "background", so
    // shown("resume") is false until the menu opens. It is also the one script handed a link to
    // the pause button, under the name pause_button_1.
    json resume = menu_fields();
    resume["pause_button_1"] = "pause_button";
    objects.push_back({{"name", "background"},
                       {"layer", "ui"},
                       {"active", false},
                       {"order", 15},
                       {"children", json::array({button("resume", "Button_pause_2", resume, true, 20)})}});
    // With gravity at zero the dynamic ball stays where a respawn puts it, so expect_respawned()
    // can compare positions several frames later.
    return json{{"scene", scene::game}, {"gravity", {0, 0}}, {"objects", objects}}.dump();
}

// A game scene of the test's own, with the game's scripts, on the simulated clock.
class PanelGame {
public:
    PanelGame() {
        files_.write("scenes/scene_3.json", game_scene());
        files_.write("scenes/scene_2.json", R"({"scene": 2, "objects": [{"name": "main_menu"}]})");
    }

    // A game under way: the skin chosen, the newest floor stored, `emeralds` held, all flushed.
    bool start(int emeralds = 0) {
        // The settings go in before the scene loads, so scripts that read them at start see the
        // chosen values. The flush sets the baseline that durable_emeralds() and durable() are
        // later compared with. One step then runs the first frame, and take_sounds() empties the
        // sound list so that a test sees just the sounds it causes.
        w.store().set_int(keys::Choose_ball, skin_in_use);
        w.store().set_float(keys::floorY, newest_floor);
        w.store().set_int(keys::save_Emerald, emeralds);
        w.store().flush();
        if (!w.load(scene::game)) return false;
        w.step();
        w.take_sounds();
        return true;
    }

    // What the game controller does to these objects at a saw contact and when the panel opens.
    void die() {
        // The ball is moved far from any respawn point, so a respawn that showed it without
        // placing it would fail the position checks. The closing step gives the newly activated
        // offers a frame to run their start hooks; without it a tap would reach an advert offer
        // that had not yet asked for an advert.
        w.object("ball_" + std::to_string(skin_in_use)).set_active(false);
        w.object("pause_button").set_active(false);
        w.object("ball").set_active(false);
        w.object("ball").set_local_position({2, -30, 1});
        for (auto& n : panel) w.object(n).set_active(true);
        w.step();
    }

    // Asks about the whole parent chain, not the object's own flag. That is why a skin slot under
    // a hidden ball, or resume under a hidden background, counts as not shown.
    bool shown(const std::string& name) { return w.object(name).active_in_hierarchy(); }
    bool all_shown(const std::vector<std::string>& names) {
        return std::all_of(names.begin(), names.end(), [&](auto& n) { return shown(n); });
    }
    bool none_shown(const std::vector<std::string>& names) {
        return std::none_of(names.begin(), names.end(), [&](auto& n) { return shown(n); });
    }
    // Returns the slot numbers in ascending order. Comparing the result with {7} therefore fails
    // when no skin shows, when the wrong one does, and when a second slot was left on beside the
    // right one.
    std::vector<int> shown_skins() {
        std::vector<int> out;
        for (int n = 1; n <= skin_count; ++n)
            if (shown("ball_" + std::to_string(n))) out.push_back(n);
        return out;
    }
    // The ball back in play below `floor` in its skin, the panel closed, the pause button shown.
    void expect_respawned(float floor) {
        // For a floor of 42.5 the ball must stand at (0, 35, 1). The x of 0 matters because die()
        // left the ball at x = 2.
        EXPECT_TRUE(shown("ball"));
        Vec3 p = w.object("ball").local_position();
        EXPECT_FLOAT_EQ(p.x, 0);
        EXPECT_FLOAT_EQ(p.y, floor - 7.5f);
        EXPECT_FLOAT_EQ(p.z, 1);
        EXPECT_EQ(shown_skins(), std::vector<int>{skin_in_use});
        EXPECT_TRUE(none_shown(panel)) << "the panel is closed";
        EXPECT_TRUE(shown("pause_button"));
    }
    void expect_still_dead() {
        EXPECT_FALSE(shown("ball"));
        EXPECT_TRUE(shown_skins().empty());
        EXPECT_TRUE(all_shown(panel)) << "the panel stays open";
        EXPECT_FALSE(shown("pause_button"));
    }
    // Reads the live store, including changes not yet flushed. The two durable helpers below
    // reopen the store and read what a flush has made permanent, so a difference between them
    // shows a write still waiting.
    int emeralds() { return w.store().get_int(keys::save_Emerald); }
    int durable_emeralds() { return ProgressStore(*w.reopen_store()).get_int(keys::save_Emerald); }
    int durable(std::string_view key) { return ProgressStore(*w.reopen_store()).get_int(key); }
    // Counts the delayed calls waiting in the current scene. A respawn on its way is one such
    // call, which lets a test detect a second one even when its effect would look the same on
    // screen.
    std::size_t pending_calls() { return w.engine().scene()->pending_delayed_calls(); }
    float time_scale() { return w.engine().clock().time_scale(); }
    // No frame is stepped here, so the checks that follow see what the key events did on their
    // own.
    void escape() {
        w.engine().key_down("escape");
        w.engine().key_up("escape");
    }

private:
    // Must be declared before w: members are initialised in declaration order, and w takes its
    // scene folder from files_. Destruction runs in reverse, so the folder outlives the game that
    // uses it.
    TempDir files_;

public:
    GameWorld w{1, (files_ / "scenes").string(), GameWorld::game_registry()};
};

// ---- the emerald offer -----------------------------------------------------------------------

TEST(EmeraldRespawnTest, OneEmeraldBuysARespawnBelowTheNewestFloorAFewTenthsLater) {
    // A balance of zero or below buys nothing and is left untouched: -2 stays -2 instead of being
    // reset to 0 or lowered to -3.
    struct Case {
        int held, left;
        bool respawns;
    } cases[] = {{1, 0, true}, {3, 2, true}, {0, 0, false}, {-2, -2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("holding " + std::to_string(c.held));
        PanelGame g;
        ASSERT_TRUE(g.start(c.held));
        g.die();
        ASSERT_TRUE(g.w.tap("respawn_1"));
        EXPECT_EQ(g.emeralds(), c.left);
        EXPECT_EQ(g.durable_emeralds(), c.held) << "the paid emerald waits for the next flush";
        EXPECT_EQ(g.w.take_sounds(), c.respawns ? std::vector<std::string>{"respawnA"} : std::vector<std::string>{});
        // The two waits bracket the 0.3 s delay. At 0.25 s the player must still be dead even
        // after paying, and at 0.35 s a paid respawn must have happened.
        g.w.run_seconds(0.25);
        g.expect_still_dead();
        g.w.run_seconds(0.1);
        if (c.respawns)
            g.expect_respawned(newest_floor);
        else
            g.expect_still_dead();
        EXPECT_EQ(g.emeralds(), c.left) << "the respawn itself charges nothing";
        EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});
    }
}

// The game's rule: the respawn follows a paid tap (or an advert's close) by 0.3 s of game-clock
// time, whichever offer paid for it.
TEST(RespawnDelayTest, TheBallComesBackThreeTenthsOfASecondAfterThePaidTap) {
    struct Case {
        const char* what;
        const char* offer;
        bool advert;
    } cases[] = {{"an emerald", "respawn_1", false}, {"an advert, closed at once", "respawn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelGame g;
        ScriptedAds ads;  // always ready
        g.w.use_adverts(ads);
        ASSERT_TRUE(g.start(1));
        g.die();
        ASSERT_TRUE(g.w.tap(c.offer));
        if (c.advert) {
            // The advert service records a close callback when the tap shows the advert. Exactly
            // one must be there before close_last() can stand for the player closing it.
            ASSERT_EQ(ads.on_closed.size(), 1u);
            ads.close_last();
        }
        // Taken after the advert has closed, so both cases measure from the moment the respawn was
        // earned.
        const double paid = g.w.engine().clock().time();
        double back = -1;
        // Gives up after 60 frames. If the ball never returns, back stays at -1 and the comparison
        // below fails instead of the loop hanging.
        for (int i = 0; i < 60 && back < 0; ++i) {
            g.w.step();
            if (g.shown("ball")) back = g.w.engine().clock().time();
        }
        // The ball is looked at once per frame, so its return can be noticed up to a frame away
        // from the exact moment. The extra one per cent absorbs rounding.
        EXPECT_NEAR(back - paid, 0.3, frame_seconds * 1.01);
        g.expect_respawned(newest_floor);
    }
}

// The floor changes from 42.5 to 57 after the emerald is paid but before the delay ends. The ball
// must come back at 57 - 7.5 = 49.5, not at 35, so the respawn may not remember the floor from the
// time of the tap.
TEST(EmeraldRespawnTest, TheRespawnUsesTheFloorStoredWhenItRuns) {
    PanelGame g;
    ASSERT_TRUE(g.start(1));
    g.die();
    g.w.tap("respawn_1");
    g.w.store().set_float(keys::floorY, 57.0f);  // a floor generated in between
    g.w.run_seconds(0.35);
    g.expect_respawned(57.0f);
}

// ---- the advert offer ------------------------------------------------------------------------

TEST(AdvertRespawnTest, TheGameStandsStillUnderTheAdvertAndRespawnsAfterItCloses) {
    PanelGame g;
    HouseAdService& ads = g.w.use_adverts("3141592");
    ASSERT_TRUE(g.start());
    g.die();  // the advert offer's start hook asks for an advert
    // The advert requested during die() needs this long to load. A tap before then would find
    // nothing ready to show.
    g.w.run_seconds(HouseAdService::load_seconds);
    ASSERT_TRUE(ads.ready());

    ASSERT_TRUE(g.w.tap("respawn"));
    ASSERT_TRUE(ads.showing());
    const double shown_at = g.w.engine().clock().time();
    const auto frames = g.w.engine().frame_count();
    // Runs past the countdown, so the advert can be closed by Escape below, while the clock and
    // frame count must not move at all.
    g.w.run_seconds(HouseAdService::countdown_seconds + 2);
    EXPECT_EQ(g.w.engine().clock().time(), shown_at) << "no game time passes under an advert";
    EXPECT_EQ(g.w.engine().frame_count(), frames) << "no frames run under an advert";
    g.expect_still_dead();

    HostEvent e;
    e.kind = HostEvent::Kind::key_down;
    e.key = "escape";
    // Back, once the close control is there, through the frame as the host hands it over: the
    // advert takes it (a browser's Back stays in the page).
    EXPECT_TRUE(g.w.driver().input(e));
    ASSERT_FALSE(ads.showing());
    EXPECT_FALSE(ads.ready()) << "the next advert is still being prepared";
    g.w.run_seconds(0.25);
    g.expect_still_dead();
    g.w.run_seconds(0.1);
    g.expect_respawned(newest_floor);
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{}) << "the advert offer plays no sound of its own";
    EXPECT_EQ(g.emeralds(), 0);
}

// Separates the ways an advert can be lacking. With a supported service but nothing ready, the tap
// makes one further initialise call and no respawn follows; with an unsupported service, or none
// at all, the tap calls nothing.
TEST(AdvertRespawnTest, WithoutAnAdvertReadyTheOfferOnlyAsksForOne) {
    struct Case {
        std::string what;
        bool service, supported, ready;
        int initialised;  // calls after the start hook's own
        bool respawns;
    } cases[] = {
        {"advert ready", true, true, true, 0, true},
        {"no advert ready", true, true, false, 1, false},
        {"adverts not supported", true, false, false, 0, false},
        {"no advert service", false, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelGame g;
        ScriptedAds ads;
        ads.is_supported = c.supported;
        ads.is_ready = c.ready;
        if (c.service) g.w.use_adverts(ads);
        ASSERT_TRUE(g.start());
        g.die();
        // Counted after die(), whose step runs the offer's start hook. Subtracting it below leaves
        // the calls made by the tap itself.
        const std::size_t at_start = ads.initialised.size();
        EXPECT_EQ(at_start, c.supported ? 1u : 0u) << "the start hook initialises a supported service";
        ASSERT_TRUE(g.w.tap("respawn"));
        EXPECT_EQ(ads.initialised.size() - at_start, static_cast<std::size_t>(c.initialised));
        for (auto& [id, test_mode] : ads.initialised) {
            EXPECT_EQ(id, "7654321");
            EXPECT_FALSE(test_mode);
        }
        EXPECT_EQ(ads.on_closed.size(), c.ready ? 1u : 0u);
        if (c.ready) ads.close_last();
        g.w.run_seconds(0.35);
        if (c.respawns)
            g.expect_respawned(newest_floor);
        else
            g.expect_still_dead();
        EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});
    }
}

// ---- one respawn per death -------------------------------------------------------------------

TEST(RespawnOnceTest, ASecondTapOnEitherOfferBeforeTheRespawnDoesNothing) {
    // Each case starts with 5 emeralds, so 4 left means one charge and 5 left means the advert
    // paid. The first tap decides which payment, sound and advert count are expected; the second
    // must add nothing to any of them.
    struct Case {
        std::string what;
        std::string first, second;
        int emeralds_left;
        std::size_t adverts;
        std::vector<std::string> sounds;
    } cases[] = {
        {"emerald twice", "respawn_1", "respawn_1", 4, 0, {"respawnA"}},
        {"emerald, then advert", "respawn_1", "respawn", 4, 0, {"respawnA"}},
        {"advert, then emerald", "respawn", "respawn_1", 5, 1, {}},
        {"advert twice", "respawn", "respawn", 5, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelGame g;
        ScriptedAds ads;  // always ready
        g.w.use_adverts(ads);
        ASSERT_TRUE(g.start(5));
        g.die();
        ASSERT_TRUE(g.w.tap(c.first));
        // Closing the advert at once starts the respawn delay, so the second tap below lands 0.1 s
        // into it, the same point as in the emerald cases.
        if (!ads.on_closed.empty()) ads.close_last();
        g.w.run_seconds(0.1);
        ASSERT_TRUE(g.w.tap(c.second));
        EXPECT_EQ(ads.on_closed.size(), c.adverts) << "no second advert";
        EXPECT_EQ(ads.show_requests, static_cast<int>(c.adverts));
        EXPECT_EQ(g.emeralds(), c.emeralds_left) << "no second charge";
        EXPECT_EQ(g.w.take_sounds(), c.sounds) << "no second sound";
        EXPECT_EQ(g.pending_calls(), 1u) << "one respawn on its way";
        // Brings the total to 0.4 s, past the 0.3 s delay. The empty queue afterwards shows that
        // no second respawn is still waiting to fire.
        g.w.run_seconds(0.3);
        g.expect_respawned(newest_floor);
        EXPECT_EQ(g.pending_calls(), 0u);
    }
}

// Guards against the one-respawn-per-death lock outliving its death. The offers alternate within
// one scene, so a lock left set by either would block a later tap. Starting from 2 emeralds, the
// first and third deaths spend one each and the two advert deaths spend none: 1, 1, 0, 0.
TEST(RespawnOnceTest, EachDeathOfOneGameOpensThePanelAndBothOffersWorkAgain) {
    PanelGame g;
    HouseAdService& ads = g.w.use_adverts("3141592");
    ASSERT_TRUE(g.start(2));
    const struct {
        std::string offer;
        float floor;
        int emeralds_after;
    } deaths[] = {
        {"respawn_1", newest_floor, 1}, {"respawn", 57.5f, 1}, {"respawn_1", 72.5f, 0}, {"respawn", 87.5f, 0}};
    for (auto& d : deaths) {
        SCOPED_TRACE("respawn by " + d.offer + " below " + std::to_string(d.floor));
        g.w.store().set_float(keys::floorY, d.floor);
        g.w.run_seconds(1);  // play on a little
        g.die();
        g.expect_still_dead();
        // Gives the advert time to load after each death. The emerald deaths wait too, which
        // changes nothing for them.
        g.w.run_seconds(HouseAdService::load_seconds);
        ASSERT_TRUE(g.w.tap(d.offer));
        if (d.offer == "respawn") {
            ASSERT_TRUE(ads.showing());
            g.w.run_seconds(HouseAdService::countdown_seconds);
            // The close control's position is asked for only after the view size has been set. The
            // advert is then closed by pointer, with a press and a release at that point, where
            // the earlier test used Escape.
            ads.set_view(0, 0, 540, 960);
            HostEvent e;
            e.kind = HostEvent::Kind::pointer_down;
            e.x = ads.close_x();
            e.y = ads.close_y();
            ads.input(e);
            e.kind = HostEvent::Kind::pointer_up;
            ads.input(e);
            ASSERT_FALSE(ads.showing());
        }
        g.w.run_seconds(0.35);
        g.expect_respawned(d.floor);
        EXPECT_EQ(g.emeralds(), d.emeralds_after);
    }
    EXPECT_EQ(ads.shown_count(), 2u);
}

// ---- no thanks -------------------------------------------------------------------------------

TEST(NoThanksTest, LoadsTheMainMenuThreeTenthsOfASecondLaterAndStoresNothing) {
    PanelGame g;
    ASSERT_TRUE(g.start(1));
    g.die();
    // Taken after the death and before the tap, so the comparisons below cover just what declining
    // does, both in the live settings and in the reopened store.
    const SettingMap before = g.w.settings().all();
    ASSERT_TRUE(g.w.tap("no_thanks"));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});
    g.w.run_seconds(0.25);
    EXPECT_EQ(g.w.scene_index(), scene::game);
    g.w.run_seconds(0.1);
    EXPECT_EQ(g.w.scene_index(), scene::main_menu);
    EXPECT_EQ(g.w.settings().all(), before);
    EXPECT_EQ(g.w.reopen_store()->all(), before) << "nothing written, flushed or not";
}

// ---- the pause menu --------------------------------------------------------------------------

TEST(PauseMenuTest, PauseFreezesTheGameAndContinueResumesIt) {
    PanelGame g;
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.w.tap("pause_button"));
    EXPECT_EQ(g.time_scale(), 0);
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_TRUE(g.none_shown(controls));
    EXPECT_TRUE(g.shown("pause_button"));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});
    EXPECT_EQ(g.w.store().get_int(keys::is_paused), 1);
    EXPECT_EQ(g.durable(keys::is_paused), 1) << "flushed at once";
    // Frames are still stepped here, unlike under an advert; the clock stays put because the time
    // scale is 0.
    const double t = g.w.engine().clock().time();
    g.w.run_seconds(1);
    EXPECT_EQ(g.w.engine().clock().time(), t) << "the game clock stands still";

    ASSERT_TRUE(g.w.tap("continued"));
    EXPECT_EQ(g.time_scale(), 1);
    EXPECT_TRUE(g.none_shown(menu_objects));
    EXPECT_TRUE(g.all_shown(controls));
    EXPECT_TRUE(g.shown("pause_button"));
    EXPECT_EQ(g.w.store().get_int(keys::is_paused), 1) << "continue leaves the flag";
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});
}

// Differs from continue in two ways: it acts on a release even off the button, and it clears the
// paused flag. The cleared flag is seen in the live store, while a reopened store still holds the
// 1 that the pause flushed.
TEST(PauseMenuTest, ResumeUndoesThePauseInOneReleaseWithoutAFlush) {
    PanelGame g;
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.w.tap("pause_button"));
    g.w.take_sounds();
    ASSERT_TRUE(g.w.press("resume"));
    EXPECT_EQ(g.time_scale(), 0) << "the press alone changes nothing";
    ASSERT_TRUE(g.w.release("resume", /*over=*/false));  // it acts on release, even off the button
    EXPECT_EQ(g.time_scale(), 1);
    EXPECT_TRUE(g.none_shown(menu_objects));
    EXPECT_TRUE(g.all_shown(controls));
    EXPECT_TRUE(g.shown("pause_button"));
    EXPECT_EQ(g.w.store().get_int(keys::is_paused), 0);
    EXPECT_EQ(g.durable(keys::is_paused), 1) << "the 0 waits for the next flush";
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});
}

// A scene left from the pause menu must not hand its time scale of 0 to the next one, or that
// scene would load frozen. The clock is run for half a second afterwards to show that it really
// moves.
TEST(PauseMenuTest, RestartAndQuitLeaveTheSceneAtTimeScaleOne) {
    struct Case {
        std::string button;
        int scene;
    } cases[] = {{"restart", scene::game}, {"quit", scene::main_menu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PanelGame g;
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.w.tap("pause_button"));
        ASSERT_TRUE(g.w.tap(c.button));
        g.w.step();
        EXPECT_EQ(g.w.scene_index(), c.scene);
        EXPECT_EQ(g.time_scale(), 1);
        const double t = g.w.engine().clock().time();
        g.w.run_seconds(0.5);
        EXPECT_GT(g.w.engine().clock().time(), t) << "the new scene runs";
        if (c.scene == scene::game) {
            EXPECT_TRUE(g.none_shown(menu_objects)) << "a fresh game scene";
            EXPECT_TRUE(g.all_shown(controls));
        }
        for (auto key : {keys::game, keys::score, keys::score1, keys::maxScore})
            EXPECT_EQ(g.w.settings().find(key), nullptr) << key << ": no game counted, no score stored";
    }
}

// Two fingers lifting within one frame: the pause button and a way out of the menu, in either
// order. Whatever runs last, the clock is frozen exactly while a pause menu is on screen.
TEST(PauseMenuTest, APauseTapInTheSameFrameAsAWayOutNeverFreezesAMenuLessScene) {
    // Quit and restart win in either order, because the scene that held the menu is replaced. With
    // continue and resume the later tap decides: pausing last leaves the menu open, pausing first
    // leaves it closed.
    struct Case {
        std::string first, second;
        int scene;
        bool menu_open;
    } cases[] = {
        {"quit", "pause_button", scene::main_menu, false}, {"pause_button", "quit", scene::main_menu, false},
        {"restart", "pause_button", scene::game, false},   {"pause_button", "restart", scene::game, false},
        {"continued", "pause_button", scene::game, true},  {"pause_button", "continued", scene::game, false},
        {"resume", "pause_button", scene::game, true},     {"pause_button", "resume", scene::game, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        PanelGame g;
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.w.tap("pause_button"));
        // Finishes the frame in which the menu opened. The next two taps have no step between
        // them, so both fall within one frame.
        g.w.step();
        ASSERT_TRUE(g.w.tap(c.first));
        ASSERT_TRUE(g.w.tap(c.second));
        g.w.step();
        ASSERT_EQ(g.w.scene_index(), c.scene);
        // The scene is tested first because the main menu scene of this test has no "background"
        // object to ask about.
        const bool open = c.scene == scene::game && g.shown("background");
        EXPECT_EQ(open, c.menu_open);
        EXPECT_EQ(g.time_scale(), open ? 0 : 1);
        const double t = g.w.engine().clock().time();
        g.w.run_seconds(0.5);
        EXPECT_EQ(g.w.engine().clock().time() > t, !open) << "the clock runs unless the menu is open";
    }
}

// Pins down a difference that is easy to lose: a press on the pause button counts wherever the
// finger lifts, while continue needs the release to be over it. The press alone must leave the
// time scale at 1.
TEST(PauseMenuTest, ThePauseButtonActsOnReleaseContinueOnlyOnAClick) {
    PanelGame g;
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.w.press("pause_button"));
    EXPECT_EQ(g.time_scale(), 1);
    ASSERT_TRUE(g.w.release("pause_button", /*over=*/false));
    EXPECT_EQ(g.time_scale(), 0) << "a press that slides off still opens the menu";
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});

    ASSERT_TRUE(g.w.press("continued"));
    ASSERT_TRUE(g.w.release("continued", /*over=*/false));
    EXPECT_EQ(g.time_scale(), 0) << "a press that slides off continue does nothing";
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_TRUE(g.none_shown(controls));

    ASSERT_TRUE(g.w.tap("pause_button"));  // while paused: the same steps again
    EXPECT_EQ(g.time_scale(), 0);
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});
}

TEST(PauseMenuTest, EveryButtonShrinksOnPressAndRestsAtItsReleasedScale) {
    // The scales of the game's rules, written out: pressed, then released (z is 1).
    struct Scales {
        Vec3 pressed, released;
    };
    const Scales respawn_1{{2, 2, 1}, {2.13195f, 2.13195f, 1}}, respawn{{2.3f, 2.3f, 1}, {2.367743f, 2.367743f, 1}},
        no_thanks{{1.58f, 1.58f, 1}, {1.591483f, 1.591483f, 1}}, pause{{0.9f, 0.9f, 1}, {0.9733332f, 0.9733332f, 1}},
        menu{{1.6f, 1.6f, 1}, {1.666667f, 1.666667f, 1}};
    // The order of the paused cases matters: pause_button comes first and its release opens the
    // menu, which the buttons after it need in order to be shown.
    struct Case {
        std::string object;
        Scales scales;
        std::vector<std::string> release_sound;
    } dead[] = {{"respawn_1", respawn_1, {}}, {"respawn", respawn, {}}, {"no_thanks", no_thanks, {}}},
      paused[] = {{"pause_button", pause, {"click"}},
                  {"continued", menu, {}},
                  {"restart", menu, {}},
                  {"quit", menu, {}},
                  {"resume", pause, {}}};
    auto check = [](PanelGame& g, const Case& c) {
        SCOPED_TRACE(c.object);
        // The second round presses a button that already rests at its released scale, so it
        // catches a shrink computed from the current scale instead of set to a fixed value.
        for (int round = 0; round < 2; ++round) {
            if (!g.shown(c.object)) {  // resume closed the menu: open it again
                ASSERT_TRUE(g.w.tap("pause_button"));
                g.w.take_sounds();
            }
            ASSERT_TRUE(g.w.press(c.object));
            EXPECT_EQ(g.w.object(c.object).local_scale(), c.scales.pressed);
            // Releasing off the button lets the scale be checked without triggering the offers,
            // continue, restart or quit. The checks after the loop rely on this: the player is
            // still dead and the game scene is still loaded.
            ASSERT_TRUE(g.w.release(c.object, /*over=*/false));
            EXPECT_EQ(g.w.object(c.object).local_scale(), c.scales.released);
            EXPECT_EQ(g.w.take_sounds(), c.release_sound);
        }
    };
    PanelGame g;
    ASSERT_TRUE(g.start(1));
    g.die();
    for (const Case& c : dead) check(g, c);
    g.expect_still_dead();
    EXPECT_EQ(g.w.scene_index(), scene::game);

    // A second game is needed because die() hides the pause button, so the menu buttons cannot be
    // reached from the first one.
    PanelGame h;
    ASSERT_TRUE(h.start());
    for (const Case& c : paused) check(h, c);
}

// ---- Escape and leaving the window -----------------------------------------------------------

TEST(PauseKeysTest, EscapePausesWhilePlayingContinuesWhilePausedAndIsIgnoredWhenDead) {
    PanelGame g;
    ASSERT_TRUE(g.start(1));
    g.escape();
    EXPECT_EQ(g.time_scale(), 0);
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});

    g.escape();
    EXPECT_EQ(g.time_scale(), 1) << "escape continues while the menu is open";
    EXPECT_TRUE(g.none_shown(menu_objects));
    EXPECT_TRUE(g.all_shown(controls));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});

    g.die();
    g.escape();
    EXPECT_EQ(g.time_scale(), 1);
    EXPECT_TRUE(g.none_shown(menu_objects));
    g.expect_still_dead();
}

// The return value tells whether the call opened the menu. It must be true just for a game in
// play, and false with the menu already open, on the death panel, and in a scene that has no pause
// button.
TEST(PauseKeysTest, LosingFocusPausesOnlyAGameInPlay) {
    PanelGame g;
    ASSERT_TRUE(g.start(1));
    EXPECT_TRUE(pause_on_focus_loss(g.w.engine()));
    EXPECT_EQ(g.time_scale(), 0);
    EXPECT_TRUE(g.all_shown(menu_objects));
    EXPECT_TRUE(g.none_shown(controls));
    EXPECT_EQ(g.durable(keys::is_paused), 1);
    // The pause button rests at its released scale, as after a full press and release, and the
    // single click sound agrees with that.
    EXPECT_EQ(g.w.object("pause_button").local_scale(), (Vec3{0.9733332f, 0.9733332f, 1}));
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{"click"});

    EXPECT_FALSE(pause_on_focus_loss(g.w.engine())) << "the menu is open already";
    EXPECT_EQ(g.w.take_sounds(), std::vector<std::string>{});

    ASSERT_TRUE(g.w.tap("continued"));
    g.die();
    EXPECT_FALSE(pause_on_focus_loss(g.w.engine())) << "nothing pauses on the death panel";
    EXPECT_EQ(g.time_scale(), 1);
    EXPECT_TRUE(g.none_shown(menu_objects));

    ASSERT_TRUE(g.w.load(scene::main_menu));
    EXPECT_FALSE(pause_on_focus_loss(g.w.engine())) << "a scene without a pause button";
}

// ---- the advert under the application --------------------------------------------------------

// The App with the game's shipped assets and settings, and a scene 0 that opens on the panel.
// An application folder whose first scene opens on the death panel, the ball hidden.
void write_app_with_panel_up(const TempDir& root) {
    std::filesystem::create_directory_symlink(BALLCLIMB_SOURCE_DIR "/assets", root / "assets");
    json scene = json::parse(game_scene());
    scene["scene"] = 0;
    for (auto& o : scene["objects"]) {
        const std::string name = o["name"];
        if (std::find(panel.begin(), panel.end(), name) != panel.end()) o["active"] = true;
        if (name == "ball" || name == "pause_button") o["active"] = false;
    }
    root.write("scenes/scene_0.json", scene.dump());
}

TEST(AppAdvertTest, TheAppHoldsTheGameUnderAnAdvertAndRespawnsAfterItCloses) {
    TempDir root;
    write_app_with_panel_up(root);
    // Declared before the App, which is given a reference to it, so the settings outlive the
    // application.
    auto settings = SettingsStore::in_memory();
    ProgressStore(*settings).set_float(keys::floorY, newest_floor);
    AppOptions options;
    options.headless = true;
    App app(options, GameWorld::game_registry(), *settings, root.path().string());
    ASSERT_TRUE(app.start());
    Engine& e = app.engine();
    AdService* ads = e.adverts();
    ASSERT_NE(ads, nullptr) << "the shipped settings give the app an advert service";
    // Turns seconds into whole frames at 60 per second, rounding to the nearest: 0.25 s gives 15
    // frames and 0.1 s gives 6. A failed ASSERT leaves this lambda only, not the test that called
    // it.
    auto steps = [&](double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) ASSERT_TRUE(app.step());
    };
    steps(HouseAdService::load_seconds + 0.1);
    ASSERT_TRUE(ads->ready());
    ASSERT_TRUE(e.tap("respawn"));
    ASSERT_TRUE(ads->showing());

    const auto frames = e.frame_count();
    const double time = e.clock().unscaled_time();
    // The App goes on being stepped and each step must succeed, yet the engine's frame count and
    // even its unscaled time must stay exactly where they were.
    steps(HouseAdService::countdown_seconds + 1);
    EXPECT_TRUE(e.suspended());
    EXPECT_EQ(e.frame_count(), frames);
    EXPECT_EQ(e.clock().unscaled_time(), time) << "no game time passes under an advert";
    EXPECT_FALSE(e.scene()->find("ball")->active_in_hierarchy());

    HostEvent back;
    back.kind = HostEvent::Kind::key_down;
    back.key = "escape";
    ads->input(back);
    ASSERT_FALSE(ads->showing());
    steps(0.25);
    EXPECT_FALSE(e.suspended());
    EXPECT_FALSE(e.scene()->find("ball")->active_in_hierarchy());
    steps(0.1);
    EXPECT_TRUE(e.scene()->find("ball")->active_in_hierarchy());
    EXPECT_FLOAT_EQ(e.scene()->find("ball")->local_position().y, newest_floor - 7.5f);
}

TEST(AppAdvertTest, AnInputFileClosesTheAdvertOnceItsCloseControlShows) {
    TempDir root;
    write_app_with_panel_up(root);
    // Both taps carry the time 2.0, although the advert cannot be closed the moment it opens. The
    // second one has to be held back until the close control is there, and the lines must stay in
    // this order.
    root.write("input.txt", "2.0 tap respawn\n2.0 tap advert_close\n");
    auto settings = SettingsStore::in_memory();
    AppOptions options;
    options.headless = true;
    options.input_file = (root / "input.txt").string();
    App app(options, GameWorld::game_registry(), *settings, root.path().string());
    ASSERT_TRUE(app.start());
    Engine& e = app.engine();
    bool seen_advert = false;
    // Steps 600 frames, ten seconds at 60 per second, which has to cover the tap at 2.0, the
    // countdown, the close and the respawn delay. The advert is gone by the end, so its appearance
    // is noted along the way.
    for (int i = 0; i < 60 * 10; ++i) {
        ASSERT_TRUE(app.step());
        seen_advert = seen_advert || e.adverts()->showing();
    }
    EXPECT_TRUE(seen_advert);
    EXPECT_FALSE(e.adverts()->showing());
    EXPECT_TRUE(e.scene()->find("ball")->active_in_hierarchy()) << "the respawn followed the close";
}

}  // namespace
