#include "cell_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "strip_format.h"

namespace stripread {
namespace {

// Loop gains: the boundary follows half of each edge's deviation, the period a sixteenth,
// a period smoothed over about the last sixteen cells.
constexpr double kBoundaryGain = 0.5;
constexpr double kPeriodGain = 1.0 / 16.0;
// A cell is at least two samples long: below that, edges are noise.
constexpr double kShortestPeriod = 2.0;
// Boundaries in a row without an edge that the clock bridges before it lets go.
constexpr int kLongestBridge = 3;
// Cells with stray or missing edges are weighed into a decaying count; when it passes the
// limit, the signal is noise.
constexpr float kTroubleDecay = 0.9f;
constexpr float kTroubleLimit = 0.3f;
// A cell whose mean level is below this share of the recent cells' is noise after the
// signal; two in a row end the run.
constexpr float kWeakCell = 0.4f;
constexpr int kWeakCellsToEnd = 2;

}  // namespace

CellClock::CellClock(RunSink& sink, const LevelHistory& history, bool judge_by_levels, double shortest_lock_period,
                     double longest_lock_period)
    : sink_(sink),
      history_(history),
      levels_(judge_by_levels ? &history : nullptr),
      shortest_lock_period_(std::max(shortest_lock_period, kShortestPeriod)),
      longest_lock_period_(longest_lock_period) {}

void CellClock::OnEdges(const double* times, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) OnEdge(times[i]);
}

void CellClock::OnEdge(double time) {
  if (!locked_) {
    TryLock(time);
    return;
  }
  double d = time - boundary_;
  // Boundaries that passed without an edge: with levels to judge by, the prediction bridges
  // a few; an edge then stands where a mid-cell edge or the next boundary is expected.
  while (d >= 1.25 * period_ && levels_ != nullptr && bridged_ < kLongestBridge) {
    stray_in_cell_ = true;
    CloseCell(boundary_ + period_, 0.0f);
    ++bridged_;
    d = time - boundary_;
    if (!locked_) return;
  }
  if (d < 0.25 * period_) {
    stray_in_cell_ = true;
  } else if (d < 0.75 * period_) {
    if (has_mid_) stray_in_cell_ = true;
    has_mid_ = true;
    mid_margin_ = static_cast<float>(std::min(d - 0.25 * period_, 0.75 * period_ - d) / period_);
  } else if (d < 1.5 * period_ && (levels_ == nullptr || d < 1.25 * period_)) {
    const double error = d - period_;
    const double boundary = boundary_ + period_ + kBoundaryGain * error;
    period_ += kPeriodGain * error;
    bridged_ = 0;
    CloseCell(boundary, static_cast<float>(0.25 - std::abs(error) / period_));
  } else {
    // An edge far beyond the next boundary: the signal before it has ended.
    if (levels_ == nullptr) CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
    EndRun();
    TryLock(time);
  }
}

void CellClock::CheckGap(double now) {
  // An edge is reported a few samples after it happened (smoothing, hysteresis), so only a
  // gap well beyond a cell and a half ends the run here; OnEdge judges closer ones.
  if (locked_ && now - boundary_ >= 3.0 * period_ + 8.0) {
    CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
    if (locked_) EndRun();
  }
}

void CellClock::Finish(double end) {
  // With no edge after it, the last cell's own end is not seen; the cell is whole when the
  // recording goes on for most of a cell after its start.
  if (locked_ && end - boundary_ >= 0.75 * period_) CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
  if (locked_) EndRun();
  recent_count_ = 0;
}

double CellClock::EarliestOpen() const {
  if (locked_) return run_.start;
  return recent_count_ > 0 ? Recent(0) : std::numeric_limits<double>::infinity();
}

// Inline: called for every edge outside a run.
inline void CellClock::TryLock(double time) {
  recent_[recent_end_++ & kRecentMask] = time;
  recent_count_ = std::min(recent_count_ + 1, kLockIntervals + 1);
  if (recent_count_ < kLockIntervals + 1) return;
  // Most edges outside a run fail at a mean interval too short for this clock (the edges of
  // a swipe too fast for its moving average: a test whose way seldom changes, so tried
  // first) or at their own interval against the one before: no need to look at the others
  // then.
  const double period = (time - Recent(0)) / kLockIntervals;
  if (period < shortest_lock_period_ || period > longest_lock_period_) return;
  const double newest = time - Recent(kLockIntervals - 1);
  const double before = Recent(kLockIntervals - 1) - Recent(kLockIntervals - 2);
  if (std::max(newest, before) > 1.25 * std::min(newest, before)) return;
  // A copy, as a run that ends while the clock locks forgets the edges.
  double times[kLockIntervals + 1];
  for (int i = 0; i <= kLockIntervals; ++i) times[i] = Recent(i);
  double shortest = times[1] - times[0], longest = shortest;
  for (int i = 2; i <= kLockIntervals; ++i) {
    const double interval = times[i] - times[i - 1];
    shortest = std::min(shortest, interval);
    longest = std::max(longest, interval);
  }
  if (longest > 1.25 * shortest) return;
  // Equal intervals: a run of zero cells, such as the pilot; they are the run's first bits.
  locked_ = true;
  period_ = period;
  has_mid_ = false;
  bridged_ = 0;
  trouble_ = 0.0f;
  stray_in_cell_ = false;
  run_.Clear();
  // The run starts with the zero cells before the lock's first edge, so that it holds the
  // whole pilot: read backwards, the pilot and a trail of five bytes behind an odd last byte
  // differ by one cell.
  const int lead = CellsBefore(times[0], times[1], period);
  const double start = times[0] - lead * period;
  run_.start = start;
  boundary_ = start;
  pending_ = false;
  for (int i = 1; i <= lead; ++i) CloseCell(start + i * period, 0.0f);
  for (int i = 1; i <= kLockIntervals; ++i) {
    const double interval = times[i] - times[i - 1];
    CloseCell(times[i], static_cast<float>(0.25 - std::abs(interval - period) / period));
  }
  recent_count_ = 0;
}

