#include "reading.h"

#include <algorithm>

namespace stripread {
namespace {

constexpr std::size_t kMaxBytesAfterSync = strip_format::kMaxImageLength + strip_format::kShortTrailLength;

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

}  // namespace

Reading ReadAfterSync(const OrientedBits& bits, bool reversed, std::size_t sync, std::size_t zeros) {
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

std::size_t CutTailImageLength(std::span<const std::uint8_t> after_sync) {
  const auto last = std::find_if(after_sync.rbegin(), after_sync.rend(), [](std::uint8_t b) { return b != 0; });
  const auto zero_bytes = static_cast<std::size_t>(last - after_sync.rbegin());
  return last == after_sync.rend() || zero_bytes < 3 ? 0 : after_sync.size() - zero_bytes;
}

}  // namespace stripread
