// The time between presented frames on the host's real clock, kept for a report at exit
// (--frame-times). The samples sit in a buffer sized once; a frame adds one without allocating.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FrameTimeSummary {
    std::size_t frames = 0;     // how many durations were given
    double median = 0;          // seconds; the mean of the two middle ones for an even count
    double p99 = 0;             // seconds; the nearest rank: 99 in 100 frames took this or less
    double worst = 0;           // seconds
    std::size_t over_60hz = 0;  // frames longer than 16.7 ms (a missed 60 Hz refresh)
    std::size_t over_30hz = 0;  // frames longer than 33 ms (a missed 30 Hz refresh)
};

// The figures of a list of frame durations in seconds, in any order (sorted in place).
FrameTimeSummary summarize_frame_times(std::vector<float>& durations);

class FrameTimes {
public:
    // Room for `capacity` samples; once full, the newest frames replace the oldest for the
    // median and p99, while the count, the worst frame and the frames over 16.7 and 33 ms keep
    // counting every frame.
    explicit FrameTimes(std::size_t capacity);
    // The moment a frame was presented, in seconds on the host's clock. A moment before the
    // last one (a clock set back) starts the timing again; one that is no number is left out.
    void presented(double at);
    // The next frame is not timed against the last one (the app came back from the background).
    void restart() { have_last_ = false; }
    FrameTimeSummary summary() const;
    // One line: "frame times: N frames, median ... ms (... fps), p99 ... ms, worst ... ms, ...".
    std::string report() const;

private:
    std::vector<float> samples_;
    std::size_t next_ = 0;
    bool full_ = false;
    bool have_last_ = false;
    double last_ = 0;
    std::size_t frames_ = 0, over_60hz_ = 0, over_30hz_ = 0;
    double worst_ = 0;
};
