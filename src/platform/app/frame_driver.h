// One frame of the application, whoever owns the loop: the app's window or headless run, a
// browser's loop, or a test. It runs the advert's clock, the timed input that is due, the hold
// on the game while an advert is shown or the app is away, the game's per-frame hook and the
// engine's step. The host's events (fingers, keys, focus) are read outside it and handed in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/host_events.h"
#include "platform/scene/draw_list.h"

class AdService;
class Engine;

// One timed action of an input file: "<seconds> press|release|release-off|tap <object name>";
// release lifts the finger over the object (a click), release-off away from it (no click).
struct TimedInput {
    double at;
    std::string action, object;
};

class FrameDriver {
public:
    // The name timed input gives the close control of an advert.
    static constexpr const char* advert_close_name = "advert_close";

    explicit FrameDriver(Engine& engine);

    // The advert service, shared with the engine (the game reaches it there); nullptr for none.
    void set_adverts(AdService* adverts);
    AdService* adverts() const { return adverts_; }
    // Timed input, in order of time, on the unscaled clock of the game.
    void set_inputs(std::vector<TimedInput> inputs);
    // Runs each frame before the engine steps, unless an advert is on screen.
    void set_before_step(std::function<void(Engine&)> hook) { before_step_ = std::move(hook); }
    // Runs before each fixed physics step, after the timed input due by that step's end: where a
    // bot looks and taps, so that it plays the same at any frame rate.
    void set_before_physics_step(std::function<void(Engine&)> hook) { before_physics_step_ = std::move(hook); }

    // A finger or key from the host: the advert's while one is shown, the game's otherwise.
    // False only for a key pressed that nothing took (no advert, no object of the scene has it):
    // a browser's Back then leaves the page instead.
    bool input(const HostEvent& e);
    // Minimised or in the background: the game is held and the advert's clock stops too.
    void set_background(bool away);
    bool background() const { return background_; }
    bool advert_on_screen() const;

    // A frame's real seconds as the game takes them. The host's clock may jump: a machine
    // suspended and woken, a debugger's pause or a long stall gives one frame an hour long, a
    // clock set back a negative one, a broken reading no number at all. A frame that moved no
    // time or went back (or is not a number) is taken as 0 s; a longer one than the physics runs
    // in a frame (EngineConfig::max_steps_per_frame fixed steps) as that long, so the game's
    // clock, its delayed calls, the saws and the physics move together and nothing catches up.
    double frame_seconds(double dt) const;
    // One frame of `dt` real seconds, taken as frame_seconds(dt).
    void frame(double dt);
    // The engine's picture, or the advert's while one is shown.
    DrawList picture() const;

private:
    // Under an advert, a line that names its close control.
    void close_advert();
    // The lines due by unscaled time `until`. With `retime`, within a frame that has run its
    // clock: a line that changes the time scale does so from its own time on.
    void run_due_inputs(double until, bool retime);

    Engine& engine_;
    AdService* adverts_ = nullptr;
    std::vector<TimedInput> inputs_;
    std::size_t next_input_ = 0;
    std::function<void(Engine&)> before_step_, before_physics_step_;
    bool background_ = false;
};
