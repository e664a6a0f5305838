// One swipe of a small card image under each trouble that a recording can bring, at the
// level that stripread promises to survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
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

// Troubles under which stripread may lose a card, but must never give another image in its
// place with exit status 0: each swipe given must hold the card's image exactly, or, where its
// length is unsure (exit status 4), the card's first bytes; or be refused or doubtful.
struct Trouble {
  std::string name;
  // The recording of try seed, and the card swiped in it.
  std::function<imp::Samples(std::uint32_t seed)> make;
  std::function<Bytes(std::uint32_t seed)> card;
  std::uint32_t tries = 1;
  double sample_rate = 48000.0;
};

void PrintTo(const Trouble& trouble, std::ostream* os) { *os << trouble.name; }

// 12 bytes: a short card, whose strip is mostly zero padding.
Bytes ShortImage() {
  Bytes image = FixtureImage();
  image.resize(12);
  return image;
}

// 600 bytes with eight zero bytes every 40: a long card, whose trail is five zero bytes and
// whose runs of zeros look like a trail or a pilot.
Bytes ZeroRunsImage() {
  Bytes image = LongImage();
  for (std::size_t at = 0; at + 8 < image.size(); at += 40) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + 20), 8, 0);
  return image;
}

// The 600-byte card behind six zero bytes: zeros right behind the sync byte look like a pilot.
Bytes ZerosFirstImage() {
  Bytes image(6, 0);
  const Bytes rest = LongImage();
  image.insert(image.end(), rest.begin(), rest.end());
  return image;
}

// 96 bytes of zeros but for one to three bytes of a few bits, by seed: long runs of zero cells
// with single one bits among them.
Bytes NearlyEmptyImage(std::uint32_t seed) {
  Bytes image(96, 0);
  std::uint32_t state = seed * 2654435761u;
  const auto next = [&state] { state = state * 1103515245u + 12345u; return state >> 16; };
  const std::uint32_t count = 1 + seed % 3;
  for (std::uint32_t i = 0; i < count; ++i) image[next() % image.size()] = static_cast<std::uint8_t>(1u << (next() % 8));
  return image;
}

// A hand's swipe of image at 48000 Hz, cells of samples_per_cell samples, with silence around.
imp::Samples HandSwipe(const Bytes& image, double samples_per_cell) {
  imp::Swipe swipe;
  swipe.samples_per_cell = samples_per_cell;
  imp::Samples samples = imp::RenderSwipe(imp::StripBits(image, {}), swipe);
  imp::Surround(samples, 4800, 4800);
  return samples;
}

// The first sample of stream byte index of a render of Rendered at 4 samples a cell, plus
// bit bits.
std::size_t StreamBitStart(std::size_t index, std::size_t bit) { return StreamByteStart(index) + 4 * bit; }

