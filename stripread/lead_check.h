// Whether a strip's signal began where a clock's run begins: a strip is swiped from silence
// (or a head's landing on it, a few cells of junk), so signal as strong as the run's own well
// before its first cell is another signal over the strip's start, or the strip going on beyond
// it: the run does not hold that end of the strip.
#pragma once

#include <cmath>

#include "cell_clock.h"

namespace stripread {

// The cells before a run that SignalBefore looks at: behind the longest junk of a head's
// landing, a byte.
inline constexpr int kSignalBeforeJunkCells = 24;
inline constexpr int kSignalBeforeCells = 8;
// How far before start the check reaches, in cells: the history must still hold them.
inline constexpr int kSignalBeforeReach = kSignalBeforeJunkCells + kSignalBeforeCells;

// Whether the cells from 24 to 32 cells of period before start (the longest junk of a head's
// landing, and a byte) hold half the level of the run's first 8 cells or more. A cell's level
// is that at its start, summed over the half cells on both sides (the later one negated), as
// a flux change gives it: what a slow signal (the rest of mains hum behind its filter) leaves
// the same on both sides does not count.
inline bool SignalBefore(const LevelHistory& history, double start, double period) {
  constexpr int kCells = kSignalBeforeCells;
  constexpr int kJunkCells = kSignalBeforeJunkCells;
  const auto level = [&history, period](double at) {
    const double half = period / 2.0;
    return std::abs(2.0 * history.SumTo(at) - history.SumTo(at - half) - history.SumTo(at + half));
  };
  double run_level = 0.0, before = 0.0;
  for (int i = 0; i < kCells; ++i) {
    run_level += level(start + i * period);
    before += level(start - (kJunkCells + kCells - i) * period);
  }
  return before >= 0.5 * run_level;
}

}  // namespace stripread
