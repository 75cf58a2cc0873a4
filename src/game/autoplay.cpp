#include "game/autoplay.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "gameplay/autopilot.h"
#include "platform/engine.h"
#include "shared/progress_keys.h"
#include "shared/progress_store.h"
#include "shared/scenes.h"

// The accepted words come from player_models itself, so a model added there can be chosen without
// a change here.
std::vector<ExtraFlag> autoplay_flags() {
    std::vector<std::string> models;
    for (const PlayerModel& m : player_models) models.emplace_back(m.name);
    return {{"--autoplay", "", "let the bot play as that player (default expert; headless for tests)", models},
            {"--games", "N", "with --autoplay: play N games, print one JSON line each, then exit"},
            {"--respawns", "N", "with --autoplay: pay an emerald to respawn up to N times a game"},
            {"--floor-cap", "N", "with --autoplay: give a game up at N floors"}};
}

std::string autoplay_player_names() {
    std::string names;
    for (std::size_t i = 0; i < player_models.size(); ++i)
        names += (i == 0 ? "" : i + 1 == player_models.size() ? " or " : ", ") + std::string(player_models[i].name);
    return names;
}

std::string switch_autoplay(std::unique_ptr<Autoplay>& bot, AppHooks& hooks, const std::string& player) {
    hooks = {};
    bot.reset();
    if (player.empty()) return "";
    if (!find_player_model(player)) return "no player '" + player + "' (" + autoplay_player_names() + ")";
    AppOptions options;
    options.extra = {{"--autoplay", player}};
    std::string error;
    bot = std::make_unique<Autoplay>(options, error);
    if (!error.empty()) {
        bot.reset();
        return error;
    }
    bot->attach(hooks);
    return "";
}

namespace {

// The whole text must be a number: "12x" stops early, and an empty or overflowing value gives an
// error code. n may already be overwritten when this returns false.
bool whole_number(const std::string& value, long long& n, long long least) {
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    return ec == std::errc() && p == value.data() + value.size() && n >= least;
}

}  // namespace

// The first bad value ends the reading, with its message in error. The checks that need --autoplay
// wait until after the loop because the flags may come in any order.
Autoplay::Autoplay(const AppOptions& options, std::string& error) {
    for (auto& [flag, value] : options.extra) {
        if (flag == "--autoplay") {
            active_ = true;
            if (!value.empty()) model_ = find_player_model(value);  // the parser took only known words
        }
        if (flag == "--games" && !whole_number(value, games_left_, 1)) {
            error = "--games wants a whole number of games, 1 or more, not '" + value + "'";
            return;
        }
        if (flag == "--floor-cap" && !whole_number(value, floor_cap_, 1)) {
            error = "--floor-cap wants a whole number of floors, 1 or more, not '" + value + "'";
            return;
        }
        if (flag == "--respawns" && !whole_number(value, respawns_per_game_, 0)) {
            error = "--respawns wants a whole number of respawns a game, 0 or more, not '" + value + "'";
            return;
        }
    }
    if (games_left_ > 0 && !active_) error = "--games needs --autoplay";
    if (respawns_per_game_ > 0 && !active_) error = "--respawns needs --autoplay";
    if (floor_cap_ > 0 && !active_) error = "--floor-cap needs --autoplay";
}

Autoplay::~Autoplay() = default;

void Autoplay::attach(AppHooks& hooks) {
    if (!active_) return;
    // It looks and taps before each physics step, on the game clock: the same game at any frame rate.
    hooks.before_physics_step = [this](Engine& e) { before_step(e); };
    // The last game ends when its death panel is up, so a screenshot shows it.
    hooks.finished = [this](Engine&) { return games_left_ == 0 && (panel_up_ || given_up_); };
}

void Autoplay::end_game(const GameResult& last) {
    GameResult r = last;
    r.respawns = respawn_lives_;
    r.respawn_layouts = respawn_layouts_;
    r.respawn_deaths = respawn_deaths_;
    r.respawn_tapped = respawn_tapped_;
    r.from_death = from_death_;
    r.from_death_taps = from_death_taps_;
    from_death_ = -1;
    from_death_taps_ = -1;
    std::cout << r.json() << std::endl;
    if (games_left_ > 0) --games_left_;
}

