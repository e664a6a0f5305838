#include "swipe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "strip_format.h"

namespace stripread {
namespace {

constexpr std::size_t kMaxBytesAfterSync = strip_format::kMaxImageLength + strip_format::kShortTrailLength;

// Cells that a run may lack or hold more of at its start, before the pilot: the first cell,
// whose start is no edge when the signal rises from silence to the level it starts at, and
// cells of a head landing on the strip.
constexpr long kPilotSlack = 2;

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

void Pack(const OrientedBits& bits, std::size_t first, std::size_t count, std::vector<std::uint8_t>& bytes) {
  bytes.assign(count, 0);
  // Bytes wholly within the run are read without testing each bit against the run's end:
  // that test was most of the work of packing a reading's stream.
  const std::size_t within = first < bits.size() ? std::min(count, (bits.size() - first) / 8) : 0;
  for (std::size_t byte = 0; byte < count; ++byte) {
    std::uint8_t value = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const std::size_t i = first + byte * 8 + bit;
      value = static_cast<std::uint8_t>(value << 1 | (byte < within ? bits.At(i) : bits[i]));
    }
    bytes[byte] = value;
  }
}

// The stream behind a sync byte whose one bit is at sync, after zeros zero bits.
Reading ReadFrom(const OrientedBits& bits, bool reversed, std::size_t sync, std::size_t zeros) {
  Reading reading;
  reading.reversed = reversed;
  reading.found = true;
  reading.sync = sync;
  reading.zeros_before = zeros;
  reading.bits_after = bits.size() - reading.sync - 1;
  // The run may lack the last cell or two of the trail, or hold a bit of noise behind it:
  // the nearest whole byte count first, then its neighbours.
  const std::size_t nearest = (reading.bits_after + 4) / 8;
  // Each count tried is the start of the longest: packed once.
  std::vector<std::uint8_t> bytes;
  Pack(bits, reading.sync + 1, std::min(nearest + 1, kMaxBytesAfterSync), bytes);
  for (const int shift : {0, -1, 1, -2}) {
    if (shift < 0 && nearest < static_cast<std::size_t>(-shift)) continue;
    const std::size_t count = nearest + static_cast<std::size_t>(static_cast<long>(shift));
    if (count == 0 || count > kMaxBytesAfterSync) continue;
    const std::size_t length = strip_format::ImageLengthAfterSync(std::span(bytes).first(count));
    if (length == 0) continue;
    reading.stream_bytes = count;
    reading.image_length = length;
    bytes.resize(length);
    reading.bytes = std::move(bytes);
    const auto last = std::find_if(reading.bytes.rbegin(), reading.bytes.rend(), [](std::uint8_t b) { return b != 0; });
    reading.trailing_zero_bytes = static_cast<std::size_t>(last - reading.bytes.rbegin());
    return reading;
  }
  reading.stream_bytes = std::min(reading.bits_after / 8, kMaxBytesAfterSync);
  return reading;
}

// The sync byte is the first one bit after a dozen zeros, unless that one lacks a whole
// pilot before it and a later one has a pilot's zeros or more, which start within a byte of
// it: cells before the pilot (a codec's pre-echo, a head landing on the strip) read as zeros
// and a one or two, and may add a zero or two to the pilot's. The later one must give as
// good a stream (an end, a whole number of bytes).
Reading Read(const BitRun& run, SignalSpan span, bool reversed) {
  constexpr std::size_t kJunkBits = 8;
  const OrientedBits bits(run, span, reversed);
  Reading reading;
  reading.reversed = reversed;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == 0) {
      ++zeros;
      continue;
    }
    if (!reading.found) {
      if (zeros >= kLeastZerosBeforeSync) reading = ReadFrom(bits, reversed, i, zeros);
    } else {
      // Not beyond a sync byte with a pilot's zeros before it: read backwards, zero bytes at an
      // image's start would pass for a longer pilot.
      if (reading.near_pilot() || i - zeros > reading.sync + kJunkBits) break;
      if (zeros >= kLeastZerosBeforeSync) {
        Reading later = ReadFrom(bits, reversed, i, zeros);
        if (later.pilot_or_more() && (later.complete() || !reading.complete()) && (later.aligned() || !reading.aligned())) {
          reading = std::move(later);
          break;
        }
      }
    }
    zeros = 0;
  }
  return reading;
}

