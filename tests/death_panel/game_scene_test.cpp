// The death panel and the pause menu as the real game scene wires them: a saw contact, a paid
// respawn back into the same game, and Escape pausing and continuing.
#include "death_panel/pause_on_focus_loss.h"
#include "fixture.h"
#include "gameplay/control.h"
#include "gameplay/props.h"
#include "platform/scene/scene.h"
#include "scripted_ads.h"
#include "shared/progress_keys.h"

namespace {

int burst_pieces(GameWorld& w) {
    int n = 0;
    for (const auto& root : w.engine().scene()->roots())
        if (!root->destroyed() && root->script<dead_ball>()) ++n;
    return n;
}

// Puts the ball on a chasing saw and waits until the death panel is up.
void die(GameWorld& w) {
    GameObject& ball = w.object("Ball");
    ball.set_position(w.object("Saw_2_Down").position());
    for (int i = 0; i < 120 && !w.object("hearth").active_in_hierarchy(); ++i) w.step();
    ASSERT_TRUE(w.object("hearth").active_in_hierarchy());
}

TEST(GameScenePanel, APaidRespawnPutsTheSameGameBackUnderTheNewestFloor) {
    GameWorld w(3);
    w.store().set_int(keys::save_Emerald, 1);
    w.store().set_int(keys::Choose_ball, 5);
    ASSERT_TRUE(w.load(3));
    w.step(30);
    GameObject& ball = w.object("Ball");
    ball.set_position(w.object("generation").position());  // the starting floor's trigger: a floor at 15
    w.step(2);
    float floor_y = w.store().get_float(keys::floorY);
    ASSERT_EQ(floor_y, 15.0f);
    die(w);
    EXPECT_FALSE(w.object("Button_pause").active_in_hierarchy());
    // Escape does nothing on the death panel: there is no pause button to release, and nothing
    // takes the key.
    EXPECT_FALSE(w.engine().key_down("escape"));
    w.engine().key_up("escape");
    EXPECT_EQ(w.engine().clock().time_scale(), 1.0f);
    EXPECT_FALSE(pause_on_focus_loss(w.engine())) << "a lost focus does not pause the death panel";

    EXPECT_GT(burst_pieces(w), 0);

    w.take_sounds();
    ASSERT_TRUE(w.tap("respawn_1"));
    ASSERT_TRUE(w.tap("respawn_1"));  // a second quick tap charges nothing more
    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"respawnA"});
    // The respawn comes 0.3 s later; the controller, back with the ball, shows the paid emerald
    // at its next physics step.
    for (int i = 0; i < 60 && !ball.active_in_hierarchy(); ++i) w.step();
    ASSERT_TRUE(ball.active_in_hierarchy());
    w.step();
    EXPECT_EQ(w.object("emeraldText").text(), "0");
    EXPECT_EQ(w.store().get_int(keys::save_Emerald), 0);
    EXPECT_TRUE(ball.active_in_hierarchy());
    EXPECT_TRUE(w.object("ball_5").active_in_hierarchy());
    EXPECT_NEAR(ball.position().y, floor_y - 7.5f, 0.5f);
    for (auto name : {"hearth", "dead_background", "respawn_1", "respawn", "no_thanks"})
        EXPECT_FALSE(w.object(name).active_in_hierarchy()) << name;
    EXPECT_TRUE(w.object("Button_pause").active_in_hierarchy());
    EXPECT_EQ(w.object("Ball").script<Control>()->floorY, floor_y) << "the same game goes on";
    // The burst's pieces would otherwise ride the saws up the column for the rest of the game.
    w.step();
    EXPECT_EQ(burst_pieces(w), 0);
}

// ---- what the panel says of its offers ------------------------------------------------------------

bool veiled(GameWorld& w, const std::string& offer) { return w.object(offer + "_unavailable").active_in_hierarchy(); }

// A finger down and up on the middle of an object, as a player taps it: whatever is drawn over it
// there gets the touch if it takes touches.
void finger_tap(GameWorld& w, const std::string& name, long long finger) {
    Vec2 at = w.engine().window_point(w.object(name), {0, 0});
    w.engine().pointer_down(finger, at.x, at.y);
    w.engine().pointer_up(finger, at.x, at.y);
}

