#include "strip_format.h"

#include <algorithm>

namespace strip_format {
namespace {

// Bytes ahead of the trail below which the zero fill pads the stream.
std::size_t PaddingTarget(bool longerpilot) { return longerpilot ? 460 : 452; }

}  // namespace

static_assert(452 + 2 - kShortPilotLength - 1 == kPaddedLengthAfterSync);
static_assert(460 + 2 - kLongPilotLength - 1 == kPaddedLengthAfterSync);

std::size_t PilotLength(bool longerpilot) { return longerpilot ? kLongPilotLength : kShortPilotLength; }

std::size_t TrailLength(std::size_t image_length, bool longerpilot, bool noemptytrail) {
  const std::size_t ahead = PilotLength(longerpilot) + 1 + image_length;
  const std::size_t target = PaddingTarget(longerpilot);
  // Short images are padded so that every card sounds equally long: two bytes past the target.
  if (!noemptytrail && ahead < target) return target - ahead + 2;
  return kShortTrailLength;
}

std::size_t ImageLengthAfterSync(std::span<const std::uint8_t> after_sync) {
  const auto last_data = std::find_if(after_sync.rbegin(), after_sync.rend(),
                                      [](std::uint8_t byte) { return byte != 0; });
  const std::size_t nonzero_length = static_cast<std::size_t>(after_sync.rend() - last_data);
  if (after_sync.size() == kPaddedLengthAfterSync) {
    // The padded trail is at least 3 bytes (an image of 446 bytes behind the short pilot).
    return nonzero_length <= kLongestPaddedImage ? std::max<std::size_t>(nonzero_length, 1) : 0;
  }
  if (after_sync.size() <= kShortTrailLength) return 0;
  const std::size_t length = after_sync.size() - kShortTrailLength;
  return nonzero_length <= length ? length : 0;
}

std::size_t TrailingZerosHidden(std::size_t read_length, std::size_t zero_bytes_cut) {
  const std::size_t padded = read_length <= kLongestPaddedImage ? kLongestPaddedImage - read_length : 0;
  return std::max(padded, zero_bytes_cut);
}

}  // namespace strip_format