// Which of two readings fits the strip's layout better: a stream end before none, a whole
// number of bytes before a broken one (read backwards, the sync byte is some one bit of the
// image), a whole pilot before the sync byte (read backwards, the trail stands there), the
// padded length before any other, then fewer zero bytes at the image's end
// (read backwards, a strip's pilot looks like a long run of zero bytes there), then the
// order of the swipe. Only to say why a swipe is refused: which reading is taken is decided
// by the structure of both ends (Judge, Misfit).
bool Better(const Reading& a, const Reading& b) {
  if (a.found != b.found) return a.found;
  if (a.complete() != b.complete()) return a.complete();
  if (!a.complete()) return a.bits_after > b.bits_after;
  if (a.aligned() != b.aligned()) return a.aligned();
  if (a.whole_pilot() != b.whole_pilot()) return a.whole_pilot();
  if (a.padded() != b.padded()) return a.padded();
  if (a.trailing_zero_bytes != b.trailing_zero_bytes) return a.trailing_zero_bytes < b.trailing_zero_bytes;
  return !a.reversed;
}

// Cells that a run may lack behind the trail (the last, whose end is no edge).
constexpr long kTrailShortfall = 1;
// Cells of noise after the swipe that the clock took for cells before it let go, beyond those
// that it leaves out.
constexpr long kNoiseAfter = 2;
// The padded length ends the stream by itself: behind it, such noise up to what the reading's
// byte counts reach.
constexpr long kPaddedNoiseAfter = 12;
// Bits before the strip that a head landing on it or a codec's pre-echo can give.
constexpr long kLongestJunk = 24;

// Whether the run ends with the trail that the rule requires for the image's length, within a
// cell or two of its end, with a whole last cell. Read backwards, the run's start in time, where
// a head lands, lies behind the trail.
bool WholeTail(const Reading& reading, bool ends_inside_cell) {
  const long after = reading.padded() ? kPaddedNoiseAfter : kNoiseAfter;
  const long tail_overrun = reading.reversed ? kLongestJunk : after;
  return reading.complete() && reading.TailDeviation() >= -kTrailShortfall &&
         reading.TailDeviation() <= tail_overrun && !(ends_inside_cell && !reading.reversed);
}

// Zero bytes at the end of an image behind the short trail: zero padding that stops short
// looks the same, and so does a swipe that breaks off behind a run of zero bytes inside the
// image. More than one, or one where the run does not end exactly with the trail, are taken
// for that (a card ends in two zero bytes once in 65536).
bool ZerosEndTheImage(const Reading& reading) {
  return !reading.padded() &&
         (reading.trailing_zero_bytes > 1 || (reading.trailing_zero_bytes == 1 && reading.TailDeviation() != 0));
}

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

// Where a run's ends meet the recording's: a strip that the recorder cut there (it started a
// moment after the swipe, or stopped before its end) lacks only what lay beyond.
struct RecordingEdges {
  bool at_start = false;
  bool at_end = false;
};

// Reads the image of a stream cut behind it, up to the last non-zero byte: a trail that the
// recording cut (tail_at_edge), with at least three zero bytes (the least trail of any strip)
// and less than a whole trail behind that byte; or a short image's padding that stopped early,
// the recording or the head's contact ending there, with at least a whole trail's zero bytes.
// Otherwise a stream that fails the trail rule broke off behind zero bytes inside its image.
void ReadCutTail(Reading& reading, const OrientedBits& bits, bool tail_at_edge) {
  const std::size_t begin = reading.sync + 1;
  std::size_t end = bits.size();
  while (end > begin && bits.At(end - 1) == 0) --end;
  if (end == begin) return;
  const std::size_t length = (end - begin + 7) / 8;
  if (length > strip_format::kMaxImageLength || 8 * length > reading.bits_after) return;  // its last byte cut
  const std::size_t zero_bits = reading.bits_after - 8 * length;
  const bool trail_cut = tail_at_edge && zero_bits >= 8 * 3 &&
                         zero_bits + kTrailShortfall < 8 * strip_format::kShortTrailLength;
  const bool padding_cut = length <= strip_format::kLongestPaddedImage &&
                           zero_bits >= 8 * strip_format::kShortTrailLength &&
                           length + zero_bits / 8 < strip_format::kPaddedLengthAfterSync;
  if (!trail_cut && !padding_cut) return;
  Pack(bits, begin, length, reading.bytes);
  reading.image_length = length;
  reading.stream_bytes = length + zero_bits / 8;
  reading.trailing_zero_bytes = 0;
  reading.cut_tail = true;
}

