// The ball collection on the game's real scenes: the main menu's entry and its offer light, the
// two pages of skins, choosing a skin, buying one, and the purchase buttons keeping unbought
// skins out of reach of any tap.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "collection/collection_entry.h"
#include "collection/house_promotion.h"
#include "collection/skin_purchase.h"
#include "collection/skin_selection.h"
#include "fixture.h"
#include "shared/press_feedback.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"
#include "shared/skins.h"

namespace {

using nlohmann::json;
using Sounds = std::vector<std::string>;

// The selection buttons of each page, in skin order, as the game names them.
const std::vector<std::string> coin_page_skins = {"ball_1", "ball_2", "ball_3", "ball_4",  "ball_5",  "ball_6",
                                                  "ball_7", "ball_8", "ball_9", "ball_10", "ball_11", "ball_12"};
// Index 0 is skin 13, so selection_of subtracts 13 where the first page subtracts 1: skin 16 is
// entry 3, "eye_ball_16". Several names carry no number, so the order of the list is what ties a
// name to its skin. The spellings must match the scene's objects and the scripts' class names,
// which EachPageHoldsItsTwelveSkinsAndTheirPurchaseButtons compares.
const std::vector<std::string> emerald_page_skins = {
    "lemon_ball",   "emerald_ball_14", "aple_ball_15",  "eye_ball_16", "lemon_red_ball_17", "mandarine_ball_18",
    "eath_ball_19", "melon_ball_20",   "wheel_ball_21", "candy_ball",  "diamond_ball",      "coin_ball"};

// The object of skin N's selection button, and the page it is on.
std::string selection_of(int skin) { return skin <= 12 ? coin_page_skins[skin - 1] : emerald_page_skins[skin - 13]; }
// The split after skin 12 is the same one selection_of, price_of and balance_of use; moving a skin
// to the other page means changing all four together.
int page_of(int skin) { return skin <= 12 ? scene::collection : scene::extra; }
std::string purchase_of(int skin) { return "ball_" + std::to_string(skin) + "_buy"; }

// What the game charges: 100, 250 or 500 coins for skins 2-5, 6-9, 10-12; one emerald after.
int price_of(int skin) { return skin <= 5 ? 100 : skin <= 9 ? 250 : skin <= 12 ? 500 : 1; }
// The store key a purchase of this skin is paid from, to be read with price_of: skin 12 costs 500
// of save_Cash, skin 13 costs 1 of save_Emerald.
std::string_view balance_of(int skin) { return skin <= 12 ? keys::save_Cash : keys::save_Emerald; }

// Reads the scene from the source tree, so the tests follow the scene files as they stand there. A
// file that cannot be opened reads as empty input, on which json::parse throws, and the test fails
// instead of running on an empty scene.
json read_scene(int index) {
    std::ifstream in(std::string(BALLCLIMB_SOURCE_DIR "/scenes/scene_") + std::to_string(index) + ".json");
    return json::parse(in);
}

// Both pages as one scene (index 4): every selection and purchase button side by side, for the
// cases that involve skins of both pages at once. Objects of the second page whose names the
// first already has (the background, the back button, the title) are left out.
class BothPages {
public:
    // The first page's names are gathered before anything is appended, so an object of the second
    // page is dropped on a clash with the first page, not with its own neighbours. The first
    // page's other settings stay as they are, since its JSON is the base that the second page's
    // objects are added to.
    BothPages() {
        json scene = read_scene(scene::collection);
        std::set<std::string> names;
        for (auto& o : scene["objects"]) names.insert(o["name"].get<std::string>());
        const json second = read_scene(scene::extra);
        for (auto& o : second["objects"])
            if (!names.count(o["name"].get<std::string>())) scene["objects"].push_back(o);
        // The tests load this file as scene::collection, so the number in its name has to be that
        // scene's index. Nothing else is written to the folder: a world built on it has to stay on
        // the merged page, and tests that change pages use the game's own scenes.
        dir_.write("scenes/scene_4.json", scene.dump());
    }
    std::string scenes() const { return (dir_ / "scenes").string(); }

private:
    TempDir dir_;
};

// GoogleTest builds a new fixture for every TEST_F, so nothing stored in w reaches another test.
// Inside one test w keeps its store from case to case; the tests that loop over a table therefore
// build a world for each case, or set again whatever the case before it changed.
class CollectionTest : public ::testing::Test {
protected:
    BothPages both;
    GameWorld w;

