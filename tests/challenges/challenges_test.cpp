// The challenge board, its cards and the main menu's entry button, on the game's real scenes with
// every random draw pinned.
#include <limits>
#include <string>
#include <vector>

#include "challenges/challenge_board.h"
#include "challenges/challenge_card.h"
#include "challenges/challenge_table.h"
#include "fixture.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"
#include "shared/skins.h"

namespace {

using challenges::category_count;

std::string light(int category) { return std::string(challenges::category(category).light); }

// The card class of a category's challenge index.
std::string card_of(int category, int index) { return std::string(challenges::find(category, index)->class_name); }

// A world with the board's helpers.
class Board {
public:
    GameWorld w;

    // Opens the board on a store whose challenges were drawn on an earlier visit: the board
    // draws its theme, then each shown card its coin marker (the spawner drew long ago).
    void open_drawn_board(int theme = 1) {
        // A stored 1 here makes the board keep the indices in the store. Without it the visit
        // counts as the first one, which takes nine draws (theme, four indices, four markers), and
        // the five queued below would be spent on the wrong things.
        w.store().set_int(keys::daily_save, 1);
        w.store().set_int(keys::ad, 1);
        w.next_draws({theme, 0, 0, 0, 0});
        // A failed ASSERT returns from this helper only, so the calling test carries on. The queue
        // above has to be filled before the load, because the load itself spends it: nothing is
        // left even though no frame has run.
        ASSERT_TRUE(w.load(scene::challenges));
        ASSERT_EQ(w.draws_left(), 0u) << "the theme and one coin marker per shown card";
    }
    // Call this before opening the board for the card to be the one shown at the start. Indices
    // run from 0 to 5 within each category.
    void set_current(int category, int index) { w.store().set_int(challenges::index_key(category), index); }

    // The names come out in table order, which runs through the categories from 1 to 4, so a test
    // can compare the list directly. A card hidden through a parent counts as not shown.
    std::vector<std::string> shown_cards() {
        std::vector<std::string> out;
        for (const challenges::ChallengeRow& r : challenges::table)
            if (w.object(std::string(r.class_name)).active_in_hierarchy()) out.emplace_back(r.class_name);
        return out;
    }
    // Element c - 1 belongs to category c, so {false, true, true, false} means that categories 2
    // and 3 are lit.
    std::vector<bool> lights() {
        std::vector<bool> out;
        for (int c = 1; c <= category_count; ++c) out.push_back(w.object(light(c)).active_in_hierarchy());
        return out;
    }
    // What a second connection to the store file sees: what was flushed.
    SettingsStore& durable() {
        // Each call replaces the connection held by the board, so a reference or a ProgressStore
        // built on an earlier result dangles afterwards. Keep using one result, or call again and
        // drop the old one.
        durable_ = w.reopen_store();
        return *durable_;
    }

private:
    // Owns the reopened store so that the reference returned by durable() outlives the call.
    std::unique_ptr<SettingsStore> durable_;
};

// The nine queued values are spent in a fixed order, one theme, four indices, then four markers. A
// change in that order would move the values to other uses and show up as wrong indices or wrong
// cards.
TEST(BoardTest, TheFirstVisitDrawsFourChallengesAndStoresThemWithoutAFlush) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::ad, 1);
    // Theme 3, indices 2, 0, 5, 1 for categories 1 to 4, then the four cards' coin markers.
    w.next_draws({3, 2, 0, 5, 1, 4, 0, 1, 2});
    ASSERT_TRUE(w.load(scene::challenges));
    w.step();
    EXPECT_EQ(w.draws_left(), 0u);
    // Categories count from 1 and this array from 0, hence drawn[c - 1] below.
    const int drawn[] = {2, 0, 5, 1};
    for (int c = 1; c <= category_count; ++c) EXPECT_EQ(w.store().get_int(challenges::index_key(c)), drawn[c - 1]);
    EXPECT_EQ(w.store().get_int(keys::daily_save), 1);
    EXPECT_EQ(b.shown_cards(),
              (std::vector<std::string>{"score_70_points", "collect_50_coins", "play_60_games", "complete_60_levels"}));
    EXPECT_EQ(b.lights(), (std::vector<bool>{false, false, false, false})) << "every counter is 0";
    // Themes are numbered from 1 but stored from 0, so the drawn theme 3 is themes[2]. The loop
    // also checks that the other themes' markers are off.
    for (auto field : coin_marker_fields)
        EXPECT_EQ(w.object(std::string(field)).active_in_hierarchy(), field == themes[2].coin_marker) << field;
    EXPECT_TRUE(w.object("score_70_points_coin_orange").active_in_hierarchy()) << "the fifth marker, drawn 4";
    EXPECT_TRUE(w.object("collect_50_coins_coin_green").active_in_hierarchy()) << "the first marker, drawn 0";
    // find tells a missing key from a stored 0, which get_int reads alike. An index of 0 is a
    // valid draw, so get_int could not prove that nothing reached the file.
    EXPECT_EQ(b.durable().find(keys::daily_save), nullptr) << "the draw waits for the next flush";
    EXPECT_EQ(b.durable().find(challenges::index_key(1)), nullptr);
}

