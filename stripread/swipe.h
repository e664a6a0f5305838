// A swipe found in a recording: where it lies, how it was read and the card image it gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cell_clock.h"

namespace stripread {

// Why a swipe gives no card image. The strip holds no check data, so its layout, whole from
// one end to the other, is all that tells a right reading from a wrong one: a swipe that is
// not whole is refused rather than guessed at.
enum class Refusal {
  kNone,
  kBreaksOff,          // the stream ends within a byte, or before a trail
  kStartsInsidePilot,  // fewer zeros before the sync byte than a whole pilot gives
  kNoPilot,            // no pilot where the signal begins (junk before it, or too many zeros)
  kPaddingEndsEarly,   // a short image's zero padding stops before the padded length
  kDirectionUnclear,   // read forwards and backwards, both ends fit equally well
};

struct Swipe {
  double start = 0.0;  // seconds from the recording's start
  double end = 0.0;
  bool reversed = false;
  double bit_rate = 0.0;         // bits per second, over the strip stream
  double speed_variation = 0.0;  // half the spread of the cell period, as a share of its mean
  double mean_margin = 0.0;
  // How sure the weakest decision of a bit behind the sync byte was: 1 when it lay as far from
  // its limit as the stream's bits on the mean, 0 at the limit where noise alone decides it.
  double confidence = 0.0;
  std::size_t stream_bytes = 0;  // bytes after the sync byte, trail included
  // Of a complete swipe: the bits after the sync byte and their margins, for readings of the
  // same swipe to be joined bit by bit.
  std::vector<std::uint8_t> stream_bits;
  std::vector<float> stream_margins;
  std::vector<std::uint8_t> image;  // empty when the swipe breaks off
  std::size_t bytes_read = 0;       // whole bytes after the sync byte
  Refusal refusal = Refusal::kNone;  // why the image is empty

  bool complete() const { return !image.empty(); }
};

// The fewest zero bits before the sync byte's one bit: a pilot cut to 8 bits, the sync
// byte's own 7 zeros, less the cell that a cut recording starts in the middle of, less 2.
constexpr std::size_t kLeastZerosBeforeSync = 12;

// Reads a run of bits as a strip stream, in the order it was swiped or reversed, whichever
// fits the strip's layout better. Nothing when it holds no pilot and sync byte.
std::optional<Swipe> FindSwipe(const BitRun& run, double sample_rate);

// Joins the other complete readings of the same swipe (same length and direction; others are
// left out) into swipe bit by bit: a bit takes the value that more readings give, or on a
// tie the one whose readings' margins sum higher; the image is read again from the bits.
void JoinReadings(Swipe& swipe, const std::vector<const Swipe*>& others);

}  // namespace stripread
