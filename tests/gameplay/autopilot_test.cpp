// The bot as evidence that the column can be climbed: every random floor of every theme can be
// passed, and whole games go on long enough. The bot only presses the steering controls.
#include <algorithm>
#include <fstream>

#include "platform/json.h"

#include "fixture.h"
#include "gameplay/autopilot.h"
#include "shared/skins.h"

namespace {

constexpr float spacing = 15;

// Plays until the ball is above `height` (true), dies or runs out of time (false).
bool play_until(GameWorld& w, Autopilot& bot, float height, double seconds) {
    GameObject& ball = w.object("Ball");
    for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
        bot.before_step();
        w.step();
        if (ball.position().y > height) return true;
        if (bot.take_result()) return false;
    }
    return false;
}

// The game scene, but every random floor of every theme is the one template under test.
std::string scene_with_only(const std::string& templ) {
    std::ifstream in(BALLCLIMB_SOURCE_DIR "/scenes/scene_3.json");
    nlohmann::json scene = nlohmann::json::parse(in, nullptr, true, true);
    for (auto& o : scene["objects"]) {
        if (!o.contains("scripts")) continue;
        for (auto& s : o["scripts"]) {
            if (s["class"] != "Control") continue;
            for (auto field : floor_set_fields) {
                auto& set = s["fields"][std::string(field)];
                for (std::size_t i = 1; i < set.size(); ++i) set[i] = templ;
            }
        }
    }
    return scene.dump();
}

struct Theme {
    std::string_view colour;
};
class EveryFloorCanBeClimbed : public ::testing::TestWithParam<std::string_view> {};

TEST_P(EveryFloorCanBeClimbed, NineTimesInTen) {
    std::string colour(GetParam());
    std::vector<std::string> weak;
    for (int item = 1; item <= 31; ++item) {
        char name[64];
        std::snprintf(name, sizeof name, "floor_%s_%02d", colour.c_str(), item);
        TempDir dir;
        dir.write("scene_3.json", scene_with_only(name));
        std::filesystem::create_directory_symlink(BALLCLIMB_SOURCE_DIR "/scenes/templates", dir / "templates");
        int passed = 0;
        for (int attempt = 1; attempt <= 10; ++attempt) {
            GameWorld w(attempt, dir.path().string(), GameWorld::game_registry());
            ASSERT_TRUE(w.load(3)) << name;
            w.step(attempt * 3);  // players start at their own moment
            Autopilot bot(w.engine());
            // The floor under test is the one at 15; passing it means reaching the next one.
            if (play_until(w, bot, 2 * spacing + 0.5f, 90)) ++passed;
        }
        if (passed < 9) weak.push_back(std::string(name) + " (" + std::to_string(passed) + "/10)");
    }
    EXPECT_TRUE(weak.empty()) << "floors the bot could not climb nine times in ten: " << ::testing::PrintToString(weak);
}

INSTANTIATE_TEST_SUITE_P(Themes, EveryFloorCanBeClimbed,
                         ::testing::Values("green", "violet", "yellow", "light_blue", "orange", "pink"),
                         [](const auto& info) { return std::string(info.param); });

TEST(AutopilotGames, AHundredSeededGamesReachAMedianOfTwentyFiveFloors) {
    std::vector<int> floors;
    for (int seed = 1; seed <= 100; ++seed) {
        GameWorld w(seed);
        ASSERT_TRUE(w.load(3));
        Autopilot bot(w.engine());
        // Long games are cut at 60 floors: the median is what is asked.
        bool still_going = play_until(w, bot, 60 * spacing, 1200);
        floors.push_back(still_going ? 60 : static_cast<int>(bot.best_height() / spacing));
    }
    std::sort(floors.begin(), floors.end());
    int median = (floors[49] + floors[50]) / 2;
    EXPECT_GE(median, 25) << ::testing::PrintToString(floors);
    EXPECT_LT(floors.front(), 60) << "some game should end before the cut, or the bot is not really playing";
}

}  // namespace
