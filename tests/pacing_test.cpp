// The viewer's pacing, on made-up clocks: presents that wait for the display
// pace the loop alone, presents that do not are found out and a timer takes
// over at the display's rate, --fps caps either, and a stall is not made up
// for with a burst of frames.
#include "app/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A loop of `frames` frames: each draws for `drawSeconds`, then presents,
// which waits until the next multiple of `presentPeriod` (0: returns at
// once), then sleeps as the pacer says. The start time of every frame.
struct Loop {
    double drawSeconds = 0.0005;
    double presentPeriod = 0;
    double now = 0;
    std::vector<double> starts;

    void run(FramePacer& pacer, int frames, int stallAt = -1, double stallSeconds = 0) {
        for (int i = 0; i < frames; ++i) {
            starts.push_back(now);
            now += drawSeconds;
            if (i == stallAt) now += stallSeconds;
            if (presentPeriod > 0)
                now = (static_cast<long>(now / presentPeriod) + 1) * presentPeriod;
            now = std::max(now, pacer.afterPresent(now));
        }
    }
    // Frames a second over the frames from `first` on.
    double rate(size_t first) const {
        return static_cast<double>(starts.size() - 1 - first) / (starts.back() - starts[first]);
    }
};

TEST(Pacing, FramesFollowTheDisplayOrTheCapWhetherOrNotPresentsWait) {
    const struct {
        const char* what;
        double displayHz;
        int cap;
        bool vsyncAsked;
        double presentPeriod;  // 0: presents return at once
        double wantRate;
        bool pacedByPresents;
    } cases[] = {
        {"presents that wait pace the loop", 60, 0, true, 1 / 60.0, 60, true},
        {"at the display's rate, 144 Hz", 144, 0, true, 1 / 144.0, 144, true},
        {"presents that return at once: the timer", 60, 0, true, 0, 60, false},
        {"an unknown display rate is taken as 60 Hz", 0, 0, true, 0, 60, false},
        {"a renderer without vsync: the timer", 75, 0, false, 0, 75, false},
        {"a cap below the display's rate", 60, 20, true, 1 / 60.0, 20, true},
        {"a cap above it: the display's rate", 60, 1000, true, 1 / 60.0, 60, true},
        {"a cap without waiting presents", 60, 1000, true, 0, 1000, false},
        {"a cap of one frame a second", 60, 1, false, 0, 1, false},
    };
    for (const auto& c : cases) {
        FramePacer pacer(c.displayHz, c.cap, c.vsyncAsked);
        Loop loop;
        loop.presentPeriod = c.presentPeriod;
        const int frames = c.cap == 1 ? 40 : 600;
        loop.run(pacer, frames);
        EXPECT_FALSE(pacer.checking()) << c.what;
        EXPECT_EQ(pacer.pacedByPresents(), c.pacedByPresents) << c.what;
        // Past the measured presents the rate is the one wanted, to 1 %.
        EXPECT_NEAR(loop.rate(20), c.wantRate, c.wantRate / 100) << c.what;
        EXPECT_DOUBLE_EQ(pacer.period(), 1 / c.wantRate) << c.what;
    }
}

// While the pacer measures, a frame is never held back: the presents alone decide.
TEST(Pacing, NoFrameWaitsWhileThePresentsAreMeasured) {
    FramePacer pacer(60, 0, true);
    double now = 0;
    for (int i = 0; i < pacing::SETTLING_PRESENTS + pacing::CHECKED_PRESENTS - 1; ++i) {
        now += 0.001;
        EXPECT_LE(pacer.afterPresent(now), now) << "present " << i;
    }
    EXPECT_TRUE(pacer.checking());
}

// Presents that waited and then stop waiting (a window the system no longer
// shows) hand the loop to the timer within the presents watched.
TEST(Pacing, PresentsThatStopWaitingHandTheLoopToTheTimer) {
    FramePacer pacer(60, 0, true);
    Loop loop;
    loop.presentPeriod = 1 / 60.0;
    loop.run(pacer, 200);
    ASSERT_TRUE(pacer.pacedByPresents());
    loop.presentPeriod = 0;
    loop.run(pacer, pacing::WATCHED_PRESENTS + 1);
    EXPECT_FALSE(pacer.pacedByPresents());
    const size_t from = loop.starts.size();
    loop.run(pacer, 300);
    EXPECT_NEAR(loop.rate(from), 60, 0.6);
}

// After a stall the timer starts afresh: the frames after it come a period
// apart, not back to back to make up for the lost time.
TEST(Pacing, AStallIsNotMadeUpForWithABurst) {
    FramePacer pacer(60, 0, false);
    Loop loop;
    loop.run(pacer, 100, 50, 1.0);
    for (size_t i = 52; i < loop.starts.size(); ++i) {
        EXPECT_NEAR(loop.starts[i] - loop.starts[i - 1], 1 / 60.0, 1e-9) << "frame " << i;
    }
}

}  // namespace
