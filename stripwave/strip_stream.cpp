#include "strip_stream.h"

#include <algorithm>
#include <stdexcept>

namespace stripwave {

std::size_t TrailLength(std::size_t image_length, const RunSettings& settings) {
  return strip_format::TrailLength(image_length, settings.longerpilot, settings.noemptytrail);
}

std::span<const std::uint8_t> BuildStripStream(std::span<const std::uint8_t> image,
                                               const RunSettings& settings,
                                               std::span<std::uint8_t> work) {
  const std::size_t pilot = strip_format::PilotLength(settings.longerpilot);
  const std::size_t length = pilot + 1 + image.size() + TrailLength(image.size(), settings);
  if (image.empty() || image.size() > kMaxImageLength || work.size() < length) {
    throw std::length_error("card image of 1 to 2048 bytes expected");
  }
  auto out = std::fill_n(work.begin(), pilot, std::uint8_t{0});
  *out++ = strip_format::kSyncByte;
  out = std::copy(image.begin(), image.end(), out);
  // The whole trail is written each time: no byte of an earlier, longer image may stay behind.
  std::fill(out, work.begin() + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});
  return work.first(length);
}

std::span<const std::uint8_t> ExpandBits(std::span<const std::uint8_t> stream,
                                         std::span<std::uint8_t> work) {
  const std::size_t count = stream.size() * 8;
  if (work.size() < count) throw std::length_error("bit work area too small");
  auto out = work.begin();
  for (const std::uint8_t byte : stream) {
    for (int bit = 7; bit >= 0; --bit) *out++ = static_cast<std::uint8_t>((byte >> bit) & 1);
  }
  return work.first(count);
}

}  // namespace stripwave
