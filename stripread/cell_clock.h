// Turns the times of flux changes into F2F (biphase mark) bits. A change comes at every cell
// boundary and, for a one, once more mid-cell. The clock predicts the next boundary from the
// cell period it tracks, so that a hand's swipe, whose speed drifts, is followed: an edge
// within the first three quarters of a cell after the last boundary is the mid-cell change of
// a one, one later is the next boundary. Both the period and the boundary are smoothed over
// the last cells, so one edge's jitter moves neither far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stripread {

// The bits of one stretch of signal during which the clock stayed locked, with the tracked
// cell period (samples) and the timing margin of every bit. A margin is how far the bit's
// edges lay from the limits of their decision, as a share of a cell: 0.25 when they lay
// exactly where expected, 0 at a limit.
struct BitRun {
  double start = 0.0;  // time of the run's first edge, in samples
  double end = 0.0;    // time of its last boundary
  std::vector<std::uint8_t> bits;
  std::vector<float> periods;
  std::vector<float> margins;

  void Clear();
  std::size_t size() const { return bits.size(); }
};

// Receives each run when it ends.
class RunSink {
 public:
  virtual void OnRun(const BitRun& run) = 0;

 protected:
  ~RunSink() = default;
};

class CellClock {
 public:
  // Two strip streams of the longest kind, so that a swipe is whole in a run even after junk.
  static constexpr std::size_t kMaxRunBits = 2 * 8 * 2066 + 64;
  // Edges whose intervals must agree before the clock locks; a pilot has 32 or 96 cells, a
  // cut one at least 8 and the sync byte's 7 zeros.
  static constexpr int kLockIntervals = 8;

  explicit CellClock(RunSink& sink);

  void OnEdge(double time);
  // Ends the run when no edge came for a while before now (the end of a block of samples).
  void CheckGap(double now);
  // The recording ends at end.
  void Finish(double end);

 private:
  void TryLock(double time);
  void Emit(std::uint8_t bit, float margin);
  void EndRun(bool last_cell_complete);

  RunSink& sink_;
  BitRun run_;
  double recent_[kLockIntervals + 1] = {};
  int recent_count_ = 0;
  bool locked_ = false;
  double period_ = 0.0;
  double boundary_ = 0.0;  // smoothed time of the last cell boundary
  bool has_mid_ = false;
  float mid_margin_ = 0.25f;
  float trouble_ = 0.0f;  // decaying count of cells with stray edges
  bool stray_in_cell_ = false;
};

}  // namespace stripread
