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

namespace {

// Writes one cell per bit. The flux turns at every cell boundary, and once more in the middle
// of a one, so a cell is one of four shapes: by its bit and by the level it starts at. Copying
// a ready shape of a fixed size keeps this, the hottest loop of a render, to a few moves a bit.
template <std::uint32_t kCell>
std::int16_t* WriteCells(std::span<const std::uint8_t> bits, std::int16_t* out) {
  std::array<std::array<std::int16_t, kCell>, 4> shapes;  // index: bit * 2 + (starts negative)
  for (int shape = 0; shape < 4; ++shape) {
    const bool one = shape >= 2;
    const std::int16_t start = (shape & 1) ? -kSignalLevel : kSignalLevel;
    for (std::uint32_t k = 0; k < kCell; ++k) {
      shapes[shape][k] = (one && k >= kCell / 2) ? static_cast<std::int16_t>(-start) : start;
    }
  }
  unsigned negative = 0;  // every render starts positive
  for (const std::uint8_t bit : bits) {
    const auto& shape = shapes[bit * 2 + negative];
    out = std::copy(shape.begin(), shape.end(), out);
    // A zero cell ends at its starting level, so the next one starts turned; a one ends turned.
    negative ^= bit ^ 1u;
  }
  return out;
}

}  // namespace

std::span<const std::int16_t> SynthesiseSamples(std::span<const std::uint8_t> bits,
                                                const RunSettings& settings,
                                                std::span<std::int16_t> work) {
  const std::size_t count = SampleCount(bits.size(), settings);
  if (work.size() < count) throw std::length_error("sample work area too small");
  std::int16_t* out = std::fill_n(work.data(), SilenceBefore(settings), std::int16_t{0});
  switch (settings.samples_per_cell) {
    case 4: out = WriteCells<4>(bits, out); break;
    case 8: out = WriteCells<8>(bits, out); break;
    case 12: out = WriteCells<12>(bits, out); break;
    default: throw std::invalid_argument("4, 8 or 12 samples per cell expected");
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
  if (auto error = file.Commit()) return error;
  out << " done\n";
  return std::nullopt;
}

}  // namespace stripwave
