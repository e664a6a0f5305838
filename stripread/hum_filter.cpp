#include "hum_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stripread {
namespace {

// The rate that the hum band is measured at, at least: its filters need room under half of it.
constexpr double kMeasureRate = 3000.0;
// The DC blocker's corner: below hum, quick enough to settle soon after the recording's start.
constexpr double kDcCornerHz = 20.0;
// The DC blocker starts from the first group, which stands for the offset only where the
// recording starts in silence; where it starts inside a swipe, the blocker takes some 5 time
// constants to settle, and until then its output is no measure of hum.
constexpr double kSettleSeconds = 5.0 / (2.0 * std::numbers::pi * kDcCornerHz);
// How much of the power of a block the reference keeps for the next.
constexpr double kForget = 0.5;
// The high-pass's slowest poles decay in about a millisecond: over this many seconds of the
// samples before a block, it forgets where it started from.
constexpr double kWarmUpSeconds = 0.012;

// The sum and the sum of squares of count samples, in four lanes that the processor adds side
// by side.
void SumUp(const float* samples, std::size_t count, float& sum, float& squares) {
  float sums[4] = {}, square_sums[4] = {};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      sums[lane] += samples[i + lane];
      square_sums[lane] += samples[i + lane] * samples[i + lane];
    }
  }
  for (; i < count; ++i) {
    sums[0] += samples[i];
    square_sums[0] += samples[i] * samples[i];
  }
  sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  squares = (square_sums[0] + square_sums[1]) + (square_sums[2] + square_sums[3]);
}

}  // namespace

// Bilinear-transform sections (the audio cookbook's formulas).
HumFilter::Section HumFilter::HighPass(double corner_hz, double q, double sample_rate) {
  const double w = 2.0 * std::numbers::pi * corner_hz / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
  Section s;
  s.b0 = (1.0 + c) / 2.0 / a0;
  s.b1 = -(1.0 + c) / a0;
  s.b2 = s.b0;
  s.a1 = -2.0 * c / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

HumFilter::Section HumFilter::LowPass(double corner_hz, double q, double sample_rate) {
  const double w = 2.0 * std::numbers::pi * corner_hz / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
  Section s;
  s.b0 = (1.0 - c) / 2.0 / a0;
  s.b1 = (1.0 - c) / a0;
  s.b2 = s.b0;
  s.a1 = -2.0 * c / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

HumFilter::HumFilter(double sample_rate, std::size_t block_size)
    : group_(std::max<std::size_t>(static_cast<std::size_t>(sample_rate / kMeasureRate), 1)),
      latest_(std::min(static_cast<std::size_t>(kWarmUpSeconds * sample_rate), block_size), 0.0f) {
  const double measure_rate = sample_rate / static_cast<double>(group_);
  hum_band_ = LowPass(kHumBandHz, std::numbers::sqrt2 / 2.0, measure_rate);
  dc_keep_ = 1.0 / (1.0 + 2.0 * std::numbers::pi * kDcCornerHz / measure_rate);
  settle_ = static_cast<std::size_t>(kSettleSeconds * measure_rate);
  // A fourth-order Butterworth filter as two sections: the Q of its two pole pairs.
  high_[0] = HighPass(kCornerHz, 0.5411961, sample_rate);
  high_[1] = HighPass(kCornerHz, 1.3065630, sample_rate);
}

double HumFilter::HumBand(double mean) {
  // An offset from the recording's start on is no step that the blocker would pass.
  if (groups_ == 0) dc_in_ = mean;
  dc_out_ = dc_keep_ * (dc_out_ + mean - dc_in_);
  dc_in_ = mean;
  const double hum = hum_band_.Step(dc_out_);
  return ++groups_ > settle_ ? hum * hum : 0.0;
}

void HumFilter::HighPassBlock(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(high_[1].Step(high_[0].Step(samples[i])));
}

void HumFilter::Process(float* samples, std::size_t count) {
  if (count == 0) return;
  // The power of the block about its mean, and that of the hum band.
  double sum = 0.0, squares = 0.0, low = 0.0;
  for (std::size_t i = 0; i < count;) {
    const std::size_t take = std::min(group_ - group_count_, count - i);
    float part = 0.0f, part_squares = 0.0f;
    SumUp(samples + i, take, part, part_squares);
    i += take;
    sum += part;
    squares += part_squares;
    group_sum_ += part;
    group_count_ += take;
    if (group_count_ < group_) continue;
    low += HumBand(group_sum_ / static_cast<double>(group_));
    group_sum_ = 0.0;
    group_count_ = 0;
  }
  const double n = static_cast<double>(count);
  low *= static_cast<double>(group_) / n;
  // Against the loudest of the latest blocks: in the silence after a swipe, the low-pass still
  // rings with what it took in.
  reference_ = std::max((squares - sum * sum / n) / n, reference_ * kForget);
  const double share = reference_ > 0.0 ? low / reference_ : 0.0;
  const bool was_filtering = filtering_;
  if (!filtering_ && share > kStartShare) filtering_ = true;
  if (filtering_ && share < kStopShare) filtering_ = false;
  // The samples before the block, for the high-pass to settle over when it starts.
  if (filtering_ && !was_filtering) {
    warm_up_ = latest_;
    for (Section& section : high_) section.z1 = section.z2 = 0.0;
    HighPassBlock(warm_up_.data(), warm_up_.size());
  }
  const std::size_t keep = std::min(latest_.size(), count);
  std::copy(latest_.begin() + static_cast<std::ptrdiff_t>(keep), latest_.end(), latest_.begin());
  std::copy(samples + count - keep, samples + count, latest_.end() - static_cast<std::ptrdiff_t>(keep));
  if (filtering_) HighPassBlock(samples, count);
}

}  // namespace stripread