enum class Ads { none, unsupported, not_ready, ready };

struct OfferLookCase {
    std::string_view what;
    int emeralds;
    Ads ads;
    bool advert_veiled, emerald_veiled;
    std::string_view advert_caption, emerald_caption;
};
const OfferLookCase offer_look_cases[] = {
    {"no emeralds, an advert ready", 0, Ads::ready, false, true, "WATCH AN ADVERT", "YOU HAVE NO EMERALDS"},
    {"one emerald, no advert ready yet", 1, Ads::not_ready, true, false, "NO ADVERT READY", "1 OF YOUR 1 EMERALD"},
    {"three emeralds, an advert ready", 3, Ads::ready, false, false, "WATCH AN ADVERT", "1 OF YOUR 3 EMERALDS"},
    {"no emeralds, adverts not supported here", 0, Ads::unsupported, true, true, "NO ADVERT READY",
     "YOU HAVE NO EMERALDS"},
    {"two emeralds, no advert service at all", 2, Ads::none, true, false, "NO ADVERT READY", "1 OF YOUR 2 EMERALDS"},
};

// From the panel's first frame on, an offer a tap could not pay for is dimmed and its caption says
// why; one that can be taken is shown plain with its price against the balance.
TEST(GameScenePanel, AnOfferThatCannotBeTakenShowsSoFromThePanelsFirstFrame) {
    for (const OfferLookCase& c : offer_look_cases) {
        SCOPED_TRACE(c.what);
        GameWorld w(6);
        ScriptedAds ads;
        ads.is_supported = c.ads != Ads::unsupported;
        ads.is_ready = c.ads == Ads::ready;
        if (c.ads != Ads::none) w.use_adverts(ads);
        w.store().set_int(keys::save_Emerald, c.emeralds);
        ASSERT_TRUE(w.load(3));
        w.step(30);
        die(w);  // returns on the first frame with the panel up
        EXPECT_EQ(veiled(w, "respawn"), c.advert_veiled);
        EXPECT_EQ(veiled(w, "respawn_1"), c.emerald_veiled);
        EXPECT_EQ(w.object("respawn_caption").text(), c.advert_caption);
        EXPECT_EQ(w.object("respawn_1_caption").text(), c.emerald_caption);
        EXPECT_EQ(w.object("respawn_1_price").text(), "1");
        EXPECT_EQ(w.object("dead_title").text(), "CONTINUE?");
    }
}

// The panel follows the truth while it is up: the game's own advert service becomes ready a moment
// after the advert offer first asks it, and a paid emerald leaves a balance that cannot pay again.
TEST(GameScenePanel, TheOffersLookFollowsTheAdvertsAndTheBalanceWhileThePanelIsUp) {
    GameWorld w(7);
    HouseAdService& ads = w.use_adverts("1234567");
    w.store().set_int(keys::save_Emerald, 1);
    ASSERT_TRUE(w.load(3));
    w.step(30);
    die(w);
    ASSERT_FALSE(ads.ready()) << "the advert offer asks for the first advert when the panel first opens";
    EXPECT_TRUE(veiled(w, "respawn"));
    EXPECT_EQ(w.object("respawn_caption").text(), "NO ADVERT READY");
    for (int i = 0; i < 240 && !ads.ready(); ++i) w.step();
    ASSERT_TRUE(ads.ready());
    w.step();
    EXPECT_FALSE(veiled(w, "respawn"));
    EXPECT_EQ(w.object("respawn_caption").text(), "WATCH AN ADVERT");

    EXPECT_FALSE(veiled(w, "respawn_1"));
    ASSERT_TRUE(w.tap("respawn_1"));  // the last emerald: the respawn follows 0.3 s later
    w.step();
    EXPECT_TRUE(w.object("hearth").active_in_hierarchy()) << "the panel is still up";
    EXPECT_TRUE(veiled(w, "respawn_1"));
    EXPECT_EQ(w.object("respawn_1_caption").text(), "YOU HAVE NO EMERALDS");
}