// The image of a stream cut behind it, with at least three zero bytes there: the bytes up to
// the last non-zero one; 0 when fewer zero bytes follow it.
std::size_t CutTailImageLength(std::span<const std::uint8_t> after_sync) {
  const auto last = std::find_if(after_sync.rbegin(), after_sync.rend(), [](std::uint8_t b) { return b != 0; });
  const auto zero_bytes = static_cast<std::size_t>(last - after_sync.rbegin());
  return last == after_sync.rend() || zero_bytes < 3 ? 0 : after_sync.size() - zero_bytes;
}

// The fewest zeros before the sync byte's one bit of a pilot that the recording cut: half a
// pilot and the sync byte's seven, give or take the cells a run may lack. Before a one bit at a
// byte's end, fewer are often zero bytes inside an image that the recording started in.
constexpr std::size_t kLeastCutPilotZeros = 8 * strip_format::kShortPilotLength / 2 + 7 - kPilotSlack;

// Lets a reading's ends be cut: a pilot shorter than a whole one where the recording began, a
// trail where it stopped, and a short image's padding anywhere. Only read in the order of the
// swipe: read backwards, a forward swipe whose recording began inside its pilot has a trail cut
// where that one has its pilot, and its trail where that one has a pilot, so that both readings
// fit; a backward swipe cut by the recording is refused.
void AllowCutEnds(Reading& reading, const OrientedBits& bits, const RecordingEdges& edges, bool ends_inside_cell) {
  if (!reading.found || reading.reversed) return;
  // The recording starts inside the pilot: nothing but its zeros before the sync byte (bits
  // before them are a sync byte and zero bytes of the image that a later one bit was taken for).
  reading.cut_head = edges.at_start && reading.JunkBits() <= static_cast<std::size_t>(kPilotSlack) &&
                     reading.zeros_before >= kLeastCutPilotZeros && reading.HeadDeviation() < -kPilotSlack;
  if (!WholeTail(reading, ends_inside_cell) || ZerosEndTheImage(reading)) ReadCutTail(reading, bits, edges.at_end);
}

// How far a whole reading's two ends lie from the strip's: in cells, at the pilot and behind
// the trail. Read the wrong way, a strip's pilot stands where its trail should, and a trail of
// five bytes behind an odd last byte looks like a pilot and the sync byte, one cell longer.
// An end that the recording cut has nothing to fit.
long Misfit(const Reading& reading) {
  return (reading.cut_head ? 0 : std::abs(reading.HeadDeviation())) + (reading.cut_tail ? 0 : std::abs(reading.TailDeviation()));
}

// The stream's bits whose misjudgement would give a wrong image: all but the last three bytes,
// which end every stream (a trail of five, or at least three bytes of padding) and must read as
// zeros for the stream to end there; a bit misjudged in them gives no image at all.
std::size_t DecidingBits(const Swipe& swipe) { return swipe.stream_bits.size() - 8 * 3; }

// How many zero bytes the swipe's image may lack at its end (see Swipe::hidden_zero_bytes).
std::size_t HiddenZeroBytes(const Swipe& swipe) {
  const std::size_t length = swipe.image.size();
  if (swipe.tail_cut) return strip_format::TrailingZerosHidden(length, swipe.stream_bytes - length);
  if (swipe.stream_bytes == strip_format::kPaddedLengthAfterSync) return strip_format::TrailingZerosHidden(length, 0);
  return 0;
}

}  // namespace

