// The check of a square wave's bit by its own two halves. The clock judges a cell by the levels
// at its two boundaries, each summed over the half cells on both sides; the cell's own halves
// witness the same bit once more: a one's halves have opposite signs (its mid-cell change), a
// zero's the same. Noise that turns a half mostly leaves it near zero; a click, or a cell that
// a filter moved, turns it at full strength while the boundaries' levels stay strong.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stripread {

// How strongly a bit's own halves (sums first_half and second_half over a cell of period
// samples) read the other bit: where they do, the weaker of them as a level per sample at a
// boundary, to be set against the strength of the boundaries' decision; 0 where they agree.
inline float HalvesAgainst(std::uint8_t bit, float first_half, float second_half, float period) {
  const std::uint8_t halves_say = (first_half > 0.0f) != (second_half > 0.0f) ? 1 : 0;
  return halves_say == bit ? 0.0f : 2.0f * std::min(std::abs(first_half), std::abs(second_half)) / period;
}

}  // namespace stripread
