// Finds the flux changes of a strip signal, as times in samples between sample positions.
// Two kinds of signal reach us: a square wave whose level turns at every flux change (the
// output of stripwave, or a recording of it), and the read-back of a magnetic head, a pulse
// of alternating sign at every flux change. Levels are followed by their crossings of the
// midline, pulses by their peaks. Both work on a decaying envelope, so that polarity, gain
// and offset of the recording do not matter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cell_clock.h"

namespace stripread {

// How fast the envelope forgets a peak, per sample: slow against the longest steady level
// of a swipe (a zero cell, up to about 20 samples), quick against a gain change.
constexpr float kEnvelopeDecay = 1.0f / 256.0f;

// The time of the sample at position index. Through a signed integer, which the processor
// converts in one step: an unsigned one costs a test and a branch more, every sample.
inline double SampleTime(std::size_t index) { return static_cast<double>(static_cast<std::int64_t>(index)); }

// Follows the extremes of a signal; the midline and span adapt to offset and gain.
struct Envelope {
  float high = 0.0f;
  float low = 0.0f;

  void Update(float y) {
    const float fall = (high - low) * kEnvelopeDecay;
    high = y > high ? y : high - fall;
    low = y < low ? y : low + fall;
  }
  float Mid() const { return (high + low) * 0.5f; }
  float Span() const { return high - low; }
};

// Collects the edges that a detector finds in one block of samples.
struct EdgeList {
  double* times;
  std::size_t count = 0;
  void OnEdge(double time) { times[count++] = time; }
};

// A square wave: an edge is where the smoothed signal crosses the midline, confirmed once it
// lies a hysteresis step beyond it, so that noise around a level makes no edge. The time is
// interpolated between the two samples around the crossing. The signal is smoothed by moving
// averages of kSmoothings lengths side by side, none for fast swipes and longer ones against
// noise on slow swipes, each giving edges of its own; all share the midline, the envelope and
// the history of levels that the clocks judge cells by.
class SquareWaveEdges {
 public:
  static constexpr int kSmoothings = 4;
  static constexpr int kTaps[kSmoothings] = {1, 2, 4, 6};
  // Hysteresis step as a share of the envelope's span: with the moving average, noise
  // rarely reaches it, and the shortest half cell of a fast swipe still does.
  static constexpr float kHysteresis = 0.05f;
  // How fast the midline follows the signal's mean, per sample: slow against the steady
  // level of the longest cell (about 20 samples), quick against an offset's change.
  static constexpr float kMiddleFollow = 1.0f / 128.0f;

  explicit SquareWaveEdges(LevelHistory& history) : history_(history.sums.data()) {}

  // The span of the envelope, after the latest sample.
  float Span() const { return envelope_.Span(); }

  // The samples before the latest that the longest moving average takes.
  static constexpr int kHistory = 5;

  // Takes the sample at[0], at position index, with at[-kHistory] to at[-1] the ones before
  // it (read where they lie rather than copied along every sample); the edges of smoothing k
  // go to edges[k], for the first kActive smoothings (the others wait, their state as it was).
  template <int kActive = kSmoothings>
  void Step(const float* at, std::size_t index, EdgeList* edges) {
    const float x = at[0];
    // The midline is the signal's mean, which a strip's F2F code keeps at its middle over a
    // few cells; the envelope's extremes, which noise pushes about, give only the scale.
    envelope_.Update(x);
    middle_ += (x - middle_) * kMiddleFollow;
    sum_ += x - middle_;
    history_[index & LevelHistory::kMask] = sum_;
    const float step = envelope_.Span() * kHysteresis;

    float sums[kSmoothings];
    sums[0] = x;
    sums[1] = x + at[-1];
    sums[2] = sums[1] + at[-2] + at[-3];
    sums[3] = sums[2] + at[-4] + at[-5];

    const double t = SampleTime(index);
    for (int k = 0; k < kActive; ++k) {
      Crossings& c = crossings_[k];
      const float y = sums[k];
      const float mid = middle_ * static_cast<float>(kTaps[k]);
      // The division that places the crossing between its two samples waits for the edge.
      const bool below = y < mid;
      const bool crossed = below != c.previous_below;
      c.at = crossed ? t : c.at;
      c.before = crossed ? c.previous - mid : c.before;
      c.span = crossed ? c.previous - y : c.span;
      c.previous_below = below;
      c.previous = y;
      const float beyond = step * static_cast<float>(kTaps[k]);
      if ((c.high ? mid - beyond - y : y - mid - beyond) > 0.0f) {
        // The moving average lags the samples by half its length less one.
        edges[k].OnEdge(c.at - 1.0 - (kTaps[k] - 1) / 2.0 + c.before / c.span);
        c.high = !c.high;
      }
    }
  }

 private:
  struct Crossings {
    float previous = 0.0f;
    bool previous_below = false;
    bool high = true;
    double at = 0.0;
    float before = 0.0f;
    float span = 1.0f;
  };

  double* history_;
  double sum_ = 0.0;
  Envelope envelope_;
  float middle_ = 0.0f;
  Crossings crossings_[kSmoothings];
};

// A pulse signal: an edge is a peak, confirmed once the signal has come back from it by a
// hysteresis step; the next edge is a peak of the other sign. The time is the top of a
// parabola through the peak's sample and its two neighbours.
class PulseEdgeDetector {
 public:
  static constexpr float kHysteresis = 0.25f;  // of the span: half a pulse's height

  // span: that of the signal's envelope, which the square wave's detector follows too.
  template <class Sink>
  void Step(float x, float span, std::size_t index, Sink& sink) {
    const double t = SampleTime(index);
    const float y = seek_max_ ? x : -x;  // the peak sought is always a maximum of y
    if (y > peak_) {
      peak_ = y;
      before_ = previous_;
      peak_at_ = t;
      after_known_ = false;
    } else if (!after_known_) {
      after_ = y;
      after_known_ = true;
    }
    if (y < peak_ - span * kHysteresis) {
      sink.OnEdge(peak_at_ + PeakOffset());
      seek_max_ = !seek_max_;
      peak_ = -y;
      before_ = -previous_;
      peak_at_ = t;
      after_known_ = false;
      previous_ = -y;
    } else {
      previous_ = y;
    }
  }

 private:
  double PeakOffset() const {
    const float curvature = before_ - 2.0f * peak_ + after_;
    if (!(curvature < 0.0f)) return 0.0;
    const float offset = 0.5f * (before_ - after_) / curvature;
    return offset > 0.5f ? 0.5 : offset < -0.5f ? -0.5 : offset;
  }

  bool seek_max_ = true;
  float peak_ = 0.0f, before_ = 0.0f, after_ = 0.0f, previous_ = 0.0f;
  bool after_known_ = false;
  double peak_at_ = 0.0;
};

}  // namespace stripread
