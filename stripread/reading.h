// The bits and bytes of a candidate swipe: a run's cells in swipe order or reversed, and the
// strip stream read from a sync byte on, up to where the trail rule lets it end (or, where the
// recording or the padding stopped short, up to the image's last non-zero byte). What the
// reading is worth is judged elsewhere (judge.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cell_clock.h"
#include "strip_format.h"

namespace stripread {

// Cells that a run may lack or hold more of at its start, before the pilot: the first cell,
// whose start is no edge when the signal rises from silence to the level it starts at, and
// cells of a head landing on the strip.
constexpr long kPilotSlack = 2;
// Cells that a run may lack behind the trail (the last, whose end is no edge).
constexpr long kTrailShortfall = 1;

// The cells of a run that hold the swipe's signal, from first to before end.
struct SignalSpan {
  std::size_t first = 0;
  std::size_t end = 0;
};

// The bits of a run's signal span, in swipe order or reversed.
class OrientedBits {
 public:
  OrientedBits(const BitRun& run, SignalSpan span, bool reversed) : run_(run), span_(span), reversed_(reversed) {}
  std::size_t size() const { return span_.end - span_.first; }
  std::size_t RunIndex(std::size_t i) const { return reversed_ ? span_.end - 1 - i : span_.first + i; }
  std::uint8_t operator[](std::size_t i) const { return i < size() ? At(i) : 0; }
  // A bit within the run.
  std::uint8_t At(std::size_t i) const { return run_.bits[RunIndex(i)]; }

 private:
  const BitRun& run_;
  SignalSpan span_;
  bool reversed_;
};

// One way of reading a run: the bits in swipe order or reversed.
struct Reading {
  bool found = false;
  bool reversed = false;
  std::size_t sync = 0;        // position of the sync byte's one bit
  std::size_t zeros_before = 0;
  std::size_t bits_after = 0;  // bits behind it in the run
  std::size_t stream_bytes = 0;
  std::size_t image_length = 0;  // 0: no stream end found
  std::size_t trailing_zero_bytes = 0;
  std::vector<std::uint8_t> bytes;
  // The recording started inside the pilot: fewer zeros
  // before the sync byte than a whole pilot gives, which carries no data.
  bool cut_head = false;
  // The recording stopped inside the trail, or the padding stopped early: the image is
  // the bytes up to the last non-zero one.
  bool cut_tail = false;

  // Bits in the run behind the stream's end (fewer than none: the stream lacks them).
  long TailDeviation() const { return static_cast<long>(bits_after) - static_cast<long>(8 * stream_bytes); }
  // Zero bits before the sync byte's one bit beyond those of the nearest whole pilot and the
  // sync byte's seven (fewer than none: the swipe starts inside the pilot).
  long HeadDeviation() const {
    const auto zeros = static_cast<long>(zeros_before);
    const auto pilot = [](bool longerpilot) { return static_cast<long>(8 * strip_format::PilotLength(longerpilot) + 7); };
    return zeros >= (pilot(false) + pilot(true)) / 2 ? zeros - pilot(true) : zeros - pilot(false);
  }
  // As many zeros before the sync byte's one bit as a pilot and the sync byte give, give or
  // take the cells a run may lack or hold more of.
  bool near_pilot() const { return std::abs(HeadDeviation()) <= kPilotSlack; }
  // Bits before the pilot's zeros.
  std::size_t JunkBits() const { return sync - zeros_before; }

  bool complete() const { return image_length > 0; }
  bool padded() const { return stream_bytes == strip_format::kPaddedLengthAfterSync; }
  // A whole number of bytes behind the sync byte, give or take the one cell that a run can
  // lack at either end (the cell before the first edge of a recording is never seen).
  bool aligned() const {
    const std::size_t bits = 8 * stream_bytes;
    return bits_after + 1 >= bits && bits_after <= bits + 1;
  }
  // Zero bits before the sync byte's one bit as many as a whole pilot and the sync byte's
  // seven give (less the first cell, whose start is no edge).
  bool whole_pilot() const {
    for (const bool longerpilot : {false, true}) {
      const std::size_t zeros = 8 * strip_format::PilotLength(longerpilot) + 7;
      if (zeros_before == zeros || zeros_before + 1 == zeros) return true;
    }
    return false;
  }
  // As many zero bits before the sync byte's one bit as a short pilot gives, or more.
  bool pilot_or_more() const { return zeros_before + 1 >= 8 * strip_format::PilotLength(false) + 7; }
};

// The stream behind a sync byte whose one bit is at sync, after zeros zero bits: the nearest
// whole number of bytes behind it, or a neighbour, whose end the trail rule allows.
Reading ReadAfterSync(const OrientedBits& bits, bool reversed, std::size_t sync, std::size_t zeros);

// Reads the image of a stream cut behind it, up to the last non-zero byte: a trail that the
// recording cut (tail_at_edge), with at least three zero bytes (the least trail of any strip)
// and less than a whole trail behind that byte; or a short image's padding that stopped early,
// the recording or the head's contact ending there, with at least a whole trail's zero bytes.
// Otherwise a stream that fails the trail rule broke off behind zero bytes inside its image,
// and the reading is left as it was.
void ReadCutTail(Reading& reading, const OrientedBits& bits, bool tail_at_edge);

// The image of a stream cut behind it, with at least three zero bytes there: the bytes up to
// the last non-zero one; 0 when fewer zero bytes follow it.
std::size_t CutTailImageLength(std::span<const std::uint8_t> after_sync);

}  // namespace stripread
