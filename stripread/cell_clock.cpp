#include "cell_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "half_check.h"
#include "lead_check.h"
#include "strip_format.h"

namespace stripread {
namespace {

// Loop gains: the boundary follows half of each edge's deviation, the period a sixteenth,
// a period smoothed over about the last sixteen cells.
constexpr double kBoundaryGain = 0.5;
constexpr double kPeriodGain = 1.0 / 16.0;
// A cell is at least two samples long: below that, edges are noise.
constexpr double kShortestPeriod = 2.0;
// An edge after three quarters of a cell and before this share of it waits for the next: it
// may be a mid-cell edge that noise delayed.
constexpr double kEarlyBoundary = 0.875;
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
// A cell at a run's end whose level over the whole cell is below this share of the recent
// cells' is noise after the swipe (noise seldom sums that high over a cell: at 6 dB and 8
// samples a cell, 3.4 standard deviations).
constexpr double kNoiseCell = 0.6;
// A last cell whose second half holds less than this share of its first half's level breaks
// off inside it (noise seldom takes that much: at 6 dB, 3 standard deviations of a half cell).
constexpr double kBrokenCell = 0.25;

}  // namespace

CellClock::CellClock(RunSink& sink, const LevelHistory& history, bool judge_by_levels, double shortest_lock_period,
                     double longest_lock_period)
    : sink_(sink),
      history_(history),
      shortest_lock_period_(std::max(shortest_lock_period, kShortestPeriod)),
      longest_lock_period_(longest_lock_period) {
  run_.by_levels = judge_by_levels;
}

void CellClock::OnEdges(const double* times, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) OnEdge(times[i]);
}

void CellClock::OnEdge(double time) {
  if (!locked_) {
    TryLock(time);
    return;
  }
  if (early_open_) {
    // An edge came early before the predicted boundary: of two edges within a quarter cell
    // there, the one nearer the prediction is the boundary, and the other a mid-cell edge that
    // noise delayed, or noise. Taken alone, a late mid-cell edge shortens a cell by a quarter
    // and misjudges the levels of the next few.
    early_open_ = false;
    const double d = time - boundary_, early = early_ - boundary_;
    if (d < early + 0.25 * period_) {
      if (std::abs(d - period_) < std::abs(early - period_)) {
        if (has_mid_) stray_in_cell_ = true;
        has_mid_ = true;
        mid_margin_ = 0.0f;
        TakeBoundary(d);
      } else {
        TakeBoundary(early);
        stray_in_cell_ = true;
      }
      return;
    }
    TakeBoundary(early);
    if (!locked_) {
      TryLock(time);
      return;
    }
  }
  double d = time - boundary_;
  // Boundaries that passed without an edge: with levels to judge by, the prediction bridges
  // a few; an edge then stands where a mid-cell edge or the next boundary is expected.
  while (d >= 1.25 * period_ && JudgesByLevels() && bridged_ < kLongestBridge) {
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
  } else if (d < kEarlyBoundary * period_) {
    early_ = time;
    early_open_ = true;
  } else if (d < 1.5 * period_ && (!JudgesByLevels() || d < 1.25 * period_)) {
    TakeBoundary(d);
  } else {
    // An edge far beyond the next boundary: the signal before it has ended.
    if (!JudgesByLevels()) CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
    EndRun();
    TryLock(time);
  }
}

void CellClock::TakeBoundary(double d) {
  const double error = d - period_;
  const double boundary = boundary_ + period_ + kBoundaryGain * error;
  period_ += kPeriodGain * error;
  bridged_ = 0;
  CloseCell(boundary, static_cast<float>(0.25 - std::abs(error) / period_));
}

void CellClock::TakeEarlyBoundary() {
  if (!early_open_) return;
  early_open_ = false;
  TakeBoundary(early_ - boundary_);
}

void CellClock::CheckGap(double now) {
  // An edge is reported a few samples after it happened (smoothing, hysteresis), so only a
  // gap well beyond a cell and a half ends the run here; OnEdge judges closer ones.
  if (locked_ && now - boundary_ >= 3.0 * period_ + 8.0) {
    TakeEarlyBoundary();
    if (!locked_ || now - boundary_ < 3.0 * period_ + 8.0) return;
    CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
    if (locked_) EndRun();
  }
}

