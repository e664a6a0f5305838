#include <gtest/gtest.h>

#include <vector>

#include "strip_stream.h"
#include "test_files.h"

namespace stripwave {
namespace {

using testing::Bytes;
using testing::PatternImage;

RunSettings With(bool longerpilot, bool noemptytrail) {
  RunSettings settings;
  settings.longerpilot = longerpilot;
  settings.noemptytrail = noemptytrail;
  return settings;
}

struct TrailCase {
  std::size_t image_length;
  bool longerpilot;
  bool noemptytrail;
  std::size_t stream_length;
};

void PrintTo(const TrailCase& c, std::ostream* os) {
  *os << c.image_length << " bytes" << (c.longerpilot ? " longerpilot" : "")
      << (c.noemptytrail ? " noemptytrail" : "");
}

class TrailRule : public ::testing::TestWithParam<TrailCase> {};

TEST_P(TrailRule, GivesStreamOfPilotSyncImageAndZeroTrail) {
  const TrailCase& c = GetParam();
  const Bytes image = PatternImage(c.image_length);
  const RunSettings settings = With(c.longerpilot, c.noemptytrail);
  std::vector<std::uint8_t> work(kMaxStreamLength, 0xEE);
  const auto stream = BuildStripStream(image, settings, work);

  ASSERT_EQ(stream.size(), c.stream_length);
  const std::size_t pilot = c.longerpilot ? 12 : 4;
  const Bytes expected_head(pilot, 0);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + pilot), expected_head);
  EXPECT_EQ(stream[pilot], 0x01);
  EXPECT_EQ(Bytes(stream.begin() + pilot + 1, stream.begin() + pilot + 1 + c.image_length), image);
  const std::size_t trail = c.stream_length - pilot - 1 - c.image_length;
  EXPECT_GE(trail, 3u);
  EXPECT_EQ(Bytes(stream.end() - trail, stream.end()), Bytes(trail, 0));
  EXPECT_EQ(TrailLength(c.image_length, settings), trail);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TrailRule,
    ::testing::Values(TrailCase{1, false, false, 454}, TrailCase{355, false, false, 454},
                      TrailCase{445, false, false, 454},  // trail of 4
                      TrailCase{446, false, false, 454},  // trail of 3, the shortest
                      TrailCase{447, false, false, 457},  // H = T: five zero bytes
                      TrailCase{448, false, false, 458}, TrailCase{2048, false, false, 2058},
                      TrailCase{100, true, false, 462}, TrailCase{438, true, false, 462},
                      TrailCase{439, true, false, 462}, TrailCase{447, true, false, 465},
                      TrailCase{2048, true, false, 2066}, TrailCase{100, false, true, 110},
                      TrailCase{100, true, true, 118}, TrailCase{1, false, true, 11}));

TEST(StripStream, LaterShorterImageGetsOnlyZerosInItsTrail) {
  std::vector<std::uint8_t> work(kMaxStreamLength);
  RunSettings settings;
  settings.noemptytrail = true;
  BuildStripStream(PatternImage(2048, 7), settings, work);
  const auto stream = BuildStripStream(PatternImage(100, 9), settings, work);
  ASSERT_EQ(stream.size(), 110u);
  EXPECT_EQ(Bytes(stream.end() - 5, stream.end()), Bytes(5, 0));

  settings.noemptytrail = false;
  const auto padded = BuildStripStream(PatternImage(100, 9), settings, work);
  EXPECT_EQ(Bytes(padded.begin() + 105, padded.end()), Bytes(454 - 105, 0));
}

TEST(StripStream, RefusesImagesOutsideOneTo2048Bytes) {
  std::vector<std::uint8_t> work(kMaxStreamLength);
  EXPECT_THROW(BuildStripStream(Bytes{}, RunSettings{}, work), std::length_error);
  EXPECT_THROW(BuildStripStream(Bytes(2049, 1), RunSettings{}, work), std::length_error);
}

std::string BitText(std::span<const std::uint8_t> bits, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) text += static_cast<char>('0' + bits[i]);
  return text;
}

TEST(ExpandBits, SpreadsEachByteMostSignificantBitFirst) {
  std::vector<std::uint8_t> stream_work(kMaxStreamLength);
  std::vector<std::uint8_t> bit_work(kMaxBitCount);
  Bytes image = PatternImage(10);
  image[0] = 0x80;
  const auto bits = ExpandBits(BuildStripStream(image, RunSettings{}, stream_work), bit_work);
  ASSERT_EQ(bits.size(), 454u * 8);
  EXPECT_EQ(BitText(bits, 0, 32), std::string(32, '0'));
  EXPECT_EQ(BitText(bits, 32, 16), "0000000110000000");

  RunSettings longer;
  longer.longerpilot = true;
  const auto long_bits = ExpandBits(BuildStripStream(image, longer, stream_work), bit_work);
  EXPECT_EQ(long_bits.size(), 3696u);
  EXPECT_EQ(BitText(long_bits, 0, 104), std::string(103, '0') + "1");
}

}  // namespace
}  // namespace stripwave
