#include "judge.h"

#include <cmath>
#include <cstdlib>

namespace stripread {
namespace {

// Cells of noise after the swipe that the clock took for cells before it let go, beyond those
// that it leaves out.
constexpr long kNoiseAfter = 2;
// The padded length ends the stream by itself: behind it, such noise up to what the reading's
// byte counts reach.
constexpr long kPaddedNoiseAfter = 12;
// Bits before the strip that a head landing on it or a codec's pre-echo can give.
constexpr long kLongestJunk = 24;

// Whether the reading accounts for the whole run: junk no longer than a head's landing, then a
// whole pilot, the sync byte, the image, the trail that the rule requires for its length, and
// the run's end within a cell or two of the trail's; a pilot or trail that the recording cut
// (cut_head, cut_tail) stands for the whole one. Read backwards, the run's end in time lies
// before the pilot.
Refusal Judge(const Reading& reading, bool ends_inside_cell) {
  const long head_junk = reading.reversed ? kNoiseAfter : kLongestJunk;
  if (reading.cut_head && reading.cut_tail) return Refusal::kBreaksOff;  // no whole end to tell its direction
  if (!reading.cut_tail && !WholeTail(reading, ends_inside_cell)) return Refusal::kBreaksOff;
  if (ends_inside_cell && reading.reversed && !reading.cut_head) return Refusal::kStartsInsidePilot;
  if (static_cast<long>(reading.JunkBits()) > head_junk || reading.HeadDeviation() > kPilotSlack) {
    return Refusal::kNoPilot;
  }
  if (reading.HeadDeviation() < -kPilotSlack && !reading.cut_head) return Refusal::kStartsInsidePilot;
  if (!reading.cut_tail && ZerosEndTheImage(reading)) {
    return reading.stream_bytes < strip_format::kPaddedLengthAfterSync ? Refusal::kPaddingEndsEarly
                                                                       : Refusal::kBreaksOff;
  }
  return Refusal::kNone;
}

// How far a whole reading's two ends lie from the strip's: in cells, at the pilot and behind
// the trail. Read the wrong way, a strip's pilot stands where its trail should, and a trail of
// five bytes behind an odd last byte looks like a pilot and the sync byte, one cell longer.
// An end that the recording cut has nothing to fit.
long Misfit(const Reading& reading) {
  return (reading.cut_head ? 0 : std::abs(reading.HeadDeviation())) + (reading.cut_tail ? 0 : std::abs(reading.TailDeviation()));
}

bool Cut(const Reading& reading) { return reading.cut_head || reading.cut_tail; }

// A swipe cut short by the recording, read backwards from the cut, may pass for a strip whose
// pilot the recording cut (zeros inside the image before a one bit): where the other way reads
// a whole pilot and the sync byte but no whole stream, which breaks off at that same end of
// the recording, that reading says why the swipe is refused.
bool BrokenAfterStart(const Verdict& verdict) {
  const Reading& r = *verdict.reading;
  return !verdict.whole() && r.found && !r.cut_head && r.near_pilot() && r.JunkBits() <= kPilotSlack;
}

// At least one of the two readings is whole: the one that fits better at its ends, when both
// are complete.
Verdict ChooseWhole(const Verdict& forward, const Verdict& backward) {
  Verdict taken = forward.whole() ? forward : backward;
  const Reading &f = *forward.reading, &b = *backward.reading;
  if (f.complete() && b.complete()) {
    const long forward_misfit = Misfit(f), backward_misfit = Misfit(b);
    if (forward_misfit != backward_misfit) return forward_misfit < backward_misfit ? forward : backward;
    if (!forward.whole() || !backward.whole() || f.bytes != b.bytes) taken.refusal = Refusal::kDirectionUnclear;
  }
  return taken;
}

// Neither reading is whole: the one with the strip's start, a pilot and the sync byte, says
// why; failing that, the better standing one.
Verdict ExplainRefusal(const Verdict& forward, const Verdict& backward) {
  const auto has_start = [](const Verdict& v) {
    return v.reading->found && v.refusal != Refusal::kNoPilot && v.refusal != Refusal::kStartsInsidePilot;
  };
  if (has_start(forward) != has_start(backward)) return has_start(forward) ? forward : backward;
  return Better(StandingOf(*backward.reading), StandingOf(*forward.reading)) ? backward : forward;
}

}  // namespace

bool WholeTail(const Reading& reading, bool ends_inside_cell) {
  const long after = reading.padded() ? kPaddedNoiseAfter : kNoiseAfter;
  const long tail_overrun = reading.reversed ? kLongestJunk : after;
  return reading.complete() && reading.TailDeviation() >= -kTrailShortfall &&
         reading.TailDeviation() <= tail_overrun && !(ends_inside_cell && !reading.reversed);
}

bool ZerosEndTheImage(const Reading& reading) {
  return !reading.padded() &&
         (reading.trailing_zero_bytes > 1 || (reading.trailing_zero_bytes == 1 && reading.TailDeviation() != 0));
}

Verdict ChooseReading(const Reading& forward, const Reading& backward, bool ends_inside_cell) {
  const Verdict f{&forward, Judge(forward, ends_inside_cell)};
  const Verdict b{&backward, Judge(backward, ends_inside_cell)};
  if ((f.whole() && forward.cut_head && BrokenAfterStart(b)) || (b.whole() && backward.cut_head && BrokenAfterStart(f))) {
    return f.whole() ? b : f;
  }
  if (f.whole() && b.whole() && Cut(forward) && Cut(backward)) {
    // Each way, the recording cut one end: a pilot the one way is a trail the other, and
    // neither end tells the direction.
    return Verdict{&forward, Refusal::kDirectionUnclear};
  }
  if (f.whole() || b.whole()) return ChooseWhole(f, b);
  return ExplainRefusal(f, b);
}

namespace {

void Refuse(Swipe& swipe, Refusal refusal) {
  if (!swipe.complete()) return;
  swipe.image.clear();
  swipe.refusal = refusal;
}

}  // namespace

void RefuseAcrossGap(Swipe& before, Swipe& after) {
  // The longest pause of a hand that goes on with the same swipe; a card swiped again is
  // drawn back first, which takes longer.
  constexpr double kLongestPause = 0.35;
  // How far the bit rates of the two pieces may differ: a hand slows down before it stops.
  constexpr double kSpeedChange = 0.25;
  const double gap = after.signal_start - before.end;
  // A card swiped again begins with its pilot and reads whole forwards. What follows a pause
  // mostly has no pilot where its signal begins (read forwards it is refused for that, or it
  // reads whole backwards); where zero bytes of the image stand there, it may break off.
  const bool swiped_again = after.complete() && !after.reversed;
  const bool no_pilot_first = (after.reversed && after.complete()) || after.refusal == Refusal::kNoPilot;
  const bool paused = gap < kLongestPause && std::abs(after.bit_rate - before.bit_rate) <= kSpeedChange * before.bit_rate &&
                      !swiped_again;
  if (!paused) return;
  // A strip before signal that may be a new swipe's, broken, stands.
  if (no_pilot_first) Refuse(before, before.tail_cut ? Refusal::kPaddingEndsEarly : Refusal::kBreaksOff);
  if (after.reversed) Refuse(after, Refusal::kBreaksOff);
}

bool Better(const Standing& a, const Standing& b) {
  if (a.complete != b.complete) return a.complete;
  if (!a.complete) return a.reach > b.reach;
  return a.finer > b.finer;
}

Standing StandingOf(const Reading& reading) {
  // Not found reaches nowhere, behind any found reading.
  return Standing{reading.complete(), reading.found ? reading.bits_after + 1 : 0,
                  {reading.aligned() ? 1.0 : 0.0, reading.whole_pilot() ? 1.0 : 0.0, reading.padded() ? 1.0 : 0.0,
                   -static_cast<double>(reading.trailing_zero_bytes), reading.reversed ? 0.0 : 1.0}};
}

Standing StandingOf(const Swipe& swipe) {
  return Standing{swipe.complete(), swipe.bytes_read,
                  {static_cast<double>(swipe.stream_bytes), swipe.mean_margin, 0.0, 0.0, 0.0}};
}

}  // namespace stripread
