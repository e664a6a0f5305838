#include "swipe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "reading.h"
#include "strip_format.h"

namespace stripread {
namespace {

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

// The swipe's timing over the strip stream from the sync byte on, not over noise before or
// after it: its bit rate, how far its speed varied, and the mean margin of its edges.
void MeasureTiming(Swipe& swipe, const BitRun& run, const OrientedBits& bits, const Reading& reading, double sample_rate) {
  const std::size_t first = reading.sync >= 7 ? reading.sync - 7 : 0;
  // The run's last cell has no edge at its end: its margin says nothing.
  const std::size_t last = std::min(bits.size() - 1, reading.sync + 1 + 8 * reading.stream_bytes);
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
}

// Of a whole swipe: the stream's bits behind the sync byte and the strengths of their
// decisions, the spread of those strengths, and from them the confidence.
void TakeStreamBits(Swipe& swipe, const BitRun& run, const OrientedBits& bits, const Reading& reading) {
  // Bits of the stream that lie beyond the run are zeros, with no decision; they lie in the
  // trail's last bytes, which DecidingBits leaves out.
  const std::size_t count = 8 * reading.stream_bytes;
  swipe.stream_bits.assign(count, 0);
  swipe.stream_strengths.assign(count, 0.0f);
  swipe.stream_against.assign(count, 0.0f);
  const std::size_t within = std::min(count, bits.size() - (reading.sync + 1));
  const std::size_t deciding = DecidingBits(swipe);
  double strength_sum = 0.0, square_sum = 0.0;
  float weakest = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < within; ++i) {
    const std::size_t at = reading.sync + 1 + i;
    const float strength = run.strengths[bits.RunIndex(at)];
    swipe.stream_bits[i] = bits.At(at);
    swipe.stream_strengths[i] = strength;
    swipe.stream_against[i] = run.against[bits.RunIndex(at)];
    if (i < deciding) {
      strength_sum += strength;
      square_sum += static_cast<double>(strength) * strength;
      weakest = std::min(weakest, strength - swipe.stream_against[i]);
    }
  }
  swipe.strength_mean = strength_sum / static_cast<double>(deciding);
  swipe.strength_spread = std::sqrt(std::max(square_sum / static_cast<double>(deciding) -
                                             swipe.strength_mean * swipe.strength_mean, 0.0));
  swipe.confidence = Confidence(std::span(swipe.stream_strengths).first(deciding), swipe.stream_against, weakest,
                                swipe.strength_mean,
                                swipe.strength_spread, swipe.LeastNoise());
}

// Cells of signal before a strip's pilot that no head's landing gives: the longest landing's
// junk and a byte.
constexpr double kCellsBeyondPilot = 32.0;
// The chance that a decision which could have gone either way is wrong.
constexpr double kEitherWay = 0.5;
// The spread of a square wave's levels, as a share of their mean, up to which a reading by
// levels sees the signal better than one by timing (LevelsConfidence).
constexpr double kSquareWaveSpread = 0.25;

// The strength under which a decision was not made by the strip and noise alone: more than
// half of the level gone, far beyond what the noise measured over the stream takes away
// anywhere in a swipe. Something else pushed it there (a click, a cell that a filter moved or
// emptied), and as large a push may as well have turned it, or the bit beside it: the
// decision could have gone either way.
double DisturbedBelow(double mean, double noise) {
  constexpr double kLevelLeft = 0.5;
  constexpr double kNoiseSpreads = 8.0;  // odds of one in 10^15 per bit
  return std::min(kLevelLeft * mean, mean - kNoiseSpreads * noise);
}

// A head's pulses are judged by the timing of their edges alone, which a click or a cell that
// a filter moved leaves as sure as any: of the same stream, a reader that weighs a square
// wave's levels over whole cells sees more, where the signal is one (its levels spread
// little; a head's pulses leave them spread wide, and judged far less surely). The
// confidence of a reading by timing is no more than such a reading's of the same bits; where
// that one read other bits, the reading could have gone either way.
double LevelsConfidence(const Swipe& swipe, const std::vector<const Swipe*>& others) {
  double confidence = 1.0;
  if (swipe.by_levels) return confidence;
  for (const Swipe* other : others) {
    if (other->complete() && other->by_levels && other->reversed == swipe.reversed &&
        other->stream_bits.size() == swipe.stream_bits.size() &&
        other->strength_spread < kSquareWaveSpread * other->strength_mean) {
      confidence = std::min(confidence, other->stream_bits == swipe.stream_bits ? other->confidence : kEitherWay);
    }
  }
  return confidence;
}

}  // namespace

