#include "game/autoplay.h"

#include <charconv>
#include <iostream>

#include "gameplay/autopilot.h"
#include "platform/engine.h"
#include "shared/scenes.h"

std::vector<ExtraFlag> autoplay_flags() {
    return {{"--autoplay", "", "let the bot play (a demo; headless for tests and benchmarks)"},
            {"--games", "N", "with --autoplay: play N games, print one JSON line each, then exit"}};
}

Autoplay::Autoplay(const AppOptions& options, std::string& error) {
    for (auto& [flag, value] : options.extra) {
        if (flag == "--autoplay") active_ = true;
        if (flag == "--games") {
            long long n = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || p != value.data() + value.size() || n < 1) {
                error = "--games wants a whole number of games, 1 or more, not '" + value + "'";
                return;
            }
            games_left_ = n;
        }
    }
    if (games_left_ > 0 && !active_) error = "--games needs --autoplay";
}

Autoplay::~Autoplay() = default;

void Autoplay::attach(AppHooks& hooks) {
    if (!active_) return;
    hooks.before_step = [this](Engine& e) { before_step(e); };
    // The last game ends when its death panel is up, so a screenshot shows it.
    hooks.finished = [this](Engine&) { return games_left_ == 0 && panel_up_; };
}

void Autoplay::before_step(Engine& engine) {
    if (!pilot_) pilot_ = std::make_unique<Autopilot>(engine);
    Scene* scene = engine.scene();
    if (!scene) return;
    if (scene->index() != last_scene_) {
        last_scene_ = scene->index();
        waited_ = 0;
        declined_ = false;
    }
    waited_ += engine.config().fixed_dt;
    pilot_->before_step();  // it notices when a game begins and ends
    switch (scene->index()) {
        case scene::main_menu:
            if (waited_ > 0.5) {  // a moment to look at the menu, then play
                engine.tap("Button_play");
                waited_ = 0;
            }
            break;
        case scene::game: {
            if (auto r = pilot_->take_result()) {
                std::cout << r->json() << std::endl;
                if (games_left_ > 0) --games_left_;
                waited_ = 0;
            }
            GameObject* panel = scene->find("hearth");
            panel_up_ = panel && panel->active_in_hierarchy();
            if (panel_up_ && waited_ > 1.0 && !declined_) {
                // Decline the offers, as a player in a hurry would: back to the menu.
                engine.tap("no_thanks");
                declined_ = true;
            }
            if (declined_ && waited_ > 3.0) engine.request_scene(scene::main_menu);  // in case it did not go
            break;
        }
        default: break;
    }
}
