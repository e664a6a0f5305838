#include "cell_clock.h"

#include <algorithm>
#include <cmath>

namespace stripread {
namespace {

// Loop gains: the boundary follows half of each edge's deviation, the period a sixteenth,
// a period smoothed over about the last sixteen cells.
constexpr double kBoundaryGain = 0.5;
constexpr double kPeriodGain = 1.0 / 16.0;
// A cell is at least two samples long: below that, edges are noise.
constexpr double kShortestPeriod = 2.0;
// Cells with stray edges (closer than a quarter cell to a boundary, or a second mid-cell
// edge) are weighed into a decaying count; when it passes this, the signal is noise.
constexpr float kTroubleDecay = 0.9f;
constexpr float kTroubleLimit = 0.3f;

}  // namespace

void BitRun::Clear() {
  start = end = 0.0;
  bits.clear();
  periods.clear();
  margins.clear();
}

CellClock::CellClock(RunSink& sink) : sink_(sink) {
  run_.bits.reserve(kMaxRunBits);
  run_.periods.reserve(kMaxRunBits);
  run_.margins.reserve(kMaxRunBits);
}

void CellClock::OnEdge(double time) {
  if (!locked_) {
    TryLock(time);
    return;
  }
  const double d = time - boundary_;
  if (d < 0.25 * period_) {
    stray_in_cell_ = true;
  } else if (d < 0.75 * period_) {
    if (has_mid_) stray_in_cell_ = true;
    has_mid_ = true;
    mid_margin_ = static_cast<float>(std::min(d - 0.25 * period_, 0.75 * period_ - d) / period_);
  } else if (d < 1.5 * period_) {
    const double error = d - period_;
    const float margin = static_cast<float>(0.25 - std::abs(error) / period_);
    Emit(has_mid_ ? 1 : 0, has_mid_ ? std::min(margin, mid_margin_) : margin);
    boundary_ += period_ + kBoundaryGain * error;
    period_ += kPeriodGain * error;
    run_.end = boundary_;
    has_mid_ = false;
    trouble_ = trouble_ * kTroubleDecay + (stray_in_cell_ ? 1.0f - kTroubleDecay : 0.0f);
    stray_in_cell_ = false;
    if (trouble_ > kTroubleLimit || period_ < kShortestPeriod || run_.size() >= kMaxRunBits) {
      EndRun(false);
    }
  } else {
    EndRun(true);
    TryLock(time);
  }
}

void CellClock::CheckGap(double now) {
  // An edge is reported a few samples after it happened (smoothing, hysteresis), so only a
  // gap well beyond a cell and a half ends the run here; OnEdge judges closer ones.
  if (locked_ && now - boundary_ >= 3.0 * period_ + 8.0) EndRun(true);
}

void CellClock::Finish(double end) {
  if (locked_) EndRun(end - boundary_ >= 0.75 * period_);
  recent_count_ = 0;
}

void CellClock::TryLock(double time) {
  if (recent_count_ == kLockIntervals + 1) {
    std::copy(recent_ + 1, recent_ + kLockIntervals + 1, recent_);
    --recent_count_;
  }
  recent_[recent_count_++] = time;
  if (recent_count_ < kLockIntervals + 1) return;
  double shortest = recent_[1] - recent_[0], longest = shortest;
  for (int i = 2; i <= kLockIntervals; ++i) {
    const double interval = recent_[i] - recent_[i - 1];
    shortest = std::min(shortest, interval);
    longest = std::max(longest, interval);
  }
  if (longest > 1.25 * shortest) return;
  const double period = (recent_[kLockIntervals] - recent_[0]) / kLockIntervals;
  if (period < kShortestPeriod) return;
  // Equal intervals: a run of zero cells, such as the pilot; they are the run's first bits.
  locked_ = true;
  period_ = period;
  boundary_ = time;
  has_mid_ = false;
  trouble_ = 0.0f;
  stray_in_cell_ = false;
  run_.Clear();
  run_.start = recent_[0];
  run_.end = time;
  for (int i = 1; i <= kLockIntervals; ++i) {
    const double interval = recent_[i] - recent_[i - 1];
    Emit(0, static_cast<float>(0.25 - std::abs(interval - period) / period));
  }
  recent_count_ = 0;
}

void CellClock::Emit(std::uint8_t bit, float margin) {
  run_.bits.push_back(bit);
  run_.periods.push_back(static_cast<float>(period_));
  run_.margins.push_back(margin);
}

void CellClock::EndRun(bool last_cell_complete) {
  // With no edge after it, the last cell's own end is not seen; the cell is whole when the
  // signal stays steady for at least most of a cell after its start.
  if (last_cell_complete) {
    Emit(has_mid_ ? 1 : 0, has_mid_ ? mid_margin_ : 0.25f);
    run_.end = boundary_ + period_;
  }
  locked_ = false;
  sink_.OnRun(run_);
  run_.Clear();
  recent_count_ = 0;
}

}  // namespace stripread