double Confidence(std::span<const float> strengths, std::span<const float> against, float weakest, double mean,
                  double spread, double least_noise) {
  if (mean <= 0.0) return 0.0;
  // A decision at strength s of noise spread around the mean is wrong with odds of
  // exp(-2 mean s / spread^2) against it being right (two normal distributions, at +mean and
  // -mean, seen from s).
  const double noise = std::max(spread, mean * least_noise);
  const double scale = 2.0 * mean / (noise * noise);
  // Beyond odds of e^40 a bit adds nothing that a double can hold: most bits are left there
  // after one comparison.
  const auto beyond = static_cast<float>(40.0 / scale);
  const auto disturbed = static_cast<float>(DisturbedBelow(mean, noise));
  if (weakest >= std::max(beyond, disturbed)) return 1.0;
  double doubt = 0.0;
  for (std::size_t i = 0; i < strengths.size(); ++i) {
    if (strengths[i] - against[i] < disturbed) {
      doubt += kEitherWay;
    } else if (strengths[i] < beyond) {
      doubt += 1.0 / (1.0 + std::exp(scale * strengths[i]));
    }
  }
  return std::max(1.0 - doubt, 0.0);
}

Swipe SwipeOf(const BitRun& run, const OrientedBits& bits, const Reading& reading, Refusal refusal, double sample_rate) {
  Swipe swipe;
  swipe.start = run.start / sample_rate;
  swipe.end = run.end / sample_rate;
  swipe.reversed = reading.reversed;
  swipe.ends_inside_cell = run.ends_inside_cell;
  swipe.end_cut = reading.reversed ? reading.cut_head : reading.cut_tail;
  swipe.tail_cut = reading.cut_tail;
  swipe.head_cut = reading.cut_head;
  swipe.by_levels = run.by_levels;
  swipe.hum_filtered = run.hum_filtered;
  swipe.refusal = refusal;
  const bool whole = refusal == Refusal::kNone;
  swipe.bytes_read = whole ? reading.image_length : reading.bits_after / 8;
  if (whole) swipe.image = reading.bytes;
  swipe.stream_bytes = reading.stream_bytes;
  MeasureTiming(swipe, run, bits, reading, sample_rate);
  if (whole) {
    TakeStreamBits(swipe, run, bits, reading);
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
  // A strip's first cells in time (its pilot, or read backwards the end of its trail) begin its
  // signal, behind no more than a head's landing. Where another reader's run of the same
  // stretch found the signal going on well before this reading's pilot (after it, read
  // backwards), the strip began before it: that reader locked where this one could not (a
  // damaged start, another swipe over the pilot), and this one's sync byte is a one bit
  // inside the image behind zero bytes.
  const double beyond = kCellsBeyondPilot * cell;
  const auto before_pilot = [&swipe, beyond](const Swipe* other) {
    return swipe.reversed ? other->end > swipe.end + beyond : other->signal_start < swipe.signal_start - beyond;
  };
  if (!swipe.head_cut && std::any_of(others.begin(), others.end(), before_pilot)) {
    swipe.image.clear();
    swipe.refusal = Refusal::kNoPilot;
    return;
  }
  JoinSameKind(swipe, others);
  swipe.confidence = std::min(swipe.confidence, LevelsConfidence(swipe, others));
}

void JoinSameKind(Swipe& swipe, const std::vector<const Swipe*>& others) {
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
  for (const Swipe* other : same) swipe.hum_filtered = swipe.hum_filtered || other->hum_filtered;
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
    if (i < deciding) weakest = std::min(weakest, swipe.stream_strengths[i] - swipe.stream_against[i]);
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
  swipe.confidence = Confidence(std::span(swipe.stream_strengths).first(deciding), swipe.stream_against, weakest,
                                swipe.strength_mean,
                                swipe.strength_spread, swipe.LeastNoise());
}

}  // namespace stripread