int CellClock::CellsBefore(double first_edge, double second_edge, double period) const {
  const auto sum = [this](double from, double to) { return history_.SumTo(to) - history_.SumTo(from); };
  const double middle = (first_edge + second_edge) / 2.0;
  const double first_half = sum(first_edge, middle), second_half = sum(middle, second_edge);
  const double first_cell = first_half + second_half;
  // A head's pulses sum to little over a cell (half a pulse of each sign), a square wave's
  // zero cell to its level. A head's first pulse is at the end of the strip's first cell.
  if (std::abs(first_cell) < 0.5 * (std::abs(first_half) + std::abs(second_half))) return 1;
  // A square wave rising from silence to the level it starts at makes no edge, and noise can
  // hide a few more of the pilot's: zero cells whose levels turn at each boundary and are as
  // strong as the first cell's. Silence or a noise floor sums to little, a one cell's halves
  // cancel. Not beyond the longest pilot and the sync byte, nor the history's reach.
  const int longest = static_cast<int>(
      std::min(8.0 * strip_format::kLongPilotLength + 7.0, LevelHistory::kSize / 4.0 / std::max(period, 1.0)));
  double expected = -first_cell;
  int cells = 0;
  while (cells < longest) {
    const double level = sum(first_edge - (cells + 1) * period, first_edge - cells * period);
    if (level * expected <= 0.0 || std::abs(level) < 0.5 * std::abs(first_cell)) break;
    ++cells;
    expected = -expected;
  }
  return cells;
}

// Inline, with FollowStrength: called for every cell of a square wave.
inline void CellClock::SumHalves(double end, float& first, float& second) {
  const double middle = (boundary_ + end) / 2.0;
  const double at_middle = levels_->SumTo(middle);
  // A cell mostly starts where the last one ended, whose sum there is known.
  const double at_start = boundary_ == sum_at_ ? sum_to_it_ : levels_->SumTo(boundary_);
  const double at_end = levels_->SumTo(end);
  sum_at_ = end;
  sum_to_it_ = at_end;
  first = static_cast<float>(at_middle - at_start);
  second = static_cast<float>(at_end - at_middle);
  // The level of each half summed before its magnitude is taken: noise alone sums to little,
  // a signal's samples add up.
  if (end > boundary_) FollowStrength(static_cast<float>((std::abs(first) + std::abs(second)) / (end - boundary_)));
}

inline void CellClock::FollowStrength(float strength) {
  if (run_.size() < kLockIntervals) {
    strength_ = run_.size() == 0 ? strength : std::max(strength_, strength);
  } else if (strength < kWeakCell * strength_) {
    ++weak_cells_;
  } else {
    weak_cells_ = 0;
    strength_ += (strength - strength_) / 8.0f;
  }
}

void CellClock::CloseCell(double end, float margin) {
  if (levels_ != nullptr) {
    float first = 0.0f, second = 0.0f;
    SumHalves(end, first, second);
    if (pending_) {
      // The level at the pending cell's end, measured on both sides of the boundary.
      const float end_level = pending_second_half_ - first;
      run_.Add((end_level > 0.0f) != (start_level_ > 0.0f) ? 1 : 0, pending_period_, pending_margin_);
      start_level_ = -end_level;
    } else {
      start_level_ = first;
    }
    pending_ = true;
    pending_second_half_ = second;
    pending_period_ = static_cast<float>(period_);
    pending_margin_ = std::max(margin, 0.0f);
  } else {
    run_.Add(has_mid_ ? 1 : 0, static_cast<float>(period_), std::max(has_mid_ ? std::min(margin, mid_margin_) : margin, 0.0f));
  }
  boundary_ = end;
  run_.end = end;
  has_mid_ = false;
  trouble_ = trouble_ * kTroubleDecay + (stray_in_cell_ ? 1.0f - kTroubleDecay : 0.0f);
  stray_in_cell_ = false;
  if (weak_cells_ >= kWeakCellsToEnd || trouble_ > kTroubleLimit || period_ < kShortestPeriod ||
      run_.size() >= BitRun::kMaxBits) {
    EndRun();
  }
}

void CellClock::EndRun() {
  // The last cell's end level has only its own second half to tell it.
  if (pending_) run_.Add((pending_second_half_ > 0.0f) != (start_level_ > 0.0f) ? 1 : 0, pending_period_, pending_margin_);
  pending_ = false;
  // Cells bridged at the end of a run lie beyond the signal's last edge: all but the first,
  // the last cell of the signal, whose end is no edge, are noise.
  const std::size_t noise = static_cast<std::size_t>(std::max({bridged_ - 1, weak_cells_, 0}));
  run_.count = run_.size() > noise ? run_.size() - noise : 0;
  locked_ = false;
  bridged_ = 0;
  weak_cells_ = 0;
  sink_.OnRun(run_);
  run_.Clear();
  recent_count_ = 0;
}

}  // namespace stripread
