#include "wav_render.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace stripwave {
namespace {

// The 16-bit samples go to the file as they lie in memory, which is WAV's byte order only here.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t kLargestSampleRate = 48000;
constexpr std::uint32_t kLargestSamplesPerCell = 12;
constexpr std::size_t kMaxSampleCount =
    kLargestSampleRate / 5 + 1 + kMaxBitCount * kLargestSamplesPerCell + kLargestSampleRate / 2 + 1;

void PutWord(std::array<std::uint8_t, kWavHeaderSize>& header, std::size_t offset,
             std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) header[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::array<std::uint8_t, kWavHeaderSize>& header, std::size_t offset, const char* tag) {
  for (std::size_t i = 0; i < 4; ++i) header[offset + i] = static_cast<std::uint8_t>(tag[i]);
}

}  // namespace

std::size_t SilenceBefore(const RunSettings& settings) {
  return settings.iosilence ? settings.sample_rate / 5 + 1 : 0;
}

std::size_t SilenceAfter(const RunSettings& settings) {
  return settings.iosilence ? settings.sample_rate / 2 + 1 : 0;
}

std::size_t SampleCount(std::size_t bit_count, const RunSettings& settings) {
  return SilenceBefore(settings) + bit_count * settings.samples_per_cell + SilenceAfter(settings);
}

std::span<const std::int16_t> SynthesiseSamples(std::span<const std::uint8_t> bits,
                                                const RunSettings& settings,
                                                std::span<std::int16_t> work) {
  const std::size_t count = SampleCount(bits.size(), settings);
  if (work.size() < count) throw std::length_error("sample work area too small");
  auto out = work.begin();
  out = std::fill_n(out, SilenceBefore(settings), std::int16_t{0});
  const std::uint32_t cell = settings.samples_per_cell;
  const std::uint32_t middle = cell / 2;
  std::int16_t level = kSignalLevel;
  for (const std::uint8_t bit : bits) {
    // The flux turns at every cell boundary, and once more in the middle of a one.
    out = std::fill_n(out, middle, level);
    if (bit != 0) level = static_cast<std::int16_t>(-level);
    out = std::fill_n(out, cell - middle, level);
    level = static_cast<std::int16_t>(-level);
  }
  std::fill_n(out, SilenceAfter(settings), std::int16_t{0});
  return work.first(count);
}

std::optional<FileError> WriteWavHeader(OutputFile& file, std::uint32_t sample_count,
                                        std::uint32_t sample_rate, std::uint32_t bytes_per_sample,
                                        std::uint32_t channels) {
  const std::uint32_t data_size = sample_count * channels * bytes_per_sample;
  const std::uint32_t block_align = channels * bytes_per_sample;
  std::array<std::uint8_t, kWavHeaderSize> header{};
  PutTag(header, 0, "RIFF");
  PutWord(header, 4, 36 + data_size);
  PutTag(header, 8, "WAVE");
  PutTag(header, 12, "fmt ");
  PutWord(header, 16, 16);
  PutWord(header, 20, 1 | channels << 16);                 // PCM, channel count
  PutWord(header, 24, sample_rate);
  PutWord(header, 28, sample_rate * block_align);          // bytes per second
  PutWord(header, 32, block_align | (8 * bytes_per_sample) << 16);
  PutTag(header, 36, "data");
  PutWord(header, 40, data_size);
  return file.Write(header);
}

WavRenderer::WavRenderer()
    : stream_(kMaxStreamLength),
      bits_(kMaxBitCount),
      samples_(kMaxSampleCount),
      eight_bit_samples_(kMaxSampleCount) {}

std::optional<FileError> WavRenderer::RenderImageToWav(std::span<const std::uint8_t> image,
                                                       const std::string& wav_name,
                                                       const RunSettings& settings,
                                                       std::ostream& out) {
  const auto stream = BuildStripStream(image, settings, stream_);
  const auto bits = ExpandBits(stream, bits_);
  const auto samples = SynthesiseSamples(bits, settings, samples_);

  std::span<const std::uint8_t> data;
  if (settings.bytes_per_sample == 1) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      eight_bit_samples_[i] = static_cast<std::uint8_t>(samples[i] / 256 + 128);
    }
    data = std::span<const std::uint8_t>(eight_bit_samples_).first(samples.size());
  } else {
    data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                         samples.size_bytes());
  }

  out << "Saving " << wav_name << "..." << std::flush;
  OutputFile file;
  if (auto error = file.Create(wav_name)) return error;
  if (auto error = WriteWavHeader(file, static_cast<std::uint32_t>(samples.size()),
                                  settings.sample_rate, settings.bytes_per_sample, 1)) {
    return error;
  }
  if (auto error = file.Write(data)) return error;
  if (auto error = file.Close()) return error;
  out << " done\n";
  return std::nullopt;
}

}  // namespace stripwave
