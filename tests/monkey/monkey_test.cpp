// The monkey: seeded random presses, releases and taps (several fingers at once, slides off,
// bursts within one frame, keys) across every scene the game reaches, following its scene
// loads, with the game's invariants checked after every event.
//
// CI runs a short version. For a long one:
//   BALLCLIMB_MONKEY_EVENTS=1000000 build/ballclimb_tests --gtest_filter='Monkey*'
// (BALLCLIMB_MONKEY_SEED picks another seed.) It prints the events run and the scenes visited.
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "collection/skin_offers.h"
#include "death_panel/pause_menu.h"
#include "death_panel/pause_on_focus_loss.h"
#include "fixture.h"
#include "platform/app/host_events.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Enough to buy a few skins and pay a few respawns.
constexpr int start_coins = 3000, start_emeralds = 20;

const char* const keys_pressed[] = {"left", "right", "a", "d", "escape", "space"};

class Monkey {
public:
    explicit Monkey(std::uint64_t seed) : world_(seed), random_(seed) {
        world_.use_adverts("1234567");
        auto store = world_.store();
        store.set_int(keys::save_Cash, start_coins);
        store.set_int(keys::save_Emerald, start_emeralds);
        store.flush();
        if (!world_.load(0)) throw std::runtime_error("scene 0 does not load");
        last_emeralds_ = start_emeralds;
        last_cash_ = start_coins;
    }

    // One random event, then the checks; "" while every invariant holds, else what broke.
    std::string event() {
        ++events_;
        last_event_ = "a finger, key or frames";
        Engine& e = world_.engine();
        const Viewport& v = e.viewport();
        std::uniform_real_distribution<float> x(0, static_cast<float>(v.window_w)),
            y(0, static_cast<float>(v.window_h));
        const int kind = pick(100);
        if (world_.adverts() && world_.adverts()->showing()) {
            if (kind < 10)  // the back key, as the app gives it to an advert on screen
                for (auto k : {HostEvent::Kind::key_down, HostEvent::Kind::key_up}) {
                    HostEvent back;
                    back.kind = k;
                    back.key = "escape";
                    world_.adverts()->input(back);
                }
            else if (auto broke = frames(1 + pick(20)); !broke.empty())
                return broke;
        } else if (kind < 30) {  // a finger on an object with a collider, lifted over it or off it
            if (auto name = some_touchable(); !name.empty()) {
                const int how = pick(4);
                if (how == 0)
                    world_.press(name), last_event_ = "press " + name;
                else if (how == 1)
                    world_.release(name, pick(2) == 0), last_event_ = "release " + name;
                else
                    world_.tap(name), last_event_ = "tap " + name;
            }
        } else if (kind < 55) {  // a real finger somewhere: down, up, a slide between
            const long long finger = 1 + pick(5);
            const int how = pick(3);
            if (how == 0)
                e.pointer_down(finger, x(random_), y(random_));
            else if (how == 1)
                e.pointer_up(finger, x(random_), y(random_));
            else
                e.pointer_move(finger, x(random_), y(random_));
        } else if (kind < 62) {
            const std::string key = keys_pressed[pick(std::size(keys_pressed))];
            if (pick(2) == 0)
                e.key_down(key);
            else
                e.key_up(key);
        } else if (kind < 64) {  // the window loses focus, or the app goes to the background
            pause_on_focus_loss(e);
        } else if (kind < 70) {  // a burst: fingers lifting off several objects within one frame
            std::vector<std::string> held;
            for (std::size_t n = 2 + pick(3); n > 0; --n)
                if (auto name = some_touchable(); !name.empty() && world_.press(name)) held.push_back(name);
            for (const std::string& name : held) world_.release(name, pick(4) != 0);
            last_event_ = "a burst";
        } else if (auto broke = frames(kind < 97 ? 1 + pick(4) : 30 + pick(300)); !broke.empty()) {
            return broke;
        }
        visited_.insert(world_.scene_index());
        return check();
    }

    // Flushes, then reads the file through a second connection: it must hold every value.
    std::string check_store_reopens() {
        world_.settings().flush();
        auto reopened = world_.reopen_store();
        if (reopened->all() != world_.settings().all()) return "the reopened store differs from what was flushed";
        return {};
    }