void CellClock::Finish(double end) {
  if (locked_) TakeEarlyBoundary();
  // With no edge after it, the last cell's own end is not seen; the cell is whole when the
  // recording goes on for most of a cell after its start.
  if (locked_ && end - boundary_ >= 0.75 * period_) {
    CloseCell(boundary_ + period_, has_mid_ ? mid_margin_ : 0.25f);
  } else if (locked_) {
    // The recording stops inside a cell that the signal began: the swipe is cut short there.
    run_.ends_inside_cell = true;
  }
  run_.reaches_recording_end = locked_;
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
  run_.hum_filtered = filtered_lately_;
  run_.start = times[0];
  boundary_ = times[0];
  pending_ = false;
  // The first boundary as the lock's edges place it together, steadier than one edge alone.
  lock_start_ = 0.0;
  for (int i = 0; i <= kLockIntervals; ++i) lock_start_ += times[i] - i * period;
  lock_start_ /= kLockIntervals + 1;
  lead_open_ = true;
  for (int i = 1; i <= kLockIntervals; ++i) {
    const double interval = times[i] - times[i - 1];
    CloseCell(times[i], static_cast<float>(0.25 - std::abs(interval - period) / period));
  }
  recent_count_ = 0;
}

int CellClock::CellsBefore(double first, double period, int budget) const {
  const auto sum = [this](double from, double to) { return history_.SumTo(to) - history_.SumTo(from); };
  // The levels of the lock's zero cells: a square wave's sum to the signal's level, a head's
  // pulses to little (half a pulse of each sign), though each half cell holds half a pulse.
  double cells_level = 0.0, halves_level = 0.0;
  for (int i = 0; i < kLockIntervals; ++i) {
    const double from = first + i * period, middle = from + period / 2.0, to = from + period;
    const double first_half = sum(from, middle), second_half = sum(middle, to);
    cells_level += std::abs(first_half + second_half);
    halves_level += std::abs(first_half) + std::abs(second_half);
  }
  // A head's first pulse is at the end of the strip's first cell.
  if (cells_level < 0.5 * halves_level) return 1;
  // A square wave rising from silence to the level it starts at makes no edge, and noise can
  // hide a few more of the pilot's: zero cells whose levels turn at each boundary and are
  // nearly as strong as the lock's. Silence or a noise floor sums to little, a one cell's
  // halves cancel. Not beyond the longest pilot and the sync byte.
  // A cell of the right sign that noise weakened counts when the cell before it is strong.
  const double least = 0.4 * cells_level / kLockIntervals, weakest = 0.15 * cells_level / kLockIntervals;
  const int longest = std::min(static_cast<int>(8 * strip_format::kLongPilotLength + 7), budget);
  const auto level_before = [&](int cells) { return sum(first - (cells + 1) * period, first - cells * period); };
  // The sign of the level cells before first (1 for the cell just before it).
  const double sign = sum(first, first + period) > 0.0 ? -1.0 : 1.0;
  const auto strong = [&](int cells) {
    return cells < longest && level_before(cells) * (cells % 2 == 0 ? sign : -sign) >= least;
  };
  int cells = 0;
  for (;;) {
    if (strong(cells)) {
      ++cells;
    } else if (cells + 1 < longest && level_before(cells) * (cells % 2 == 0 ? sign : -sign) >= weakest && strong(cells + 1)) {
      cells += 2;
    } else {
      return cells;
    }
  }
}

void CellClock::AddLead() {
  lead_open_ = false;
  // The cells since the lock give its period far more steadily than the lock's own edges:
  // a period wrong by a hundredth puts the tenth cell before a quarter of a cell off.
  const std::size_t closed = run_.size() + (pending_ ? 1 : 0);
  if (closed == 0) return;
  const double period = (boundary_ - lock_start_) / static_cast<double>(closed);
  // Samples older than about half the history may be overwritten by the block in hand.
  const double reach = static_cast<double>(LevelHistory::kSize / 2) / std::max(period, 1.0) - static_cast<double>(closed);
  const int budget = static_cast<int>(std::min(reach, static_cast<double>(BitRun::kMaxBits - run_.size())));
  const int lead = budget > 0 ? CellsBefore(lock_start_, period, budget) : 0;
  run_.signal_before = reach > lead + kSignalBeforeReach && SignalBefore(history_, lock_start_ - lead * period, period);
  if (lead == 0) return;
  const auto n = static_cast<std::size_t>(lead);
  std::copy_backward(run_.bits.get(), run_.bits.get() + run_.count, run_.bits.get() + run_.count + n);
  std::copy_backward(run_.periods.get(), run_.periods.get() + run_.count, run_.periods.get() + run_.count + n);
  std::copy_backward(run_.margins.get(), run_.margins.get() + run_.count, run_.margins.get() + run_.count + n);
  std::fill_n(run_.bits.get(), n, std::uint8_t{0});
  std::fill_n(run_.periods.get(), n, static_cast<float>(period));
  std::fill_n(run_.margins.get(), n, 0.0f);
  std::copy_backward(run_.against.get(), run_.against.get() + run_.count, run_.against.get() + run_.count + n);
  std::fill_n(run_.against.get(), n, 0.0f);
  std::copy_backward(run_.strengths.get(), run_.strengths.get() + run_.count, run_.strengths.get() + run_.count + n);
  // Their strength: a square wave's level per sample over each cell, which stands for a zero
  // cell's boundaries; a head's first cell, whose pulse at its end the run holds, is sure.
  for (int i = 0; i < lead; ++i) {
    const double from = lock_start_ - (lead - i) * period;
    run_.strengths[static_cast<std::size_t>(i)] =
        JudgesByLevels() ? static_cast<float>(std::abs(history_.SumTo(from + period) - history_.SumTo(from)) / period)
                           : 0.25f;
  }
  run_.count += n;
  run_.start = lock_start_ - lead * period;
}