double Confidence(std::span<const float> strengths, float weakest, double mean, double spread) {
  if (mean <= 0.0) return 0.0;
  // A decision at strength s of noise spread around the mean is wrong with odds of
  // exp(-2 mean s / spread^2) against it being right (two normal distributions, at +mean and
  // -mean, seen from s); a clean recording, whose strengths hardly spread, is judged as if its
  // noise were a thousandth of the mean.
  const double noise = std::max(spread, mean / 1000.0);
  const double scale = 2.0 * mean / (noise * noise);
  // Beyond odds of e^40 a bit adds nothing that a double can hold: most bits are left there
  // after one comparison.
  const auto beyond = static_cast<float>(40.0 / scale);
  if (weakest >= beyond) return 1.0;
  double doubt = 0.0;
  for (const float strength : strengths) {
    if (strength < beyond) doubt += 1.0 / (1.0 + std::exp(scale * strength));
  }
  return std::max(1.0 - doubt, 0.0);
}

// The run's cells that hold the swipe's signal: cells at its start whose decisions are far
// weaker than the run's on the mean are noise before the swipe (in silence, the edge detectors'
// span shrinks until noise makes edges, and a lock may take some in). The clock leaves out
// such cells at a run's end.
SignalSpan SignalCells(const BitRun& run) {
  constexpr double kWeakCell = 0.4;
  // Against the mean of the first cells, which hold the pilot (a steady level) and a little
  // noise at most.
  const std::size_t reference = std::min<std::size_t>(run.size(), 256);
  double sum = 0.0;
  for (std::size_t i = 0; i < reference; ++i) sum += run.strengths[i];
  const auto weak = static_cast<float>(kWeakCell * sum / static_cast<double>(std::max<std::size_t>(reference, 1)));
  SignalSpan span{0, run.size()};
  while (span.first < span.end && run.strengths[span.first] < weak) ++span.first;
  return span;
}

