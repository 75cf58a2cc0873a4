// A store that cannot be written is said in the window, not only on the terminal: a banner over
// every frame while the progress is not being saved, gone once a save works again; and a window
// closed with progress it could not save says so before it goes, and the run exits with 3.
#include <functional>

#include "fixture.h"
#include "platform/app/app.h"
#include "platform/app/save_banner.h"
#include "shared/scenes.h"
#include "test_vfs.h"

namespace {

// The texts the banner draws over the frame, "" for a line it does not draw.
std::string banner_text(const App& app) {
    for (const DrawItem& item : app.picture().items)
        if (item.kind == DrawItem::Kind::text && (item.text.starts_with("Progress isn't being saved") ||
                                                  item.text.starts_with("This run's progress could not be saved")))
            return item.text;
    return "";
}

// The two ways a store stops saving that a test can make for real, as root as well (chmod does
// not stop root): the disk fills up mid-run, or the folder takes no writes from the start.
struct Fault {
    const char* name;
    bool from_the_start;
    std::function<void(TestVfs&, bool on)> make;
    const char* cause;
};
const Fault kFaults[] = {
    {"a full disk", false,
     [](TestVfs& v, bool on) { v.set_capacity(on ? std::optional<std::uintmax_t>(0) : std::nullopt); },
     "the disk is full"},
    {"a read-only folder", true, [](TestVfs& v, bool on) { v.set_read_only_folder(on); },
     "its folder can't be written"},
};

struct UnsavedRun {
    TempDir dir;
    TestVfs vfs{dir.path()};
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<App> app;

    UnsavedRun(const Fault& fault, bool headless) {
        if (fault.from_the_start) fault.make(vfs, true);
        StoreOptions options;
        options.vfs = vfs.name();
        store = open_progress_store(dir / "progress.db", options);
        AppOptions app_options;
        app_options.headless = headless;
        app_options.first_scene = scene::main_menu;
        app = std::make_unique<App>(app_options, GameWorld::game_registry(), *store, BALLCLIMB_SOURCE_DIR);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(app->start());
        EXPECT_TRUE(app->step());
        if (!fault.from_the_start) fault.make(vfs, true);
        store->set_int("save_Cash", 40);  // what the run earned
        EXPECT_FALSE(store->flush());
    }
    ~UnsavedRun() { testing::internal::GetCapturedStderr(); }
    void close_the_window() {
        HostEvent quit;
        quit.kind = HostEvent::Kind::quit;
        app->deliver(quit);
    }
};

}  // namespace

TEST(SaveBannerTest, AStoreThatDoesNotSaveShowsABannerUntilASaveWorksAgain) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.name);
        UnsavedRun run(f, /*headless=*/true);
        ASSERT_TRUE(run.app->step());
        EXPECT_EQ(banner_text(*run.app), std::string("Progress isn't being saved: ") + f.cause + ".");
        // Over every scene: the game scene too.
        ASSERT_TRUE(run.app->engine().load_scene_now(scene::game));
        ASSERT_TRUE(run.app->step());
        EXPECT_NE(banner_text(*run.app), "");

        f.make(run.vfs, false);
        ASSERT_TRUE(run.app->step());
        EXPECT_NE(banner_text(*run.app), "") << "until a save works, the trouble stands";
        EXPECT_TRUE(run.store->flush());
        ASSERT_TRUE(run.app->step());
        EXPECT_EQ(banner_text(*run.app), "") << "saved again: the banner is gone";
        EXPECT_EQ(run.app->end(), 0);
    }
}

// A window closed with progress it cannot save stays open with the banner saying so: the player
// closes it again and the run exits with 3, or frees the space and the game saves and closes.
TEST(SaveBannerTest, AWindowClosedWithUnsavedProgressSaysSoAndExitsWithThree) {
    for (const Fault& f : kFaults) {
        for (const bool freed : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (freed ? ", mended" : ", closed again"));
            UnsavedRun run(f, /*headless=*/false);
            run.close_the_window();
            ASSERT_TRUE(run.app->step()) << "the close is held";
            EXPECT_EQ(banner_text(*run.app), std::string("This run's progress could not be saved: ") + f.cause + ".");
            if (freed) {
                f.make(run.vfs, false);
                int frames = 0;
                while (run.app->step() && frames < 60) ++frames;
                EXPECT_LT(frames, 60) << "saved, it closes by itself";
                EXPECT_EQ(run.app->end(), 0);
                EXPECT_TRUE(run.store->unsaved_keys().empty());
            } else {
                run.close_the_window();
                EXPECT_FALSE(run.app->step()) << "a second close goes";
                EXPECT_EQ(run.app->end(), 3) << "a run that lost progress is not a success";
            }
        }
    }
}

// A headless run is closed by nobody who could read the banner: it ends at once, with 3.
TEST(SaveBannerTest, AHeadlessQuitIsNeverHeld) {
    UnsavedRun run(kFaults[0], /*headless=*/true);
    run.close_the_window();
    EXPECT_FALSE(run.app->step());
    EXPECT_EQ(run.app->end(), 3);
}

// The cause in a player's words, from the system's; what is not known is still said.
TEST(SaveBannerTest, TheCauseIsSaidInAPlayersWords) {
    const struct {
        const char* why;
        const char* what;
    } cases[] = {
        {"database or disk is full", "Progress isn't being saved: the disk is full."},
        {"attempt to write a readonly database", "Progress isn't being saved: its folder can't be written."},
        {"QuotaExceededError: the quota has been exceeded",
         "Progress isn't being saved: the browser's storage for this site is full."},
        {"cannot create directory /x/y: Not a directory", "Progress isn't being saved: its folder can't be made."},
        {"the store was removed or moved away while the game ran",
         "Progress isn't being saved: its file was removed or moved away."},
        {"something new", "Progress isn't being saved: the file can't be written."},
    };
    for (const auto& c : cases) EXPECT_EQ(save_banner_for(c.why).what, c.what) << c.why;
}
