// Frame cost as the tower grows: the ball is carried from generation trigger to generation
// trigger (a bench may move it; the game never does), then held still while frames are timed.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "platform/physics.h"

namespace {

GameObject* newest_trigger(Scene& scene) {
    GameObject* best = nullptr;
    std::function<void(GameObject&)> visit = [&](GameObject& o) {
        if (o.compare_tag("generation") && o.active_in_hierarchy() && !o.destroyed() &&
            (!best || o.position().y > best->position().y))
            best = &o;
        for (auto& c : o.children()) visit(*c);
    };
    scene.for_each_live_root([&](GameObject& r) { visit(r); });
    return best;
}

// Climbs until `floors` floors exist above the start.
bool climb(Engine& e, GameObject& ball, int& climbed, int floors) {
    while (climbed < floors) {
        GameObject* t = newest_trigger(*e.scene());
        if (!t) return false;
        ball.set_position(t->position());
        if (ball.body()) ball.body()->set_velocity({0, 0});
        e.step(1.0 / 60);
        ++climbed;
    }
    return true;
}

// The least of five medians of 200 frames: the figure least disturbed by the rest of the machine.
double frame_cost(Engine& e, GameObject& ball) {
    Vec3 hold = ball.position();
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        Samples s = time_each(200, [&] {
            ball.set_position(hold);
            if (ball.body()) ball.body()->set_velocity({0, 0});
            e.step(1.0 / 60);
            (void)e.draw_list();
        });
        best = std::min(best, percentile(s, 0.5));
    }
    return best;
}

long peak_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void tower_figures() {
    std::puts("The endless tower (frame = physics + scripts + draw list):");
    BenchWorld w(7);
    if (!w.engine->load_scene_now(3)) return;
    // The followers move at most the clock's time in a frame: let it pass a few seconds first,
    // as it has in any real climb, so they keep up with a ball carried 15 units a frame.
    for (int i = 0; i < 60 * 20; ++i) w.engine->step(1.0 / 60);
    GameObject* ball = w.engine->scene()->find("Ball");
    if (!ball) {
        std::puts("  (no Ball in the game scene)");
        return;
    }
    int climbed = 0;
    double base = 0;
    for (int floors : {10, 1000, 10000}) {
        // The cost near one floor depends on that floor's content (moving ledges, saws), so each
        // figure is the mean over the next ten floors of the least of a few frame medians.
        double sum = 0;
        int bodies = 0;
        for (int k = 0; k < 10; ++k) {
            if (!climb(*w.engine, *ball, climbed, floors + k)) {
                std::printf("  the climb stopped at %d floors (no generation trigger in view)\n", climbed);
                return;
            }
            sum += frame_cost(*w.engine, *ball);
            bodies += w.engine->scene()->physics().body_count();
        }
        double cost = sum / 10;
        if (floors == 10) base = cost;
        std::printf("  %6d floors: %8.2f us a frame, %.2f x the cost at 10; %zu objects, %.1f bodies\n", floors, cost,
                    cost / base, w.engine->scene()->object_count(), bodies / 10.0);
    }
    std::printf("  peak memory after %d floors: %.1f MiB (whole bench process)\n", climbed, peak_kib() / 1024.0);
}

const bool registered = [] {
    extra_figures().push_back(tower_figures);
    return true;
}();

}  // namespace
