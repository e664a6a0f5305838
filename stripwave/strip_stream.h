// Frames a card image as the bytes of a magnetic strip (pilot, sync byte, image, trail) and
// spreads that strip stream into the bits that become bit cells of the signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "run_settings.h"
#include "strip_format.h"

namespace stripwave {

constexpr std::size_t kMaxImageLength = strip_format::kMaxImageLength;
constexpr std::size_t kMaxStreamLength = strip_format::kMaxStreamLength;
constexpr std::size_t kMaxBitCount = kMaxStreamLength * 8;

// Zero bytes behind an image of image_length bytes.
std::size_t TrailLength(std::size_t image_length, const RunSettings& settings);

// Assembles the strip stream in work (kMaxStreamLength bytes at least) for an image of 1 to
// kMaxImageLength bytes, and gives the part of work that holds it.
std::span<const std::uint8_t> BuildStripStream(std::span<const std::uint8_t> image,
                                               const RunSettings& settings,
                                               std::span<std::uint8_t> work);

// One entry (0 or 1) per stream bit, most significant bit of each byte first.
std::span<const std::uint8_t> ExpandBits(std::span<const std::uint8_t> stream,
                                         std::span<std::uint8_t> work);

}  // namespace stripwave