    bool shown(const std::string& name) { return w.object(name).active_in_hierarchy(); }
    // The skins whose selection marker shows on the loaded page.
    std::vector<int> marked(GameWorld& world) {
        // Looks the markers up with find, since a page on its own lacks the markers of the other
        // page's skins; a missing one counts as not shown. The skins come out in ascending order,
        // so comparing with a one-element vector also proves that no second marker is lit.
        std::vector<int> out;
        for (int n = 1; n <= skin_count; ++n) {
            GameObject* o = world.engine().scene()->find("choose_" + std::to_string(n));
            if (o && o->active_in_hierarchy()) out.push_back(n);
        }
        return out;
    }
    int stored(std::string_view key) { return w.store().get_int(key, 0); }
    // Reads through a store opened anew, so it sees what has been flushed and not what merely sits
    // in memory. The reopened store is a temporary that lives to the end of the full expression,
    // long enough for get_int to read from it. A key that is missing gives 0.
    int durable(std::string_view key) { return ProgressStore(*w.reopen_store()).get_int(key, 0); }
    // Opens a page and lets its start and first frame hooks run.
    void open(GameWorld& world, int page) {
        ASSERT_TRUE(world.load(page));
        world.step();
        // Drops the clips played while the page opened, so that the next take_sounds holds just
        // what the test's own taps caused.
        world.take_sounds();
    }
};

// ---- the entry and its offer light -----------------------------------------------------------

TEST_F(CollectionTest, TheOfferLightShowsExactlyWhenAnUnboughtSkinIsAffordable) {
    // The light depends on the cheapest skin still unbought in either currency. With 2 to 9
    // bought, the coin skins left cost 500, so 400 coins leave it dark and 500 light it; a single
    // emerald lights it as long as one of the skins from 13 on is unbought. A skin counts as
    // bought for any flag other than 0, hence the cases with 2 and -1.
    struct Case {
        std::string what;
        int cash, emeralds;
        std::vector<int> bought;  // skins whose flag is set
        int flag;                 // the value they hold
        bool lit;
    };
    // Starts at 2 because skin 1 is never sold and has no bought flag to set.
    std::vector<int> all, emerald_skins;
    for (int n = 2; n <= skin_count; ++n) all.push_back(n);
    for (int n = 13; n <= skin_count; ++n) emerald_skins.push_back(n);
    std::vector<int> all_but_the_last(all.begin(), all.end() - 1);
    const Case cases[] = {
        {"empty store", 0, 0, {}, 1, false},
        {"exactly 100 coins, skin 2 unbought", 100, 0, {}, 1, true},
        {"99 coins, no emerald", 99, 0, {}, 1, false},
        {"99 coins, no emerald, some skins bought", 99, 0, {2, 3, 13}, 1, false},
        {"400 coins, 2 to 9 bought: 500 needed", 400, 0, {2, 3, 4, 5, 6, 7, 8, 9}, 1, false},
        {"500 coins, 2 to 9 bought", 500, 0, {2, 3, 4, 5, 6, 7, 8, 9}, 1, true},
        {"250 coins, 2 to 5 bought", 250, 0, {2, 3, 4, 5}, 1, true},
        {"one emerald, no coins", 0, 1, {}, 1, true},
        {"one emerald, only the last skin unbought", 0, 1, all_but_the_last, 1, true},
        {"one emerald, every emerald skin bought", 0, 1, emerald_skins, 1, false},
        {"every flag set, rich", 100000, 100, all, 1, false},
        {"a flag of 2 counts as bought", 100, 0, {2, 3, 4, 5}, 2, false},
        {"a flag of -1 counts as bought", 0, 1, emerald_skins, -1, false},
    };
    for (const Case& c : cases) {
        // A world for each case, since flags set for one case would otherwise still count as
        // bought in the next.
        GameWorld fresh;
        fresh.store().set_int(keys::save_Cash, c.cash);
        fresh.store().set_int(keys::save_Emerald, c.emeralds);
        for (int n : c.bought) fresh.store().set_int(keys::ball_bought(n), c.flag);
        ASSERT_TRUE(fresh.load(scene::main_menu));
        fresh.step();
        EXPECT_EQ(fresh.object("lightB").active_in_hierarchy(), c.lit) << c.what;
        auto& entry = fresh.script<Buttons_ball>("Buttons_ball");
        EXPECT_EQ(entry.cash, c.cash) << c.what;
        EXPECT_EQ(entry.emerald, c.emeralds) << c.what;
        // The flags start at skin 2, so skin n sits at index n - 2: skin 13 is entry 11.
        for (int n : c.bought) EXPECT_EQ(entry.bought_flags()[n - 2], c.flag) << c.what << ", skin " << n;
    }
}

TEST_F(CollectionTest, TheLightIsDecidedOnceAVisitAndTheButtonOpensTheCollectionEitherWay) {
    ASSERT_TRUE(w.load(scene::main_menu));
    w.step();
    EXPECT_FALSE(shown("lightB"));
    // 1000 coins would pay for any coin skin, so a light that followed the balance would come on
    // within the three frames below. The entry works out its answer when the menu loads, which is
    // why the second load of the menu, with the same 1000 coins, does light it.
    w.store().set_int(keys::save_Cash, 1000);
    w.step(3);
    EXPECT_FALSE(shown("lightB")) << "coins earned during the visit light nothing until the next one";
    w.take_sounds();
    ASSERT_TRUE(w.tap("Buttons_ball"));
    EXPECT_EQ(w.take_sounds(), (Sounds{"click_l", "click"}));
    w.step();
    EXPECT_EQ(w.scene_index(), scene::collection);
    ASSERT_TRUE(w.load(scene::main_menu));
    w.step();
    EXPECT_TRUE(shown("lightB")) << "the next visit works it out afresh";
}

// ---- navigation ------------------------------------------------------------------------------

TEST_F(CollectionTest, ThePagesLeadToEachOtherAndBackToTheMenu) {
    struct Case {
        int from;
        std::string button;
        int to;
        Sounds sounds;
    } cases[] = {
        {scene::main_menu, "Buttons_ball", scene::collection, {"click_l", "click"}},
        {scene::collection, "circle_balls", scene::extra, {"click"}},
        {scene::extra, "circle_balls_challebge", scene::collection, {"click"}},
        {scene::collection, "Button_back", scene::main_menu, {"click_l", "click"}},
        {scene::extra, "Button_back", scene::main_menu, {"click_l", "click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button + " on scene " + std::to_string(c.from));
        open(w, c.from);
        ASSERT_TRUE(w.tap(c.button));
        EXPECT_EQ(w.take_sounds(), c.sounds);
        EXPECT_EQ(w.scene_index(), c.from) << "the load waits for the end of the step";
        // The tap only asks for the new scene; the change is made at the end of this step, so the
        // scene index is checked once before it and once after.
        w.step();
        EXPECT_EQ(w.scene_index(), c.to);
    }
}

// Escape (a phone's Back) on a page of its own goes back to the menu as its back button does;
// the frame hears that the key was taken, so a browser tab stays open.
TEST_F(CollectionTest, EscapeLeavesThePagesAndTheBoardForTheMenu) {
    for (int page : {scene::collection, scene::extra, scene::challenges}) {
        SCOPED_TRACE("scene " + std::to_string(page));
        open(w, page);
        HostEvent e;
        e.kind = HostEvent::Kind::key_down;
        e.key = "escape";
        EXPECT_TRUE(w.driver().input(e));
        // Lets the key go again, so that the next page in the loop gets a new press and not a key
        // still held down.
        e.kind = HostEvent::Kind::key_up;
        w.driver().input(e);
        EXPECT_EQ(w.take_sounds(), (Sounds{"click_l", "click"}));
        w.step();
        EXPECT_EQ(w.scene_index(), scene::main_menu);
    }
}

// ---- selection -------------------------------------------------------------------------------

TEST_F(CollectionTest, EachPageHoldsItsTwelveSkinsAndTheirPurchaseButtons) {
    for (int page : {scene::collection, scene::extra}) {
        open(w, page);
        for (int n = 1; n <= skin_count; ++n) {
            GameObject* sel = w.engine().scene()->find(selection_of(n));
            // Checks both directions at once: the button is there on its own page and absent from
            // the other. A skin on the wrong page, or on both, fails here.
            EXPECT_EQ(sel != nullptr, page_of(n) == page) << selection_of(n) << " on scene " << page;
            if (!sel) continue;
            auto* s = sel->script<SkinSelection>();
            ASSERT_NE(s, nullptr) << selection_of(n);
            EXPECT_EQ(s->row().skin, n);
            EXPECT_EQ(s->class_name(), selection_of(n));
            if (n == 1) continue;
            auto* p = w.object(purchase_of(n)).script<SkinPurchase>();
            ASSERT_NE(p, nullptr) << purchase_of(n);
            EXPECT_EQ(p->offer().skin, n);
            EXPECT_EQ(p->offer().price, price_of(n));
            // The button carries a text for each of its two looks, named after it: skin 2 has
            // ball_2_buy_ready_price and ball_2_buy_locked_price. Both have to be changed along
            // with a price.
            for (const char* look : {"_ready_price", "_locked_price"})
                EXPECT_EQ(w.object(purchase_of(n) + look).text(), std::to_string(price_of(n)))
                    << "the price drawn on the button, in either look, is the price charged";
        }
        EXPECT_EQ(w.engine().scene()->find("ball_1_buy"), nullptr) << "skin 1 is owned from the start";
    }
}

TEST_F(CollectionTest, NoMarkerShowsForNoChoiceOrOneOutsideOneToTwentyFour) {
    struct Case {
        std::string what;
        // An optional, so that a key never written and a stored 0 are separate cases.
        std::optional<int> stored;
        std::vector<int> marked;
    } cases[] = {
        {"nothing stored", std::nullopt, {}},
        {"0", 0, {}},
        {"past the last skin", skin_count + 1, {}},
        {"-1", -1, {}},
        {"7", 7, {7}},
        {"the last skin", skin_count, {skin_count}},
    };
    for (const Case& c : cases) {
        GameWorld world(1, both.scenes(), GameWorld::game_registry());
        if (c.stored) world.store().set_int(keys::Choose_ball, *c.stored);
        open(world, scene::collection);
        EXPECT_EQ(marked(world), c.marked) << c.what;
    }
}

// A click puts the choice in the store at once; whether it is also flushed depends on the skin
// clicked, not on the one in use before. Clicking 13 while 12 is in use reaches the file, clicking
// 12 while 13 is in use stays in memory until a later flush.
TEST_F(CollectionTest, ClickingSkinsMovesTheMarkerOnTheNextFrameAndFlushesOnlyEmeraldSkins) {
    struct Case {
        std::string what;
        int in_use;
        int clicked;
        bool flushed;
    } cases[] = {
        {"the skin in use again", 1, 1, false},
        {"ball_5 while skin 20 is in use", 20, 5, false},
        {"coin_ball", 3, 24, true},
        {"lemon_ball", 12, 13, true},
        {"ball_12", 13, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world(1, both.scenes(), GameWorld::game_registry());
        world.store().set_int(keys::Choose_ball, c.in_use);
        // Puts the old choice in the file first. Without this the check on the reopened store
        // could not tell a choice that was not flushed from one that was never stored.
        world.store().flush();
        open(world, scene::collection);
        ASSERT_EQ(marked(world), std::vector<int>{c.in_use});
        ASSERT_TRUE(world.tap(selection_of(c.clicked)));
        EXPECT_EQ(world.take_sounds(), Sounds{"click"}) << "click_L, and no release clip";
        EXPECT_EQ(world.store().get_int(keys::Choose_ball), c.clicked);
        EXPECT_EQ(world.script<SkinSelection>(selection_of(c.clicked)).ball_choose(), c.clicked);
        // For ball_5 over skin 20 the store in memory already says 5 while the file still says 20;
        // for coin_ball over skin 3 both say 24.
        EXPECT_EQ(ProgressStore(*world.reopen_store()).get_int(keys::Choose_ball), c.flushed ? c.clicked : c.in_use);
        EXPECT_EQ(marked(world), std::vector<int>{c.in_use}) << "the marker moves with the frame hooks";
        world.step();
        EXPECT_EQ(marked(world), std::vector<int>{c.clicked});
    }
}

TEST_F(CollectionTest, EverySelectionButtonChoosesItsOwnSkin) {
    GameWorld world(1, both.scenes(), GameWorld::game_registry());
    open(world, scene::collection);
    for (int n = 1; n <= skin_count; ++n) {
        // No skin has been bought here, yet the tap lands: tap goes to the object by its name,
        // past the purchase button lying over it. Whether a finger can get there is tested with
        // window points in NoTapAnywhereOnAnUnboughtSkinChoosesItEvenWhileItsCoverIsPressed.
        ASSERT_TRUE(world.tap(selection_of(n))) << selection_of(n);
        world.step();
        EXPECT_EQ(world.store().get_int(keys::Choose_ball), n) << selection_of(n);
        EXPECT_EQ(marked(world), std::vector<int>{n}) << selection_of(n);
    }
}

TEST_F(CollectionTest, BallOneAndLemonBallShowTheBalancesEveryFrame) {
    w.store().set_int(keys::save_Cash, 120);
    w.store().set_int(keys::save_Emerald, 3);
    open(w, scene::collection);
    EXPECT_EQ(w.object("cashText").text(), "120");
    EXPECT_EQ(w.script<SkinSelection>("ball_1").cash, 120);
    w.store().set_int(keys::save_Cash, 7);
    w.step();
    EXPECT_EQ(w.object("cashText").text(), "7");
    open(w, scene::extra);
    EXPECT_EQ(w.object("emeraldText").text(), "3");
    // A negative balance is shown as it is stored, with its sign, and is not raised to 0.
    w.store().set_int(keys::save_Emerald, -2);
    w.step();
    EXPECT_EQ(w.object("emeraldText").text(), "-2");
    EXPECT_EQ(w.script<SkinSelection>("lemon_ball").emerald, -2);
}

TEST_F(CollectionTest, BallOneShowsTheCoinMarkerOfTheThemeItDrawsAndNoOther) {
    const struct {
        int theme;
        std::string marker;
    } cases[] = {{1, "vialetCoin"}, {2, "yellowCoin"}, {3, "light_blueCoin"},
                 {4, "pinkCoin"},   {5, "greenCoin"},  {6, "orangeCoin"}};
    for (const auto& c : cases) {
        // Queues the theme the page will draw, so that the marker expected is known beforehand.
        // That no draw is left after open shows that the page really took it.
        w.next_draws({c.theme});
        open(w, scene::collection);
        EXPECT_EQ(w.draws_left(), 0u) << "ball_1 draws its theme at its start hook";
        EXPECT_EQ(w.script<SkinSelection>("ball_1").color(), c.theme);
        // Goes through all the marker fields, not just the expected one, so a marker left on
        // beside the right one fails as well.
        std::vector<std::string> active;
        for (auto field : coin_marker_fields)
            if (shown(std::string(field))) active.emplace_back(field);
        EXPECT_EQ(active, std::vector<std::string>{c.marker}) << "theme " << c.theme;
    }
}

// ---- purchases -------------------------------------------------------------------------------

TEST_F(CollectionTest, APurchaseDebitsFlagsFlushesSoundsAndHidesTheButtonAfterFourTenths) {
    // After a sale the button plays "locked" too when what is left no longer covers its price: 600
    // - 500 = 100 is below 500, so both clips play, while 1000 - 500 = 500 still covers it and
    // "buy" plays alone. The last two cases show that the price check for that clip does not look
    // at the flag: a skin flagged 2 is never sold again, yet 50 coins still sound "locked" and 100
    // coins are silent.
    struct Case {
        std::string what;
        int skin;
        int balance;
        int flag;  // stored before
        int balance_after;
        bool sold;
        Sounds sounds;
    } cases[] = {
        {"100 coins, skin 2", 2, 100, 0, 0, true, {"buy", "locked"}},
        {"1000 coins, skin 10", 10, 1000, 0, 500, true, {"buy"}},
        {"600 coins, skin 10", 10, 600, 0, 100, true, {"buy", "locked"}},
        {"99 coins, skin 2", 2, 99, 0, 99, false, {"locked"}},
        {"1 emerald, skin 13", 13, 1, 0, 0, true, {"buy", "locked"}},
        {"3 emeralds, skin 13", 13, 3, 0, 2, true, {"buy"}},
        {"0 emeralds, skin 24", 24, 0, 0, 0, false, {"locked"}},
        {"a stored flag of 2, enough coins", 2, 100, 2, 100, false, {}},
        {"a stored flag of 2, too few coins", 2, 50, 2, 50, false, {"locked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        std::string_view key = balance_of(c.skin);
        world.store().set_int(key, c.balance);
        if (c.flag) world.store().set_int(keys::ball_bought(c.skin), c.flag);
        // Flushes the starting values, so that after a refused tap the reopened store can be held
        // to the same balance and flag as before.
        world.store().flush();
        open(world, page_of(c.skin));
        const std::string name = purchase_of(c.skin);
        ASSERT_TRUE(world.object(name).active_in_hierarchy());
        ASSERT_TRUE(world.tap(name));
        EXPECT_EQ(world.take_sounds(), c.sounds);
        EXPECT_EQ(world.store().get_int(key), c.balance_after);
        EXPECT_EQ(world.store().get_int(keys::ball_bought(c.skin)), c.sold ? 1 : c.flag);
        auto reopened = world.reopen_store();  // kept alive: the ProgressStore only refers to it
        ProgressStore durable(*reopened);
        EXPECT_EQ(durable.get_int(key), c.balance_after) << "a purchase is flushed at once";
        EXPECT_EQ(durable.get_int(keys::ball_bought(c.skin)), c.sold ? 1 : c.flag);
        // The two runs fall on either side of the 0.4 s delay: 0.35 s is before it and 0.35 + 0.1
        // = 0.45 s after it. After a refused tap the button has to stay through both.
        world.run_seconds(0.35);
        EXPECT_TRUE(world.object(name).active_in_hierarchy()) << "still shown before 0.4 s";
        world.run_seconds(0.1);
        EXPECT_EQ(world.object(name).active_in_hierarchy(), !c.sold);
    }
}

TEST_F(CollectionTest, EveryPurchaseButtonSellsItsOwnSkinAtItsOwnPrice) {
    GameWorld world(1, both.scenes(), GameWorld::game_registry());
    open(world, scene::collection);
    for (int n = 2; n <= skin_count; ++n) {
        SCOPED_TRACE(purchase_of(n));
        // Twice the price leaves exactly one price after the sale, so "buy" plays without "locked"
        // and the remainder proves the amount charged: skin 10 starts from 1000 and ends with 500.
        world.store().set_int(balance_of(n), 2 * price_of(n));
        world.step();  // the buttons read the balance in their frame hooks
        ASSERT_TRUE(world.tap(purchase_of(n)));
        EXPECT_EQ(world.take_sounds(), Sounds{"buy"});
        EXPECT_EQ(world.store().get_int(balance_of(n)), price_of(n));
        // The purchases pile up in one world, so after skin n the flags 2 to n are set and the
        // later ones are still 0. A button that sold a neighbour's skin would break the pattern at
        // once.
        for (int m = 2; m <= skin_count; ++m)
            EXPECT_EQ(world.store().get_int(keys::ball_bought(m)), m <= n ? 1 : 0) << "skin " << m;
    }
}

// The button is still there for 0.4 s after the sale, so it can be tapped again. The flag already
// set stops a second charge, and the clip depends on what is left: 150 - 100 = 50 is below the
// price and sounds "locked", 500 - 100 = 400 is not and stays silent. With no frame between the
// taps the button has not yet run its frame hook after the sale, and the outcome must be the same.
TEST_F(CollectionTest, ASecondClickBeforeTheButtonGoesBuysNothing) {
    struct Case {
        std::string what;
        int coins;
        bool frame_between;
        Sounds second;
    } cases[] = {
        {"a frame later, 50 left", 150, true, {"locked"}},
        {"a frame later, 400 left", 500, true, {}},
        {"in the same frame, 50 left", 150, false, {"locked"}},
        {"in the same frame, 400 left", 500, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        world.store().set_int(keys::save_Cash, c.coins);
        open(world, scene::collection);
        ASSERT_TRUE(world.tap("ball_2_buy"));
        world.take_sounds();
        if (c.frame_between) world.step();
        ASSERT_TRUE(world.tap("ball_2_buy"));
        EXPECT_EQ(world.take_sounds(), c.second);
        EXPECT_EQ(world.store().get_int(keys::save_Cash), c.coins - 100) << "charged once";
    }
}

// One skin is flagged on each page, with the button of the next skin as a control, so a page that
// hid all its buttons would not pass.
TEST_F(CollectionTest, ASkinBoughtBeforeNeverShowsItsPurchaseButton) {
    w.store().set_int(keys::ball_bought(7), 1);
    w.store().set_int(keys::ball_bought(19), 1);
    ASSERT_TRUE(w.load(scene::collection));
    EXPECT_FALSE(shown("ball_7_buy")) << "hidden by the start hook, before any frame";
    EXPECT_TRUE(shown("ball_8_buy"));
    ASSERT_TRUE(w.load(scene::extra));
    EXPECT_FALSE(shown("ball_19_buy"));
    EXPECT_TRUE(shown("ball_20_buy"));
}

TEST_F(CollectionTest, BuyingSkinTwoLeavesFiftyForSkinThree) {
    w.store().set_int(keys::save_Cash, 150);
    open(w, scene::collection);
    ASSERT_TRUE(w.tap("ball_2_buy"));
    EXPECT_EQ(w.take_sounds(), (Sounds{"buy", "locked"}));
    // The button of skin 3 takes in the new balance in its frame hook, so it needs this frame
    // before balance() gives 150 - 100 = 50.
    w.step();
    EXPECT_EQ(w.script<SkinPurchase>("ball_3_buy").balance(), 50);
    ASSERT_TRUE(w.tap("ball_3_buy"));
    EXPECT_EQ(w.take_sounds(), Sounds{"locked"});
    EXPECT_EQ(w.store().get_int(keys::save_Cash), 50);
    EXPECT_EQ(w.store().get_int(keys::ball_bought(3)), 0);
}

// Two fingers lifting off two purchase buttons within one frame: each purchase pays its own
// price from what the other left, and one that is no longer covered buys nothing.
TEST_F(CollectionTest, TwoPurchasesWithinOneFrameEachPayTheirOwnPrice) {
    // With 250 coins the taps leave 150 and then 50; with 150 the first leaves 50 and the second
    // is refused. Both cases end on 50, so the flag of skin 3 is what tells them apart.
    struct Case {
        std::string_view what;
        int coins;
        bool second_bought;
        int left;
    } cases[] = {
        {"enough for both", 250, true, 50},
        {"enough for one", 150, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.store().set_int(keys::save_Cash, c.coins);
        // The cases share w, and the first one buys both skins. Unless the flags are cleared
        // before the page is opened, the start hooks would hide both buttons in the second case.
        w.store().set_int(keys::ball_bought(2), 0);
        w.store().set_int(keys::ball_bought(3), 0);
        open(w, scene::collection);
        ASSERT_TRUE(w.tap("ball_2_buy"));
        ASSERT_TRUE(w.tap("ball_3_buy"));  // no frame between
        EXPECT_EQ(w.store().get_int(keys::ball_bought(2)), 1);
        EXPECT_EQ(w.store().get_int(keys::ball_bought(3)), c.second_bought ? 1 : 0);
        EXPECT_EQ(w.store().get_int(keys::save_Cash), c.left);
    }
}

TEST_F(CollectionTest, APurchaseOutlivesLeavingThePageAndItsButtonWaitsForAFrozenClock) {
    w.store().set_int(keys::save_Emerald, 2);
    open(w, scene::extra);
    ASSERT_TRUE(w.tap("ball_16_buy"));
    // A time scale of 0 stops the clock that the delayed hiding waits on, while frames go on
    // running.
    w.engine().clock().set_time_scale(0);
    w.step(60);
    EXPECT_TRUE(shown("ball_16_buy")) << "the delayed call waits while the clock stands still";
    w.engine().clock().set_time_scale(1);
    ASSERT_TRUE(w.tap("Button_back"));
    w.step();
    ASSERT_EQ(w.scene_index(), scene::main_menu);
    EXPECT_EQ(durable(keys::ball_bought(16)), 1);
    EXPECT_EQ(durable(keys::save_Emerald), 1);
    // The page is loaded anew, so the button is hidden now by the stored flag at its start hook,
    // whatever became of the delayed call when the page was left.
    open(w, scene::extra);
    EXPECT_FALSE(shown("ball_16_buy"));
}

// ---- the purchase buttons cover their skins --------------------------------------------------

// Points spread over the whole touch area of an object, corners and edges included, in window
// pixels.
std::vector<Vec2> points_over(GameWorld& world, const GameObject& o) {
    std::vector<Vec2> out;
    // Fractions of the shape's size measured from its centre, kept just short of a half so that
    // the outermost points still lie inside: a box with size.x 100 is probed at -49, -30, 0, 30
    // and 49 from its offset. Five by five gives 25 points for each shape; an object without
    // shapes gives none, which the caller has to check for.
    const float f[] = {-0.49f, -0.3f, 0, 0.3f, 0.49f};
    for (const ShapeDef& s : o.shapes) {
        Vec2 half =
            s.kind == ShapeDef::Kind::circle ? Vec2{s.radius * 0.7f, s.radius * 0.7f} : Vec2{s.size.x, s.size.y};
        for (float fx : f)
            for (float fy : f)
                out.push_back(world.engine().window_point(o, {s.offset.x + fx * half.x, s.offset.y + fy * half.y}));
    }
    return out;
}

TEST_F(CollectionTest, NoTapAnywhereOnAnUnboughtSkinChoosesItEvenWhileItsCoverIsPressed) {
    for (int page : {scene::collection, scene::extra}) {
        GameWorld world;
        // Skin 1 is in use from the start and is left out of the loop, so a choice made by any of
        // the taps shows as a change of this value. No coins or emeralds are stored, so the taps
        // cannot buy a skin and take its cover away halfway through.
        world.store().set_int(keys::Choose_ball, 1);
        open(world, page);
        // Covers skins 2 to 2 + 10 = 12 on the first page and 13 to 13 + 11 = 24 on the second,
        // the ones that have a purchase button.
        for (int n = page == scene::collection ? 2 : 13, last = n + (page == scene::collection ? 10 : 11); n <= last;
             ++n) {
            SCOPED_TRACE(selection_of(n));
            const GameObject& sel = world.object(selection_of(n));
            std::vector<Vec2> points = points_over(world, sel);
            ASSERT_FALSE(points.empty()) << "a selection button with no touch area";
            // The second pass holds the cover down with another finger. A pressed button is drawn
            // smaller, and its touch area must not shrink so far that the rim of the skin below
            // comes within reach.
            for (bool cover_pressed : {false, true}) {
                if (cover_pressed) {
                    ASSERT_TRUE(world.press(purchase_of(n)));  // shrunk to its pressed scale
                }
                long long finger = 100;
                int pressed = 0;
                for (Vec2 p : points) {
                    world.engine().pointer_down(++finger, p.x, p.y);
                    // Read between finger down and finger up, while a selection button that had
                    // taken the finger would be at its pressed scale. Each point that got through
                    // adds 1, so the sum has to stay 0.
                    pressed += sel.local_scale() == feedback::row(feedback::selection_buttons).scales.pressed;
                    world.engine().pointer_up(finger, p.x, p.y);
                }
                EXPECT_EQ(pressed, 0) << "a finger reached the selection button";
                if (cover_pressed) {
                    ASSERT_TRUE(world.release(purchase_of(n), false));
                }
                world.step();
                EXPECT_EQ(world.store().get_int(keys::Choose_ball), 1) << (cover_pressed ? "cover pressed" : "at rest");
                // One clip for each point, 25 for a button with a single shape. Pressing and
                // releasing the cover itself must add none, or the second pass would count too
                // many.
                Sounds expected(points.size(), "locked");
                EXPECT_EQ(world.take_sounds(), expected) << "every tap reaches the purchase button and is refused";
            }
        }
    }
}

TEST_F(CollectionTest, OnceBoughtTheSkinUnderneathCanBeChosenByATapOnItsCentre) {
    w.store().set_int(keys::save_Cash, 100);
    w.store().set_int(keys::Choose_ball, 1);
    open(w, scene::collection);
    GameObject& sel = w.object("ball_4");
    // Both taps go to this same window point, so what differs is just which object lies on top:
    // first the purchase button, then, 0.45 s later and past its 0.4 s delay, the skin.
    Vec2 centre = w.engine().window_point(sel, {0, 0});
    w.engine().pointer_down(1, centre.x, centre.y);
    w.engine().pointer_up(1, centre.x, centre.y);
    EXPECT_EQ(w.take_sounds(), (Sounds{"buy", "locked"})) << "the first tap buys";
    EXPECT_EQ(w.store().get_int(keys::Choose_ball), 1);
    w.run_seconds(0.45);
    w.engine().pointer_down(2, centre.x, centre.y);
    w.engine().pointer_up(2, centre.x, centre.y);
    EXPECT_EQ(w.take_sounds(), Sounds{"click"});
    EXPECT_EQ(w.store().get_int(keys::Choose_ball), 4);
}

// ---- how a price looks --------------------------------------------------------------------------

// What is drawn over one purchase button, read from the frame's draw list as the player sees it.
struct PriceLook {
    bool tap_to_buy = false;  // the words "TAP TO BUY"
    bool padlock = false;
    std::string price;   // the digits drawn
    // The sum runs from 0 to 3 * 255 = 765, one number by which two prices of different colours
    // can be compared.
    int brightness = 0;  // of the price: red + green + blue
    bool operator==(const PriceLook&) const = default;
};

// The look of every purchase button on the loaded page, by skin (a button gone, none).
std::map<int, PriceLook> price_looks(GameWorld& world) {
    std::map<int, PriceLook> out;
    // Taken once before the loop, so that all the looks come from the same frame.
    const DrawList list = world.engine().draw_list();
    for (int n = 2; n <= skin_count; ++n) {
        GameObject* cover = world.engine().scene()->find(purchase_of(n));
        if (!cover || !cover->active_in_hierarchy()) continue;
        const Vec2 half = cover->sprite->size * 0.5f;
        // Object coordinates grow upwards and window pixels downwards, so the corner with positive
        // y comes out as the top one: a is the top left and b the bottom right in the window,
        // which the comparisons in over rely on.
        const Vec2 a = world.engine().window_point(*cover, {-half.x, half.y});
        const Vec2 b = world.engine().window_point(*cover, {half.x, -half.y});
        // An item belongs to the button when its centre lies strictly inside the button's sprite,
        // so a word wider than the button still counts, and a picture that merely reaches in from
        // next to it does not.
        auto over = [&](const DrawItem& i) { return i.cx > a.x && i.cx < b.x && i.cy > a.y && i.cy < b.y; };
        PriceLook look;
        for (const DrawItem& i : list.items) {
            if (!over(i)) continue;
            if (i.kind == DrawItem::Kind::text && i.text == "TAP TO BUY") look.tap_to_buy = true;
            // A text made up of digits alone is taken for the price, which keeps "TAP TO BUY" out;
            // the test for an empty text is needed because find_first_not_of finds nothing in it
            // either. If there were several such texts over one button, the last one drawn would
            // stand.
            if (i.kind == DrawItem::Kind::text && !i.text.empty() &&
                i.text.find_first_not_of("0123456789") == std::string::npos) {
                look.price = i.text;
                look.brightness = i.colour.r + i.colour.g + i.colour.b;
            }
            if (i.kind == DrawItem::Kind::image && i.image.ends_with("/padlock.svg")) look.padlock = true;
        }
        out[n] = look;
    }
    return out;
}

// With 300 coins the 100 and 250 skins say "TAP TO BUY" with a bright price and no padlock, the
// 500 ones a dimmed price under a padlock; a purchase changes them all on the next frame.
TEST_F(CollectionTest, PricesThePlayerCanPayStandOutAndFollowTheBalance) {
    std::set<int> emerald_skins;
    for (int n = 13; n <= skin_count; ++n) emerald_skins.insert(n);
    struct Case {
        std::string what;
        int page, coins, emeralds;
        std::vector<int> bought;  // flags set before the visit
        std::set<int> payable;    // the skins that must read "TAP TO BUY"
    } cases[] = {
        {"300 coins", scene::collection, 300, 0, {}, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"99 coins", scene::collection, 99, 0, {}, {}},
        {"500 coins, skins 3 and 11 bought", scene::collection, 500, 0, {3, 11}, {2, 4, 5, 6, 7, 8, 9, 10, 12}},
        {"1 emerald", scene::extra, 0, 1, {}, emerald_skins},
        {"no emerald, 1000 coins", scene::extra, 1000, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        world.store().set_int(keys::save_Cash, c.coins);
        world.store().set_int(keys::save_Emerald, c.emeralds);
        for (int n : c.bought) world.store().set_int(keys::ball_bought(n), 1);
        open(world, c.page);
        const auto looks = price_looks(world);
        const int first = c.page == scene::collection ? 2 : 13, last = c.page == scene::collection ? 12 : skin_count;
        // Starting at the two ends of the scale, the brightest possible 765 and 0, lets the first
        // price of either kind replace its start value.
        int dimmest_payable = 3 * 255, brightest_other = 0;
        for (int n = first; n <= last; ++n) {
            SCOPED_TRACE("skin " + std::to_string(n));
            const bool bought = std::find(c.bought.begin(), c.bought.end(), n) != c.bought.end();
            // A button whose skin was bought before the visit is hidden and so has no entry at
            // all; the lookup with at() below is reached just for skins that have one.
            ASSERT_EQ(looks.count(n), bought ? 0u : 1u);
            if (bought) continue;
            const PriceLook& look = looks.at(n);
            EXPECT_EQ(look.price, std::to_string(price_of(n)));
            EXPECT_EQ(look.tap_to_buy, c.payable.count(n) == 1);
            EXPECT_EQ(look.padlock, c.payable.count(n) == 0);
            if (c.payable.count(n))
                dimmest_payable = std::min(dimmest_payable, look.brightness);
            else
                brightest_other = std::max(brightest_other, look.brightness);
        }
        if (!c.payable.empty()) {
            EXPECT_GE(dimmest_payable, 3 * 230) << "a price that can be paid is bright";
            // Compares only where some price on the page cannot be paid. With 300 coins 8 + 0 is
            // less than the page's 11 buttons; with 500 coins 9 payable and 2 bought make up all
            // 11, so there is nothing dimmed to compare with. The margin of 120 is 40 for each
            // colour channel.
            if (c.payable.size() + c.bought.size() < static_cast<std::size_t>(last - first + 1)) {
                EXPECT_GT(dimmest_payable, brightest_other + 120) << "and brighter than one that cannot";
            }
        }
    }
}

TEST_F(CollectionTest, APurchaseDimsThePricesItLeavesTooDearOnTheNextFrame) {
    w.store().set_int(keys::save_Cash, 300);
    open(w, scene::collection);
    ASSERT_TRUE(w.tap("ball_6_buy"));  // 250: 50 left
    w.step();
    auto looks = price_looks(w);
    // Skin 6 is in the loop because its cover stays for 0.4 s after the sale and still has a look.
    // The 50 coins left pay for none of the others, so those all show the padlock.
    for (int n = 2; n <= 12; ++n) {
        SCOPED_TRACE("skin " + std::to_string(n));
        EXPECT_FALSE(looks.at(n).tap_to_buy);
        EXPECT_EQ(looks.at(n).padlock, n != 6) << "the skin just bought shows no padlock while its cover goes";
    }
    w.run_seconds(0.45);
    EXPECT_EQ(price_looks(w).count(6), 0u);
    // 150 coins cover the price of 100 again but not 250 or 500, so the prices have to brighten
    // for skins 2 to 5 alone.
    w.store().set_int(keys::save_Cash, 150);  // an advert's reward, say
    w.step();
    looks = price_looks(w);
    for (int n : {2, 3, 4, 5}) EXPECT_TRUE(looks.at(n).tap_to_buy) << "skin " << n;
    for (int n : {7, 8, 9, 10}) EXPECT_FALSE(looks.at(n).tap_to_buy) << "skin " << n;
}

// ---- the skin chosen, everywhere the ball is seen ----------------------------------------------

TEST_F(CollectionTest, TheSkinBoughtAndChosenShowsInTheMenuTheGameAndAfterARespawn) {
    GameWorld world(3);
    world.store().set_int(keys::save_Cash, 100);
    world.store().set_int(keys::save_Emerald, 1);
    open(world, scene::main_menu);
    ASSERT_TRUE(world.tap("Buttons_ball"));
    world.step();
    ASSERT_EQ(world.scene_index(), scene::collection);
    // The page was loaded at the end of the step before; this one runs a frame on it, in which the
    // purchase buttons read the balance, before the first tap.
    world.step();
    ASSERT_TRUE(world.tap("ball_2_buy"));
    world.run_seconds(0.5);
    ASSERT_FALSE(world.object("ball_2_buy").active_in_hierarchy());
    ASSERT_TRUE(world.tap("ball_2"));
    ASSERT_TRUE(world.tap("Button_back"));
    world.step();
    ASSERT_EQ(world.scene_index(), scene::main_menu);
    world.step();
    // Looks in whichever scene is loaded when it is called. On the collection page ball_2 is a
    // selection button, but in the menu and in the game the same names are the ball's skins, so
    // the lambda is to be used just in those two scenes.
    auto shown_skins = [&] {
        std::vector<int> out;
        for (int n = 1; n <= skin_count; ++n)
            if (world.object("ball_" + std::to_string(n)).active_in_hierarchy()) out.push_back(n);
        return out;
    };
    EXPECT_EQ(shown_skins(), std::vector<int>{2}) << "the main menu";
    ASSERT_TRUE(world.tap("Button_play"));
    world.step(2);
    ASSERT_EQ(world.scene_index(), scene::game);
    EXPECT_EQ(shown_skins(), std::vector<int>{2}) << "the game scene";
    GameObject& ball = world.object("Ball");
    // Puts the ball on a saw to bring about a death without playing. The loop below waits up to
    // 120 frames for it and stops as soon as the panel object shows; the assertion after the loop
    // turns running out of frames into a failure.
    ball.set_position(world.object("Saw_2_Down").position());
    for (int i = 0; i < 120 && !world.object("hearth").active_in_hierarchy(); ++i) world.step();
    ASSERT_TRUE(world.object("hearth").active_in_hierarchy());
    EXPECT_EQ(shown_skins(), std::vector<int>{}) << "burst";
    ASSERT_TRUE(world.tap("respawn_1"));
    for (int i = 0; i < 60 && !ball.active_in_hierarchy(); ++i) world.step();
    ASSERT_TRUE(ball.active_in_hierarchy());
    EXPECT_EQ(shown_skins(), std::vector<int>{2}) << "after the respawn";
}

// ---- what our own adverts promote ------------------------------------------------------------

TEST(HousePromotionTest, PromotesTheSkinsStillToBuyInTurnThenTheCollection) {
    // Advert k takes the k-th skin still unbought: in a fresh store advert 1 shows skin 2, and
    // with 2 and 3 bought it shows skin 4. The count wraps round when fewer skins are left than
    // adverts, so a single skin left is promoted three times running, and with none left the
    // collection's own picture takes its place.
    struct Case {
        std::string what;
        std::vector<int> bought;
        int flag;
        std::vector<std::string> images;  // of adverts 1, 2, 3
    };
    std::vector<int> all_but_the_last;
    for (int n = 2; n < skin_count; ++n) all_but_the_last.push_back(n);
    std::vector<int> all = all_but_the_last;
    all.push_back(skin_count);
    const std::string last = skin_image(skin_count);
    const Case cases[] = {
        {"fresh store", {}, 1, {"art/skin_02.svg", "art/skin_03.svg", "art/skin_04.svg"}},
        {"2 and 3 bought", {2, 3}, 1, {"art/skin_04.svg", "art/skin_05.svg", "art/skin_06.svg"}},
        {"only the last left", all_but_the_last, 1, {last, last, last}},
        {"all bought", all, 1, {collection_image, collection_image, collection_image}},
        {"flags of 2 are not for sale", all, 2, {collection_image, collection_image, collection_image}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld w;
        for (int n : c.bought) w.store().set_int(keys::ball_bought(n), c.flag);
        for (std::size_t i = 0; i < c.images.size(); ++i) {
            // Adverts are counted from 1 and the expected images from 0, hence i + 1.
            HousePromotion p = house_promotion(w.store(), i + 1);
            EXPECT_EQ(p.image, c.images[i]) << "advert " << i + 1;
            EXPECT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::path(BALLCLIMB_SOURCE_DIR "/assets") / p.image))
                << p.image;
            EXPECT_FALSE(p.headline.empty());
            EXPECT_FALSE(p.line.empty());
        }
    }
    for (int n = 1; n <= skin_count; ++n)
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::path(BALLCLIMB_SOURCE_DIR "/assets") / skin_image(n)))
            << skin_image(n);
}

TEST(HousePromotionTest, TheAdvertShownPromotesWhatTheStoreHoldsAtThatMoment) {
    GameWorld w;
    HouseAdService& ads = w.use_adverts("3141592");
    // No scene is loaded here, so no tile starts the service and the test has to do it.
    ads.initialise(ads.game_id(), false);
    // Leaves skin 9 as the one skin for sale, so the image expected does not depend on which
    // advert in turn this is.
    for (int n = 2; n <= skin_count; ++n)
        if (n != 9) w.store().set_int(keys::ball_bought(n), 1);
    w.run_seconds(HouseAdService::load_seconds + 0.1);
    ASSERT_TRUE(ads.show());
    EXPECT_EQ(ads.promoted_image(), "art/skin_09.svg");
    DrawList list;
    ads.draw(list);
    bool headline = false;
    for (const DrawItem& d : list.items) headline = headline || d.text == ads.promotion().headline;
    EXPECT_TRUE(headline) << "the promotion's headline is drawn";
    // Runs the countdown to its end first, since Escape closes the advert only once its close
    // control is there. From here on the service is moved forward directly, without any frames of
    // the world.
    ads.update(HouseAdService::countdown_seconds);
    HostEvent back;
    back.kind = HostEvent::Kind::key_down;
    back.key = "escape";
    ads.input(back);
    ASSERT_FALSE(ads.showing());
    w.store().set_int(keys::ball_bought(9), 1);
    ads.update(HouseAdService::load_seconds);
    ASSERT_TRUE(ads.show());
    EXPECT_EQ(ads.promoted_image(), collection_image) << "every skin owned: the collection itself";
}

}  // namespace
