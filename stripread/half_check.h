// The check of a square wave's bit by its own two halves. The clock judges a cell by the levels
// at its two boundaries, each summed over the half cells on both sides; the cell's own halves
// witness the same bit once more: a one's halves have opposite signs (its mid-cell change), a
// zero's the same. Noise that turns a half leaves it near zero; a click, or a cell that a
// filter moved, turns it at full strength while the boundaries' levels stay strong.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stripread {

// The strength of a bit judged by its boundaries' levels (strength, per sample), less what its
// own halves (sums first_half and second_half over a cell of period samples) say against it:
// where they read the other bit, the weaker of them, as a level per sample at a boundary.
inline float CheckedByHalves(std::uint8_t bit, float strength, float first_half, float second_half, float period) {
  const std::uint8_t halves_say = (first_half > 0.0f) != (second_half > 0.0f) ? 1 : 0;
  if (halves_say == bit) return strength;
  const float against = 2.0f * std::min(std::abs(first_half), std::abs(second_half)) / period;
  return std::max(strength - against, 0.0f);
}

}  // namespace stripread
