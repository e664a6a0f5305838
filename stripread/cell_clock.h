// Turns the times of flux changes into F2F (biphase mark) bits. A change comes at every cell
// boundary and, for a one, once more mid-cell. The clock predicts the next boundary from the
// cell period it tracks, so that a hand's swipe, whose speed drifts, is followed: an edge
// within the first three quarters of a cell after the last boundary is a mid-cell change, one
// near the predicted boundary is the boundary. Both the period and the boundary are smoothed
// over the last cells, so one edge's jitter moves neither far.
//
// A square wave's bits are not judged by the mid-cell edge alone: with the samples of the
// recording at hand, the level at each boundary is measured as the sum over the half cells
// on both sides of it (the level turns there, so the later half counts negated): a matched
// filter over a whole cell's samples, far steadier in noise than one crossing. A cell is a
// one when the level at its end is the opposite of the level at its start: the mid-cell
// change turned it. A boundary whose edge noise hid is bridged by the clock's prediction.
// Head pulses, whose levels say nothing, are judged by the mid-cell edge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace stripread {

// The bits of one stretch of signal during which the clock stayed locked, with the tracked
// cell period (samples) and the margin of every bit. A margin is how far the bit's edges lay
// from the limits of their decision, as a share of a cell: 0.25 when they lay exactly where
// expected, 0 at a limit or where no edge was seen; for a square wave also no more than a
// quarter of the second half's level against the first's.
struct BitRun {
  // Two strip streams of the longest kind, so that a swipe is whole in a run even after junk.
  static constexpr std::size_t kMaxBits = 2 * 8 * 2066 + 64;

  double start = 0.0;  // time of the run's first edge, in samples
  double end = 0.0;    // time of its last boundary
  // Room for the longest run and the square wave's last cell, which still waits when the
  // clock ends a run at kMaxBits; taken once and filled by index, so that a bit, which every
  // cell gives, costs its three stores. Left uninitialised: pages no run reached stay unused.
  static constexpr std::size_t kRoom = kMaxBits + 1;
  std::unique_ptr<std::uint8_t[]> bits = std::make_unique_for_overwrite<std::uint8_t[]>(kRoom);
  std::unique_ptr<float[]> periods = std::make_unique_for_overwrite<float[]>(kRoom);
  std::unique_ptr<float[]> margins = std::make_unique_for_overwrite<float[]>(kRoom);
  // How far each bit's decision lay from its limit (0): for a square wave, the weaker of the
  // levels at its two boundaries; for pulses, its timing margin. Only against the swipe's
  // other bits does it say how sure the decision was.
  std::unique_ptr<float[]> strengths = std::make_unique_for_overwrite<float[]>(kRoom);
  // For a square wave: how strongly the bit's own halves read the other bit (half_check.h).
  std::unique_ptr<float[]> against = std::make_unique_for_overwrite<float[]>(kRoom);
  std::size_t count = 0;
  // The signal broke off inside the run's last cell: its second half holds far less of the
  // level than its first. A strip ends with a whole zero cell (the trail's, or read backwards
  // the pilot's); a swipe cut short, anywhere.
  bool ends_inside_cell = false;
  // The recording stopped while the run went on: what was swiped after it is not in the run.
  bool reaches_recording_end = false;
  // Signal as strong as the run's lay well before its first cell (lead_check.h).
  bool signal_before = false;
  // Whether the strengths are levels (a square wave's) or timing margins (head pulses'): the
  // two do not compare. The clock's way of judging bits, set once for all its runs (Clear
  // leaves it).
  bool by_levels = false;
  // Some of the run's samples went through the hum filter (hum_filter.h), which fills a dropout
  // with a faint echo of the signal around it: a level that is no noise's and no strip's.
  bool hum_filtered = false;

  void Clear() {
    start = end = 0.0;
    count = 0;
    ends_inside_cell = false;
    reaches_recording_end = false;
    signal_before = false;
    hum_filtered = false;
  }
  void Add(std::uint8_t bit, float period, float margin, float strength, float halves_against = 0.0f) {
    bits[count] = bit;
    periods[count] = period;
    margins[count] = margin;
    strengths[count] = strength;
    against[count] = halves_against;
    ++count;
  }
  std::size_t size() const { return count; }
};

// Receives each run when it ends.
class RunSink {
 public:
  virtual void OnRun(const BitRun& run) = 0;

 protected:
  ~RunSink() = default;
};

// The running sum of the latest samples of a recording, each less the signal's midline,
// indexed by the sample's position modulo their count (a power of two): the sum of the levels
// over any stretch is then a difference of two entries, whatever the stretch's length.
struct LevelHistory {
  static constexpr std::size_t kSize = 1 << 14;
  static constexpr std::size_t kMask = kSize - 1;
  std::vector<double> sums = std::vector<double>(kSize, 0.0);

  // The sum of the levels from the start of the recording to time t, where sample k holds
  // its level from k - 1/2 to k + 1/2 (an edge between two samples is found half way).
  double SumTo(double t) const {
    const double shifted = std::max(t + 0.5, 0.0);
    // A signed integer, which the processor converts to and from in one step each.
    const auto whole = static_cast<std::int64_t>(shifted);
    const auto k = static_cast<std::size_t>(whole);
    const double before = k > 0 ? sums[(k - 1) & kMask] : 0.0;
    return before + (shifted - static_cast<double>(whole)) * (sums[k & kMask] - before);
  }
};

class CellClock {
 public:
  // Edges whose intervals must agree before the clock locks; a pilot has 32 or 96 cells, a
  // cut one at least 8 and the sync byte's 7 zeros.
  static constexpr int kLockIntervals = 8;