// A button, tapped as a finger taps it; the taps between a death and the next kick are counted.
void Autoplay::tap(Engine& engine, const char* button) {
    engine.tap(button);
    ++pending_taps_;
}

void Autoplay::before_step(Engine& engine) {
    if (!pilot_) {
        pilot_ = std::make_unique<Autopilot>(engine, *model_, engine.config().seed);
        pilot_->set_floor_cap(static_cast<int>(floor_cap_));
    }
    Scene* scene = engine.scene();
    if (!scene) return;
    const double now = engine.clock().time();
    const double looked = last_look_ < 0 ? 0 : std::max(0.0, now - last_look_);
    last_look_ = now;
    if (scene->index() != last_scene_ || engine.scene_loads() != last_loads_) {
        last_scene_ = scene->index();
        last_loads_ = engine.scene_loads();
        waited_ = 0;
        button_wait_ = -1;
        declined_ = acted_ = given_up_ = false;
        if (scene->index() == scene::game) {
            respawns_left_ = respawns_per_game_;
            respawned_ = false;
            respawn_lives_.clear();
            respawn_layouts_.clear();
            respawn_deaths_.clear();
            respawn_tapped_.clear();
            last_burst_.reset();
        }
    }
    waited_ += looked;
    pilot_->before_step();  // it notices when a game begins and ends
    if (pending_from_ >= 0 && pilot_->taps() > taps_at_death_) {
        // The first kick of the game after a death.
        from_death_ = now - pending_from_;
        from_death_taps_ = pending_taps_;  // the buttons on the way, not the kick
        pending_from_ = -1;
    }
    switch (scene->index()) {
        case scene::main_menu:
            if (button_wait_ < 0) button_wait_ = pilot_->button_delay(0.5);  // a moment to look at the menu
            if (waited_ > button_wait_) {
                tap(engine, "Button_play");
                waited_ = 0;
            }
            break;
        case scene::game: {
            if (auto r = pilot_->take_result(); r && r->death == Autopilot::let_go_at_cap) {
                end_game(*r);  // given up at the cap: back to the menu for the next game
                given_up_ = true;
                engine.request_scene(scene::main_menu);
                break;
            } else if (r) {
                if (respawned_) {
                    respawn_lives_.push_back(r->alive);
                    respawn_layouts_.push_back(r->layout);
                    respawn_deaths_.push_back(r->death);
                    respawn_tapped_.push_back(r->tapped);
                }
                last_burst_ = r;
                death_at_ = now;
                waited_ = 0;
                button_wait_ = -1;
                acted_ = false;
            }
            GameObject* panel = scene->find("hearth");
            panel_up_ = panel && panel->active_in_hierarchy();
            // Once the panel shows, the bot's own models answer it a second later (a page that
            // watches the bot stops it in that second), a person after reading it and a reaction.
            if (panel_up_ && button_wait_ < 0) button_wait_ = waited_ + pilot_->button_delay(1.0);
            if (panel_up_ && waited_ > button_wait_ && !acted_ && last_burst_) {
                acted_ = true;
                ProgressStore store(engine.settings());
                if (respawns_left_ > 0 && store.get_int(keys::save_Emerald) >= 1) {
                    engine.tap("respawn_1");  // one emerald: the same game goes on
                    --respawns_left_;
                    respawned_ = true;
                } else {
                    // Decline the offers, as a player in a hurry would: again at once where the
                    // panel offers it, or back to the menu.
                    end_game(*last_burst_);
                    pending_from_ = death_at_;
                    pending_taps_ = 0;
                    taps_at_death_ = pilot_->taps();
                    GameObject* again = scene->find("play_again");
                    tap(engine, again && again->active_in_hierarchy() ? "play_again" : "no_thanks");
                    declined_ = true;
                }
            }
            if (declined_ && waited_ > 3.0) engine.request_scene(scene::main_menu);  // in case it did not go
            break;
        }
        default: break;
    }
}
