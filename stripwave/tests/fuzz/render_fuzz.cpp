// Fuzzes a stripwave render: the first input byte chooses the settings (as command-line
// options), the rest is a card image of 1 to 2048 bytes. The strip stream is checked against
// the framing rules, and the WAV file written by RenderImageToWav is read back: its size and
// header against the sample count, and its samples decoded as F2F back into the stream.
// One renderer serves every input, as in a library render, so a stale byte of an earlier,
// longer image would show.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "run_settings.h"
#include "strip_stream.h"
#include "wav_render.h"

namespace {

using namespace stripwave;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

RunSettings SettingsOf(std::uint8_t choice) {
  std::vector<std::string> args;
  switch (choice & 3) {
    case 1: args.push_back("-44k"); break;
    case 2: args.push_back("-32k"); break;
    case 3: args.insert(args.end(), {"-44k", "-32k"}); break;
    default: break;
  }
  if (choice & 4) args.push_back("-8bit");
  switch ((choice >> 3) & 3) {
    case 1: args.push_back("-slower"); break;
    case 2: args.push_back("-slowest"); break;
    case 3: args.insert(args.end(), {"-slowest", "-slower"}); break;
    default: break;
  }
  if (choice & 0x20) args.push_back("-longerpilot");
  if (choice & 0x40) args.push_back("-noemptytrail");
  if (choice & 0x80) args.push_back("-iosilence");
  const ParsedCommandLine parsed = ParseCommandLine(args);
  Require(!parsed.stopped(), "the chosen options are all known");
  return parsed.settings;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Require(file != nullptr && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size(), "the WAV read back");
  std::fclose(file);
  return bytes;
}

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The WAV file of this process, on a memory file system where there is one. It is removed
// after each input: libFuzzer ends a run without the clean-up of a normal exit.
const std::string& WavPath() {
  static const std::string path(
      (std::filesystem::path(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path()) /
       ("stripwave-fuzz-" + std::to_string(getpid()) + ".wav"))
          .string());
  return path;
}

// The stream bytes that the samples carry, read as biphase mark: each cell starts with a
// change of level, and a one bit changes it again in the middle of the cell.
std::vector<std::uint8_t> DecodeF2F(std::span<const std::int16_t> signal, std::size_t cell) {
  std::vector<std::uint8_t> bytes(signal.size() / cell / 8, 0);
  std::int16_t previous = -kSignalLevel;  // the first cell starts positive
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    const std::int16_t* c = signal.data() + bit * cell;
    Require(c[0] == -previous, "the level turns at every cell boundary");
    for (std::size_t k = 1; k < cell; ++k) {
      if (k != cell / 2) Require(c[k] == c[k - 1], "the level holds inside a half cell");
    }
    const bool one = c[cell / 2] != c[cell / 2 - 1];
    if (one) Require(c[cell / 2] == -c[cell / 2 - 1], "a one turns the level in mid-cell");
    bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] << 1 | (one ? 1 : 0));
    previous = c[cell - 1];
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size - 1 > kMaxImageLength) return -1;  // not a settings byte and an image
  const RunSettings settings = SettingsOf(data[0]);
  const std::span<const std::uint8_t> image(data + 1, size - 1);

  // The stream by its rule: pilot, sync byte, image, trail.
  const std::size_t pilot = settings.longerpilot ? 12 : 4;
  const std::size_t ahead = pilot + 1 + image.size();
  const std::size_t target = settings.longerpilot ? 460 : 452;
  const std::size_t trail = !settings.noemptytrail && ahead < target ? target - ahead + 2 : 5;
  Require(TrailLength(image.size(), settings) == trail, "trail length by the trail rule");
  std::vector<std::uint8_t> expected(ahead + trail, 0);
  expected[pilot] = 0x01;
  std::copy(image.begin(), image.end(), expected.begin() + static_cast<std::ptrdiff_t>(pilot + 1));

  static std::vector<std::uint8_t> stream_work(kMaxStreamLength, 0xEE);
  const auto stream = BuildStripStream(image, settings, stream_work);
  Require(std::equal(stream.begin(), stream.end(), expected.begin(), expected.end()),
          "strip stream = pilot + 1 + image + trail");

  // The WAV file, through the one renderer of the run.
  static WavRenderer renderer;
  std::ostringstream out;
  Require(!renderer.RenderImageToWav(image, WavPath(), settings, out).has_value(), "the render is written");
  Require(out.str() == "Saving " + WavPath() + "... done\n", "the progress line");

  const std::size_t before = settings.iosilence ? settings.sample_rate / 5 + 1 : 0;
  const std::size_t after = settings.iosilence ? settings.sample_rate / 2 + 1 : 0;
  const std::size_t cell = settings.samples_per_cell;
  const std::size_t samples = before + 8 * expected.size() * cell + after;
  const std::size_t bps = settings.bytes_per_sample;
  const std::vector<std::uint8_t> wav = ReadAll(WavPath());
  std::filesystem::remove(WavPath());
  Require(wav.size() == kWavHeaderSize + samples * bps, "file size = header + samples");
  Require(std::string(wav.begin(), wav.begin() + 4) == "RIFF" && Word(wav, 4) == 36 + samples * bps &&
              std::string(wav.begin() + 8, wav.begin() + 16) == "WAVEfmt " && Word(wav, 16) == 16 &&
              Word(wav, 20) == (1u | 1u << 16) && Word(wav, 24) == settings.sample_rate &&
              Word(wav, 28) == settings.sample_rate * bps && Word(wav, 32) == (bps | (8 * bps) << 16) &&
              std::string(wav.begin() + 36, wav.begin() + 40) == "data" && Word(wav, 40) == samples * bps,
          "the WAV header describes the samples");

  // Back to 16-bit levels: 8-bit samples are v / 256 + 128, so 245, 11 and 128.
  std::vector<std::int16_t> levels(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const std::size_t at = kWavHeaderSize + i * bps;
    if (bps == 2) {
      levels[i] = static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8);
    } else {
      const std::uint8_t v = wav[at];
      Require(v == 245 || v == 11 || v == 128, "8-bit samples take three values");
      levels[i] = v == 245 ? kSignalLevel : v == 11 ? -kSignalLevel : 0;
    }
  }
  for (std::size_t i = 0; i < before; ++i) Require(levels[i] == 0, "silence before");
  for (std::size_t i = samples - after; i < samples; ++i) Require(levels[i] == 0, "silence after");
  const std::span<const std::int16_t> signal(levels.data() + before, samples - before - after);
  for (const std::int16_t v : signal) Require(v == kSignalLevel || v == -kSignalLevel, "signal levels");
  Require(DecodeF2F(signal, cell) == expected, "the samples carry the strip stream");
  return 0;
}
