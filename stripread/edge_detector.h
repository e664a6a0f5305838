// Finds the flux changes of a strip signal, as times in samples between sample positions.
// Two kinds of signal reach us: a square wave whose level turns at every flux change (the
// output of stripwave, or a recording of it), and the read-back of a magnetic head, a pulse
// of alternating sign at every flux change. Levels are followed by their crossings of the
// midline, pulses by their peaks. Both work on a decaying envelope, so that polarity, gain
// and offset of the recording do not matter.
#pragma once

#include <cstddef>

#include "cell_clock.h"

namespace stripread {

// How fast the envelope forgets a peak, per sample: slow against the longest steady level
// of a swipe (a zero cell, up to about 20 samples), quick against a gain change.
constexpr float kEnvelopeDecay = 1.0f / 256.0f;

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

// A square wave: an edge is where the (smoothed) signal crosses the midline, confirmed once
// it lies a hysteresis step beyond it, so that noise around a level makes no edge. The time
// is interpolated between the two samples around the crossing. kTaps samples are summed
// first, a moving average that keeps noise down on slow swipes.
template <int kTaps>
class LevelEdgeDetector {
 public:
  // Hysteresis step as a share of the envelope's span: low enough for the shortest half
  // cell of a fast swipe, whose one sample may hold both levels, high enough against noise.
  static constexpr float kHysteresis = 0.05f;
  // How fast the midline follows the signal's mean, per sample: slow against the steady
  // level of the longest cell (about 20 samples), quick against an offset's change.
  static constexpr float kMiddleFollow = 1.0f / 128.0f;
  // The moving average lags the samples by this much; edges are given at the samples' time.
  static constexpr double kDelay = (kTaps - 1) / 2.0;

  // The samples less the midline go to history, for the clock to judge the cells by.
  explicit LevelEdgeDetector(LevelHistory& history) : history_(history.levels.data()) {}

  // Takes the sample at position index; calls sink.OnEdge(time) when it confirms an edge.
  template <class Sink>
  void Step(float x, std::size_t index, Sink& sink) {
    const double t = static_cast<double>(index);
    float y = x;
    for (int tap = 0; tap < kTaps - 1; ++tap) y += taps_[tap];
    for (int tap = kTaps - 2; tap > 0; --tap) taps_[tap] = taps_[tap - 1];
    if constexpr (kTaps > 1) taps_[0] = x;

    // The midline is the signal's mean, which a strip's F2F code keeps at its middle over a
    // few cells; the envelope's extremes, which noise pushes about, give only the scale.
    envelope_.Update(y);
    middle_ += (x - middle_) * kMiddleFollow;
    const float mid = middle_ * kTaps;
    const float step = envelope_.Span() * kHysteresis;
    history_[index & LevelHistory::kMask] = x - middle_;
    // The last crossing of the midline either way; written without a branch, since the
    // signal crosses every few samples and a branch would be mispredicted as often.
    const bool below = y < mid;
    const double at = t - 1.0 - kDelay + (previous_ - mid) / (previous_ - y);
    crossing_ = below != previous_below_ ? at : crossing_;
    previous_below_ = below;
    previous_ = y;
    if ((high_ ? mid - step - y : y - mid - step) > 0.0f) {
      sink.OnEdge(crossing_);
      high_ = !high_;
    }
  }

 private:
  float* history_;
  float middle_ = 0.0f;
  float taps_[kTaps > 1 ? kTaps - 1 : 1] = {};
  Envelope envelope_;
  float previous_ = 0.0f;
  bool previous_below_ = false;
  bool high_ = true;
  double crossing_ = 0.0;
};

// A pulse signal: an edge is a peak, confirmed once the signal has come back from it by a
// hysteresis step; the next edge is a peak of the other sign. The time is the top of a
// parabola through the peak's sample and its two neighbours.
class PulseEdgeDetector {
 public:
  static constexpr float kHysteresis = 0.25f;  // of the span: half a pulse's height

  template <class Sink>
  void Step(float x, std::size_t index, Sink& sink) {
    const double t = static_cast<double>(index);
    const float y = seek_max_ ? x : -x;  // the peak sought is always a maximum of y
    envelope_.Update(x);
    if (y > peak_) {
      peak_ = y;
      before_ = previous_;
      peak_at_ = t;
      after_known_ = false;
    } else if (!after_known_) {
      after_ = y;
      after_known_ = true;
    }
    if (y < peak_ - envelope_.Span() * kHysteresis) {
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

  Envelope envelope_;
  bool seek_max_ = true;
  float peak_ = 0.0f, before_ = 0.0f, after_ = 0.0f, previous_ = 0.0f;
  bool after_known_ = false;
  double peak_at_ = 0.0;
};

}  // namespace stripread