// The first visit stores indices 4, 3, 2 and 0. The second queues only five values, four of them
// 1, so a board that drew its challenges again would take index 1 for category 1 instead of
// keeping 4.
TEST(BoardTest, ALaterVisitDrawsNothingAndShowsTheSameCards) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::ad, 1);
    w.next_draws({1, 4, 3, 2, 0, 0, 0, 0, 0});
    ASSERT_TRUE(w.load(scene::challenges));
    w.step();
    // Taken by value, because the objects behind it go away with the scene.
    auto first = b.shown_cards();
    ASSERT_TRUE(w.load(scene::main_menu));
    w.next_draws({6, 1, 1, 1, 1});  // the theme and the coin markers: no challenge is drawn
    ASSERT_TRUE(w.load(scene::challenges));
    w.step();
    EXPECT_EQ(w.draws_left(), 0u);
    EXPECT_EQ(b.shown_cards(), first);
    EXPECT_EQ(w.script<challenge_controll>("challenge_controll").current(1), 4);
}

TEST(BoardTest, GamesPlayedBeforeTheFirstVisitCount) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::ad, 1);
    // The counter is set before the board has drawn anything. The 12 games meet the goal of 10 as
    // soon as that challenge is drawn, since drawing one does not reset its counter.
    w.store().set_int(keys::game, 12);
    // Read as theme 1, then indices 5, 5, 0 and 5 for categories 1 to 4, then four markers. The
    // other three counters are 0, so only the third light can come on.
    w.next_draws({1, 5, 5, 0, 5, 0, 0, 0, 0});  // the games challenge drawn is index 0, 10 games
    ASSERT_TRUE(w.load(scene::challenges));
    w.step();
    EXPECT_EQ(b.lights(), (std::vector<bool>{false, false, true, false}));
}