  // history: the levels of the recording's samples, which judge a square wave's bits when
  // judge_by_levels (not for pulses, whose mid-cell edge judges them) and tell every clock
  // how a swipe begins. shortest_lock_period: the shortest cell (samples) that the clock
  // locks onto, for edges found after a moving average that wipes out the half cells of
  // shorter ones; longest_lock_period: the longest.
  CellClock(RunSink& sink, const LevelHistory& history, bool judge_by_levels, double shortest_lock_period,
            double longest_lock_period);

  // The longest cell of any strip (seconds): stripwave's slowest, 375 µs at 32000 Hz, swiped
  // at less than half the speed. Mains hum crosses its midline at equal intervals too, every
  // 10 or 8.3 ms (a third of that for its third harmonic); a clock locked onto it would take
  // a whole pilot for stray edges within one of its cells and miss the swipe's start.
  static constexpr double kLongestCellSeconds = 0.0015;

  // Takes the times of the edges of a block of samples, in order; in one loop, into which the
  // compiler draws the work of an edge.
  void OnEdges(const double* times, std::size_t count);
  // Whether the hum filter took the samples of the block whose edges come next.
  void SetHumFiltered(bool filtered) {
    run_.hum_filtered = run_.hum_filtered || filtered;
    filtered_lately_ = filtered || filtered_block_;
    filtered_block_ = filtered;
  }
  // Ends the run when no edge came for a while before now (the end of a block of samples).
  void CheckGap(double now);
  // The recording ends at end.
  void Finish(double end);
  // The earliest time that a run still to come may start at (infinity when none is begun).
  double EarliestOpen() const;
  // The cell period of the swipe being read: of a run as long as a pilot and the sync byte,
  // infinity when there is none.
  double SwipePeriod() const {
    return locked_ && run_.size() >= kLeadAfterCells ? period_ : std::numeric_limits<double>::infinity();
  }
  double ShortestLockPeriod() const { return shortest_lock_period_; }
  // Whether the clock is reading a run, rather than waiting for edges to lock onto.
  bool Locked() const { return locked_; }

 private:
  void OnEdge(double time);
  // Closes the cell at an edge d after the last boundary, which the prediction follows part way.
  void TakeBoundary(double d);
  // Closes the cell at the early edge that waits, if one does.
  void TakeEarlyBoundary();
  void TryLock(double time);
  // The zero cells of the strip before a lock's first boundary at first, at most budget.
  int CellsBefore(double first, double period, int budget) const;
  // Puts the zero cells before the lock at the run's start, so that it holds the whole pilot
  // (read backwards, the pilot and a trail of five bytes behind an odd last byte differ by
  // one cell): the first cell has no edge at its start when a square wave rises from silence
  // to the level it starts at, a head's first pulse is at its end, and noise hides more.
  void AddLead();
  // Ends the cell that began at the last boundary at end.
  void CloseCell(double end, float margin);
  // Sums the levels of the two halves of the cell from the last boundary to end.
  void SumHalves(double end, float& first, float& second);
  // Follows the cells' mean level, and counts the cells far below it.
  void FollowStrength(float strength);
  // Drops the cells at the run's end whose level over the whole cell is weak: noise after the
  // swipe that the clock took for cells before it let go, or in the bridged cells. A strip ends
  // in zero cells (the trail's, or read backwards the pilot's), whose level holds over the cell.
  void DropNoiseAtEnd();
  void EndRun();

  // Whether the levels judge the bits: kept in the run, which hands it on with them.
  bool JudgesByLevels() const { return run_.by_levels; }

  RunSink& sink_;
  const LevelHistory& history_;
  double shortest_lock_period_;
  double longest_lock_period_;
  BitRun run_;
  // The times of the latest edges before a lock, in a ring: the oldest of recent_count_ is
  // Recent(0).
  static constexpr unsigned kRecentMask = 15;
  double Recent(int i) const { return recent_[(recent_end_ - static_cast<unsigned>(recent_count_ - i)) & kRecentMask]; }
  double recent_[kRecentMask + 1] = {};
  unsigned recent_end_ = 0;
  int recent_count_ = 0;
  bool locked_ = false;
  // Whether the hum filter took the latest block, and whether it took that one or the one
  // before (where a lock's first edges and the cells before it may lie).
  bool filtered_block_ = false;
  bool filtered_lately_ = false;
  // The cells before a lock are added once the run has this many, whose period is steadier
  // than the lock's (the pilot and sync byte's zeros lie within the history still).
  static constexpr std::size_t kLeadAfterCells = 48;
  double lock_start_ = 0.0;  // the lock's first boundary
  bool lead_open_ = false;   // its cells before are still to be added
  double period_ = 0.0;
  double boundary_ = 0.0;  // smoothed time of the last cell boundary
  double sum_at_ = -1.0;   // the end of the last cell whose levels were summed,
  double sum_to_it_ = 0.0;  // and the sum of the levels up to it
  bool has_mid_ = false;
  bool early_open_ = false;  // an edge early before the predicted boundary waits for the next
  double early_ = 0.0;
  float mid_margin_ = 0.25f;
  // A square wave's cell waits for the next one's first half, which measures its end level.
  bool pending_ = false;
  float pending_first_half_ = 0.0f;
  float pending_second_half_ = 0.0f;
  float pending_period_ = 0.0f;
  float pending_margin_ = 0.0f;
  float start_level_ = 0.0f;  // the level measured at the pending cell's start boundary
  float strength_ = 0.0f;              // mean level of the recent cells
  int weak_cells_ = 0;                 // cells in a row far below that: the signal has ended
  int bridged_ = 0;       // boundaries in a row that the prediction bridged
  float trouble_ = 0.0f;  // decaying count of cells with stray or missing edges
  bool stray_in_cell_ = false;
};

}  // namespace stripread