// A dimmed offer still takes its taps, and does with them what it always did: the emerald offer
// nothing at all with no emerald, the advert offer only asking the service again for an advert.
TEST(GameScenePanel, ATapOnADimmedOfferReachesItAndDoesWhatTheOfferDoes) {
    GameWorld w(8);
    ScriptedAds ads;
    ads.is_ready = false;
    w.use_adverts(ads);
    w.store().set_int(keys::save_Emerald, 0);
    ASSERT_TRUE(w.load(3));
    w.step(30);
    die(w);
    ASSERT_TRUE(veiled(w, "respawn_1"));
    ASSERT_TRUE(veiled(w, "respawn"));
    w.take_sounds();
    w.store().flush();
    finger_tap(w, "respawn_1", 1);
    w.run_seconds(0.5);
    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{}) << "no sound for an emerald offer with no emerald";
    EXPECT_EQ(w.store().get_int(keys::save_Emerald), 0);
    EXPECT_TRUE(w.object("hearth").active_in_hierarchy()) << "no respawn";

    std::size_t asked = ads.initialised.size();
    finger_tap(w, "respawn", 2);
    EXPECT_EQ(ads.initialised.size(), asked + 1) << "the tap reached the advert offer, which asks again";
    EXPECT_EQ(ads.show_requests, 0);
    // Once an advert is ready the same finger on the same place shows it.
    ads.is_ready = true;
    w.step();
    ASSERT_FALSE(veiled(w, "respawn"));
    finger_tap(w, "respawn", 3);
    EXPECT_EQ(ads.show_requests, 1);
}

TEST(GameScenePause, EscapePausesAndContinuesAndAFocusLossPauses) {
    GameWorld w(4);
    ASSERT_TRUE(w.load(3));
    w.step(10);
    EXPECT_TRUE(w.engine().key_down("escape")) << "taken: a browser's Back stays in the page";
    w.engine().key_up("escape");
    EXPECT_EQ(w.engine().clock().time_scale(), 0.0f);
    EXPECT_TRUE(w.object("pause_background").active_in_hierarchy());
    EXPECT_FALSE(w.object("left_control").active_in_hierarchy());
    EXPECT_TRUE(w.engine().key_down("escape"));
    w.engine().key_up("escape");
    EXPECT_EQ(w.engine().clock().time_scale(), 1.0f);
    EXPECT_FALSE(w.object("pause_background").active_in_hierarchy());
    EXPECT_TRUE(w.object("left_control").active_in_hierarchy());

    EXPECT_TRUE(pause_on_focus_loss(w.engine()));
    EXPECT_EQ(w.engine().clock().time_scale(), 0.0f);
    ASSERT_TRUE(w.tap("Button_pause_2"));
    EXPECT_EQ(w.engine().clock().time_scale(), 1.0f);
    EXPECT_EQ(w.store().get_int(keys::is_paused), 0);
}

// A finger (or Escape) held on the pause button when the ball meets a saw: the button is hidden
// at the contact, so lifting it afterwards opens no pause menu over the death panel, and the
// button is back at rest when a respawn shows it again.
TEST(GameScenePanel, APauseHeldAtTheSawContactDoesNothingWhenLifted) {
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Escape held" : "finger held");
        GameWorld w(5);
        w.store().set_int(keys::save_Emerald, 1);
        ASSERT_TRUE(w.load(3));
        w.step(30);
        GameObject& pause = w.object("Button_pause");
        Vec3 rest = pause.local_scale();
        if (by_key)
            w.engine().key_down("escape");
        else
            ASSERT_TRUE(w.press("Button_pause"));
        die(w);
        ASSERT_FALSE(pause.active_in_hierarchy());
        if (by_key)
            w.engine().key_up("escape");
        else
            w.release("Button_pause");
        w.step(5);
        EXPECT_EQ(w.engine().clock().time_scale(), 1.0f);
        EXPECT_FALSE(w.object("pause_background").active_in_hierarchy());
        EXPECT_EQ(w.store().get_int(keys::is_paused), 0);
        EXPECT_TRUE(w.object("hearth").active_in_hierarchy()) << "the death panel is still up";

        ASSERT_TRUE(w.tap("respawn_1"));
        for (int i = 0; i < 60 && !pause.active_in_hierarchy(); ++i) w.step();
        ASSERT_TRUE(pause.active_in_hierarchy());
        w.step();
        EXPECT_EQ(pause.local_scale(), rest) << "shown again at rest, not pressed";
    }
}

}  // namespace
