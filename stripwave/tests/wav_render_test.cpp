#include <gtest/gtest.h>

#include <sstream>

#include "test_files.h"
#include "wav_render.h"

namespace stripwave {
namespace {

using testing::Bytes;
using testing::Half;
using testing::PatternImage;
using testing::TempDir;
using testing::Word;

// The two levels of the strip signal, as a WAV reader must find them.
constexpr std::int16_t kHigh = 30000;
constexpr std::int16_t kLow = -30000;

// Reads the bits back out of an F2F signal the way a card reader's decoder would: the level
// must turn at every cell boundary, and a turn in the middle of a cell is a one.
std::vector<std::uint8_t> DecodeF2F(std::span<const std::int16_t> signal, std::size_t cell) {
  std::vector<std::uint8_t> bits;
  std::int16_t previous_end = 0;
  for (std::size_t start = 0; start + cell <= signal.size(); start += cell) {
    const std::int16_t first = signal[start];
    const std::int16_t last = signal[start + cell - 1];
    EXPECT_NE(first, previous_end) << "no turn at the boundary before sample " << start;
    for (std::size_t k = 0; k < cell; ++k) {
      EXPECT_EQ(signal[start + k], k < cell / 2 ? first : last) << "sample " << start + k;
    }
    bits.push_back(first != last ? 1 : 0);
    previous_end = last;
  }
  return bits;
}

TEST(SynthesiseSamples, EncodesEachBitAsOneF2FCell) {
  for (std::uint32_t cell : {4u, 8u, 12u}) {
    RunSettings settings;
    settings.samples_per_cell = cell;
    std::vector<std::uint8_t> stream_work(kMaxStreamLength), bit_work(kMaxBitCount);
    std::vector<std::int16_t> sample_work(300000);
    const auto bits = ExpandBits(BuildStripStream(PatternImage(355), settings, stream_work), bit_work);
    const auto samples = SynthesiseSamples(bits, settings, sample_work);
    ASSERT_EQ(samples.size(), bits.size() * cell);
    EXPECT_EQ(samples[0], kHigh);  // every render starts positive
    EXPECT_EQ(DecodeF2F(samples, cell), std::vector<std::uint8_t>(bits.begin(), bits.end()))
        << cell << " samples per cell";
  }
}

TEST(SynthesiseSamples, PilotAndSyncCellsAtFourSamplesPerCell) {
  std::vector<std::uint8_t> stream_work(kMaxStreamLength), bit_work(kMaxBitCount);
  std::vector<std::int16_t> sample_work(300000);
  const auto bits = ExpandBits(BuildStripStream(PatternImage(355), RunSettings{}, stream_work), bit_work);
  const auto samples = SynthesiseSamples(bits, RunSettings{}, sample_work);
  const std::vector<std::int16_t> first16(samples.begin(), samples.begin() + 16);
  EXPECT_EQ(first16, (std::vector<std::int16_t>{kHigh, kHigh, kHigh, kHigh, kLow, kLow, kLow, kLow,
                                                kHigh, kHigh, kHigh, kHigh, kLow, kLow, kLow, kLow}));
  const std::vector<std::int16_t> cell39(samples.begin() + 39 * 4, samples.begin() + 40 * 4);
  EXPECT_EQ(cell39, (std::vector<std::int16_t>{kLow, kLow, kHigh, kHigh}));
}

TEST(SynthesiseSamples, SilencesAroundTheSignal) {
  struct Case { std::uint32_t rate; std::size_t before, after; };
  for (const Case& c : {Case{48000, 9601, 24001}, Case{44100, 8821, 22051}, Case{32000, 6401, 16001}}) {
    RunSettings settings;
    settings.sample_rate = c.rate;
    settings.iosilence = true;
    EXPECT_EQ(SilenceBefore(settings), c.before);
    EXPECT_EQ(SilenceAfter(settings), c.after);
    const std::vector<std::uint8_t> bits{0, 1};
    std::vector<std::int16_t> work(SampleCount(bits.size(), settings));
    const auto samples = SynthesiseSamples(bits, settings, work);
    ASSERT_EQ(samples.size(), c.before + 8 + c.after);
    EXPECT_EQ(samples[c.before - 1], 0);
    EXPECT_EQ(samples[c.before], kHigh);
    EXPECT_EQ(samples[c.before + 8], 0);
    EXPECT_EQ(samples.back(), 0);
  }
}

struct WavCase {
  const char* label;
  std::vector<std::string> options;  // applied to RunSettings below
  std::size_t file_size;
  std::uint32_t rate, byte_rate;
  std::uint16_t block_align, bits;
  std::size_t silence_before, silence_after;
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.label; }

RunSettings SettingsOf(const std::vector<std::string>& options) {
  RunSettings settings;
  for (const std::string& option : options) {
    if (option == "8bit") settings.bytes_per_sample = 1;
    if (option == "32k") settings.sample_rate = 32000;
    if (option == "iosilence") settings.iosilence = true;
    if (option == "slowest") settings.samples_per_cell = 12;
  }
  return settings;
}

class WavFile : public ::testing::TestWithParam<WavCase> {};

// The strip stream of PatternImage(355) at the default pilot, as bits from the most
// significant: 4 zero bytes, the sync byte 01, the image, zeros up to 454 bytes.
std::vector<std::uint8_t> StreamBitsOf355ByteImage() {
  Bytes stream{0, 0, 0, 0, 1};
  const Bytes image = PatternImage(355);
  stream.insert(stream.end(), image.begin(), image.end());
  stream.resize(454, 0);
  std::vector<std::uint8_t> bits;
  for (const std::uint8_t byte : stream) {
    for (int bit = 7; bit >= 0; --bit) bits.push_back((byte >> bit) & 1);
  }
  return bits;
}

// The worked figures of a 355-byte card image: 3632 bits.
TEST_P(WavFile, HeaderAndDataOfA355ByteImage) {
  const WavCase& c = GetParam();
  const RunSettings settings = SettingsOf(c.options);
  TempDir dir;
  const std::string name = dir / "card.wav";
  testing::WriteBytes(name, Bytes(200000, 0xAB));  // an older, longer file is replaced whole
  WavRenderer renderer;
  std::ostringstream out;
  ASSERT_FALSE(renderer.RenderImageToWav(PatternImage(355), name, settings, out));
  EXPECT_EQ(out.str(), "Saving " + name + "... done\n");

  const Bytes wav = testing::ReadBytes(name);
  ASSERT_EQ(wav.size(), c.file_size);
  const std::uint32_t data_size = static_cast<std::uint32_t>(c.file_size - 44);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Word(wav, 4), 36 + data_size);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Word(wav, 16), 16u);
  EXPECT_EQ(Half(wav, 20), 1);  // PCM
  EXPECT_EQ(Half(wav, 22), 1);  // mono
  EXPECT_EQ(Word(wav, 24), c.rate);
  EXPECT_EQ(Word(wav, 28), c.byte_rate);
  EXPECT_EQ(Half(wav, 32), c.block_align);
  EXPECT_EQ(Half(wav, 34), c.bits);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Word(wav, 40), data_size);

  // The data read back as samples: silence, then a signal that starts positive.
  std::vector<int> samples;
  for (std::size_t at = 44; at < wav.size(); at += c.block_align) {
    samples.push_back(c.bits == 8 ? wav[at] : static_cast<std::int16_t>(Half(wav, at)));
  }
  const int high = c.bits == 8 ? 245 : kHigh;
  const int low = c.bits == 8 ? 11 : kLow;
  const int silent = c.bits == 8 ? 128 : 0;
  const std::size_t signal = 3632 * settings.samples_per_cell;
  ASSERT_EQ(samples.size(), c.silence_before + signal + c.silence_after);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool in_signal = i >= c.silence_before && i < c.silence_before + signal;
    if (in_signal) {
      ASSERT_TRUE(samples[i] == high || samples[i] == low) << "sample " << i;
    } else {
      ASSERT_EQ(samples[i], silent) << "sample " << i;
    }
  }
  EXPECT_EQ(samples[c.silence_before], high);

  // Decoded as a card reader would, the signal gives back the strip stream bit for bit, so a
  // shifted, reordered or mis-scaled sample fails here.
  std::vector<std::int16_t> levels;
  for (std::size_t i = c.silence_before; i < c.silence_before + signal; ++i) {
    levels.push_back(samples[i] == high ? kHigh : kLow);
  }
  EXPECT_EQ(DecodeF2F(levels, settings.samples_per_cell), StreamBitsOf355ByteImage());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WavFile,
    ::testing::Values(WavCase{"Default", {}, 29100, 48000, 96000, 2, 16, 0, 0},
                      WavCase{"EightBit", {"8bit"}, 14572, 48000, 48000, 1, 8, 0, 0},
                      WavCase{"Rate32k", {"32k"}, 29100, 32000, 64000, 2, 16, 0, 0},
                      WavCase{"IoSilence", {"iosilence"}, 96304, 48000, 96000, 2, 16, 9601, 24001},
                      WavCase{"EightBitSlowest", {"8bit", "slowest"}, 43628, 48000, 48000, 1, 8, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WavRenderer, CreateFailureLeavesProgressLineOpen) {
  TempDir dir;
  WavRenderer renderer;
  std::ostringstream out;
  const std::string name = dir / "missing-folder/card.wav";
  const auto error = renderer.RenderImageToWav(PatternImage(10), name, RunSettings{}, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ENOENT);
  EXPECT_EQ(error->file_name, name);
  EXPECT_EQ(out.str(), "Saving " + name + "...");
}

TEST(WavRenderer, FullDeviceIsReportedAsWriteFailure) {
  TempDir dir;
  const std::string name = dir / "card.wav";
  std::filesystem::create_symlink("/dev/full", name);
  WavRenderer renderer;
  std::ostringstream out;
  const auto error = renderer.RenderImageToWav(PatternImage(10), name, RunSettings{}, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ENOSPC);
  EXPECT_EQ(error->action, "writing");
}

}  // namespace
}  // namespace stripwave
