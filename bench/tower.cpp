// Frame cost as the tower grows: the ball is carried from generation trigger to generation
// trigger (a bench may move it; the game never does), then held still while frames are timed.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "platform/scene/physics.h"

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

// Bytes the allocator holds for the program now (in use, small and mapped blocks).
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// The most the heap held while climbing: independent of what other sections left behind.
double peak_heap = 0;

// Climbs until `floors` floors exist above the start.
bool climb(Engine& e, GameObject& ball, int& climbed, int floors) {
    while (climbed < floors) {
        peak_heap = std::max(peak_heap, heap_in_use());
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

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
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
    double base = 0, heap_at_100 = 0;
    peak_heap = heap_in_use();
    for (int floors : {10, 100, 1000, 10000}) {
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
        if (floors == 100) heap_at_100 = peak_heap;
        std::printf("  %6d floors: %8.2f us a frame, %.2f x the cost at 10; %zu objects, %.1f bodies", floors, cost,
                    cost / base, w.engine->scene()->object_count(), bodies / 10.0);
        if (floors >= 100)
            std::printf("; peak heap %.2f MiB, %.3f x at 100 floors", peak_heap / 1048576.0, peak_heap / heap_at_100);
        std::puts("");
    }
    std::printf("  peak resident size of the whole bench process: %.1f MiB\n", peak_rss_mib());
}

const bool registered = [] {
    extra_figures().push_back({"tower", tower_figures});
    return true;
}();

}  // namespace
