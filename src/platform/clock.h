// The game clock: scaled time since the application started and the scaled duration of the
// current frame. One time scale for the whole application; it survives scene loads.
#pragma once

class GameClock {
public:
    // Seconds, scaled; during a fixed physics step (its hook just before it, and the delayed calls
    // just after it), the time at which that step ends, and while a scene asked for between steps
    // starts, the time the steps reached: what they start is timed the same at any frame rate.
    double time() const { return in_step_ ? step_time_ : time_; }
    float delta() const { return delta_; }                     // this frame, seconds, scaled
    double unscaled_time() const { return unscaled_; }         // seconds since start, wall of the sim
    double unscaled_delta() const { return unscaled_delta_; }  // this frame, seconds, unscaled
    float time_scale() const { return scale_; }
    void set_time_scale(float s) { scale_ = s < 0 ? 0 : s; }

    // Puts the clock where it stood at another moment (a playback starts where its recording did).
    void restore(double time, double unscaled, float scale) {
        time_ = time;
        unscaled_ = unscaled;
        delta_ = 0;
        set_time_scale(scale);
    }

    void advance(double real_seconds) {
        unscaled_ += real_seconds;
        unscaled_delta_ = real_seconds;
        delta_ = static_cast<float>(real_seconds * scale_);
        time_ += real_seconds * scale_;
    }

    // The physics step ending at `t` (scaled) begins, or has ended (see time()).
    void begin_step(double t) {
        in_step_ = true;
        step_time_ = t;
    }
    void end_step() { in_step_ = false; }
    // The time scale changed from `old_scale` `tail` unscaled seconds before the end of the frame:
    // that tail is taken again at the new scale. Returns the scaled seconds it adds (or takes).
    double retime_tail(double tail, float old_scale) {
        const double added = tail * (scale_ - old_scale);
        time_ += added;
        delta_ += static_cast<float>(added);
        return added;
    }

private:
    bool in_step_ = false;
    double step_time_ = 0;
    double time_ = 0, unscaled_ = 0, unscaled_delta_ = 0;
    float delta_ = 0;
    float scale_ = 1;
};
