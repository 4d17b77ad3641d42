// How many of the started threads the paced native viewer draws on: as few
// as keep each frame well inside the interval the frames are paced to,
// decided from the frames' measured drawing times. A paced frame that one
// thread draws in a fraction of the interval costs about one thread's time
// there; on every core it costs more (each frame wakes the workers, and
// their own time grows with their number), for the same frames. Free of any
// window system, so that the decisions can be tested with made-up times.
//
// Fewer threads are taken when the frames, drawn on that many, would still
// take at most DOWN_SHARE of the interval; more as soon as frames take more
// than UP_SHARE of it. Between the two nothing changes, so the count does
// not flap. The time on fewer threads is estimated as if the work divided
// evenly among the threads, which is more than it takes (a frame's threads
// cost more the more there are): the estimate errs towards more threads.
#pragma once

#include <algorithm>
#include <cmath>

namespace thread_pacing {

// Fewer threads when the frames would take at most this share of the
// interval on them; more when they take more than UP_SHARE of it.
constexpr double DOWN_SHARE = 0.25;
constexpr double UP_SHARE = 0.5;
// Fewer threads only after this many frames on the count in use (half a
// second at 60 Hz), judged by the time that 9 in 10 of them stay within,
// so that a few frames the system held up do not count.
constexpr int DOWN_FRAMES = 30;
constexpr int DOWN_RANK = DOWN_FRAMES * 9 / 10;
// More threads after this many frames in a row over UP_SHARE: one held-up
// frame is not a slower picture.
constexpr int UP_FRAMES = 3;

}  // namespace thread_pacing

class ThreadPacer {
  public:
    // started: the threads the frames may draw on, all of them at first;
    // adapts: false keeps them all (--threads N, and the unpaced loop).
    ThreadPacer(int started, bool adapts)
        : most_(std::max(started, 1)), threads_(most_), adapts_(adapts) {}

    // Called after each frame with the seconds it took to draw on threads()
    // threads and the interval the frames are paced to: the threads for the
    // next frames.
    int afterFrame(double drawSeconds, double interval) {
        if (!adapts_ || interval <= 0) return threads_;
        using namespace thread_pacing;
        slowFrames_ = drawSeconds > UP_SHARE * interval ? std::min(slowFrames_ + 1, UP_FRAMES) : 0;
        if (slowFrames_ >= UP_FRAMES) {
            if (threads_ < most_) {
                // As many as would bring the frames to DOWN_SHARE, were the
                // work to divide evenly, and at least one more.
                change(std::clamp(threadsFor(drawSeconds, DOWN_SHARE * interval), threads_ + 1,
                                  most_));
            }
            return threads_;
        }
        times_[timed_++] = drawSeconds;
        if (timed_ < DOWN_FRAMES) return threads_;
        std::nth_element(times_, times_ + DOWN_RANK, times_ + DOWN_FRAMES);
        const int fewer = std::max(threadsFor(times_[DOWN_RANK], DOWN_SHARE * interval), 1);
        timed_ = 0;
        if (fewer < threads_) change(fewer);
        return threads_;
    }

    int threads() const { return threads_; }

  private:
    // The fewest threads on which a frame that took `seconds` on threads_
    // would take at most `goal`, the work divided evenly.
    int threadsFor(double seconds, double goal) const {
        const double threads = std::ceil(seconds * threads_ / goal);
        return threads < most_ ? static_cast<int>(threads) : most_;
    }
    void change(int threads) {
        threads_ = threads;
        timed_ = 0;
        slowFrames_ = 0;
    }

    int most_, threads_;
    bool adapts_;
    double times_[thread_pacing::DOWN_FRAMES] = {};
    int timed_ = 0, slowFrames_ = 0;
};
