// Takes mains hum (50 or 60 Hz and its odd harmonics, up to 300 Hz) out of a recording, where
// there is any, before its edges are found. Hum lies far below a strip's band (half its bit
// rate and up), but as loud as the strip's signal or louder it drags the edge detector's
// midline and the levels that judge the cells about. A high-pass filter also changes what a
// strip gives at its edges (it rings after the signal stops, and fills a dropout with a level
// of the cells around it), so a recording without hum is read as it is: the filter's output
// takes the samples' place only in the blocks where the power below 150 Hz stands out against
// the rest, and the swipes read from it are judged knowing that (Swipe::LeastNoise).
#pragma once

#include <cstddef>
#include <vector>

namespace stripread {

class HumFilter {
 public:
  // The filter's corner: above the 5th harmonic of 60 Hz, below half the bit rate of the
  // strips that such hum leaves readable.
  static constexpr double kCornerHz = 400.0;
  // Below this the power counts as hum's (a strip's lowest frequency is some 333 Hz).
  static constexpr double kHumBandHz = 150.0;
  // The power below kHumBandHz, as a share of the loudest block's of late, at which the filter
  // starts, and under which it stops; in between it stays as it was, so that it does not turn
  // on and off within a swipe. White noise at 48000 Hz puts 0.6 % there.
  static constexpr double kStartShare = 0.25;
  static constexpr double kStopShare = 0.01;

  HumFilter(double sample_rate, std::size_t block_size);

  // Filters a block of samples in place where hum is present; leaves them as they are
  // otherwise.
  void Process(float* samples, std::size_t count);
  bool Filtering() const { return filtering_; }

 private:
  // A second-order section (direct form II transposed).
  struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    double Step(double x) {
      const double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };
  static Section HighPass(double corner_hz, double q, double sample_rate);
  static Section LowPass(double corner_hz, double q, double sample_rate);

  // The power below kHumBandHz that the mean of a group of samples adds.
  double HumBand(double mean);
  // The fourth-order high-pass over a block, in place.
  void HighPassBlock(float* samples, std::size_t count);

  // The hum band is measured on the means of groups of samples (a moving average, whose
  // nulls lie at multiples of the rate over the group, takes most of a strip's band away
  // first), so that the filters of the measure run at a fraction of the rate.
  std::size_t group_;
  double group_sum_ = 0.0;
  std::size_t group_count_ = 0;
  Section hum_band_;      // second-order low-pass at kHumBandHz, on the groups' means
  double dc_keep_;        // a first-order high-pass under hum before it, so that an offset
  double dc_in_ = 0.0;    // is not taken for hum
  double dc_out_ = 0.0;
  std::size_t settle_;    // the groups at the recording's start that measure nothing
  std::size_t groups_ = 0;
  double reference_ = 0.0;  // the power per sample of the loudest block of late
  bool filtering_ = false;
  // The fourth-order Butterworth high-pass at kCornerHz, and the latest samples, over which it
  // settles when it starts.
  Section high_[2];
  std::vector<float> latest_;
  std::vector<float> warm_up_;
};

}  // namespace stripread
