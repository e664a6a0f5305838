// One swipe of a small card image under each trouble that a recording can bring, at the
// level that stripread promises to survive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "card_library.h"
#include "impairments.h"
#include "strip_decoder.h"

namespace stripread {
namespace {

namespace imp = impairments;
using Bytes = std::vector<std::uint8_t>;

// 200 bytes of every kind: zero bytes and runs of ones inside, a non-zero last byte (so that
// the padded stream gives the whole image back).
Bytes FixtureImage() {
  Bytes image(200);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < image.size(); ++i) {
    state = state * 1103515245u + 12345u;
    image[i] = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t i = 40; i < 44; ++i) image[i] = 0x00;
  for (std::size_t i = 80; i < 84; ++i) image[i] = 0xFF;
  image.back() = 0x5A;
  return image;
}

stripwave::RunSettings Speed(std::uint32_t samples_per_cell) {
  stripwave::RunSettings settings;
  settings.samples_per_cell = samples_per_cell;
  return settings;
}

// A swipe of the fixture at 48000 Hz, 4 samples a cell, with the speed and head given.
imp::Samples Swiped(std::function<double(double)> speed, imp::HeadSignal signal = imp::HeadSignal::kSquare,
                    double pulse_width = 0.3) {
  imp::Swipe swipe;
  swipe.speed = std::move(speed);
  swipe.signal = signal;
  swipe.pulse_width = pulse_width;
  imp::Samples samples = imp::RenderSwipe(imp::StripBits(FixtureImage(), {}), swipe);
  imp::Surround(samples, 4800, 4800);
  return samples;
}

imp::Samples Rendered(std::uint32_t samples_per_cell = 4, const Bytes& image = FixtureImage()) {
  imp::Samples samples = imp::RenderStripwave(image, Speed(samples_per_cell));
  imp::Surround(samples, 4800, 4800);
  return samples;
}

// 600 bytes: a card too long for the zero padding, whose trail is five zero bytes.
Bytes LongImage() {
  Bytes image = FixtureImage();
  const Bytes more = FixtureImage();
  for (int i = 0; i < 2; ++i) image.insert(image.end(), more.begin(), more.end());
  return image;
}

// A card of stripwave's library: 355 bytes, padded on its strip, ending in a non-zero byte.
Bytes LibraryCard() {
  const auto image = stripwave::EntryImage(0);
  return Bytes(image.begin(), image.end());
}

// The library card's render under mains hum of hum_db of full scale: stripwave's signal (a
// square wave of 30000 of 32768) stands at -0.8 dB of full scale.
imp::Samples UnderHum(double hum_db, double mains_hz) {
  imp::Samples samples = Rendered(4, LibraryCard());
  imp::AddHum(samples, hum_db, mains_hz, 48000.0);
  return samples;
}

// The first sample of stream byte index (the pilot's first is 0), of a render of Rendered at
// 4 samples a cell.
std::size_t StreamByteStart(std::size_t index) { return 4800 + 8 * index * 4; }

struct Impairment {
  std::string name;
  std::function<imp::Samples(std::uint32_t seed)> make;
  double sample_rate = 48000.0;
  bool reversed = false;
  std::size_t swipes = 1;
  // Noise is random: of this many recordings with other noise, all but one must decode.
  std::uint32_t recordings = 1;
  Bytes image = FixtureImage();
  // The image must be sure enough to be given (not refused as doubtful).
  bool sure = false;
};

void PrintTo(const Impairment& impairment, std::ostream* os) { *os << impairment.name; }

std::vector<Impairment> Impairments() {
  using imp::HeadSignal;
  return {
      {"Inverted", [](std::uint32_t) { auto x = Rendered(); imp::Invert(x); return x; }},
      {"OffsetOfHalfFullScale", [](std::uint32_t) { auto x = Rendered(); imp::AddOffset(x, 0.5); return x; }},
      {"GainMinus50dB", [](std::uint32_t) { auto x = Rendered(); imp::ChangeGain(x, -50.0); return x; }},
      {"Noise10dB", [](std::uint32_t seed) { auto x = Rendered(); imp::AddNoise(x, 10.0, seed); return x; },
       48000.0, false, 1, 8},
      // Near the limit of any decoder that judges each bit alone (a half cell of 4 samples at
      // 6 dB: 4 standard deviations), so about one card in ten is lost here.
      {"Noise6dBSlower", [](std::uint32_t seed) { auto x = Rendered(8); imp::AddNoise(x, 6.0, seed); return x; },
       48000.0, false, 1, 8},
      {"Noise6dBSlowest", [](std::uint32_t seed) { auto x = Rendered(12); imp::AddNoise(x, 6.0, seed); return x; },
       48000.0, false, 1, 8},
      {"SpeedMinus40Percent", [](std::uint32_t) { return Swiped(imp::ConstantSpeed(0.6)); }},
      {"SpeedPlus40Percent", [](std::uint32_t) { return Swiped(imp::ConstantSpeed(1.4)); }},
      // The fixture's swipe lasts about 0.15 s; the speed rises by 40 % over it.
      {"SpeedRamp40Percent", [](std::uint32_t) { return Swiped(imp::RampSpeed(0.4, 0.15)); }},
      {"Wow5PercentAt1Hz", [](std::uint32_t) { return Swiped(imp::WowSpeed(0.05, 1.0)); }},
      {"Wow5PercentAt10Hz", [](std::uint32_t) { return Swiped(imp::WowSpeed(0.05, 10.0)); }},
      {"ResampledTo44100", [](std::uint32_t) { return imp::Resample(Rendered(), 48000.0, 44100.0); }, 44100.0},
      {"ResampledTo22050Slower", [](std::uint32_t) { return imp::Resample(Rendered(8), 48000.0, 22050.0); }, 22050.0},
      {"Mp3At128kbps", [](std::uint32_t) { return imp::ThroughMp3(Rendered(), 48000.0, 128); }},
      {"HeadPulsesOfWidth0.2Cell", [](std::uint32_t) { return Swiped(imp::ConstantSpeed(1.0), HeadSignal::kLorentzianPulses, 0.2); }},
      {"HeadPulsesOfWidth0.5Cell", [](std::uint32_t) { return Swiped(imp::ConstantSpeed(1.0), HeadSignal::kLorentzianPulses, 0.5); }},
      // A codec's pre-echo or a head landing on the strip: cells before the pilot that read as
      // zeros and then ones, which look like a sync byte five bytes too early, and the zeros
      // after them are more than the pilot's.
      {"JunkBeforeThePilot", [](std::uint32_t) {
         auto bits = imp::StripBits(FixtureImage(), {});
         const Bytes junk = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
         bits.insert(bits.begin(), junk.begin(), junk.end());
         imp::Samples samples = imp::RenderSwipe(bits, imp::Swipe{});
         imp::Surround(samples, 4800, 4800);
         return samples;
       }},
      {"Reversed", [](std::uint32_t) { auto x = Rendered(); imp::Reverse(x); return x; }, 48000.0, true},
      // The recorder started a moment after the swipe: half of the pilot, which carries no data,
      // is missing.
      {"RecordingStartsHalfWayIntoThePilot", [](std::uint32_t) {
         auto x = Rendered();
         imp::DropStart(x, StreamByteStart(2));
         return x;
       }},
      // The recording stops 90 % of the way through the five zero bytes behind a long card.
      {"RecordingStopsInTheTrailOfALongCard", [](std::uint32_t) {
         auto x = Rendered(4, LongImage());
         imp::KeepStart(x, StreamByteStart(5 + 600) + 36 * 4);
         return x;
       }, 48000.0, false, 1, 1, LongImage()},
      // Mains hum far louder than the strip, all of it far below the strip's band.
      {"HumAsLoudAsTheSignal50Hz", [](std::uint32_t) { return UnderHum(-0.8, 50.0); }, 48000.0, false, 1, 1, LibraryCard(), true},
      {"Hum10dBOverTheSignal50Hz", [](std::uint32_t) { return UnderHum(9.2, 50.0); }, 48000.0, false, 1, 1, LibraryCard(), true},
      {"Hum10dBOverTheSignal60Hz", [](std::uint32_t) { return UnderHum(9.2, 60.0); }, 48000.0, false, 1, 1, LibraryCard(), true},
      {"Hum20dBOverTheSignal60Hz", [](std::uint32_t) { return UnderHum(19.2, 60.0); }, 48000.0, false, 1, 1, LibraryCard(), true},
      {"TwoSwipes", [](std::uint32_t) { auto x = Rendered(); auto y = Rendered(12); x.insert(x.end(), y.begin(), y.end()); return x; },
       48000.0, false, 2},
  };
}

std::string ImpairmentName(const ::testing::TestParamInfo<Impairment>& info) {
  std::string name = info.param.name;
  for (char& c : name) if (c == '.') c = '_';
  return name;
}

class SurvivesImpairment : public ::testing::TestWithParam<Impairment> {};

// What went wrong with one recording, or nothing.
std::string Misread(const Impairment& impairment, std::uint32_t seed) {
  const imp::Samples samples = impairment.make(seed);
  if (samples.empty()) return "no recording made";
  const auto swipes = DecodeSamples(samples.data(), samples.size(), impairment.sample_rate);
  std::string found;
  bool right = swipes.size() == impairment.swipes;
  for (const Swipe& swipe : swipes) {
    const bool image_right = swipe.image == impairment.image;
    found += "\n  at " + std::to_string(swipe.start) + " s " + (swipe.reversed ? "reversed, " : "forward, ") +
             (swipe.complete() ? "complete, " : "broken after ") + std::to_string(swipe.bytes_read) + " bytes" +
             (swipe.complete() && !image_right ? ", not the image" : "") + (swipe.doubtful() ? ", doubtful" : "");
    right = right && image_right && swipe.reversed == impairment.reversed && !(impairment.sure && swipe.doubtful());
  }
  return right ? "" : "seed " + std::to_string(seed) + ":" + found;
}

TEST_P(SurvivesImpairment, GivesTheImageBackExactly) {
  const Impairment& impairment = GetParam();
  std::uint32_t misread = 0;
  std::string report;
  for (std::uint32_t seed = 1; seed <= impairment.recordings; ++seed) {
    const std::string problem = Misread(impairment, seed);
    if (!problem.empty()) {
      ++misread;
      report += problem + "\n";
    }
  }
  EXPECT_LE(misread, impairment.recordings > 1 ? 1u : 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(Recordings, SurvivesImpairment, ::testing::ValuesIn(Impairments()), ImpairmentName);

}  // namespace
}  // namespace stripread
