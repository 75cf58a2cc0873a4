// The death panel of the real game scene as the end of one game and the start of the next: play
// again, counted as the main menu's play counts a game, and the scores the panel shows after
// each death of a game, respawns between them.
#include <string>
#include <vector>

#include "fixture.h"
#include "gameplay/control.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

bool shown(GameWorld& w, const std::string& name) { return w.object(name).active_in_hierarchy(); }

// Gives the game `score` points and puts the ball on a chasing saw; returns on the first frame
// with the panel up.
void die_with(GameWorld& w, int score) {
    w.object("Ball").script<Control>()->score = score;
    w.object("Ball").set_position(w.object("Saw_2_Down").position());
    for (int i = 0; i < 120 && !shown(w, "hearth"); ++i) w.step();
    ASSERT_TRUE(shown(w, "hearth"));
}

// Pays an emerald for a respawn, waits until the ball is back and sets it going with a tap.
void respawn(GameWorld& w) {
    w.store().set_int(keys::save_Emerald, 1);
    ASSERT_TRUE(w.tap("respawn_1"));
    for (int i = 0; i < 60 && !shown(w, "Ball"); ++i) w.step();
    ASSERT_TRUE(shown(w, "Ball"));
    ASSERT_TRUE(w.tap("left_control"));
    w.step(30);  // clear of the saws' grace after a respawn
}

// A finger down and up on the middle of the object, as a player taps what is drawn there.
void finger_tap(GameWorld& w, const std::string& name) {
    Vec2 at = w.engine().window_point(w.object(name), {0, 0});
    w.engine().pointer_down(1, at.x, at.y);
    w.engine().pointer_up(1, at.x, at.y);
}

TEST(PlayAgain, ATapOpensANewGameAndCountsItWithoutAFlush) {
    GameWorld w(11);
    w.store().set_int(keys::game, 4);
    w.store().flush();
    ASSERT_TRUE(w.load(scene::game));
    w.step(30);
    die_with(w, 3);
    ASSERT_TRUE(shown(w, "play_again"));
    w.take_sounds();
    finger_tap(w, "play_again");
    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"click"});
    EXPECT_EQ(w.store().get_int(keys::game), 5) << "one game more, as the main menu's play counts it";
    EXPECT_EQ(ProgressStore(*w.reopen_store()).get_int(keys::game), 4) << "the counter waits for the next flush";
    w.step();
    EXPECT_EQ(w.scene_index(), scene::game);
    EXPECT_TRUE(shown(w, "Ball")) << "a new game scene: the ball is in play";
    EXPECT_FALSE(shown(w, "dead_background")) << "and the panel closed";
    EXPECT_EQ(w.store().get_int(keys::game), 5) << "the new scene counts nothing more";
}

TEST(PlayAgain, ARespawnHidesItAndTheNextDeathShowsItAgain) {
    GameWorld w(12);
    ASSERT_TRUE(w.load(scene::game));
    w.step(30);
    EXPECT_FALSE(shown(w, "play_again")) << "hidden while the game is played";
    die_with(w, 2);
    EXPECT_TRUE(shown(w, "play_again"));
    respawn(w);
    EXPECT_FALSE(shown(w, "play_again"));
    die_with(w, 4);
    EXPECT_TRUE(shown(w, "play_again"));
}

TEST(PlayAgain, ATapWhileAPaidRespawnIsComingDoesNothing) {
    GameWorld w(13);
    w.store().set_int(keys::save_Emerald, 1);
    ASSERT_TRUE(w.load(scene::game));
    w.step(30);
    die_with(w, 2);
    ASSERT_TRUE(w.tap("respawn_1"));
    w.take_sounds();
    ASSERT_TRUE(w.tap("play_again"));
    EXPECT_EQ(w.take_sounds(), std::vector<std::string>{});
    EXPECT_EQ(w.store().get_int(keys::game), 0);
    for (int i = 0; i < 60 && !shown(w, "Ball"); ++i) w.step();
    EXPECT_TRUE(shown(w, "Ball")) << "the paid respawn came, in the same game";
    EXPECT_FALSE(shown(w, "play_again"));
}

// What the panel says after one death of the game.
struct PanelSays {
    int score;  // the game's score at the saw contact
    std::string_view score_text, best_text;
    bool new_best;
};
struct PanelScoresCase {
    std::string_view what;
    int best;                       // stored before the game began; 0 for none
    std::vector<PanelSays> deaths;  // in order, a respawn between two
};
const PanelScoresCase panel_scores_cases[] = {
    {"the best beaten", 12, {{13, "13", "13", true}}},
    {"the best equalled", 12, {{12, "12", "12", false}}},
    {"below the best", 12, {{5, "5", "12", false}}},
    {"the first game ever, no point", 0, {{0, "0", "0", false}}},
    {"the first game ever, a point", 0, {{1, "1", "1", true}}},
    {"beaten only after a respawn", 12, {{10, "10", "12", false}, {14, "14", "14", true}}},
    {"beaten, then a second death with no more points", 12, {{13, "13", "13", true}, {13, "13", "13", true}}},
    {"equalled after a respawn", 12, {{8, "8", "12", false}, {12, "12", "12", false}}},
};

// The score and the best as the saw contact stored them, and NEW BEST against the best that stood
// when the game began (not the one the first death of the same game stored).
TEST(PanelScores, ThePanelShowsTheScoreTheBestAndWhetherTheGameBeatTheBest) {
    for (const PanelScoresCase& c : panel_scores_cases) {
        SCOPED_TRACE(c.what);
        GameWorld w(14);
        if (c.best > 0) w.store().set_int(keys::maxScore, c.best);
        ASSERT_TRUE(w.load(scene::game));
        w.step(30);
        for (std::size_t i = 0; i < c.deaths.size(); ++i) {
            SCOPED_TRACE("death " + std::to_string(i + 1));
            if (i > 0) {
                ASSERT_NO_FATAL_FAILURE(respawn(w));
            }
            const PanelSays& says = c.deaths[i];
            ASSERT_NO_FATAL_FAILURE(die_with(w, says.score));
            EXPECT_EQ(w.object("dead_score").text(), says.score_text);
            EXPECT_EQ(w.object("dead_best").text(), says.best_text);
            EXPECT_EQ(shown(w, "dead_new_best"), says.new_best);
            EXPECT_EQ(w.object("dead_new_best").text(), "NEW BEST");
        }
    }
}

}  // namespace
