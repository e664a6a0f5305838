// The layout of a magnetic strip's byte stream, shared by the encoder (stripwave) and the
// decoder (stripread): a pilot of zero bytes, the sync byte, the card image and a zero trail
// whose length follows from the image's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace strip_format {

constexpr std::uint8_t kSyncByte = 0x01;
constexpr std::size_t kMaxImageLength = 2048;
constexpr std::size_t kShortPilotLength = 4;
constexpr std::size_t kLongPilotLength = 12;  // longerpilot
// The trail behind an image that fills the stream, and behind every image with noemptytrail.
constexpr std::size_t kShortTrailLength = 5;
constexpr std::size_t kMaxStreamLength = kLongPilotLength + 1 + kMaxImageLength + kShortTrailLength;

// Bytes after the sync byte of a padded stream, with either pilot: short images are followed
// by zeros up to this length, so their own trailing zero bytes cannot be told from the trail.
constexpr std::size_t kPaddedLengthAfterSync = 449;

// The longest image that the zero fill pads (behind the short pilot; with the longer pilot the
// same): its stream keeps at least three bytes of padding.
constexpr std::size_t kLongestPaddedImage = kPaddedLengthAfterSync - 3;

std::size_t PilotLength(bool longerpilot);

// Zero bytes behind an image of image_length bytes.
std::size_t TrailLength(std::size_t image_length, bool longerpilot, bool noemptytrail);

// The inverse of the trail rule for a decoder: the length of the image in the bytes that
// follow a sync byte up to the stream's end. Zero when they cannot end a stream (no image
// byte, or a trail byte that is not zero).
std::size_t ImageLengthAfterSync(std::span<const std::uint8_t> after_sync);

// For a decoder that read an image up to its last non-zero byte, read_length bytes: how many
// zero bytes the card's image may still have had at its end. A short image's own trailing
// zeros vanish in the padding, up to the longest padded image; and where the stream was cut
// behind zero_bytes_cut whole zero bytes, all of those may have been the image's.
std::size_t TrailingZerosHidden(std::size_t read_length, std::size_t zero_bytes_cut);

}  // namespace strip_format
