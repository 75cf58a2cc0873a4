// The house advert service: preparing on its own clock, the countdown and the close control,
// what it draws, and how the game's settings file turns it on or off.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "fixture.h"
#include "platform/adverts.h"
#include "platform/outside_file.h"
#include "shared/scenes.h"
#include "shared/skins.h"

namespace {

// Drives the house advert service through its whole cycle: initialise, wait out the load, show,
// count down, close, load again. Time passes only when a test calls run(), which feeds the service
// fixed frames, so waits are exact and need no sleeping. Tests act on the service with HostEvents
// and judge it by its state and by the DrawList it fills. Later tests start from settings and
// creative files written to a temporary folder, and capture stderr around the reading to count the
// messages. Each test builds its own service, so none depends on the order they run in.
constexpr const char* shipped_id = "3141592";
const std::string assets = BALLCLIMB_SOURCE_DIR "/assets";

HouseAdCreative shipped_creative() {
    HouseAdCreative c;
    std::string message;
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function that returns
    // a creative cannot do. On failure the caller goes on with whatever the creative holds.
    EXPECT_TRUE(read_house_ads(assets + "/house_ads.json", assets, c, message)) << message;
    return c;
}

// Advances the service by whole frames of the simulated 60 Hz clock.
void run(HouseAdService& ads, double seconds) {
    // The added 0.5 rounds to the nearest whole frame. A quotient that lands just under 90 for 1.5
    // s would otherwise be cut to 89 and leave a load one frame short. Zero seconds runs no frame
    // at all.
    for (int i = 0, n = static_cast<int>(seconds / frame_seconds + 0.5); i < n; ++i) ads.update(frame_seconds);
}

// Initialise has to come before the run, since time that passes earlier does not count towards the
// load. Readiness is not checked here; callers find out through their own ASSERT on show().
HouseAdService ready_service() {
    HouseAdService ads(shipped_id, shipped_creative());
    ads.initialise(ads.game_id(), false);
    run(ads, HouseAdService::load_seconds);
    return ads;
}

// The default finger is the same for each call, so a down and an up built separately belong to one
// press.
HostEvent pointer(HostEvent::Kind kind, float x, float y, long long finger = 1) {
    HostEvent e;
    e.kind = kind;
    e.finger = finger;
    e.x = x;
    e.y = y;
    return e;
}

// Both events arrive with no update between them, so a tap takes no advert time and leaves the
// countdown where it was.
void tap(HouseAdService& ads, float x, float y) {
    ads.input(pointer(HostEvent::Kind::pointer_down, x, y));
    ads.input(pointer(HostEvent::Kind::pointer_up, x, y));
}

// Keeps the order in which the texts were drawn, which the tests that compare the whole list rely
// on.
std::vector<std::string> texts(const HouseAdService& ads) {
    DrawList list;
    ads.draw(list);
    std::vector<std::string> out;
    for (auto& d : list.items)
        if (d.kind == DrawItem::Kind::text) out.push_back(d.text);
    return out;
}

// Matches a whole text and not a part of one, so looking for the countdown's "1" is not satisfied
// by a longer line that contains that digit.
bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(HouseAdsTest, AnAdvertIsReadyOneAndAHalfSecondsAfterInitialiseAndNotBefore) {
    HouseAdService ads(shipped_id, shipped_creative());
    ASSERT_TRUE(ads.supported());
    // Far longer than a load takes. If this time were credited, the advert would be ready here or
    // straight after initialise.
    run(ads, 10);
    EXPECT_FALSE(ads.ready()) << "nothing is prepared before initialise";

    ads.initialise(ads.game_id(), false);
    // Stops three frames short: with a load of 1.5 s that is 87 of 90 frames. The small margin
    // keeps rounding in the summed frame times from deciding the result.
    run(ads, HouseAdService::load_seconds - 3 * frame_seconds);
    EXPECT_FALSE(ads.ready());
    ads.initialise(ads.game_id(), false);  // asking again does not restart the load
    run(ads, 3 * frame_seconds);
    EXPECT_TRUE(ads.ready());
    EXPECT_FALSE(ads.showing());
}

TEST(HouseAdsTest, InitialiseWantsTheSevenDigitIdentifier) {
    HouseAdService ads(shipped_id, shipped_creative());
    // The service was built with a good identifier, so the refusal can only come from the
    // six-digit one passed here.
    ads.initialise("314159", false);
    run(ads, 5);
    EXPECT_FALSE(ads.ready());
}

TEST(HouseAdsTest, ShowCountsDownFiveSecondsThenOffersCloseAndPreparesTheNextOne) {
    HouseAdService ads = ready_service();
    int closed = 0;
    ads.set_view(0, 0, 540, 960);
    ASSERT_TRUE(ads.show([&] { ++closed; }));
    EXPECT_TRUE(ads.showing());
    EXPECT_FALSE(ads.ready()) << "the advert on screen is used up";

    // Times are counted from show(), and the number left is the remaining time rounded up: at 2.5
    // s there are 2.5 s left, shown as 3, and at 4.95 s the last 0.05 s still shows 1.
    const struct {
        double at;
        int left;
    } countdown[] = {{0, 5}, {0.5, 5}, {1.0, 4}, {2.5, 3}, {4.0, 1}, {4.95, 1}};
    double t = 0;
    for (auto c : countdown) {
        // Runs only the difference from the row before. The first row runs no frames and so checks
        // the state straight after show(); going from 4.0 to 4.95 runs 57.
        run(ads, c.at - t);
        t = c.at;
        EXPECT_EQ(ads.seconds_left(), c.left) << "at " << c.at << " s";
        EXPECT_TRUE(has(texts(ads), std::to_string(c.left))) << "the countdown is drawn at " << c.at << " s";
        EXPECT_FALSE(ads.close_shown());
        // Taps the spot where the close control will appear, then presses back, to prove that both
        // ways out are shut for as long as the number is up.
        tap(ads, ads.close_x(), ads.close_y());
        HostEvent back;
        back.kind = HostEvent::Kind::key_down;
        back.key = "escape";
        ads.input(back);
        EXPECT_TRUE(ads.showing()) << "no way out during the countdown, at " << c.at << " s";
    }
    // The last row left t at 4.95, so this runs the three frames that complete the five seconds.
    run(ads, 5 - t);
    EXPECT_TRUE(ads.close_shown());
    EXPECT_TRUE(has(texts(ads), "Close"));

    tap(ads, ads.close_x() - 300, ads.close_y() + 400);
    EXPECT_TRUE(ads.showing()) << "a tap beside the close control does nothing";
    // Closing takes a down and an up that are both on the control. Here only the down is, and the
    // plain tap further on shows that the abandoned press does not block the next one.
    ads.input(pointer(HostEvent::Kind::pointer_down, ads.close_x(), ads.close_y()));
    ads.input(pointer(HostEvent::Kind::pointer_up, ads.close_x(), ads.close_y() + 500));
    EXPECT_TRUE(ads.showing()) << "a press that slides off the close control does not close";
    EXPECT_EQ(closed, 0);

    tap(ads, ads.close_x(), ads.close_y());
    EXPECT_FALSE(ads.showing());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ads.ready());
    // A refused show must not run its callback either: it would raise the same counter, which the
    // final check expects to be 1.
    EXPECT_FALSE(ads.show([&] { ++closed; })) << "no advert is ready straight after one was shown";