TEST(BoardTest, ALightIsOnExactlyFromItsThreshold) {
    struct Case {
        int category, index, counter;
        bool lit;
    };
    // Most rows come in pairs, the goal itself and one below it. The last row guards the choice of
    // index: 60 points would meet the goal of 60 at index 1, but index 2 asks for 70, so the light
    // stays off.
    const Case cases[] = {
        {1, 0, 50, true},  {1, 0, 49, false}, {3, 0, 10, true},  {3, 0, 9, false},
        {4, 5, 100, true}, {4, 5, 99, false}, {2, 0, 250, true}, {1, 2, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("category " + std::to_string(c.category) + " index " + std::to_string(c.index) + " counter " +
                     std::to_string(c.counter));
        Board b;
        GameWorld& w = b.w;
        b.set_current(c.category, c.index);
        w.store().set_int(challenges::category(c.category).counter_key, c.counter);
        b.open_drawn_board();
        // The scene may give a light in any state: the first frame settles it.
        w.step();
        // All four lights are checked and not just the one under test, so a counter that lit a
        // neighbouring category would fail too.
        for (int k = 1; k <= category_count; ++k)
            EXPECT_EQ(w.object(light(k)).active_in_hierarchy(), k == c.category && c.lit) << light(k);
    }
}

// A claim on each family: what it pays, what it clears, what it flushes, and the next draw.
TEST(BoardTest, ClaimsPayClearDrawAndFlushByFamily) {
    struct Case {
        std::string card;
        int counter;
        bool claims;
        int reward;
        bool flushes;
    };
    // The names are compared letter by letter with the table's class names, so complet_50_levels
    // has to keep its spelling. Coins, games and levels cards flush their claim; the points card
    // pays 45 and leaves the file as it was.
    const Case cases[] = {
        {"collect_50_coins", 49, false, 0, false},  {"collect_50_coins", 50, true, 10, true},
        {"play_10_games", 9, false, 0, false},      {"play_10_games", 10, true, 10, true},
        {"complet_50_levels", 230, true, 10, true},  // the excess counts for nothing
        {"score_100_points", 140, true, 45, false},  // points cards leave their claim pending
        {"play_60_games", 60, true, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card + " at " + std::to_string(c.counter));
        Board b;
        GameWorld& w = b.w;
        const challenges::ChallengeRow* row = nullptr;
        for (const auto& r : challenges::table)
            if (r.class_name == c.card) row = &r;
        // The row is dereferenced from here on, so a name that matches nothing has to end the test
        // now.
        ASSERT_NE(row, nullptr);
        const std::string counter_key(challenges::category(row->category).counter_key);
        const std::string index_key = challenges::index_key(row->category);
        w.store().set_int(keys::save_Cash, 100);
        w.store().set_int(counter_key, c.counter);
        b.set_current(row->category, row->index);
        // Puts the starting balance, counter and index on disk. Without this the file would hold
        // none of them, and the checks on an unflushed claim would have no old values to find.
        w.store().flush();
        b.open_drawn_board();
        w.step();
        // Empties the sound list, so that what is read after the tap comes from the tap alone.
        w.take_sounds();
        // Adding 3 modulo 6 gives an index that is in range and differs from the current one: 0
        // becomes 3, and 5 becomes 2. The change of index is therefore visible in the store.
        const int next_index = (row->index + 3) % 6;
        // Queued only when a claim is expected, because a refused click draws nothing and the
        // value would stay behind and fail the draws_left check.
        if (c.claims) w.next_draws({next_index});
        ASSERT_TRUE(w.tap(c.card));
        EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"locked"}) << "every click plays locked";
        EXPECT_EQ(w.draws_left(), 0u);
        EXPECT_EQ(w.store().get_int(keys::save_Cash), 100 + c.reward);
        EXPECT_EQ(w.store().get_int(counter_key), c.claims ? 0 : c.counter);
        EXPECT_EQ(w.store().get_int(index_key), c.claims ? next_index : row->index);
        // Read before any frame runs. The card switches itself off within the click, while the
        // board shows the next one only in the step further down.
        EXPECT_EQ(w.object(c.card).active_self(), !c.claims) << "a claimed card hides itself";
        ProgressStore on_disk(b.durable());
        EXPECT_EQ(on_disk.get_int(keys::save_Cash), c.flushes ? 100 + c.reward : 100);
        // For a flushed claim the file holds the new balance and the cleared counter, yet still
        // the old index. The claim therefore has to pay and clear, then flush, and store the new
        // index last.
        EXPECT_EQ(on_disk.get_int(counter_key), c.flushes ? 0 : c.counter);
        EXPECT_EQ(on_disk.get_int(index_key), row->index) << "the new index waits for the next flush";
        // The board picks up the new index in its frame hook. The marker that the new card draws
        // is not pinned here, since none of the checks below depend on it.
        w.step();
        if (c.claims) {
            EXPECT_TRUE(w.object(card_of(row->category, next_index)).active_in_hierarchy()) << "the board shows it";
            EXPECT_EQ(w.object("cashText").text(), std::to_string(100 + c.reward));
        }
    }
}

// The balance starts 3 below the largest int and the card pays 10, so a plain addition would
// overflow, which is undefined for a signed int. The sum has to stop at the maximum, both in
// memory and in the file.
TEST(BoardTest, AClaimStopsTheWalletAtTheLargestBalance) {
    constexpr int most = std::numeric_limits<int>::max();
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::save_Cash, most - 3);
    w.store().set_int(keys::cash1, 50);
    b.set_current(2, 0);
    w.store().flush();
    b.open_drawn_board();
    w.step();
    ASSERT_EQ(card_of(2, 0), "collect_50_coins");
    w.next_draws({1});
    ASSERT_TRUE(w.tap("collect_50_coins"));
    EXPECT_EQ(w.store().get_int(keys::save_Cash), most);
    EXPECT_EQ(ProgressStore(b.durable()).get_int(keys::save_Cash), most);
}

