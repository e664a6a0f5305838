// A swipe found in a recording: where it lies, how it was read and the card image it gave;
// made from the reading that the finder took (swipe_finder.h), and joined with the other
// readers' readings of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
  // Where the swipe's signal begins, behind cells of noise that a lock took in before it.
  double signal_start = 0.0;
  bool reversed = false;
  double bit_rate = 0.0;         // bits per second, over the strip stream
  double speed_variation = 0.0;  // half the spread of the cell period, as a share of its mean
  double mean_margin = 0.0;
  // The decisions of the stream's bits behind the sync byte: their mean distance from the
  // limit, and the spread of that distance, which is the noise that moves a decision.
  double strength_mean = 0.0;
  double strength_spread = 0.0;
  // How likely every bit of the image is right, judged by how far each bit's decision lay from
  // its limit against the noise measured over the stream (see Confidence).
  double confidence = 0.0;
  std::size_t stream_bytes = 0;  // bytes after the sync byte, trail included
  // Of a complete swipe: the bits after the sync byte and the strength of each decision, for
  // readings of the same swipe to be joined bit by bit and the image's confidence measured.
  std::vector<std::uint8_t> stream_bits;
  std::vector<float> stream_strengths;
  // Of a square wave's bits: how strongly each one's own halves read the other bit (BitRun).
  std::vector<float> stream_against;
  std::vector<std::uint8_t> image;  // empty when the swipe breaks off
  // How many zero bytes the card's image may have had at its end beyond those read: a short
  // image's own trailing zeros cannot be told from the padding, nor those before a cut trail
  // from the trail. 0 when the stream's length gives the image's.
  std::size_t hidden_zero_bytes = 0;
  std::size_t bytes_read = 0;       // whole bytes after the sync byte
  Refusal refusal = Refusal::kNone;  // why the image is empty
  bool ends_inside_cell = false;     // the signal broke off inside the last cell (BitRun)
  // The strip's end in time was cut where the reading allows it: the recording stopped inside
  // the trail or the padding.
  bool end_cut = false;
  // The stream was cut behind the image, which is read up to its last non-zero byte: the bytes
  // after the sync byte end there.
  bool tail_cut = false;
  // The recording cut the pilot: fewer zeros before the sync byte than a whole pilot gives.
  bool head_cut = false;
  bool by_levels = false;            // the strengths are levels, not timing margins (BitRun)
  bool hum_filtered = false;         // read from the hum filter's output (BitRun)

  bool complete() const { return !image.empty(); }
  // Frees the stream's bits and what was kept of their decisions, once the readings are joined
  // (as clear() would not).
  void DropStreamBits() {
    std::vector<std::uint8_t>().swap(stream_bits);
    std::vector<float>().swap(stream_strengths);
    std::vector<float>().swap(stream_against);
  }
  // A complete swipe whose weakest bits are likely wrong: given only when asked for, with a
  // warning.
  bool doubtful() const { return complete() && confidence < kLeastConfidence; }
  // A complete swipe whose image's length alone is unsure.
  bool length_unsure() const { return complete() && hidden_zero_bytes > 0; }
  // The least noise that the confidence assumes, as a share of the mean strength: a clean
  // recording's strengths hardly spread, and are judged as if its noise were a thousandth of
  // the mean. The hum filter fills a dropout with an echo of the signal around it, smoothed and
  // of the other sign: a level that wipes out a boundary reads as a weak but steady one of the
  // wrong bit, which no spread of the other cells shows. Behind the filter, a bit far weaker
  // than the mean is doubtful.
  double LeastNoise() const { return hum_filtered ? 1.0 / 3.0 : 1.0 / 1000.0; }

  // Below this confidence an image is doubtful. Chosen on stripread_curve's noise rows: the
  // images it gave wrongly lay below it, nearly all of those it gave exactly above.
  static constexpr double kLeastConfidence = 0.99;
};

class OrientedBits;
struct Reading;

// The swipe that a run's reading (its bits, oriented as read) gives, refused for refusal or
// whole (kNone): where it lies and its timing over the strip stream; of a whole one, the
// stream's bits, the strengths of their decisions, the confidence and the image.
Swipe SwipeOf(const BitRun& run, const OrientedBits& bits, const Reading& reading, Refusal refusal, double sample_rate);

// How likely all the decisions are right: each bit whose strength lies near the limit (0) may
// have been pushed across it by noise of the spread measured over the stream, around the
// mean, and no less than least_noise of the mean; a bit whose strength, less what its own
// halves say against it (against), lies far below anything that noise explains could have
// gone either way. One less the sum of those chances (0 when they reach 1). weakest: the least
// of the strengths less against.
double Confidence(std::span<const float> strengths, std::span<const float> against, float weakest, double mean,
                  double spread, double least_noise);

// Joins the other complete readings of the same swipe (same length and direction, strengths of
// the same kind; others are left out) into swipe bit by bit: each reading weighs its bit by the strength of its
// decision, the bit takes the value that weighs more and the mean of the weights, less those
// against it, as its strength; the image is read again from the bits. Then measures the
// swipe's confidence.
void JoinReadings(Swipe& swipe, const std::vector<const Swipe*>& others);

// The joining of JoinReadings alone, of the readings of swipe's own kind among others.
void JoinSameKind(Swipe& swipe, const std::vector<const Swipe*>& others);

}  // namespace stripread