    // The wait is measured from the close, not from the show. Were the next load to run behind the
    // advert on screen, it would be over already and this check would fail.
    run(ads, HouseAdService::load_seconds - 2 * frame_seconds);
    EXPECT_FALSE(ads.ready());
    run(ads, 2 * frame_seconds);
    EXPECT_TRUE(ads.ready()) << "the next load starts when the advert closes";
    run(ads, 20);
    EXPECT_EQ(closed, 1) << "on_closed runs once per advert";
}

TEST(HouseAdsTest, BackClosesTheAdvertOnceTheCloseControlIsThere) {
    HouseAdService ads = ready_service();
    bool closed = false;
    ASSERT_TRUE(ads.show([&] { closed = true; }));
    // Runs exactly the countdown, so the key is tried at the first moment it may work. The same
    // key was ignored in the test before, while the number was still up.
    run(ads, HouseAdService::countdown_seconds);
    HostEvent back;
    back.kind = HostEvent::Kind::key_down;
    back.key = "escape";
    ads.input(back);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(ads.showing());
}

TEST(HouseAdsTest, TheAdvertCoversTheViewAndShowsTheCreativeWithItsImagesInTurn) {
    HouseAdService ads = ready_service();
    const HouseAdCreative& creative = ads.creative();
    // The loop below indexes the first two images, so a shorter list has to stop the test here.
    ASSERT_GE(creative.images.size(), 2u);
    // The view starts at x = 60 and not at 0, so a drawing that ignores the view's origin is
    // caught: the centre must be 60 + 540 / 2 = 330.
    ads.set_view(60, 0, 540, 960);
    DrawList hidden;
    ads.draw(hidden);
    EXPECT_TRUE(hidden.items.empty()) << "nothing is drawn while no advert is shown";

    std::vector<std::string> promoted;
    // Each pass needs a ready advert. The first comes from ready_service(), the second from the
    // load run at the end of the first pass.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ads.show());
        DrawList list;
        ads.draw(list);
        ASSERT_FALSE(list.items.empty());
        // The backdrop has to be the first item in the list, so that the advert's other items
        // follow it.
        const DrawItem& back = list.items.front();
        EXPECT_EQ(back.kind, DrawItem::Kind::rect);
        EXPECT_FLOAT_EQ(back.cx, 60 + 270);
        EXPECT_FLOAT_EQ(back.w, 540);
        EXPECT_FLOAT_EQ(back.h, 960);
        auto image = std::find_if(list.items.begin(), list.items.end(),
                                  [](const DrawItem& d) { return d.kind == DrawItem::Kind::image; });
        // Stops the test before the iterator is dereferenced when no image was drawn.
        ASSERT_NE(image, list.items.end());
        EXPECT_EQ(image->image, ads.promoted_image());
        EXPECT_EQ(image->image, creative.images[static_cast<std::size_t>(i)]) << "the images in the creative's order";
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(assets) / image->image.str()));
        const auto shown = texts(ads);
        EXPECT_TRUE(has(shown, creative.headline));
        for (const std::string& line : creative.lines) EXPECT_TRUE(has(shown, line)) << line;
        promoted.push_back(image->image);
        run(ads, HouseAdService::countdown_seconds);
        tap(ads, ads.close_x(), ads.close_y());
        ASSERT_FALSE(ads.showing());
        run(ads, HouseAdService::load_seconds);
    }
    // Catches a creative that lists the same image twice, which the comparison by index inside the
    // loop would let through.
    EXPECT_NE(promoted[0], promoted[1]);
}