// Two fingers lifting off two met cards within one frame: both rewards are paid.
TEST(BoardTest, TwoClaimsWithinOneFramePayBothRewards) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::save_Cash, 100);
    w.store().set_int(keys::cash1, 50);  // collect_50_coins pays 10
    w.store().set_int(keys::game, 60);   // play_60_games pays 60
    b.set_current(2, 0);
    b.set_current(3, 5);
    b.open_drawn_board();
    w.step();
    // One next index for each claim, in the order of the taps.
    w.next_draws({1, 1});
    ASSERT_TRUE(w.tap("collect_50_coins"));
    ASSERT_TRUE(w.tap("play_60_games"));  // no frame between
    // 100 + 10 + 60 = 170. A card that paid from a balance remembered since the last frame would
    // write 160 and lose the first reward.
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 170);
}

TEST(BoardTest, AfterAClaimTheLightGoesOutAndTheNewCardShows) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::cash1, 50);
    w.store().set_int(keys::game, 25);
    b.set_current(2, 0);
    b.set_current(3, 1);
    b.open_drawn_board();
    w.step();
    ASSERT_EQ(b.lights(), (std::vector<bool>{false, true, true, false}));
    // The claim draws index 4, which is collect_90_coins in the coins category.
    w.next_draws({4});
    ASSERT_TRUE(w.tap("collect_50_coins"));
    w.step();  // the new card starts, drawing its coin marker
    w.next_draws({0});
    w.step();
    EXPECT_EQ(b.lights(), (std::vector<bool>{false, false, true, false})) << "only the claimed category goes out";
    EXPECT_TRUE(w.object("collect_90_coins").active_in_hierarchy());
    EXPECT_FALSE(w.object("collect_50_coins").active_in_hierarchy());
}

// Index 2 is drawn again, so the card that hid itself in the claim is also the one the board has
// to show. Hiding and showing must both work on the same object within one visit.
TEST(BoardTest, AClaimThatDrawsItsOwnIndexShowsTheSameCardWhichNoLongerClaims) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::cash1, 70);
    w.store().set_int(keys::save_Cash, 5);
    b.set_current(2, 2);
    b.open_drawn_board();
    w.step();
    w.next_draws({2});
    ASSERT_TRUE(w.tap("collect_70_coins"));
    w.step();
    EXPECT_TRUE(w.object("collect_70_coins").active_in_hierarchy()) << "shown again by the board";
    // No draw is queued for this tap, as the cleared counter is below 70 and the click is expected
    // to claim nothing.
    ASSERT_TRUE(w.tap("collect_70_coins"));
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 5 + 14) << "the counter it read is now 0";
    // Met again in the same visit, a coin card pays again; a points card would not.
    w.store().set_int(keys::cash1, 70);
    // Gives the card and the board a frame with the counter back at 70 before the next tap. The
    // second claim then adds another 14, for 28 in total.
    w.step();
    w.next_draws({2});
    ASSERT_TRUE(w.tap("collect_70_coins"));
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 5 + 28);
}

TEST(BoardTest, APointsCardPaysOncePerVisit) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::score1, 60);
    b.set_current(1, 0);
    b.open_drawn_board();
    w.step();
    // Drawing index 0 again brings the same card back, which is what puts its once-per-visit rule
    // to work.
    w.next_draws({0});
    ASSERT_TRUE(w.tap("score_50_points"));
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 20);
    w.store().set_int(keys::score1, 60);  // as if met again
    w.step();
    ASSERT_TRUE(w.object("score_50_points").active_in_hierarchy());
    EXPECT_TRUE(w.object(light(1)).active_in_hierarchy()) << "the board sees it met";
    // The tap still reaches the card and returns true; it is the claim that is refused. No draw is
    // queued, so a second claim would also have nothing pinned to draw from.
    ASSERT_TRUE(w.tap("score_50_points"));
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 20) << "but the card has paid in this visit";
    EXPECT_EQ(w.draws_left(), 0u);
    EXPECT_EQ(b.durable().find(keys::save_Cash), nullptr) << "and flushed nothing";
}

