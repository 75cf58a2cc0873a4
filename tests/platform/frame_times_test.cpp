// The figures --frame-times prints: median, p99 and worst of the times between frames, and the
// frames over 16.7 and 33 ms, from lists whose answers are known.
#include <gtest/gtest.h>

#include "platform/app/frame_times.h"

namespace {

constexpr double ms = 0.001;

TEST(FrameTimesTest, SummarizesAKnownListOfDurations) {
    // 1 to 200 ms, shuffled: the median is between the 100th and the 101st, the p99 is the 198th.
    std::vector<float> hundreds(200);
    for (int i = 0; i < 200; ++i) hundreds[i] = float((i * 37 % 200 + 1) * ms);
    struct Case {
        std::string what;
        std::vector<float> durations;
        double median, p99, worst;
        std::size_t over_60hz, over_30hz;
    } cases[] = {
        {"none", {}, 0, 0, 0, 0, 0},
        {"one", {float(20 * ms)}, 20 * ms, 20 * ms, 20 * ms, 1, 0},
        {"an odd count, unsorted", {float(40 * ms), float(10 * ms), float(16 * ms)}, 16 * ms, 40 * ms, 40 * ms, 1, 1},
        {"an even count",
         {float(10 * ms), float(12 * ms), float(14 * ms), float(50 * ms)},
         13 * ms,
         50 * ms,
         50 * ms,
         1,
         1},
        {"1 to 200 ms", hundreds, 100.5 * ms, 198 * ms, 200 * ms, 200 - 16, 200 - 33},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameTimeSummary s = summarize_frame_times(c.durations);
        EXPECT_EQ(s.frames, c.durations.size());
        EXPECT_NEAR(s.median, c.median, 1e-6);
        EXPECT_NEAR(s.p99, c.p99, 1e-6);
        EXPECT_NEAR(s.worst, c.worst, 1e-6);
        EXPECT_EQ(s.over_60hz, c.over_60hz);
        EXPECT_EQ(s.over_30hz, c.over_30hz);
    }
}

// Times of presentation become durations between them; once the buffer is full the newest
// replace the oldest for the median, while the worst frame and the counts keep every frame.
TEST(FrameTimesTest, TimesTheGapsBetweenPresentsAndKeepsCountingPastItsBuffer) {
    FrameTimes t(4);
    EXPECT_EQ(t.summary().frames, 0u);
    double at = 10;
    t.presented(at);
    for (double gap : {100 * ms, 20 * ms, 10 * ms, 10 * ms, 10 * ms, 10 * ms}) t.presented(at += gap);
    FrameTimeSummary s = t.summary();
    EXPECT_EQ(s.frames, 6u);
    EXPECT_NEAR(s.median, 10 * ms, 1e-6) << "the 100 and 20 ms frames have left the buffer";
    EXPECT_NEAR(s.worst, 100 * ms, 1e-6);
    EXPECT_EQ(s.over_60hz, 2u);
    EXPECT_EQ(s.over_30hz, 1u);
    // Back from the background: the time away is no frame.
    t.restart();
    t.presented(at += 5);
    t.presented(at += 10 * ms);
    s = t.summary();
    EXPECT_EQ(s.frames, 7u);
    EXPECT_NEAR(s.worst, 100 * ms, 1e-6);
    const std::string line = t.report();
    EXPECT_EQ(line.rfind("frame times: 7 frames, median 10.00 ms (100.0 fps), p99 10.00 ms, worst 100.00 ms, "
                         "2 over 16.7 ms, 1 over 33 ms",
                         0),
              0u)
        << line;
}

}  // namespace