// The headline and the lines keep a margin of at least 80 reference pixels at either side (the
// painter shrinks a text to its box), on a narrow view and a full one.
TEST(HouseAdsTest, TheTextsKeepClearOfTheViewsSides) {
    struct View {
        float x, w, h;
    } views[] = {{60, 540, 960}, {0, 1080, 1920}};
    for (const View& v : views) {
        SCOPED_TRACE(std::to_string(v.w) + " wide");
        HouseAdService ads = ready_service();
        ads.set_view(v.x, 0, v.w, v.h);
        ASSERT_TRUE(ads.show());
        DrawList list;
        ads.draw(list);
        // u is the size of one reference pixel in this view. At 540 wide it is 0.5, so the margin
        // is 40 and texts must stay between 100 and 560; at 1080 wide it is 1, and the bounds are
        // 80 and 1000. The centre is compared exactly below, which works because both views give
        // whole numbers.
        const float u = v.w / 1080, centre = v.x + v.w / 2;
        int texts_seen = 0;
        for (const DrawItem& d : list.items) {
            if (d.kind != DrawItem::Kind::text || d.cx != centre) continue;  // the close control's are in its box
            SCOPED_TRACE(d.text);
            ++texts_seen;
            // A width of zero would pass both margin checks below without proving anything, so it
            // is ruled out first.
            EXPECT_GT(d.w, 0) << "a box the text is shrunk to";
            EXPECT_GE(d.cx - d.w / 2, v.x + 80 * u);
            EXPECT_LE(d.cx + d.w / 2, v.x + v.w - 80 * u);
        }
        // Texts off the centre line are skipped above, so a headline or line drawn elsewhere would
        // escape the margin checks. The count makes that a failure. It is a minimum, since other
        // centred texts may be drawn too.
        EXPECT_GE(texts_seen, 1 + static_cast<int>(ads.creative().lines.size())) << "the headline and every line";
    }
}

