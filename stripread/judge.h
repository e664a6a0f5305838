// Judging readings: whether a reading accounts for the whole run as a strip (a pilot, the sync
// byte, the image and the trail its length requires, and nothing else but a little junk or
// noise at the ends), which of a run's two readings, forwards and backwards, stands for the
// swipe and why it is refused, and the one ranking of two readings of the same signal.
#pragma once

#include <array>
#include <cstddef>

#include "reading.h"
#include "swipe.h"

namespace stripread {

// Whether the run ends with the trail that the rule requires for the image's length, within a
// cell or two of its end, with a whole last cell. Read backwards, the run's start in time, where
// a head lands, lies behind the trail.
bool WholeTail(const Reading& reading, bool ends_inside_cell);

// Zero bytes at the end of an image behind the short trail: zero padding that stops short
// looks the same, and so does a swipe that breaks off behind a run of zero bytes inside the
// image. More than one, or one where the run does not end exactly with the trail, are taken
// for that (a card ends in two zero bytes once in 65536).
bool ZerosEndTheImage(const Reading& reading);

// The reading taken for a swipe, and why the swipe gives no image (kNone: it gives one).
struct Verdict {
  const Reading* reading = nullptr;
  Refusal refusal = Refusal::kNone;

  bool whole() const { return refusal == Refusal::kNone; }
};

// Of a run read forwards and backwards: the reading that fits better at its ends, when both
// parse as a stream (read the wrong way, a stream can parse and even be whole, one cell off at
// each end, when the right way lost or gained a cell or two at its ends; a reading that fits no
// better than the other way's leaves the direction open); when neither is whole, the one that
// says best why the swipe is refused.
Verdict ChooseReading(const Reading& forward, const Reading& backward, bool ends_inside_cell);

// Of two swipes one after the other in a recording (before, then after), refuses what the
// gap between them shows not to be a strip. A hand that stops
// for a moment inside the strip and goes on leaves two runs, the second beginning within a
// pause of the first's end, at about its speed, with no pilot: the first breaks off, or,
// behind five zero bytes inside the image, passes for a shorter card or one whose padding
// stopped early; the second, read backwards, starts with the strip's trail, which passes for
// a pilot, and ends where the hand stopped, which a run of zero bytes there makes look like a
// trail.
void RefuseAcrossGap(Swipe& before, Swipe& after);

// Where a reading stands against another of the same signal: a complete reading before an
// incomplete one; of two incomplete ones, the one that reached further; of two complete ones,
// the first of their finer points that differs, the larger being the better.
struct Standing {
  bool complete = false;
  std::size_t reach = 0;
  std::array<double, 5> finer{};
};

// Whether a stands before b.
bool Better(const Standing& a, const Standing& b);

// A run's reading in one direction, against the other direction's: found before not found,
// then the longer reading of a stream with no end; of two with an end, a whole number of bytes
// before a broken one (read backwards, the sync byte is some one bit of the image), a whole
// pilot before the sync byte (read backwards, the trail stands there), the padded length before
// any other, fewer zero bytes at the image's end (read backwards, a strip's pilot looks like a
// long run of zero bytes there), then the order of the swipe. Only to say why a swipe is
// refused: which reading is taken is decided by the structure of both ends.
Standing StandingOf(const Reading& reading);

// A reader's swipe, against another reader's of the same stretch: of two broken ones, the one
// read further; of two complete ones, the longer strip stream (the trail rule held over more
// bytes), then the one whose edges lay closer to where expected.
Standing StandingOf(const Swipe& swipe);

}  // namespace stripread