TEST(BoardTest, EachCardSaysHowFarThePlayerIs) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::cash1, 37);
    w.store().set_int(keys::levels, 230);
    b.set_current(2, 0);
    b.set_current(4, 2);
    b.open_drawn_board();
    EXPECT_EQ(w.object("collect_50_coins_progress").text(), "37 / 50");
    EXPECT_EQ(w.object("complete_70_levels_progress").text(), "0 / 70") << "level cards read in the frame hook";
    w.step();
    // 230 levels against a goal of 70 read as 70 / 70, because the text stops at the goal. The
    // coins card reads 37 / 50 straight after the load, while the level card needs this frame.
    EXPECT_EQ(w.object("complete_70_levels_progress").text(), "70 / 70");
    w.store().set_int(keys::cash1, 41);
    w.step();
    EXPECT_EQ(w.object("collect_50_coins_progress").text(), "41 / 50");
}

// The fills of the progress tracks drawn over a card, as the player sees them: their left and
// right edges in window pixels, from the frame's draw list.
struct Fill {
    float left, right;
};
// Local y points up and window y points down, so a is the top left corner of the card and b the
// bottom right. A fill belongs to the card when its centre lies strictly between them, which
// leaves out the fills of other cards.
std::vector<Fill> fills_over(GameWorld& w, const std::string& card) {
    GameObject& o = w.object(card);
    const Vec2 a = w.engine().window_point(o, {-o.sprite->size.x / 2, o.sprite->size.y / 2});
    const Vec2 b = w.engine().window_point(o, {o.sprite->size.x / 2, -o.sprite->size.y / 2});
    std::vector<Fill> out;
    for (const DrawItem& i : w.engine().draw_list().items)
        if (i.kind == DrawItem::Kind::image && i.image.ends_with("/progress_fill.svg") && i.cx > a.x && i.cx < b.x &&
            i.cy > a.y && i.cy < b.y)
            out.push_back({i.cx - i.w / 2, i.cx + i.w / 2});
    return out;
}

// The track of challenge_card.svg runs from x = -240 to 180 of the card, 45 below its centre;
// the fill covers the share of the goal met from its left end, a met goal all of it.
TEST(BoardTest, TheProgressBarFillsInProportionToTheProgress) {
    // The goal is 50, so 1 coin fills 1 / 50 = 0.02 of the track and 37 coins fill 0.74. 80 coins
    // would give 1.6 but stop at 1.
    struct Case {
        int counter;
        float share;  // of the track filled; 0: no fill drawn
    } cases[] = {{0, 0}, {1, 0.02f}, {37, 0.74f}, {50, 1}, {80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("collected " + std::to_string(c.counter));
        Board b;
        GameWorld& w = b.w;
        w.store().set_int(keys::cash1, c.counter);
        b.set_current(2, 0);
        b.open_drawn_board();
        w.step();
        GameObject& card = w.object("collect_50_coins");
        // Both ends go through window_point, so the expected width follows the card's scale and
        // the window size. In card units the track is 180 + 240 = 420 long.
        const float left = w.engine().window_point(card, {-240, -45}).x;
        const float length = w.engine().window_point(card, {180, -45}).x - left;
        const auto fills = fills_over(w, "collect_50_coins");
        // With no progress there has to be no fill item at all; one of zero width would fail here.
        if (c.share == 0) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].left, left, 1);
        EXPECT_NEAR(fills[0].right - fills[0].left, c.share * length, 1);
    }
}

// With a goal of 10, the counters 4 and 9 put the right edge at 0.4 and 0.9 of the track. Going
// back to 0 within the same visit has to remove the fill again.
TEST(BoardTest, TheProgressBarFollowsTheCounterFromOneFrameToTheNext) {
    Board b;
    GameWorld& w = b.w;
    w.store().set_int(keys::game, 4);
    b.set_current(3, 0);  // 10 games
    b.open_drawn_board();
    w.step();
    GameObject& card = w.object("play_10_games");
    const float left = w.engine().window_point(card, {-240, -45}).x;
    const float length = w.engine().window_point(card, {180, -45}).x - left;
    ASSERT_EQ(fills_over(w, "play_10_games").size(), 1u);
    EXPECT_NEAR(fills_over(w, "play_10_games")[0].right, left + 0.4f * length, 1);
    w.store().set_int(keys::game, 9);
    w.step();
    EXPECT_NEAR(fills_over(w, "play_10_games")[0].right, left + 0.9f * length, 1);
    w.store().set_int(keys::game, 0);
    w.step();
    EXPECT_TRUE(fills_over(w, "play_10_games").empty());
}