TEST(HouseAdsTest, TheSettingsFileTurnsAdvertsOnOrOffAndSaysWhyOnce) {
    // The supported flag settles the other expectations as well: a supported service gets ready
    // and prints nothing, an unsupported one never gets ready and prints one line.
    struct Case {
        std::string what;
        std::optional<std::string> file;  // nullopt: no file at all
        bool supported;
        bool folder = false;  // settings.json is a folder
    } cases[] = {
        {"seven digits", R"({"ad_game_id": "3141592"})", true},
        {"leading zero kept", R"({"ad_game_id": "0141592", "other": 1})", true},
        {"a number, not a string", R"({"ad_game_id": 3141592})", false},
        {"six digits", R"({"ad_game_id": "314159"})", false},
        {"eight digits", R"({"ad_game_id": "31415926"})", false},
        {"letters", R"({"ad_game_id": "31415a2"})", false},
        {"spaces", R"({"ad_game_id": " 3141592"})", false},
        {"no such key", R"({"game_id": "3141592"})", false},
        {"not JSON", "ad_game_id = 3141592", false},
        {"not an object", R"(["3141592"])", false},
        {"no file", std::nullopt, false},
        {"a number beyond a double", R"({"ad_game_id": "3141592", "volume": 1e400})", false},
        {"a thousand digits", R"({"ad_game_id": "3141592", "volume": )" + std::string(1000, '7') + "}", false},
        {"nested ten thousand deep", std::string(10000, '[') + std::string(10000, ']'), false},
        {"larger than a settings file may be",
         R"({"ad_game_id": "3141592", "pad": ")" + std::string(outside::max_json_bytes, ' ') + "\"}", false},
        {"a folder", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a case without a file cannot find the one written by the
        // case before.
        TempDir d;
        const std::string path = (d / "settings.json").string();
        if (c.file) d.write("settings.json", *c.file);
        if (c.folder) std::filesystem::create_directories(path);
        // The capture spans reading the file, initialise and three seconds of updates, so a
        // complaint repeated later, for instance on each frame, would break the count of one line.
        testing::internal::CaptureStderr();
        auto ads = HouseAdService::from_settings(path, BALLCLIMB_SOURCE_DIR "/assets");
        ads->initialise(ads->game_id(), false);
        run(*ads, 3);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ads->supported(), c.supported) << c.what;
        EXPECT_EQ(ads->ready(), c.supported) << c.what;
        if (c.supported) {
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
            EXPECT_NE(err.find(path), std::string::npos) << c.what << ": names the file: " << err;
            EXPECT_NE(err.find("\"ad_game_id\""), std::string::npos) << c.what << ": says how to fix it: " << err;
        }
    }
}

