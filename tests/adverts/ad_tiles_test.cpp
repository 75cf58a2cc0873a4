// The advert tile that pays coins, the ad-tile spawner, and where the tiles sit, on the game's
// real main menu and challenge board.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "adverts/ad_tiles.h"
#include "fixture.h"
#include "scripted_ads.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

// A world whose advert service is scripted, on a scene that carries the tile; the spawner drew
// long ago, the board's challenges too.
struct TileWorld {
    GameWorld w;
    ScriptedAds ads;
    explicit TileWorld(int cash) {
        w.use_adverts(ads);
        w.store().set_int(keys::save_Cash, cash);
        w.store().set_int(keys::ad, 1);
        w.store().set_int(keys::daily_save, 1);
        w.store().flush();
    }
    int durable_cash() const { return ProgressStore(*w.reopen_store()).get_int(keys::save_Cash); }
};

TEST(AdTileTest, EachAdvertShownPaysThirtyAtTheClickWithoutAFlush) {
    for (int scene : {scene::main_menu, scene::challenges}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        TileWorld t(120);
        ASSERT_TRUE(t.w.load(scene));
        EXPECT_EQ(t.ads.initialised, (std::vector<std::pair<std::string, bool>>{{"7654321", false}}));
        t.w.step();
        t.w.take_sounds();
        ASSERT_TRUE(t.w.tap("ad_30"));
        EXPECT_EQ(t.w.take_sounds(), std::vector<std::string>{"ad_reward"});
        EXPECT_EQ(t.ads.show_requests, 1);
        EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 150) << "paid before the advert has ended";
        t.w.step();
        ASSERT_TRUE(t.w.tap("ad_30"));
        EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 180);
        EXPECT_EQ(t.durable_cash(), 120) << "the rewards wait for the next flush";
        EXPECT_EQ(t.w.script<ad_30>("ad_30").balance(), 180);
    }
}

TEST(AdTileTest, ARewardStopsAtTheLargestBalance) {
    constexpr int most = std::numeric_limits<int>::max();
    for (int cash : {most - 10, most}) {
        TileWorld t(cash);
        ASSERT_TRUE(t.w.load(scene::main_menu));
        t.w.step();
        ASSERT_TRUE(t.w.tap("ad_30"));
        EXPECT_EQ(t.w.store().get_int(keys::save_Cash), most) << cash;
    }
}

TEST(AdTileTest, WithNoAdvertReadyOrNoServiceAClickDoesNothing) {
    struct Case {
        std::string what;
        bool supported, ready;
        std::size_t initialised;
    } cases[] = {{"advert not ready", true, false, 1}, {"adverts not supported", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileWorld t(120);
        t.ads.is_supported = c.supported;
        t.ads.is_ready = c.ready;
        ASSERT_TRUE(t.w.load(scene::main_menu));
        t.w.step();
        t.w.take_sounds();
        ASSERT_TRUE(t.w.tap("ad_30"));
        EXPECT_EQ(t.w.take_sounds(), std::vector<std::string>{});
        EXPECT_EQ(t.ads.show_requests, 0);
        EXPECT_EQ(t.ads.initialised.size(), c.initialised) << "the click does not initialise again";
        EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 120);
    }
}

// Until an advert is ready a tap on the tile does nothing, and the tile says so: dimmed, with a
// spinner, from its first frame until the service is ready, and again whenever it is not.
TEST(AdTileTest, LooksNotReadyExactlyWhileNoAdvertIsReady) {
    for (int scene : {scene::main_menu, scene::challenges}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        TileWorld t(120);
        t.ads.is_ready = false;
        ASSERT_TRUE(t.w.load(scene));
        t.w.step();
        GameObject& waiting = t.w.object("ad_30_waiting");
        EXPECT_TRUE(waiting.active_in_hierarchy()) << "no advert ready at the first frame";
        EXPECT_TRUE(t.w.object("ad_30_spinner").active_in_hierarchy());
        t.w.step(30);
        EXPECT_TRUE(waiting.active_in_hierarchy());
        t.ads.is_ready = true;
        t.w.step();
        EXPECT_FALSE(waiting.active_in_hierarchy()) << "ready: the tile looks ready on the next frame";
        EXPECT_TRUE(t.w.object("ad_30").active_in_hierarchy());
        t.ads.is_ready = false;  // shown and being prepared again, say
        t.w.step();
        EXPECT_TRUE(waiting.active_in_hierarchy());
    }
}