// Inline, with FollowStrength: called for every cell of a square wave.
inline void CellClock::SumHalves(double end, float& first, float& second) {
  const double middle = (boundary_ + end) / 2.0;
  const double at_middle = history_.SumTo(middle);
  // A cell mostly starts where the last one ended, whose sum there is known.
  const double at_start = boundary_ == sum_at_ ? sum_to_it_ : history_.SumTo(boundary_);
  const double at_end = history_.SumTo(end);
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
  if (JudgesByLevels()) {
    float first = 0.0f, second = 0.0f;
    SumHalves(end, first, second);
    if (pending_) {
      // The level at the pending cell's end, measured on both sides of the boundary.
      const float end_level = pending_second_half_ - first;
      // The level per sample, which a swipe's changing speed leaves as it is.
      const std::uint8_t bit = (end_level > 0.0f) != (start_level_ > 0.0f) ? 1 : 0;
      run_.Add(bit, pending_period_, pending_margin_, std::min(std::abs(start_level_), std::abs(end_level)) / pending_period_,
               HalvesAgainst(bit, pending_first_half_, pending_second_half_, pending_period_));
      start_level_ = -end_level;
    } else {
      start_level_ = first;
    }
    pending_ = true;
    pending_first_half_ = first;
    pending_second_half_ = second;
    pending_period_ = static_cast<float>(period_);
    pending_margin_ = std::max(margin, 0.0f);
  } else {
    const float bit_margin = std::max(has_mid_ ? std::min(margin, mid_margin_) : margin, 0.0f);
    run_.Add(has_mid_ ? 1 : 0, static_cast<float>(period_), bit_margin, bit_margin);
  }
  boundary_ = end;
  run_.end = end;
  has_mid_ = false;
  trouble_ = trouble_ * kTroubleDecay + (stray_in_cell_ ? 1.0f - kTroubleDecay : 0.0f);
  stray_in_cell_ = false;
  if (lead_open_ && run_.size() >= kLeadAfterCells) AddLead();
  if (weak_cells_ >= kWeakCellsToEnd || trouble_ > kTroubleLimit || period_ < kShortestPeriod ||
      run_.size() >= BitRun::kMaxBits) {
    EndRun();
  }
}

void CellClock::DropNoiseAtEnd() {
  while (run_.count > 0) {
    const double period = run_.periods[run_.count - 1];
    const double start = run_.end - period, middle = run_.end - period / 2.0;
    const double first = history_.SumTo(middle) - history_.SumTo(start);
    const double second = history_.SumTo(run_.end) - history_.SumTo(middle);
    if (std::abs(first + second) >= kNoiseCell * strength_ * period) {
      run_.ends_inside_cell = run_.ends_inside_cell || std::abs(second) < kBrokenCell * std::abs(first);
      return;
    }
    --run_.count;
    run_.end -= period;
  }
}

void CellClock::EndRun() {
  // The last cell's end level has only its own second half to tell it.
  if (pending_) {
    run_.Add((pending_second_half_ > 0.0f) != (start_level_ > 0.0f) ? 1 : 0, pending_period_, pending_margin_,
             std::min(std::abs(start_level_), std::abs(2.0f * pending_second_half_)) / pending_period_);
  }
  pending_ = false;
  early_open_ = false;
  if (lead_open_) AddLead();
  // Cells bridged at the end of a run lie beyond the signal's last edge: all but the first,
  // the last cell of the signal, whose end is no edge, are noise.
  const std::size_t noise = static_cast<std::size_t>(std::max({bridged_ - 1, weak_cells_, 0}));
  const std::size_t cells = run_.size();
  run_.count = cells > noise ? cells - noise : 0;
  for (std::size_t i = run_.count; i < cells; ++i) run_.end -= run_.periods[i];
  if (JudgesByLevels()) DropNoiseAtEnd();
  locked_ = false;
  bridged_ = 0;
  weak_cells_ = 0;
  sink_.OnRun(run_);
  run_.Clear();
  recent_count_ = 0;
}

}  // namespace stripread