TEST(HouseAdsTest, APromoterChoosesTheImageHeadlineAndFirstLineAndTheCreativeKeepsTheRest) {
    HouseAdCreative creative;
    creative.headline = "Data headline";
    creative.lines = {"Data line one", "Data line two", "Data line three"};
    // This image differs from those the promoter returns, so a service that ignored the promoter
    // would show skin_01 and fail.
    creative.images = {"art/skin_01.svg"};
    HouseAdService ads(shipped_id, creative);
    std::vector<std::size_t> asked;
    // The image name carries the number the promoter was asked with: 1 gives skin_02 and 2 gives
    // skin_03. That ties each advert shown to its own call.
    ads.set_promoter([&](std::size_t n) {
        asked.push_back(n);
        return HousePromotion{"art/skin_0" + std::to_string(n + 1) + ".svg", "Game headline", "Game line"};
    });
    ads.initialise(ads.game_id(), false);
    for (std::size_t n = 1; n <= 2; ++n) {
        // Waits for the load begun by initialise on the first pass, and for the one begun by the
        // close on the second.
        run(ads, HouseAdService::load_seconds);
        ASSERT_TRUE(ads.show());
        EXPECT_EQ(ads.promoted_image(), "art/skin_0" + std::to_string(n + 1) + ".svg");
        // Compares the whole list, order included: the promoter's line replaces the first of the
        // creative's three, the other two stay, and the countdown is drawn last.
        EXPECT_EQ(texts(ads),
                  (std::vector<std::string>{"Game headline", "Game line", "Data line two", "Data line three", "5"}));
        run(ads, HouseAdService::countdown_seconds);
        tap(ads, ads.close_x(), ads.close_y());
        ASSERT_FALSE(ads.showing());
    }
    EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2})) << "asked once per advert, when it shows";
}