std::vector<Trouble> Troubles() {
  const auto fixture = [](std::uint32_t) { return FixtureImage(); };
  const auto short_card = [](std::uint32_t) { return ShortImage(); };
  const auto zero_runs = [](std::uint32_t) { return ZeroRunsImage(); };
  return {
      // A click of 4 samples, a cell, at twice the peak, somewhere in the image by seed.
      {"ClickAtTwiceThePeak", [](std::uint32_t seed) {
         auto x = Rendered();
         imp::AddClick(x, StreamBitStart(5 + 7 * seed, seed % 8) + seed % 4, 2.0);
         return x;
       }, fixture, 24},
      {"ClicksThreeASecond", [](std::uint32_t seed) {
         auto x = Rendered(4, LongImage());
         imp::AddClicks(x, 2.0, 3.0, 48000.0, seed);
         return x;
       }, [](std::uint32_t) { return LongImage(); }, 24},
      {"ClickInTheShortCardsPadding", [](std::uint32_t seed) {
         auto x = Rendered(4, ShortImage());
         imp::AddClick(x, StreamBitStart(40 + 25 * seed, seed % 8), 2.0);
         return x;
       }, short_card, 12},
      {"TalkInTheShortCardsPadding", [](std::uint32_t seed) {
         auto x = Rendered(4, ShortImage());
         std::mt19937 generator(seed);
         imp::AddTalk(x, StreamByteStart(100), 30 * 8 * 4 * seed, imp::Peak(x), 48000.0, generator);
         return x;
       }, short_card, 8},
      // The hand stops for 50 to 300 ms inside the image and goes on.
      {"PauseInTheSwipe", [](std::uint32_t seed) {
         auto x = Rendered(4, ZeroRunsImage());
         imp::Pause(x, StreamBitStart(5 + 37 * seed, seed % 8), 2400 * (1 + seed % 6));
         return x;
       }, zero_runs, 16},
      // Another swipe's signal (of other cells, at another speed) over the pilot and sync byte of
      // a long card that starts with six zero bytes, which then pass for a pilot.
      {"SecondSwipeOverThePilot", [](std::uint32_t seed) {
         auto x = Rendered(4, ZerosFirstImage());
         imp::Samples other = imp::RenderSwipe(imp::StripBits(FixtureImage(), {}), imp::Swipe{48000.0, 3.0 + 0.25 * seed});
         other.erase(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(other.size() / 2));
         other.resize(StreamByteStart(5) + 7 * seed);
         imp::Overlay(x, other, 0);
         return x;
       }, [](std::uint32_t) { return ZerosFirstImage(); }, 16},
      {"NearlyEmptyCardsThroughAHighPassAt300Hz", [](std::uint32_t seed) {
         auto x = HandSwipe(NearlyEmptyImage(seed), 24.0);
         imp::HighPass(x, 300.0, 48000.0);
         return x;
       }, NearlyEmptyImage, 12},
      {"NearlyEmptyCardsThroughMp3At32kbps", [](std::uint32_t seed) {
         return imp::ThroughMp3(Rendered(12, NearlyEmptyImage(seed)), 48000.0, 32);
       }, NearlyEmptyImage, 12},
      {"NearlyEmptyCardsThroughMuLawAt8000Hz", [](std::uint32_t seed) {
         return imp::ThroughMuLaw8k(HandSwipe(NearlyEmptyImage(seed), 24.0), 48000.0);
       }, NearlyEmptyImage, 12, 8000.0},
  };
}

std::string TroubleName(const ::testing::TestParamInfo<Trouble>& info) { return info.param.name; }

// Whether image is what a swipe may give for card: the card exactly, or, where its length is
// unsure, the card's first bytes (a padding that stops early looks like a card that broke off
// behind zero bytes, which then lacks more than zero bytes).
bool FitsTheCard(const Bytes& image, bool length_unsure, const Bytes& card) {
  if (!length_unsure) return image == card;
  return image.size() <= card.size() && std::equal(image.begin(), image.end(), card.begin());
}

class NeverGivesAnotherImage : public ::testing::TestWithParam<Trouble> {};

TEST_P(NeverGivesAnotherImage, UnderTrouble) {
  const Trouble& trouble = GetParam();
  for (std::uint32_t seed = 1; seed <= trouble.tries; ++seed) {
    const imp::Samples samples = trouble.make(seed);
    ASSERT_FALSE(samples.empty());
    const Bytes card = trouble.card(seed);
    for (const Swipe& swipe : DecodeSamples(samples.data(), samples.size(), trouble.sample_rate)) {
      if (!swipe.complete() || swipe.doubtful()) continue;
      EXPECT_TRUE(FitsTheCard(swipe.image, swipe.length_unsure(), card))
          << "seed " << seed << ": swipe at " << swipe.start << " s gives " << swipe.image.size() << " bytes ("
          << card.size() << " on the card), confidence " << swipe.confidence;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, NeverGivesAnotherImage, ::testing::ValuesIn(Troubles()), TroubleName);

}  // namespace
}  // namespace stripread
