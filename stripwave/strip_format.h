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

std::size_t PilotLength(bool longerpilot);

// Zero bytes behind an image of image_length bytes.
std::size_t TrailLength(std::size_t image_length, bool longerpilot, bool noemptytrail);

// The inverse of the trail rule for a decoder: the length of the image in the bytes that
// follow a sync byte up to the stream's end. Zero when they cannot end a stream (no image
// byte, or a trail byte that is not zero).
std::size_t ImageLengthAfterSync(std::span<const std::uint8_t> after_sync);

}  // namespace strip_format