TEST(HouseAdsTest, TheCreativeFileIsCheckedFieldByField) {
    // Shared by the cases about other fields, so that the field under test is the only thing wrong
    // in them.
    const std::string good_images = R"("images": ["art/skin_01.svg", "art/skin_02.svg"])";
    struct Case {
        std::string what;
        std::optional<std::string> file;  // nullopt: no file at all
        std::string field;                // "" when the file is good; else what the message names
    } cases[] = {
        {"good", R"({"//": "a comment", "headline": "Hi", "lines": ["a", "b", "c"], )" + good_images + "}", ""},
        {"no lines is fine", R"({"headline": "Hi", "lines": [], )" + good_images + "}", ""},
        {"no file", std::nullopt, "does not exist"},
        {"not JSON", "headline = Hi", "not valid JSON"},
        {"not an object", R"(["Hi"])", "not an object"},
        {"no headline", R"({"lines": [], )" + good_images + "}", "\"headline\""},
        {"empty headline", R"({"headline": "", "lines": [], )" + good_images + "}", "\"headline\""},
        {"headline a number", R"({"headline": 4, "lines": [], )" + good_images + "}", "\"headline\""},
        {"lines not a list", R"({"headline": "Hi", "lines": "a", )" + good_images + "}", "\"lines\""},
        {"four lines", R"({"headline": "Hi", "lines": ["a", "b", "c", "d"], )" + good_images + "}", "\"lines\""},
        {"a line a number", R"({"headline": "Hi", "lines": ["a", 2], )" + good_images + "}", "\"lines[1]\""},
        {"no images", R"({"headline": "Hi", "lines": []})", "\"images\""},
        {"empty images", R"({"headline": "Hi", "lines": [], "images": []})", "\"images\""},
        {"missing image", R"({"headline": "Hi", "lines": [], "images": ["art/skin_01.svg", "art/nope.svg"]})",
         "\"images[1]\""},
        {"outside the assets", R"({"headline": "Hi", "lines": [], "images": ["../README.md"]})", "\"images[0]\""},
        {"absolute path", R"({"headline": "Hi", "lines": [], "images": ["/etc/hostname"]})", "\"images[0]\""},
        {"misspelt key", R"({"headline": "Hi", "line": [], )" + good_images + "}", "\"line\""},
    };
    for (const Case& c : cases) {
        TempDir d;
        const std::string path = (d / "house_ads.json").string();
        if (c.file) d.write("house_ads.json", *c.file);
        HouseAdCreative out;
        // A marker for the refused cases: finding it unchanged afterwards shows that the reader
        // did not fill the creative halfway before it failed.
        out.headline = "before";
        std::string message;
        const bool ok = read_house_ads(path, assets, out, message);
        EXPECT_EQ(ok, c.field.empty()) << c.what << ": " << message;
        if (ok) {
            EXPECT_EQ(out.headline, "Hi") << c.what;
            EXPECT_EQ(out.images.size(), 2u) << c.what;
            continue;
        }
        EXPECT_EQ(out.headline, "before") << c.what << ": a bad file changes nothing";
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the path.
        EXPECT_EQ(message.rfind(path, 0), 0u) << c.what << ": names the file first: " << message;
        EXPECT_NE(message.find(c.field), std::string::npos) << c.what << ": names what is wrong: " << message;
        EXPECT_NE(message.find("; "), std::string::npos) << c.what << ": says how to fix it: " << message;
    }
}

TEST(HouseAdsTest, ABadCreativeLeavesThePlainAdvertAndSaysSoOnce) {
    TempDir d;
    d.write("settings.json", R"({"ad_game_id": "3141592"})");
    // The temporary assets folder holds no art, so the image cannot be found while the headline
    // and the lines are good.
    d.write("assets/house_ads.json", R"({"headline": "Hi", "lines": [], "images": ["art/none.svg"]})");
    testing::internal::CaptureStderr();
    auto ads = HouseAdService::from_settings((d / "settings.json").string(), (d / "assets").string());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("house_ads.json"), std::string::npos) << err;
    EXPECT_NE(err.find("\"images[0]\""), std::string::npos) << err;
    ASSERT_TRUE(ads->supported()) << "the adverts still run, and pay what they pay";
    ads->initialise(ads->game_id(), false);
    run(*ads, HouseAdService::load_seconds);
    ASSERT_TRUE(ads->show());
    EXPECT_EQ(ads->promoted_image(), "");
    // The good headline "Hi" is not drawn either: one bad field drops the whole creative, not just
    // that field.
    EXPECT_EQ(texts(*ads), std::vector<std::string>{"5"}) << "the countdown only";
}

TEST(HouseAdsTest, TheShippedSettingsTurnAdvertsOn) {
    testing::internal::CaptureStderr();
    auto ads =
        HouseAdService::from_settings(BALLCLIMB_SOURCE_DIR "/assets/settings.json", BALLCLIMB_SOURCE_DIR "/assets");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(ads->supported());
    EXPECT_TRUE(valid_ad_game_id(ads->game_id()));
}

TEST(HouseAdsTest, TheShippedCreativePromotesEverySkinInTurnWithTheGamesOwnArt) {
    const HouseAdCreative creative = shipped_creative();
    // Has to hold before the loop, which takes one image for each skin by index.
    ASSERT_EQ(creative.images.size(), static_cast<std::size_t>(skin_count));
    GameWorld w;
    ASSERT_TRUE(w.load(scene::game));
    for (int skin = 1; skin <= skin_count; ++skin) {
        const GameObject& slot = w.object("ball_" + std::to_string(skin));
        ASSERT_TRUE(slot.sprite) << "ball_" << skin;
        // Skins count from 1 and images from 0, so ball_1 is compared with images[0]. A reordered
        // list fails even when it names the same files.
        EXPECT_EQ(creative.images[static_cast<std::size_t>(skin - 1)], slot.sprite->image) << "skin " << skin;
    }
}

}  // namespace
