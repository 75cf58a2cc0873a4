#include "platform/app/frame_driver.h"

#include <algorithm>

#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/log.h"

FrameDriver::FrameDriver(Engine& engine) : engine_(engine) {
    engine_.set_before_physics_step([this](Engine& e, long long) {
        run_due_inputs(e.step_end_unscaled(), true);
        if (before_physics_step_) before_physics_step_(e);
    });
}

void FrameDriver::set_adverts(AdService* adverts) {
    adverts_ = adverts;
    engine_.set_adverts(adverts);
}

void FrameDriver::set_inputs(std::vector<TimedInput> inputs) {
    inputs_ = std::move(inputs);
    next_input_ = 0;
}

bool FrameDriver::advert_on_screen() const { return adverts_ && adverts_->showing(); }

bool FrameDriver::input(const HostEvent& e) {
    using K = HostEvent::Kind;
    if (advert_on_screen()) {
        adverts_->input(e);  // the game takes no input under an advert
        return true;
    }
    switch (e.kind) {
        case K::pointer_down: engine_.pointer_down(e.finger, e.x, e.y); break;
        case K::pointer_move: engine_.pointer_move(e.finger, e.x, e.y); break;
        case K::pointer_up: engine_.pointer_up(e.finger, e.x, e.y); break;
        case K::key_down: return engine_.key_down(e.key);
        case K::key_up: engine_.key_up(e.key); break;
        default: break;
    }
    return true;
}

void FrameDriver::set_background(bool away) {
    background_ = away;
    engine_.set_suspended(background_ || advert_on_screen());
}

void FrameDriver::close_advert() {
    // Under an advert the game's time stands still, so the next line, when it names the advert's
    // close control, is taken at once: it waits until that control shows, then closes the advert
    // as Back would.
    if (advert_on_screen() && next_input_ < inputs_.size() && inputs_[next_input_].object == advert_close_name) {
        for (auto kind : {HostEvent::Kind::key_down, HostEvent::Kind::key_up}) {
            HostEvent back;
            back.kind = kind;
            back.key = "escape";
            adverts_->input(back);
        }
        if (!advert_on_screen()) ++next_input_;
    }
}

void FrameDriver::run_due_inputs(double until, bool retime) {
    // Timed input runs on unscaled time, so it reaches a paused game too (not one under an advert).
    while (!advert_on_screen() && next_input_ < inputs_.size() && inputs_[next_input_].at <= until + 1e-9) {
        const TimedInput& in = inputs_[next_input_++];
        const float scale = engine_.clock().time_scale();
        bool ok = in.action == "press"         ? engine_.press(in.object)
                  : in.action == "release"     ? engine_.release(in.object)
                  : in.action == "release-off" ? engine_.release(in.object, /*over=*/false)
                                               : engine_.tap(in.object);
        if (!ok)
            log_line("input at " + std::to_string(in.at) + " s: no live object \"" + in.object + "\" to " + in.action);
        if (retime && engine_.clock().time_scale() != scale) {
            // Paused or resumed at the line's own time, not at the frame's: the rest of the frame
            // runs at the new scale, and the game's time is the same at any frame rate.
            const double end = engine_.clock().unscaled_time();
            engine_.time_scale_changed(std::clamp(end - in.at, 0.0, engine_.clock().unscaled_delta()), scale);
        }
    }
}

double FrameDriver::frame_seconds(double dt) const {
    if (!(dt > 0)) return 0;  // the clock stood still, went back or gave no number
    const EngineConfig& c = engine_.config();
    return std::min(dt, c.fixed_dt * c.max_steps_per_frame);
}

void FrameDriver::frame(double dt) {
    dt = frame_seconds(dt);
    // An advert runs on real time and holds the whole game as the background does: no frames,
    // physics, delayed calls or input. The game resumes in the frame the advert closes.
    if (adverts_ && !background_) {
        const Viewport& v = engine_.viewport();
        adverts_->set_view(v.x, v.y, v.w, v.h);
        adverts_->update(dt);
    }
    close_advert();
    const bool advert = advert_on_screen();
    engine_.set_suspended(background_ || advert);
    if (engine_.suspended()) {
        // No steps run: the lines due by the frame's end run now, as they did before.
        run_due_inputs(engine_.clock().unscaled_time() + dt, false);
        engine_.set_suspended(background_ || advert_on_screen());
    }
    if (before_step_ && !advert_on_screen()) before_step_(engine_);
    // The lines due run before the physics step their time falls in (see the engine's hook); what
    // no step took by the frame's end (a paused game runs none) runs after them.
    engine_.step(dt);
    if (!engine_.suspended()) run_due_inputs(engine_.clock().unscaled_time(), true);
}

DrawList FrameDriver::picture() const {
    DrawList list = engine_.draw_list();
    if (advert_on_screen()) {
        list.items.clear();
        adverts_->draw(list);
    }
    return list;
}
