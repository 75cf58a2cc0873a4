// The game clock: scaled time since the application started and the scaled duration of the
// current frame. One time scale for the whole application; it survives scene loads.
#pragma once

class GameClock {
public:
    double time() const { return time_; }               // seconds, scaled
    float delta() const { return delta_; }              // this frame, seconds, scaled
    double unscaled_time() const { return unscaled_; }  // seconds since start, wall of the sim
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
        delta_ = static_cast<float>(real_seconds * scale_);
        time_ += real_seconds * scale_;
    }

private:
    double time_ = 0, unscaled_ = 0;
    float delta_ = 0;
    float scale_ = 1;
};
