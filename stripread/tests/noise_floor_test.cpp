// The stretches of a recording that hold only its noise floor, where the edge detectors merely
// follow the levels: which stretches the gate finds quiet, and that swipes after long quiet
// stretches read exactly, wherever they begin against the blocks and stretches of the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "edge_detector.h"
#include "impairments.h"
#include "strip_decoder.h"

namespace stripread {
namespace {

namespace imp = impairments;
using Bytes = std::vector<std::uint8_t>;

// Samples of one call of the gate: of a block of the decoder.
constexpr std::size_t kBlock = 4096;

struct GateCase {
  std::string name;
  std::size_t stretches_before;  // of 512 samples of noise measured before the block
  double floor_sigma;            // the noise before the block
  double block_sigma;            // the noise in the block
  double amplitude;              // of a square wave of 8 samples a period added to the block,
  std::size_t signal_from;       // from this sample of the block,
  std::size_t signal_length;     // for this many
  std::size_t expected_lead;     // quiet samples at the block's start
};

std::vector<float> Noise(std::size_t count, double sigma, std::mt19937& generator) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> samples(count);
  for (auto& x : samples) x = static_cast<float>(sigma * noise(generator));
  return samples;
}

class QuietLead : public ::testing::TestWithParam<GateCase> {};

TEST_P(QuietLead, LeavesTheStretchBeforeASignalToTheDetectors) {
  const GateCase& c = GetParam();
  std::mt19937 generator(11);
  NoiseFloorGate gate;
  const std::vector<float> before = Noise(c.stretches_before * 512, c.floor_sigma, generator);
  gate.QuietLead(before.data(), before.size());
  std::vector<float> block = Noise(kBlock, c.block_sigma, generator);
  for (std::size_t i = c.signal_from; i < c.signal_from + c.signal_length; ++i) {
    block[i] += static_cast<float>(i % 8 < 4 ? c.amplitude : -c.amplitude);
  }
  EXPECT_EQ(gate.QuietLead(block.data(), block.size()), c.expected_lead);
}

INSTANTIATE_TEST_SUITE_P(
    NoiseFloor, QuietLead,
    ::testing::Values(
        // All but the block's last stretch, which settles the detectors before the next block.
        GateCase{"FloorAlone", 64, 10.0, 10.0, 0.0, 0, 0, 3584},
        GateCase{"DigitalSilence", 64, 0.0, 0.0, 0.0, 0, 0, 3584},
        // No floor is known before 64 stretches.
        GateCase{"FloorNotYetMeasured", 63, 10.0, 10.0, 0.0, 0, 0, 0},
        // A signal as strong as the noise from stretch 5: stretches 0 to 3 quiet.
        GateCase{"SignalAsStrongAsTheNoise", 64, 10.0, 10.0, 10.0, 2560, 1536, 2048},
        GateCase{"FullScaleSignalInTheLast40SamplesOfStretch2", 64, 10.0, 10.0, 30000.0, 1496, 2600, 512},
        GateCase{"OneSampleInDigitalSilence", 64, 0.0, 0.0, 1.0, 3000, 1, 2048},
        GateCase{"SignalInTheFirstStretch", 64, 10.0, 10.0, 30000.0, 100, 10, 0},
        // Twice the power of the floor before: no longer the floor.
        GateCase{"LouderNoiseThanTheFloor", 64, 10.0, 14.2, 0.0, 0, 0, 0},
        // The quiet stretches after a signal are not part of the quiet lead.
        GateCase{"QuietAfterASignal", 64, 10.0, 10.0, 30000.0, 1100, 100, 512}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

struct QuietBeforeCase {
  std::string name;
  std::size_t quiet_samples;  // before the swipe
  double floor_db;            // the noise floor of full scale (-inf: digital silence)
  double snr_db;              // noise over the whole recording against the swipe (inf: none)
  std::uint32_t samples_per_cell;
};

class SwipeAfterQuiet : public ::testing::TestWithParam<QuietBeforeCase> {};

TEST_P(SwipeAfterQuiet, ReadsExactlyFromWhereItBegins) {
  const QuietBeforeCase& c = GetParam();
  const Bytes image = {'Q', 'u', 'i', 'e', 't', ' ', 'f', 'l', 'o', 'o', 'r', 0x17, 0xA5, 0x3C};
  stripwave::RunSettings settings;
  settings.samples_per_cell = c.samples_per_cell;
  imp::Samples samples = imp::RenderStripwave(image, settings);
  imp::Surround(samples, c.quiet_samples, 24000);
  if (std::isfinite(c.snr_db)) imp::AddNoise(samples, c.snr_db, 5);
  if (std::isfinite(c.floor_db)) imp::AddNoiseFloor(samples, c.floor_db, 3);

  const auto swipes = DecodeSamples(samples.data(), samples.size(), 48000.0);
  ASSERT_EQ(swipes.size(), 1u);
  EXPECT_EQ(swipes[0].image, image);
  // The swipe starts where its first pilot cell was placed, give or take a cell.
  EXPECT_NEAR(swipes[0].start * 48000.0, static_cast<double>(c.quiet_samples), c.samples_per_cell);
}

INSTANTIATE_TEST_SUITE_P(
    NoiseFloor, SwipeAfterQuiet,
    ::testing::Values(
        // Over a second of floor first, so that the gate knows it; the swipe begins at a block's
        // start, a stretch's, one sample before or after one, and inside a block's last stretch.
        QuietBeforeCase{"SilenceToABlockStart", 65536, -INFINITY, INFINITY, 4},
        QuietBeforeCase{"SilenceToAStretchStart", 65536 + 1536, -INFINITY, INFINITY, 4},
        QuietBeforeCase{"SilenceToASampleBeforeAStretch", 65536 + 1535, -INFINITY, INFINITY, 4},
        QuietBeforeCase{"SilenceToInsideTheLastStretch", 65536 + 3900, -INFINITY, INFINITY, 4},
        QuietBeforeCase{"FloorToABlockStart", 65536, -70.0, INFINITY, 4},
        QuietBeforeCase{"FloorToASampleAfterAStretch", 65536 + 2049, -70.0, INFINITY, 4},
        QuietBeforeCase{"FloorToInsideTheLastStretch", 65536 + 3900, -70.0, INFINITY, 8},
        QuietBeforeCase{"NoisyToABlockStart", 65536, -INFINITY, 8.0, 12},
        QuietBeforeCase{"NoisyToASampleBeforeAStretch", 65536 + 1023, -INFINITY, 8.0, 12},
        QuietBeforeCase{"NoisyToInsideTheLastStretch", 65536 + 3900, -INFINITY, 8.0, 12}),
    [](const ::testing::TestParamInfo<QuietBeforeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace stripread
