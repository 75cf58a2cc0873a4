// Touch input arrives at any rate: many fingers, lifted in any order, some never lifted, some
// lifted twice, while scenes change under them. The game must neither crash nor leave a button
// pressed once every finger and key is up.
#include <algorithm>
#include <functional>
#include <random>

#include "fixture.h"
#include "shared/button.h"
#include "shared/press_feedback.h"

namespace {

TEST(TouchStormTest, RandomFingersOverEveryRealSceneNeverBreakTheGame) {
    for (int seed = 1; seed <= 3; ++seed) {
        GameWorld w(seed);
        ASSERT_TRUE(w.load(2));
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(-50, 590), y(-50, 1010);
        std::uniform_int_distribution<int> finger(0, 9), what(0, 9);
        for (int i = 0; i < 6000; ++i) {
            long long f = finger(rng);
            switch (what(rng)) {
                case 0:
                case 1:
                case 2: w.engine().pointer_down(f, x(rng), y(rng)); break;
                case 3:
                case 4: w.engine().pointer_move(f, x(rng), y(rng)); break;
                case 5:
                case 6:
                case 7: w.engine().pointer_up(f, x(rng), y(rng)); break;
                case 8:
                    if (i % 4 < 2)
                        w.engine().key_down(i % 2 ? "escape" : "left");
                    else
                        w.engine().key_up(i % 2 ? "escape" : "left");
                    break;
                default: w.step(); break;
            }
            if (i % 1500 == 0) w.load(2 + (i / 1500) % 2);  // scenes change under the fingers
        }
        for (long long f = 0; f <= 9; ++f) w.engine().pointer_up(f, -100, -100);
        w.engine().key_up("escape");
        w.engine().key_up("left");
        w.step(30);
        ASSERT_GE(w.scene_index(), 2);
        // Every button the player sees rests at its released scale, or at the one the scene gave
        // it (a button hidden while held shows released when it is shown again).
        int buttons = 0;
        w.engine().scene()->for_each_object([&](GameObject& o) {
            for (auto& script : o.scripts()) {
                const auto* button = dynamic_cast<const Button*>(script.get());
                if (!button) continue;
                const FeedbackRow* row = &button->feedback_row();
                ++buttons;
                if (!o.active_in_hierarchy()) continue;
                EXPECT_FALSE(o.local_scale() == row->scales.pressed) << o.name() << " was left pressed";
            }
        });
        EXPECT_GT(buttons, 0);
    }
}

}  // namespace