// A finger on any of the "TAP TO CLAIM" badge, its words included, claims the card under it.
TEST(BoardTest, ATapAnywhereOnTheClaimBadgeClaims) {
    // Fractions of the badge's size from its centre. The edges are at 0.5, so 0.45 lies just
    // inside each corner.
    const Vec2 spots[] = {{0, 0}, {-0.45f, 0.45f}, {0.45f, 0.45f}, {-0.45f, -0.45f}, {0.45f, -0.45f}};
    for (const std::string& part : {std::string("challenge2_true_badge"), std::string("challenge2_true_badge_text")}) {
        for (Vec2 spot : spots) {
            SCOPED_TRACE(part + " at " + std::to_string(spot.x) + ", " + std::to_string(spot.y));
            // A claim clears the counter and hides the card, so each of the ten combinations of
            // part and spot needs a board of its own.
            Board b;
            GameWorld& w = b.w;
            w.store().set_int(keys::save_Cash, 100);
            w.store().set_int(keys::cash1, 50);
            b.set_current(2, 0);
            b.open_drawn_board();
            w.step();
            ASSERT_TRUE(w.object(part).active_in_hierarchy()) << "the challenge is met";
            // The words lie on the badge: the spots are the badge's, about their centre.
            const Vec2 size = w.object("challenge2_true_badge").sprite->size;
            const Vec2 p = w.engine().window_point(w.object(part), {spot.x * size.x, spot.y * size.y});
            w.take_sounds();
            w.next_draws({1});
            // Raw pointer events at a pixel, so the engine decides which object receives them.
            // Badge and words lie over the card and must let the claim through to it.
            w.engine().pointer_down(1, p.x, p.y);
            w.engine().pointer_up(1, p.x, p.y);
            EXPECT_EQ(w.take_sounds(), std::vector<std::string>{"locked"});
            EXPECT_EQ(w.store().get_int(keys::save_Cash), 110) << "collect_50_coins pays 10";
        }
    }
}

TEST(BoardTest, BackLeadsToTheMainMenu) {
    Board b;
    GameWorld& w = b.w;
    b.open_drawn_board();
    w.take_sounds();
    ASSERT_TRUE(w.tap("Button_back"));
    EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
    w.step();
    EXPECT_EQ(w.scene_index(), scene::main_menu);
}

// ---- the entry button ------------------------------------------------------------------------

TEST(EntryButtonTest, LightsWhenACurrentChallengeIsMet) {
    // The store is given as plain pairs of key and value. The key floorN holds the current index
    // of category N, and a missing one reads as index 0.
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, int>> store;
        bool lit;
    };
    const std::string cash1(keys::cash1);
    // With floor1 at 1 the goal is 60 points, at 2 it is 70. An index of 7 names no challenge, so
    // even 500 coins do not light the button. In the last row 3 coins are below the goal of 50.
    const Case cases[] = {
        {"empty store", {}, false},
        {"10 games before the board was ever opened", {{"game", 10}}, true},
        {"60 points against 60", {{"score1", 60}, {"floor1", 1}}, true},
        {"60 points against 70", {{"score1", 60}, {"floor1", 2}}, false},
        {"100 levels against 100", {{"levels", 100}, {"floor4", 5}}, true},
        {"99 levels against 100", {{"levels", 99}, {"floor4", 5}}, false},
        {"an index outside 0 to 5", {{cash1, 500}, {"floor2", 7}}, false},
        {"every met one claimed", {{"score1", 0}, {cash1, 3}, {"game", 0}, {"levels", 0}, {"floor3", 5}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w;
        for (const auto& [key, value] : c.store) w.store().set_int(key, value);
        ASSERT_TRUE(w.load(scene::main_menu));
        EXPECT_EQ(w.object("challenge_true").active_in_hierarchy(), c.lit);
        // 60 games meet even the goal of index 5, so a light worked out again in a frame would
        // come on in the unlit cases. In the case lit by 10 games, the 0 would put it out.
        w.store().set_int(keys::game, c.lit ? 0 : 60);
        w.step();
        EXPECT_EQ(w.object("challenge_true").active_in_hierarchy(), c.lit) << "worked out once, at the start";
        w.take_sounds();
        ASSERT_TRUE(w.tap("button_chalenges"));
        EXPECT_EQ(w.take_sounds(), (std::vector<std::string>{"click_l", "click"}));
        w.step();
        EXPECT_EQ(w.scene_index(), scene::challenges) << "it opens the board, lit or not";
    }
}

}  // namespace