// With our own advert service: dimmed while the first advert is prepared, then not, frame by
// frame as the service says; after an advert, dimmed again while the next one is prepared.
TEST(AdTileTest, FollowsTheHouseServiceFrameByFrame) {
    GameWorld w;
    w.store().set_int(keys::ad, 1);
    HouseAdService& ads = w.use_adverts("3141592");
    ASSERT_TRUE(w.load(scene::main_menu));
    int dimmed_frames = 0, ready_frames = 0;
    for (int frame = 0; frame < 150; ++frame) {
        w.step();
        const bool dimmed = w.object("ad_30_waiting").active_in_hierarchy();
        ASSERT_EQ(dimmed, !ads.ready()) << "frame " << frame;
        (dimmed ? dimmed_frames : ready_frames) += 1;
    }
    EXPECT_GT(dimmed_frames, 60) << "about " << HouseAdService::load_seconds << " s of preparing";
    EXPECT_GT(ready_frames, 0);
    ASSERT_TRUE(w.tap("ad_30"));
    ASSERT_TRUE(ads.showing());
    w.run_seconds(HouseAdService::countdown_seconds + 1);
    HostEvent back;
    back.kind = HostEvent::Kind::key_down;
    back.key = "escape";
    ads.input(back);  // closes it, once the close control is there
    ASSERT_FALSE(ads.showing());
    w.step();
    EXPECT_TRUE(w.object("ad_30_waiting").active_in_hierarchy()) << "the next advert is being prepared";
    w.run_seconds(HouseAdService::load_seconds + 0.1);
    EXPECT_FALSE(w.object("ad_30_waiting").active_in_hierarchy());
}

// Coins that another object of the board stores while the tile is live are kept: the reward is
// added to the balance as it is at the click.
TEST(AdTileTest, AClaimBetweenTwoRewardsLosesNothing) {
    TileWorld t(120);
    t.w.store().set_int(keys::cash1, 50);
    t.w.store().set_int(keys::challenge_index(2), 0);
    t.w.next_draws({1, 0, 0, 0, 0});  // the theme and the four cards' coin markers
    ASSERT_TRUE(t.w.load(scene::challenges));
    t.w.step();
    ASSERT_TRUE(t.w.tap("ad_30"));
    EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 150);
    t.w.step();
    t.w.next_draws({3});
    ASSERT_TRUE(t.w.tap("collect_50_coins"));
    EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 160);
    EXPECT_EQ(t.durable_cash(), 160) << "the claim flushed the balance, the advert's 30 with it";
    t.w.step();
    ASSERT_TRUE(t.w.tap("ad_30"));
    EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 190);
    t.w.step();
    EXPECT_EQ(t.w.object("cashText").text(), "190");

    // Two fingers lifting in one frame: the advert's reward, then a claim with no frame between
    // them for the card to see the new balance. The claim adds to what is stored at its click.
    t.w.store().set_int(keys::cash1, 80);
    t.w.step();
    ASSERT_TRUE(t.w.object("collect_80_coins").active_in_hierarchy()) << "the challenge drawn by the claim";
    ASSERT_TRUE(t.w.tap("ad_30"));
    t.w.next_draws({0});
    ASSERT_TRUE(t.w.tap("collect_80_coins"));
    EXPECT_EQ(t.w.store().get_int(keys::save_Cash), 190 + 30 + 16);
}

// ---- the spawner -----------------------------------------------------------------------------

std::vector<int> shown_tiles(GameWorld& w) {
    std::vector<int> out;
    for (int place = 0; place < 4; ++place)
        if (w.object("house_tile_" + std::to_string(place)).active_in_hierarchy()) out.push_back(place);
    return out;
}

