// The paced viewer's thread count, on made-up frame times: it falls to as
// few threads as keep the frames well inside the interval, rises within a
// few frames when they no longer are, stays put between the two and through
// a few held-up frames, and never changes when it is not to adapt.
#include "app/thread_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using thread_pacing::DOWN_FRAMES;
using thread_pacing::UP_FRAMES;
using thread_pacing::UP_SHARE;

// A frame's drawing time on n threads, from its time on one: the work
// divides among them, and each thread adds a tenth of the work's time
// (what the threads' shared vertex data costs): 8 threads draw 4.7 times as
// fast as one, 15 threads 6.3 times.
double drawTime(double oneThread, int threads) {
    return oneThread * (1 + 0.1 * (threads - 1)) / threads;
}

// The viewer's loop: each frame is drawn on the pacer's count, which then
// hears the frame's time. The count each frame was drawn on.
struct Viewer {
    Viewer(int started, bool adapts) : pacer(started, adapts) {}
    ThreadPacer pacer;
    double interval = 1 / 60.0;
    std::vector<int> drawnOn;
    std::vector<double> times;

    template <class OneThread>
    void run(int frames, OneThread oneThread) {
        for (int i = 0; i < frames; ++i) {
            const int threads = pacer.threads();
            const double time = drawTime(oneThread(static_cast<int>(drawnOn.size())), threads);
            drawnOn.push_back(threads);
            times.push_back(time);
            pacer.afterFrame(time, interval);
        }
    }
    void run(int frames, double oneThread) {
        run(frames, [oneThread](int) { return oneThread; });
    }
    // How often the count changed from frame `first` on.
    int changes(size_t first = 1) const {
        int n = 0;
        for (size_t i = std::max<size_t>(first, 1); i < drawnOn.size(); ++i)
            n += drawnOn[i] != drawnOn[i - 1];
        return n;
    }
};

TEST(ThreadPacing, SettlesOnFewThreadsThatKeepTheFramesWellInsideTheInterval) {
    const struct {
        const char* what;
        double oneThreadMs, hz;
        int started, settles;
    } cases[] = {
        // The knot at 800 x 450 takes 1 to 3 ms on one thread.
        {"a light frame at 60 Hz: one thread", 2, 60, 15, 1},
        {"a light frame, 4 threads started", 2, 60, 4, 1},
        {"a light frame at 144 Hz", 1, 144, 15, 1},
        {"a frame of a third of the interval on one thread", 5.5, 60, 15, 2},
        {"a frame twice the interval on one thread", 33, 60, 15, 15},
        {"a frame twice the interval, 8 started", 33, 60, 8, 8},
        {"a frame no count keeps inside the interval", 200, 60, 15, 15},
        {"one thread started", 50, 60, 1, 1},
    };
    for (const auto& c : cases) {
        Viewer v(c.started, true);
        v.interval = 1 / c.hz;
        v.run(600, c.oneThreadMs / 1000);
        EXPECT_EQ(v.drawnOn.back(), c.settles) << c.what;
        // Within four windows, and then for good.
        EXPECT_EQ(v.changes(4 * DOWN_FRAMES), 0) << c.what;
        // Every frame on the count it settles on is inside UP_SHARE of the
        // interval, where any count can keep it there.
        if (drawTime(c.oneThreadMs / 1000, c.started) <= UP_SHARE * v.interval) {
            EXPECT_LE(v.times.back(), UP_SHARE * v.interval) << c.what;
        }
    }
}

// A heavier frame (another mode, a larger window, a model of many faces)
// gets more threads within a few frames, and gives them back once the
// frames are light again.
TEST(ThreadPacing, TheCountRisesWithinAFewFramesAndFallsOnceTheFramesAreLightAgain) {
    Viewer v(15, true);
    v.run(200, 0.002);
    ASSERT_EQ(v.drawnOn.back(), 1);
    const size_t heavy = v.drawnOn.size();
    v.run(200, 0.030);
    int slow = 0;
    for (size_t i = heavy; i < v.times.size(); ++i) slow += v.times[i] > UP_SHARE * v.interval;
    EXPECT_LE(slow, UP_FRAMES + 1) << "frames over half the interval after the work grew";
    EXPECT_GT(v.drawnOn.back(), 1);
    EXPECT_LE(v.times.back(), UP_SHARE * v.interval);
    const size_t light = v.drawnOn.size();
    v.run(4 * DOWN_FRAMES, 0.002);
    EXPECT_EQ(v.drawnOn.back(), 1);
    EXPECT_LE(v.changes(light), 3);
}

// Between the two shares the count stays where it came from: a frame of a
// third of the interval on one thread stays on one when it grew to that,
// and on the threads it had when it shrank to that.
TEST(ThreadPacing, BetweenTheSharesTheCountStaysWhereItIs) {
    Viewer growing(15, true);
    growing.run(200, 0.002);
    ASSERT_EQ(growing.drawnOn.back(), 1);
    const size_t grown = growing.drawnOn.size();
    growing.run(1000, 0.0065);
    EXPECT_EQ(growing.changes(grown), 0);
    EXPECT_EQ(growing.drawnOn.back(), 1);

    Viewer shrinking(15, true);
    shrinking.run(200, 0.030);
    const int heavyCount = shrinking.drawnOn.back();
    ASSERT_GT(heavyCount, 1);
    shrinking.run(1000, 0.0065);
    EXPECT_GT(shrinking.drawnOn.back(), 1);
    EXPECT_LE(shrinking.changes(200), 3);
}

// Frame times that wander (a busy system) around the edge do not make the
// count flap: a few changes over a minute of frames.
TEST(ThreadPacing, NoisyFrameTimesDoNotMakeTheCountFlap) {
    for (const double oneThreadMs : {4.0, 7.0, 9.0, 12.0}) {
        Viewer v(15, true);
        uint32_t seed = 12345;
        v.run(3600, [&](int) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = 0.7 + 0.6 * (seed >> 8) / double(1 << 24);  // 0.7 to 1.3
            return oneThreadMs / 1000 * noise;
        });
        EXPECT_LE(v.changes(4 * DOWN_FRAMES), 2) << oneThreadMs << " ms on one thread";
    }
}

// A frame the system held up now and then, alone or two together, neither
// adds threads nor keeps the count from falling.
TEST(ThreadPacing, AFewHeldUpFramesChangeNothing) {
    const auto heldUpNowAndThen = [](int frame) {
        return frame % 20 == 7 || frame % 50 == 8 ? 0.040 : 0.002;
    };
    Viewer v(15, true);
    v.run(2000, heldUpNowAndThen);
    EXPECT_EQ(v.drawnOn.back(), 1);
    EXPECT_EQ(v.changes(4 * DOWN_FRAMES), 0);
}

// --threads N and the unpaced loop keep every thread started, whatever the frames take.
TEST(ThreadPacing, AFixedCountHoldsExactly) {
    for (const double oneThreadMs : {0.5, 2.0, 50.0}) {
        Viewer v(6, false);
        v.run(500, oneThreadMs / 1000);
        EXPECT_EQ(v.changes(), 0) << oneThreadMs;
        EXPECT_EQ(v.drawnOn.back(), 6) << oneThreadMs;
    }
}

}  // namespace
