// Turns the strip's bits into the F2F (biphase mark) square wave that a card reader's head
// would deliver, and writes it as a mono PCM WAV file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "run_settings.h"
#include "strip_stream.h"

namespace stripwave {

constexpr std::int16_t kSignalLevel = 30000;
constexpr std::size_t kWavHeaderSize = 44;

// Zero samples before and after the strip signal (none without iosilence).
std::size_t SilenceBefore(const RunSettings& settings);
std::size_t SilenceAfter(const RunSettings& settings);
std::size_t SampleCount(std::size_t bit_count, const RunSettings& settings);

// Writes the samples of the bits into work (SampleCount entries at least) and gives them.
std::span<const std::int16_t> SynthesiseSamples(std::span<const std::uint8_t> bits,
                                                const RunSettings& settings,
                                                std::span<std::int16_t> work);

// The 44-byte RIFF/WAVE header for sample_count samples of bytes_per_sample bytes.
[[nodiscard]] std::optional<FileError> WriteWavHeader(OutputFile& file, std::uint32_t sample_count,
                                                      std::uint32_t sample_rate,
                                                      std::uint32_t bytes_per_sample,
                                                      std::uint32_t channels);

// Renders card images to WAV files through work areas made once, large enough for the
// largest render, so that a render allocates nothing.
class WavRenderer {
 public:
  WavRenderer();

  // Prints the "Saving" progress line around the file's creation.
  [[nodiscard]] std::optional<FileError> RenderImageToWav(std::span<const std::uint8_t> image,
                                                          const std::string& wav_name,
                                                          const RunSettings& settings,
                                                          std::ostream& out);

 private:
  std::vector<std::uint8_t> stream_;
  std::vector<std::uint8_t> bits_;
  std::vector<std::int16_t> samples_;
  std::vector<std::uint8_t> eight_bit_samples_;
};

}  // namespace stripwave
