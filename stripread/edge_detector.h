// Finds the flux changes of a strip signal, as times in samples between sample positions.
// Two kinds of signal reach us: a square wave whose level turns at every flux change (the
// output of stripwave, or a recording of it), and the read-back of a magnetic head, a pulse
// of alternating sign at every flux change. Levels are followed by their crossings of the
// midline, pulses by their peaks. Both work on a decaying envelope, so that polarity, gain
// and offset of the recording do not matter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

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
    Follow(at[0], index);
    const float step = envelope_.Span() * kHysteresis;
    float sums[kSmoothings];
    Sums(at, sums);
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

  // Takes the sample x, at position index, into the envelope, the midline and the levels
  // without seeking edges: what a stretch of the noise floor needs (NoiseFloorGate).
  void Follow(float x, std::size_t index) {
    // The midline is the signal's mean, which a strip's F2F code keeps at its middle over a
    // few cells; the envelope's extremes, which noise pushes about, give only the scale.
    envelope_.Update(x);
    middle_ += (x - middle_) * kMiddleFollow;
    sum_ += x - middle_;
    history_[index & LevelHistory::kMask] = sum_;
  }

  // Seeks edges again after samples taken by Follow, the last of them at[0]: each smoothing
  // starts on the side of the midline that the signal is on, so that its next edge is a
  // crossing seen whole.
  void Resume(const float* at) {
    float sums[kSmoothings];
    Sums(at, sums);
    for (int k = 0; k < kSmoothings; ++k) {
      Crossings& c = crossings_[k];
      c.previous = sums[k];
      c.previous_below = sums[k] < middle_ * static_cast<float>(kTaps[k]);
      c.high = !c.previous_below;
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

  // The moving averages' sums (kTaps samples each) ending at at[0].
  static void Sums(const float* at, float* sums) {
    sums[0] = at[0];
    sums[1] = at[0] + at[-1];
    sums[2] = sums[1] + at[-2] + at[-3];
    sums[3] = sums[2] + at[-4] + at[-5];
  }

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

  // Seeks peaks again after samples it did not take, the last x at position index (previous_x
  // the one before): the peak sought starts there.
  void Resume(float x, float previous_x, std::size_t index) {
    peak_ = previous_ = seek_max_ ? x : -x;
    before_ = seek_max_ ? previous_x : -previous_x;
    peak_at_ = SampleTime(index);
    after_known_ = false;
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

// Finds the stretches of a recording that hold nothing but its noise floor, where the edge
// detectors need not seek edges: a strip's signal, even one as weak as the noise, adds to its
// power. The recording is measured in stretches of kStretch samples; the floor is the least
// power (about the stretch's mean) of the kFloorStretches measured before, and a stretch
// whose power stays within kFloorMargin of it is quiet. Until that many have been measured,
// none is.
class NoiseFloorGate {
 public:
  static constexpr std::size_t kStretch = 512;
  static constexpr std::size_t kFloorStretches = 64;
  // The least power of the last kFloorStretches of pure noise lies some 15 % under its mean
  // (a stretch's power varies by 6 % about it); a strip's signal 5 dB under the noise still
  // takes a stretch over the margin.
  static constexpr float kFloorMargin = 1.5f;

  // Measures the stretches of count samples in turn; gives how many samples at their start are
  // quiet stretches followed by another quiet one (the last before a signal, or before what
  // the next call brings, is searched whole, so that the detectors settle before it).
  std::size_t QuietLead(const float* samples, std::size_t count) {
    std::size_t lead = 0;
    bool leading = true;
    for (std::size_t at = 0; at + kStretch <= count; at += kStretch) {
      leading = Quiet(samples + at) && leading;
      lead += leading ? kStretch : 0;
    }
    return lead > 0 ? lead - kStretch : 0;
  }

 private:
  // Measures one stretch; whether it is quiet.
  bool Quiet(const float* samples) {
    const float power = Power(samples);
    const float floor = *std::min_element(std::begin(powers_), std::end(powers_));
    const bool quiet = measured_ >= kFloorStretches && power <= kFloorMargin * floor;
    powers_[measured_++ % kFloorStretches] = power;
    return quiet;
  }

  // The mean square of a stretch about its mean, in lanes that the processor takes side by side.
  static float Power(const float* samples) {
    constexpr std::size_t kLanes = 8;
    float sums[kLanes] = {};
    for (std::size_t i = 0; i < kStretch; i += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) sums[lane] += samples[i + lane];
    }
    float mean = 0.0f;
    for (const float sum : sums) mean += sum;
    mean /= static_cast<float>(kStretch);
    float squares[kLanes] = {};
    for (std::size_t i = 0; i < kStretch; i += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const float d = samples[i + lane] - mean;
        squares[lane] += d * d;
      }
    }
    float power = 0.0f;
    for (const float square : squares) power += square;
    return power / static_cast<float>(kStretch);
  }

  float powers_[kFloorStretches] = {};
  std::size_t measured_ = 0;
};

}  // namespace stripread