TEST(SpawnerTest, AFreshInstallationDrawsOnceAndLaterVisitsShowTheFirstTile) {
    struct Case {
        int drawn, tile;
    } cases[] = {{0, 1}, {15, 1}, {16, 2}, {20, 2}, {21, 3}, {24, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("drawn " + std::to_string(c.drawn));
        GameWorld w;
        w.next_draws({1, c.drawn});  // the menu's theme, then the spawner
        ASSERT_TRUE(w.load(scene::main_menu));
        EXPECT_EQ(w.draws_left(), 0u);
        EXPECT_EQ(w.store().get_int(keys::ad), 1);
        EXPECT_EQ(w.reopen_store()->find(keys::ad), nullptr) << "the flag waits for the next flush";
        w.step(3);
        EXPECT_EQ(shown_tiles(w), std::vector<int>{c.tile});
        EXPECT_EQ(w.script<adds_spawn>("adds_spawn").drawn(), c.drawn);

        w.next_draws({1});  // the theme only: the spawner does not draw again
        ASSERT_TRUE(w.load(scene::main_menu));
        EXPECT_EQ(w.draws_left(), 0u);
        w.step();
        EXPECT_EQ(shown_tiles(w), std::vector<int>{1});
    }
}

TEST(SpawnerTest, ATileShownStaysShownForTheVisit) {
    GameWorld w;
    w.store().set_int(keys::ad, 1);
    ASSERT_TRUE(w.load(scene::main_menu));
    w.step();
    w.object("house_tile_2").set_active(true);
    w.step(10);
    EXPECT_EQ(shown_tiles(w), (std::vector<int>{1, 2})) << "the spawner never hides a tile";
}

// ---- where the tiles sit ---------------------------------------------------------------------

struct Rect {
    float l, t, r, b;
    bool overlaps(const Rect& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
};

std::vector<Rect> rects(const DrawList& list) {
    std::vector<Rect> out;
    for (const DrawItem& d : list.items) {
        if (d.w >= list.view_w * 0.95f) continue;  // the background
        out.push_back({d.cx - d.w / 2, d.cy - d.h / 2, d.cx + d.w / 2, d.cy + d.h / 2});
    }
    return out;
}

// Everything the scene draws with the tiles shown, against everything it draws without them.
TEST(AdTileLayoutTest, TheTilesCoverNothingOnTheMenuOrTheBoard) {
    for (int scene : {scene::main_menu, scene::challenges}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        GameWorld w;
        w.store().set_int(keys::ad, 1);
        w.store().set_int(keys::game, 10);  // the entry button's light on
        ASSERT_TRUE(w.load(scene));
        w.step();
        std::vector<GameObject*> tiles = {&w.object("ad_30"), &w.object("adds_spawn")};
        for (int place = 0; place < 4; ++place) w.object("house_tile_" + std::to_string(place)).set_active(true);
        std::vector<Rect> with = rects(w.engine().draw_list());
        for (GameObject* t : tiles) t->set_active(false);
        std::vector<Rect> without = rects(w.engine().draw_list());
        ASSERT_GT(with.size(), without.size());
        int tile_items = 0;
        for (const Rect& r : with) {
            bool own = std::none_of(without.begin(), without.end(), [&](const Rect& o) {
                return o.l == r.l && o.t == r.t && o.r == r.r && o.b == r.b;
            });
            if (!own) continue;
            ++tile_items;
            for (const Rect& o : without)
                EXPECT_FALSE(r.overlaps(o)) << "a tile's picture at (" << r.l << ", " << r.t << ") covers another at ("
                                            << o.l << ", " << o.t << ")";
            EXPECT_TRUE(r.l >= 0 && r.t >= 0 && r.r <= w.engine().draw_list().view_w &&
                        r.b <= w.engine().draw_list().view_h)
                << "on screen";
        }
        EXPECT_GT(tile_items, 0);
    }
}

}  // namespace