    std::uint64_t events() const { return events_; }
    const std::set<int>& visited() const { return visited_; }

private:
    // Frames, each followed by the checks: what a frame does (a respawn, the next death) is seen.
    std::string frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            world_.step();
            visited_.insert(world_.scene_index());
            if (auto broke = check(); !broke.empty()) return broke;
        }
        return {};
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string some_touchable() {
        std::vector<std::string> names;
        if (Scene* s = world_.engine().scene())
            s->for_each_object([&](GameObject& o) {
                if (!o.shapes.empty() && o.active_in_hierarchy() && !o.destroyed()) names.push_back(o.name());
            });
        return names.empty() ? std::string() : names[pick(names.size())];
    }

    bool shown(const char* name) {
        Scene* s = world_.engine().scene();
        GameObject* o = s ? s->find(name) : nullptr;
        return o && o->active_in_hierarchy() && !o->destroyed();
    }

    std::string check() {
        std::ostringstream broke;
        ProgressStore store = world_.store();
        const int cash = store.get_int(keys::save_Cash), emeralds = store.get_int(keys::save_Emerald);
        if (cash < 0 || emeralds < 0)
            broke << "a balance below zero (" << cash << " coins, " << emeralds << " emeralds); ";

        // Within the game scene an emerald goes only on a respawn offer, and once per death.
        const int scene = world_.scene_index();
        if (scene != scene::game || shown("Button_pause")) {
            in_panel_ = false;
            panel_debits_ = 0;
        }
        if (scene == scene::game && shown("respawn_1")) in_panel_ = true;
        if (emeralds < last_emeralds_ && scene == scene::game) {
            panel_debits_ += last_emeralds_ - emeralds;
            if (!in_panel_) broke << "an emerald debited with no respawn offer open; ";
            if (panel_debits_ > 1) broke << panel_debits_ << " emeralds debited for one death; ";
        }
        // Elsewhere a balance goes down only by a purchase: exactly the prices of the skins whose
        // bought flags were set in this event, each once.
        int due_coins = 0, due_emeralds = 0;
        for (const SkinOffer& offer : skin_offers) {
            const int flag = store.get_int(keys::ball_bought(offer.skin));
            int& last = last_flags_[offer.skin];
            if (last == 0 && flag != 0) (offer.currency == Currency::coins ? due_coins : due_emeralds) += offer.price;
            if (last != 0 && flag == 0) broke << "skin " << offer.skin << " lost its bought flag; ";
            last = flag;
        }
        if (scene != scene::game) {
            if (last_cash_ - cash != due_coins && (cash < last_cash_ || due_coins > 0))
                broke << "coins went from " << last_cash_ << " to " << cash << " for purchases of " << due_coins
                      << "; ";
            if (last_emeralds_ - emeralds != due_emeralds && (emeralds < last_emeralds_ || due_emeralds > 0))
                broke << "emeralds went from " << last_emeralds_ << " to " << emeralds << " for purchases of "
                      << due_emeralds << "; ";
        }
        last_emeralds_ = emeralds;
        last_cash_ = cash;

        // At most one skin slot shown per holder; and the clock frozen only under a pause menu.
        bool menu_open = false;
        int markers = 0;
        if (Scene* s = world_.engine().scene())
            s->for_each_object([&](GameObject& o) {
                if (o.destroyed()) return;
                if (o.name().rfind("choose_", 0) == 0 && o.active_in_hierarchy()) ++markers;
                int slots = 0;
                for (auto& c : o.children())
                    if (c->name().rfind("ball_", 0) == 0 &&
                        c->name().find_first_not_of("0123456789", 5) == std::string::npos && c->active_in_hierarchy())
                        ++slots;
                if (slots > 1) broke << slots << " skin slots shown under \"" << o.name() << "\"; ";
                if (auto* p = o.script<Button_pause>(); p && p->started() && p->menu_open()) menu_open = true;
            });
        if (markers > 1) broke << markers << " selection markers shown; ";
        const float scale = world_.engine().clock().time_scale();
        if (!menu_open && scale != 1)
            broke << "time scale " << scale << " with no pause menu open in scene " << scene << "; ";
        std::string out = broke.str();
        if (!out.empty())
            out = "after event " + std::to_string(events_) + " (" + last_event_ + ", scene " + std::to_string(scene) +
                  "): " + out;
        return out;
    }

    GameWorld world_;
    std::mt19937_64 random_;
    std::uint64_t events_ = 0;
    std::set<int> visited_;
    int last_emeralds_ = 0, last_cash_ = 0, panel_debits_ = 0;
    std::map<int, int> last_flags_;
    std::string last_event_;  // what the last event did, for a message  // skin -> its bought flag as last seen
    bool in_panel_ = false;
};

TEST(MonkeyTest, RandomFingersNeverBreakTheGamesInvariants) {
    const std::uint64_t seed = env_number("BALLCLIMB_MONKEY_SEED", 1);
    const std::uint64_t events = env_number("BALLCLIMB_MONKEY_EVENTS", 20000);
    Monkey monkey(seed);
    for (std::uint64_t i = 0; i < events; ++i) {
        const std::string broke = monkey.event();
        ASSERT_EQ(broke, "") << "seed " << seed;
        if (i % 5000 == 4999) {
            ASSERT_EQ(monkey.check_store_reopens(), "") << "seed " << seed << ", event " << i + 1;
        }
    }
    ASSERT_EQ(monkey.check_store_reopens(), "");
    std::string scenes;
    for (int s : monkey.visited()) scenes += " " + std::to_string(s);
    std::printf("monkey: seed %llu, %llu events, scenes visited:%s\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(monkey.events()), scenes.c_str());
    for (int s : {scene::startup, scene::loading, scene::main_menu, scene::game, scene::collection, scene::challenges})
        if (std::filesystem::exists(BALLCLIMB_SOURCE_DIR "/scenes/scene_" + std::to_string(s) + ".json")) {
            EXPECT_TRUE(monkey.visited().count(s)) << "the monkey never reached scene " << s;
        }
}

}  // namespace