std::optional<Swipe> FindSwipe(const BitRun& run, double sample_rate) {
  const SignalSpan span = SignalCells(run);
  // A run that starts within a couple of cells of the recording's first sample began with it.
  const RecordingEdges edges{run.size() > 0 && run.start <= 2.0 * run.periods[0], run.reaches_recording_end};
  Reading forward = Read(run, span, false);
  Reading backward = Read(run, span, true);
  AllowCutEnds(forward, OrientedBits(run, span, false), edges, run.ends_inside_cell);
  AllowCutEnds(backward, OrientedBits(run, span, true), edges, run.ends_inside_cell);
  const Refusal forward_refusal = Judge(forward, run.ends_inside_cell);
  const Refusal backward_refusal = Judge(backward, run.ends_inside_cell);
  // The reading that fits better at its ends, when both readings parse as a stream: read the
  // wrong way, a stream can parse and even be whole, one cell off at each end, when the right
  // way lost or gained a cell or two at its ends; a reading that fits no better than the other
  // way's leaves the direction open.
  const Reading* taken = nullptr;
  Refusal refusal = Refusal::kNone;
  const bool forward_whole = forward_refusal == Refusal::kNone, backward_whole = backward_refusal == Refusal::kNone;
  // A swipe cut short by the recording, read backwards from the cut, may pass for a strip whose
  // pilot the recording cut (zeros inside the image before a one bit): where the other way reads
  // a whole pilot and the sync byte but no whole stream, which breaks off at that same end of
  // the recording, that reading says why the swipe is refused.
  const auto broken_after_start = [](const Reading& r, Refusal why) {
    return why != Refusal::kNone && r.found && !r.cut_head && r.near_pilot() && r.JunkBits() <= kPilotSlack;
  };
  const auto cut = [](const Reading& r) { return r.cut_head || r.cut_tail; };
  if ((forward_whole && forward.cut_head && broken_after_start(backward, backward_refusal)) ||
      (backward_whole && backward.cut_head && broken_after_start(forward, forward_refusal))) {
    taken = forward_whole ? &backward : &forward;
    refusal = taken == &forward ? forward_refusal : backward_refusal;
  } else if (forward_whole && backward_whole && cut(forward) && cut(backward)) {
    // Each way, the recording cut one end: a pilot the one way is a trail the other, and
    // neither end tells the direction.
    taken = &forward;
    refusal = Refusal::kDirectionUnclear;
  } else if (forward_whole || backward_whole) {
    taken = forward_whole ? &forward : &backward;
    if (forward.complete() && backward.complete()) {
      const long forward_misfit = Misfit(forward), backward_misfit = Misfit(backward);
      if (forward_misfit != backward_misfit) {
        taken = forward_misfit < backward_misfit ? &forward : &backward;
        refusal = taken == &forward ? forward_refusal : backward_refusal;
      } else if (!forward_whole || !backward_whole || forward.bytes != backward.bytes) {
        refusal = Refusal::kDirectionUnclear;
      }
    }
  } else {
    // Neither is whole: the one with the strip's start, a pilot and the sync byte, says why.
    const auto has_start = [](const Reading& r, Refusal why) {
      return r.found && why != Refusal::kNoPilot && why != Refusal::kStartsInsidePilot;
    };
    const bool forward_starts = has_start(forward, forward_refusal), backward_starts = has_start(backward, backward_refusal);
    if (forward_starts != backward_starts) {
      taken = forward_starts ? &forward : &backward;
    } else {
      taken = Better(backward, forward) ? &backward : &forward;
    }
    refusal = taken == &forward ? forward_refusal : backward_refusal;
  }
  const Reading& best = *taken;
  if (!best.found || (refusal != Refusal::kNone && best.bits_after < 16)) return std::nullopt;

  Swipe swipe;
  swipe.start = run.start / sample_rate;
  swipe.end = run.end / sample_rate;
  swipe.reversed = best.reversed;
  swipe.ends_inside_cell = run.ends_inside_cell;
  swipe.end_cut = best.reversed ? best.cut_head : best.cut_tail;
  swipe.tail_cut = best.cut_tail;
  swipe.head_cut = best.cut_head;
  swipe.by_levels = run.by_levels;
  // Figures over the strip stream from the sync byte on, not over noise before or after it.
  const OrientedBits bits(run, span, best.reversed);
  const std::size_t first = best.sync >= 7 ? best.sync - 7 : 0;
  // The run's last cell has no edge at its end: its margin says nothing.
  const std::size_t last = std::min(bits.size() - 1, best.sync + 1 + 8 * best.stream_bytes);
  swipe.refusal = refusal;
  const bool whole = refusal == Refusal::kNone;
  swipe.bytes_read = whole ? best.image_length : best.bits_after / 8;
  if (whole) swipe.image = best.bytes;

  double sum = 0.0;
  float shortest = std::numeric_limits<float>::max(), longest = 0.0f;
  double margin_sum = 0.0;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t at = bits.RunIndex(i);
    sum += run.periods[at];
    margin_sum += run.margins[at];
    shortest = std::min(shortest, run.periods[at]);
    longest = std::max(longest, run.periods[at]);
  }
  const double mean = sum / static_cast<double>(last - first);
  swipe.bit_rate = sample_rate / mean;
  swipe.speed_variation = (longest - shortest) / (2.0 * mean);
  swipe.mean_margin = margin_sum / static_cast<double>(last - first);
  swipe.stream_bytes = best.stream_bytes;
  if (whole) {
    // Bits of the stream that lie beyond the run are zeros, with no decision; they lie in the
    // trail's last bytes, which DecidingBits leaves out.
    const std::size_t count = 8 * best.stream_bytes;
    swipe.stream_bits.assign(count, 0);
    swipe.stream_strengths.assign(count, 0.0f);
    const std::size_t within = std::min(count, bits.size() - (best.sync + 1));
    const std::size_t deciding = DecidingBits(swipe);
    double strength_sum = 0.0, square_sum = 0.0;
    float weakest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < within; ++i) {
      const std::size_t at = best.sync + 1 + i;
      const float strength = run.strengths[bits.RunIndex(at)];
      swipe.stream_bits[i] = bits.At(at);
      swipe.stream_strengths[i] = strength;
      if (i < deciding) {
        strength_sum += strength;
        square_sum += static_cast<double>(strength) * strength;
        weakest = std::min(weakest, strength);
      }
    }
    swipe.strength_mean = strength_sum / static_cast<double>(deciding);
    swipe.strength_spread = std::sqrt(std::max(square_sum / static_cast<double>(deciding) -
                                               swipe.strength_mean * swipe.strength_mean, 0.0));
    swipe.confidence = Confidence(std::span(swipe.stream_strengths).first(deciding), weakest, swipe.strength_mean,
                                  swipe.strength_spread);
    swipe.hidden_zero_bytes = HiddenZeroBytes(swipe);
  }
  return swipe;
}

