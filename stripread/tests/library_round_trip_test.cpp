#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "card_library.h"
#include "impairments.h"
#include "strip_decoder.h"

namespace stripread {
namespace {

namespace imp = impairments;
using Bytes = std::vector<std::uint8_t>;

Bytes LibraryImage(std::size_t entry) {
  const auto image = stripwave::EntryImage(entry);
  return Bytes(image.begin(), image.end());
}

std::vector<Swipe> Decode(const imp::Samples& samples, double rate) {
  return DecodeSamples(samples.data(), samples.size(), rate);
}

// Library images are at most 433 bytes long, so without noemptytrail their streams are padded
// with zeros: zero bytes at an image's end cannot be told from that padding.
Bytes WithoutTrailingZeros(Bytes image) {
  while (image.size() > 1 && image.back() == 0) image.pop_back();
  return image;
}

// Every library image through stripwave's own render at each of its settings.
struct Setting {
  std::uint32_t sample_rate;
  std::uint32_t samples_per_cell;
  std::uint32_t bytes_per_sample;
  bool longerpilot, noemptytrail, iosilence;
};

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
  const Setting& s = info.param;
  return std::to_string(s.sample_rate) + "Hz_" + std::to_string(s.samples_per_cell) + "perCell_" +
         std::to_string(8 * s.bytes_per_sample) + "bit" + (s.longerpilot ? "_longerpilot" : "") +
         (s.noemptytrail ? "_noemptytrail" : "") + (s.iosilence ? "_iosilence" : "");
}

std::vector<Setting> AllSettings() {
  std::vector<Setting> settings;
  for (std::uint32_t rate : {48000u, 44100u, 32000u})
    for (std::uint32_t cell : {4u, 8u, 12u})
      for (std::uint32_t bytes : {2u, 1u})
        for (int options = 0; options < 8; ++options)
          settings.push_back({rate, cell, bytes, (options & 1) != 0, (options & 2) != 0, (options & 4) != 0});
  return settings;
}

class LibraryRoundTrip : public ::testing::TestWithParam<Setting> {};

TEST_P(LibraryRoundTrip, GivesEveryImageBackExactly) {
  const Setting& s = GetParam();
  stripwave::RunSettings settings;
  settings.sample_rate = s.sample_rate;
  settings.samples_per_cell = s.samples_per_cell;
  settings.bytes_per_sample = s.bytes_per_sample;
  settings.longerpilot = s.longerpilot;
  settings.noemptytrail = s.noemptytrail;
  settings.iosilence = s.iosilence;
  const double bit_rate = static_cast<double>(s.sample_rate) / s.samples_per_cell;
  for (std::size_t entry = 0; entry < stripwave::kLibraryEntryCount; ++entry) {
    const Bytes image = LibraryImage(entry);
    const auto swipes = Decode(imp::RenderStripwave(image, settings), s.sample_rate);
    ASSERT_EQ(swipes.size(), 1u) << "entry " << entry;
    EXPECT_EQ(swipes[0].image, s.noemptytrail ? image : WithoutTrailingZeros(image)) << "entry " << entry;
    EXPECT_FALSE(swipes[0].reversed) << "entry " << entry;
    EXPECT_NEAR(swipes[0].bit_rate, bit_rate, bit_rate * 0.001) << "entry " << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(AllStripwaveSettings, LibraryRoundTrip, ::testing::ValuesIn(AllSettings()), SettingName);

}  // namespace
}  // namespace stripread
