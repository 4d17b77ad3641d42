// When the native viewer draws its next frame: as often as the display shows
// one, or at most --fps frames a second. Free of any window system, so that
// the decisions can be tested with made-up clocks.
//
// A renderer asked for vsync may not get it, or may report it and return
// from its presents at once (a virtual display, a hidden window): so the
// pacer first measures whether presents take about a display period, and
// watches that they go on doing so. Where they do, the present paces the
// loop; where they do not, a timer does, at the display's refresh rate.
// Either way the model turns by the same angle per frame: pacing changes
// only when frames are drawn.
#pragma once

namespace pacing {

// The refresh rate taken when the display does not say.
constexpr double DEFAULT_DISPLAY_HZ = 60;
// The presents measured before the verdict, after the first few, which
// may be slowed by the window appearing.
constexpr int SETTLING_PRESENTS = 2;
constexpr int CHECKED_PRESENTS = 8;
// While paced by the presents, every this many the verdict is checked again.
constexpr int WATCHED_PRESENTS = 60;
// Presents that wait take about a display period; ones that return at once
// take what the frame takes. Half a period tells them apart.
constexpr double WAITING_SHARE = 0.5;

}  // namespace pacing

class FramePacer {
  public:
    // displayHz: the display's refresh rate (0 or less: unknown); cap: at
    // most this many frames a second (0: the display's rate); vsyncAsked:
    // the renderer was made to wait for the vertical blank.
    FramePacer(double displayHz, int cap, bool vsyncAsked)
        : displayPeriod_(1.0 / (displayHz > 0 ? displayHz : pacing::DEFAULT_DISPLAY_HZ)),
          capPeriod_(cap > 0 ? 1.0 / cap : 0),
          stage_(vsyncAsked ? Stage::Checking : Stage::Timer) {}

    // Called after each present with the time (in seconds from any origin):
    // the time to sleep until before the next frame; now or earlier for no
    // sleep.
    double afterPresent(double now) {
        if (stage_ != Stage::Timer) ++presents_;
        if (stage_ == Stage::Checking) {
            if (presents_ == pacing::SETTLING_PRESENTS) windowStart_ = now;
            const int measured = presents_ - pacing::SETTLING_PRESENTS;
            if (measured < pacing::CHECKED_PRESENTS) return now;
            enter(presentsWaited(now, measured) ? Stage::Presents : Stage::Timer, now);
        } else if (stage_ == Stage::Presents && presents_ == pacing::WATCHED_PRESENTS) {
            enter(presentsWaited(now, presents_) ? Stage::Presents : Stage::Timer, now);
        }
        if (stage_ == Stage::Checking) return now;
        // Paced by the presents, a timer only for a cap below the display's rate.
        const double period = stage_ == Stage::Timer
                                  ? (capPeriod_ > 0 ? capPeriod_ : displayPeriod_)
                                  : (capPeriod_ > displayPeriod_ ? capPeriod_ : 0);
        if (period == 0) return now;
        deadline_ += period;
        // Far behind (a slow frame, a stalled process): start afresh rather
        // than draw a burst of frames to catch up.
        if (now - deadline_ > period) deadline_ = now;
        return deadline_;
    }

    // The interval the frames are paced to: the cap's, or the display's
    // where the presents pace the loop and the cap allows more frames.
    double period() const {
        if (capPeriod_ == 0) return displayPeriod_;
        if (stage_ == Stage::Timer) return capPeriod_;
        return capPeriod_ > displayPeriod_ ? capPeriod_ : displayPeriod_;
    }

    // Whether the presents were found to wait for the display.
    bool pacedByPresents() const { return stage_ == Stage::Presents; }
    // Still measuring the presents.
    bool checking() const { return stage_ == Stage::Checking; }

  private:
    enum class Stage { Checking, Presents, Timer };

    bool presentsWaited(double now, int presents) const {
        return now - windowStart_ >= presents * displayPeriod_ * pacing::WAITING_SHARE;
    }
    void enter(Stage stage, double now) {
        stage_ = stage;
        presents_ = 0;
        windowStart_ = now;
        deadline_ = now;
    }

    double displayPeriod_, capPeriod_;
    Stage stage_;
    int presents_ = 0;
    double windowStart_ = 0, deadline_ = 0;
};