void JoinReadings(Swipe& swipe, const std::vector<const Swipe*>& others) {
  if (!swipe.complete()) return;
  // The readers' edges differ, and so do the ends of their runs: another reading that takes the
  // swipe the other way, or more that find it fitting either way than take it this way, leave
  // the direction unsure.
  std::size_t this_way = 1, other_way = 0, either_way = 0;
  for (const Swipe* other : others) {
    if (other->complete()) {
      ++(other->reversed == swipe.reversed ? this_way : other_way);
    } else if (other->refusal == Refusal::kDirectionUnclear) {
      ++either_way;
    }
  }
  // A reading whose end the recording cut has only its other end to tell its direction by: any
  // reading that finds it fitting either way leaves the direction unsure.
  const bool cut = swipe.head_cut || swipe.tail_cut;
  if (other_way > 0 || either_way > this_way || (cut && either_way > 0)) {
    swipe.image.clear();
    swipe.refusal = Refusal::kDirectionUnclear;
    return;
  }
  // A reader that judges by levels saw the signal break off inside the last cell where this
  // reading ends, which the others, judging by edges alone, cannot see: the swipe was cut short.
  // (Other readers' runs that end elsewhere lost the signal, which went on.)
  const double cell = 1.0 / swipe.bit_rate;
  const auto cut_here = [&swipe, cell](const Swipe* other) {
    return other->ends_inside_cell && std::abs(other->end - swipe.end) < 2.0 * cell;
  };
  if (!swipe.end_cut && std::any_of(others.begin(), others.end(), cut_here)) {
    swipe.image.clear();
    swipe.refusal = swipe.reversed ? Refusal::kStartsInsidePilot : Refusal::kBreaksOff;
    return;
  }
  std::vector<const Swipe*> same;
  for (const Swipe* other : others) {
    if (other->complete() && other->reversed == swipe.reversed && other->stream_bits.size() == swipe.stream_bits.size() &&
        other->by_levels == swipe.by_levels && other->tail_cut == swipe.tail_cut) {
      same.push_back(other);
    }
  }
  // Readings that agree bit for bit, as those of a clean recording do, change nothing.
  const auto same_bits = [&swipe](const Swipe* other) { return other->stream_bits == swipe.stream_bits; };
  if (std::all_of(same.begin(), same.end(), same_bits)) return;
  const float readings = static_cast<float>(same.size() + 1);
  const std::size_t deciding = DecidingBits(swipe);
  std::vector<std::uint8_t> bits = swipe.stream_bits;
  float weakest = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    float weight = swipe.stream_strengths[i];  // for swipe's own bit, less those against it
    for (const Swipe* other : same) {
      weight += other->stream_bits[i] == bits[i] ? other->stream_strengths[i] : -other->stream_strengths[i];
    }
    if (weight < 0.0f) bits[i] ^= 1;
    swipe.stream_strengths[i] = std::abs(weight) / readings;
    if (i < deciding) weakest = std::min(weakest, swipe.stream_strengths[i]);
  }
  std::vector<std::uint8_t> bytes(bits.size() / 8);
  for (std::size_t i = 0; i < bits.size(); ++i) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] << 1 | bits[i]);
  const std::size_t length = swipe.tail_cut ? CutTailImageLength(bytes) : strip_format::ImageLengthAfterSync(bytes);
  if (length == 0) {
    // The readings disagree on where the stream ends: none of them is sure.
    swipe.confidence = 0.0;
    return;
  }
  bytes.resize(length);
  swipe.image = std::move(bytes);
  swipe.hidden_zero_bytes = HiddenZeroBytes(swipe);
  swipe.bytes_read = length;
  swipe.stream_bits = std::move(bits);
  swipe.confidence = Confidence(std::span(swipe.stream_strengths).first(deciding), weakest, swipe.strength_mean,
                                swipe.strength_spread);
}

}  // namespace stripread
