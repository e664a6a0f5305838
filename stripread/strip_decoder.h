// Decodes the strip swipes in one channel of a recording, block by block as the samples
// arrive, so that memory does not grow with the recording's length. Several readers work
// side by side on the same samples, each suited to other recordings: square waves after each
// of the edge detector's moving averages (none for fast swipes, longer ones against noise on
// slow ones) and head pulses.
// Where they found the same swipe, the best reading wins. Where mains hum is loud, all of them
// take the samples through a high-pass filter first (hum_filter.h).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "swipe.h"

namespace stripread {

class StripDecoder {
 public:
  explicit StripDecoder(double sample_rate);
  ~StripDecoder();
  StripDecoder(const StripDecoder&) = delete;
  StripDecoder& operator=(const StripDecoder&) = delete;

  void Feed(const float* samples, std::size_t count);
  // Ends the recording; gives its swipes in time order.
  std::vector<Swipe> Finish();

 private:
  struct Readers;
  double sample_rate_;
  std::size_t position_ = 0;
  std::vector<Swipe> candidates_;  // readings not yet joined: a reader may add to their stretch
  std::vector<Swipe> swipes_;      // joined, without their bits
  std::unique_ptr<Readers> readers_;
};

// One swipe of each stretch of the recording where readers found overlapping readings (the
// best standing one, see judge.h, joined with the others), for every stretch that ends before
// horizon (seconds): those readings leave candidates, the swipes go to swipes in time order.
void MergeSwipes(std::vector<Swipe>& candidates, double horizon, std::vector<Swipe>& swipes);

// Of the swipes found in each channel of a recording, the index of the channel whose strip
// reads best.
std::size_t BestChannel(const std::vector<std::vector<Swipe>>& found);

// The whole of a recording held in memory, for tests and measurements.
std::vector<Swipe> DecodeSamples(const float* samples, std::size_t count, double sample_rate);

}  // namespace stripread
