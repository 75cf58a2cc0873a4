/*
 * Times the gaps between presented frames and turns them into report figures. presented() writes
 * each gap into a ring of samples and updates running totals. summary() has a copy of the ring
 * sorted for the median and p99, then puts the totals over the figures the ring alone would give,
 * and report() prints the result.
 */
#include "platform/app/frame_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double frame_60hz = 1.0 / 60.0;
constexpr double frame_30hz = 1.0 / 30.0;

}  // namespace

FrameTimeSummary summarize_frame_times(std::vector<float>& durations) {
    FrameTimeSummary s;
    s.frames = durations.size();
    if (durations.empty()) return s;
    std::sort(durations.begin(), durations.end());
    const std::size_t n = durations.size();
    s.median = n % 2 ? durations[n / 2] : (double(durations[n / 2 - 1]) + durations[n / 2]) / 2;
    // For 50 samples 49.5 rounds up to rank 50, index 49, the longest one; for 150, 148.5 gives
    // rank 149, index 148.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * double(n)));
    s.p99 = durations[std::max<std::size_t>(rank, 1) - 1];
    s.worst = durations.back();
    for (float d : durations) {
        s.over_60hz += d > frame_60hz;
        s.over_30hz += d > frame_30hz;
    }
    return s;
}

// At least one slot, because presented() writes to samples_[next_] before it wraps.
FrameTimes::FrameTimes(std::size_t capacity) : samples_(std::max<std::size_t>(capacity, 1)) {}

void FrameTimes::presented(double at) {
    // A reading that is no number is no moment: the next frame is timed against the last good
    // one. A clock that went back gives no duration: the next frame is timed from here.
    if (!std::isfinite(at)) return;
    // The first reading, or the first after restart(), only sets last_; an equal reading counts as
    // a frame of 0 s.
    if (have_last_ && at >= last_) {
        const double d = at - last_;
        samples_[next_] = static_cast<float>(d);
        if (++next_ == samples_.size()) {
            next_ = 0;
            full_ = true;
        }
        ++frames_;
        worst_ = std::max(worst_, d);
        over_60hz_ += d > frame_60hz;
        over_30hz_ += d > frame_30hz;
    }
    last_ = at;
    have_last_ = true;
}

FrameTimeSummary FrameTimes::summary() const {
    // Before the first wrap the slots from next_ on still hold zeros, which would drag the median
    // down.
    std::vector<float> kept(samples_.begin(), full_ ? samples_.end() : samples_.begin() + long(next_));
    FrameTimeSummary s = summarize_frame_times(kept);
    s.frames = frames_;
    s.worst = worst_;
    s.over_60hz = over_60hz_;
    s.over_30hz = over_30hz_;
    return s;
}

std::string FrameTimes::report() const {
    const FrameTimeSummary s = summary();
    if (s.frames == 0) return "frame times: no frames timed (they are timed between frames presented in a window)";
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame times: %zu frames, median %.2f ms (%.1f fps), p99 %.2f ms, worst %.2f ms, "
                  "%zu over 16.7 ms, %zu over 33 ms",
                  s.frames, s.median * 1000, s.median > 0 ? 1 / s.median : 0.0, s.p99 * 1000, s.worst * 1000,
                  s.over_60hz, s.over_30hz);
    return line;
}
