#include "swipe_finder.h"

#include <algorithm>

#include "judge.h"
#include "reading.h"
#include "strip_format.h"

namespace stripread {
namespace {

// Where a run's ends meet the recording's: a strip that the recorder cut there (it started a
// moment after the swipe, or stopped before its end) lacks only what lay beyond.
struct RecordingEdges {
  bool at_start = false;
  bool at_end = false;
};

// The fewest zero bits before the sync byte's one bit: a pilot cut to 8 bits, the sync
// byte's own 7 zeros, less the cell that a cut recording starts in the middle of, less 2.
constexpr std::size_t kLeastZerosBeforeSync = 12;

// The fewest zeros before the sync byte's one bit of a pilot that the recording cut: half a
// pilot and the sync byte's seven, give or take the cells a run may lack. Before a one bit at a
// byte's end, fewer are often zero bytes inside an image that the recording started in.
constexpr std::size_t kLeastCutPilotZeros = 8 * strip_format::kShortPilotLength / 2 + 7 - kPilotSlack;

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

// The time of the first cell of the run's signal span, in samples.
double SignalStart(const BitRun& run, SignalSpan span) {
  double start = run.start;
  for (std::size_t i = 0; i < span.first; ++i) start += run.periods[i];
  return start;
}

// The sync byte is the first one bit after a dozen zeros, unless that one lacks a whole
// pilot before it and a later one has a pilot's zeros or more, which start within a byte of
// it: cells before the pilot (a codec's pre-echo, a head landing on the strip) read as zeros
// and a one or two, and may add a zero or two to the pilot's. The later one must give as
// good a stream (an end, a whole number of bytes).
Reading FindSync(const OrientedBits& bits, bool reversed) {
  constexpr std::size_t kJunkBits = 8;
  Reading reading;
  reading.reversed = reversed;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == 0) {
      ++zeros;
      continue;
    }
    if (!reading.found) {
      if (zeros >= kLeastZerosBeforeSync) reading = ReadAfterSync(bits, reversed, i, zeros);
    } else {
      // Not beyond a sync byte with a pilot's zeros before it: read backwards, zero bytes at an
      // image's start would pass for a longer pilot.
      if (reading.near_pilot() || i - zeros > reading.sync + kJunkBits) break;
      if (zeros >= kLeastZerosBeforeSync) {
        Reading later = ReadAfterSync(bits, reversed, i, zeros);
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

// The stream of a run's signal read one way, its ends cut where the recording's allow.
Reading ReadOneWay(const BitRun& run, SignalSpan span, bool reversed, const RecordingEdges& edges) {
  const OrientedBits bits(run, span, reversed);
  Reading reading = FindSync(bits, reversed);
  AllowCutEnds(reading, bits, edges, run.ends_inside_cell);
  return reading;
}

}  // namespace

std::optional<Swipe> FindSwipe(const BitRun& run, double sample_rate) {
  const SignalSpan span = SignalCells(run);
  // A run that starts within a couple of cells of the recording's first sample began with it.
  const RecordingEdges edges{run.size() > 0 && run.start <= 2.0 * run.periods[0], run.reaches_recording_end};
  const Reading forward = ReadOneWay(run, span, false, edges);
  const Reading backward = ReadOneWay(run, span, true, edges);
  Verdict verdict = ChooseReading(forward, backward, run.ends_inside_cell);
  // Signal before the run: its first cells in time are no strip's start (the pilot, or read
  // backwards the end of the trail), unless the recording began there.
  if (verdict.whole() && run.signal_before && !verdict.reading->cut_head) verdict.refusal = Refusal::kNoPilot;
  const Reading& taken = *verdict.reading;
  if (!taken.found || (!verdict.whole() && taken.bits_after < 16)) return std::nullopt;
  Swipe swipe = SwipeOf(run, OrientedBits(run, span, taken.reversed), taken, verdict.refusal, sample_rate);
  swipe.signal_start = SignalStart(run, span) / sample_rate;
  return swipe;
}

}  // namespace stripread
