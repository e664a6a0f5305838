// Swipes whose strip is not whole, or whose direction only its two ends tell: each either gives
// the card's image back exactly or is refused, never a complete image that is not the card's.
// Read backwards, a run of zero bytes inside an image looks like a pilot and the pilot like a
// trail, so a swipe that breaks off can otherwise pass for a whole one.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "impairments.h"
#include "strip_decoder.h"

namespace stripread {
namespace {

namespace imp = impairments;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSilence = 4800;  // samples before and after each render
constexpr std::size_t kCell = 4;        // samples a cell: stripwave's default

// length random bytes, zero_share of them zero bytes, the last one last_byte.
Bytes RandomImage(std::size_t length, std::uint32_t seed, double zero_share, std::uint8_t last_byte = 0x5A) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  std::bernoulli_distribution zero(zero_share);
  Bytes image(length);
  for (auto& b : image) b = zero(generator) ? 0 : static_cast<std::uint8_t>(byte(generator));
  image.back() = last_byte;
  return image;
}

stripwave::RunSettings Settings(bool noemptytrail = false) {
  stripwave::RunSettings settings;
  settings.noemptytrail = noemptytrail;
  return settings;
}

imp::Samples Rendered(const Bytes& image, const stripwave::RunSettings& settings = {}) {
  imp::Samples samples = imp::RenderStripwave(image, settings);
  imp::Surround(samples, kSilence, kSilence);
  return samples;
}

// The first sample of stream byte index (the pilot's first is 0) of a render of Rendered.
std::size_t ByteStart(std::size_t index) { return kSilence + 8 * index * kCell; }
// The first sample of image byte index, behind the default pilot and the sync byte.
std::size_t ImageByteStart(std::size_t index) { return ByteStart(5 + index); }

struct Fixture {
  imp::Samples samples;
  Bytes image;
  bool exact = true;  // the swipe must come back exactly; it must be refused otherwise
  bool reversed = false;
  bool either = false;  // it may come back exactly or be refused, but never wrongly
  // A wrong image may come, if doubtful: stripread refuses it (or, when asked, writes it with
  // a warning and exit status 3).
  bool wrong_if_doubtful = false;
};

Fixture Refused(imp::Samples samples, Bytes image) { return {std::move(samples), std::move(image), false}; }
Fixture Refusing(Fixture fixture) {
  fixture.exact = false;
  return fixture;
}
Fixture ExactOrRefused(Fixture fixture) {
  fixture.either = true;
  return fixture;
}

// A render of image cut at sample cut (counted from the render's start, silence included).
Fixture CutAt(const Bytes& image, std::size_t cut) {
  imp::Samples samples = Rendered(image);
  imp::KeepStart(samples, cut);
  return Refused(std::move(samples), image);
}

// A whole swipe of image, backwards and with its polarity inverted as asked.
Fixture Backwards(const Bytes& image, bool inverted, const stripwave::RunSettings& settings = {}) {
  imp::Samples samples = Rendered(image, settings);
  imp::Reverse(samples);
  if (inverted) imp::Invert(samples);
  return {std::move(samples), image, true, true};
}

// A recording of an image of length bytes that starts at pilot cell cell: the recorder started
// a moment after the swipe. The pilot carries no data, so the image comes back exactly.
Fixture StartingAtPilotCell(std::size_t cell, std::uint32_t seed, std::size_t length = 200, std::uint8_t last_byte = 0x5A) {
  const Bytes image = RandomImage(length, seed, 0.0, last_byte);
  imp::Samples samples = Rendered(image);
  imp::DropStart(samples, kSilence + cell * kCell);
  return {std::move(samples), image};
}

// A backward swipe of a 200-byte image whose recording stops at its pilot cell cell (counted
// from the pilot's start, which comes last).
Fixture BackwardsStoppingAtPilotCell(std::size_t cell, std::uint32_t seed) {
  Fixture fixture = Backwards(RandomImage(200, seed, 0.0), seed % 2 == 0);
  imp::KeepStart(fixture.samples, fixture.samples.size() - kSilence - cell * kCell);
  return fixture;
}

// A render of a 600-byte image whose recording stops trail_cells cells into its five-byte trail.
Fixture TrailCutByTheRecording(std::size_t trail_cells, std::uint32_t seed) {
  const Bytes image = RandomImage(600, seed, 0.0);
  imp::Samples samples = Rendered(image);
  imp::KeepStart(samples, ImageByteStart(600) + trail_cells * kCell);
  return {std::move(samples), image};
}

// A recording as a recorder makes it: half a second of its input's noise floor (-80 dB of
// full scale) and mains hum (hum_db, 50 or 60 Hz) before and after a 1000-byte image.
Fixture UnderHum(double hum_db, std::uint32_t seed) {
  const Bytes image = RandomImage(1000, seed, 0.0);
  imp::Samples samples = imp::RenderStripwave(image, {});
  imp::Surround(samples, 24000, 24000);
  imp::ChangeGain(samples, -1.0);
  imp::AddHum(samples, hum_db, seed % 2 == 0 ? 50.0 : 60.0, 48000.0);
  imp::AddNoiseFloor(samples, -80.0, seed);
  return {std::move(samples), image};
}

// A render of a 200-byte image whose signal a dropout wipes out for count samples from the
// middle of image byte 60's fourth cell on, under mains hum 10 dB louder than the signal (-0.8 dB
// of full scale), which the dropout leaves: it comes from the cable, not from the strip.
Fixture DropoutUnderHum(std::size_t count, std::uint32_t seed) {
  const Bytes image = RandomImage(200, seed, 0.0);
  imp::Samples samples = Rendered(image);
  imp::Silence(samples, ImageByteStart(60) + 4 * kCell - count / 2, count);
  imp::AddHum(samples, 9.2, seed % 2 == 0 ? 50.0 : 60.0, 48000.0);
  Fixture fixture = ExactOrRefused({std::move(samples), image});
  fixture.wrong_if_doubtful = true;
  return fixture;
}

struct Case {
  std::string name;
  std::function<Fixture(std::uint32_t seed)> make;
  std::uint32_t recordings = 1;  // each with another card (seed)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  return {
      // The cut falls on another bit of the byte for each card.
      {"CutInTheMiddleOfTheImage", [](std::uint32_t seed) {
         return CutAt(RandomImage(200, seed, 0.0), ImageByteStart(100) + seed % 8 * kCell);
       }, 24},
      {"CutInTheMiddleOfAnImageOfManyZeroBytes", [](std::uint32_t seed) {
         return CutAt(RandomImage(200, seed, 0.3), ImageByteStart(100) + seed % 8 * kCell);
       }, 24},
      // A long image has a trail of 5 bytes only; the cut leaves 2 of them and some bits.
      {"CutInTheTrailOfALongImage", [](std::uint32_t seed) {
         return CutAt(RandomImage(600, seed, 0.0), ImageByteStart(602) + seed % 8 * kCell);
       }, 8},
      {"AbortedSwipeBeforeAGoodOne", [](std::uint32_t seed) {
         const Bytes image = RandomImage(200, seed, 0.3);
         Fixture aborted = CutAt(image, ImageByteStart(120) + seed % 8 * kCell);
         const imp::Samples good = Rendered(image);
         aborted.samples.insert(aborted.samples.end(), good.begin(), good.end());
         aborted.exact = true;
         return aborted;
       }, 12},
      // A short image padded with zeros to the padded length, cut 215 bytes after the sync byte:
      // the image is there whole, only its length is unsure (zero bytes may have ended it).
      {"PaddingCutShort", [](std::uint32_t seed) {
         Fixture fixture = CutAt(RandomImage(120, seed, 0.0), ImageByteStart(215) + seed % 8 * kCell);
         fixture.exact = true;
         return fixture;
       }, 8},
      {"PaddingDropsOut", [](std::uint32_t seed) {
         const Bytes image = RandomImage(120, seed, 0.0);
         imp::Samples samples = Rendered(image);
         imp::Silence(samples, ImageByteStart(250) + seed % 8 * kCell, 480);
         return Fixture{std::move(samples), image};
       }, 8},
      // 29, 24 and 16 of the pilot's 32 cells cut away: the trail, read backwards, has the
      // pilot's zeros, and a recording cut in the trail starts like this one read backwards.
      // Fewer than half the pilot's zeros are too like zero bytes inside an image that the
      // recording started in.
      {"StartsLateInThePilot", [](std::uint32_t seed) { return Refusing(StartingAtPilotCell(29, seed)); }, 8},
      {"EightPilotBitsLeft", [](std::uint32_t seed) { return Refusing(StartingAtPilotCell(24, seed)); }, 8},
      {"StartsHalfWayIntoThePilot", [](std::uint32_t seed) { return StartingAtPilotCell(16 - seed % 3, seed); }, 8},
      // A long card, whose five-byte trail behind a last byte that ends in a one bit reads
      // backwards as a whole pilot and the sync byte, and behind that, with the pilot's
      // zeros, as a strip whose recording started in its trail: read, or refused where both
      // fit. Behind a last byte that ends in two zero bits, the trail is too long for a pilot.
      {"LongCardStartsHalfWayIntoThePilot", [](std::uint32_t seed) {
         return ExactOrRefused(StartingAtPilotCell(16 - seed % 3, seed, 600, 0x5B));
       }, 8},
      {"LongCardEndingInZeroBitsStartsHalfWayIntoThePilot", [](std::uint32_t seed) {
         return StartingAtPilotCell(16 - seed % 3, seed, 600, 0x5C);
       }, 8},
      // Read backwards, a forward swipe whose recording began in its pilot fits as well: refused.
      {"BackwardSwipeRecordingStopsInThePilot", [](std::uint32_t seed) {
         return Refusing(BackwardsStoppingAtPilotCell(8 + seed % 16, seed));
       }, 8},
      // From three whole zero bytes of the trail to its last cell but one.
      {"TrailCutByTheRecording", [](std::uint32_t seed) { return TrailCutByTheRecording(24 + seed % 15, seed); }, 15},
      // Read backwards, a 5-byte trail behind an odd last byte is 39 zeros and a one: the
      // pilot and the sync byte of a strip read forwards.
      {"BackwardsInvertedLongImageOddLastByte", [](std::uint32_t seed) {
         return Backwards(RandomImage(600, seed, 0.0, 0x5B), true);
       }, 8},
      {"BackwardsLongImageOddLastByte", [](std::uint32_t seed) {
         return Backwards(RandomImage(600, seed, 0.0, 0x5B), false);
       }, 8},
      {"BackwardsInvertedLongImageEvenLastByte", [](std::uint32_t seed) {
         return Backwards(RandomImage(600, seed, 0.0, 0x5A), true);
       }, 8},
      {"BackwardsInvertedUnpaddedImageOddLastByte", [](std::uint32_t seed) {
         return Backwards(RandomImage(100, seed, 0.0, 0x01), true, Settings(true));
       }, 8},
      {"ForwardInvertedLongImageOddLastByte", [](std::uint32_t seed) {
         const Bytes image = RandomImage(600, seed, 0.0, 0x5B);
         imp::Samples samples = Rendered(image);
         imp::Invert(samples);
         return Fixture{std::move(samples), image};
       }, 8},
      {"ForwardUnpaddedImageOddLastByte", [](std::uint32_t seed) {
         const Bytes image = RandomImage(100, seed, 0.0, 0x01);
         return Fixture{Rendered(image, Settings(true)), image};
       }, 8},
      // Hum crosses its midline at equal intervals: a clock must not lock onto it and miss the
      // swipe's start.
      {"HumBeforeTheSwipe", [](std::uint32_t seed) { return UnderHum(-50.0, seed); }, 8},
      {"LoudHumBeforeTheSwipe", [](std::uint32_t seed) { return UnderHum(-30.0, seed); }, 8},
      // A high-pass filter rings through a dropout: the level it leaves at a wiped-out boundary
      // must not pass for a sure one.
      {"BoundaryWipedOutUnderLoudHum", [](std::uint32_t seed) { return DropoutUnderHum(4, seed); }, 8},
      {"ByteWipedOutUnderLoudHum", [](std::uint32_t seed) { return DropoutUnderHum(32, seed); }, 8},
      {"AcCoupledWithHum", [](std::uint32_t seed) {
         Fixture fixture = UnderHum(-40.0, seed);
         imp::AcCouple(fixture.samples, 100.0, 48000.0);
         return fixture;
       }, 8},
      // A long image cut behind a run of eight zero bytes inside it: the image so far and a
      // trail of five bytes, but three zero bytes at the image's end.
      {"CutBehindZeroBytesInsideALongImage", [](std::uint32_t seed) {
         Bytes image = RandomImage(1000, seed, 0.0);
         std::fill(image.begin() + 600, image.begin() + 608, 0);
         return CutAt(image, ImageByteStart(608));
       }, 8},
      // A long image cut inside the last cell of a run of five zero bytes inside it: the image
      // so far is a whole strip of a shorter card, but for its last cell, which breaks off.
      {"CutInsideTheLastCellBehindFiveZeroBytes", [](std::uint32_t seed) {
         Bytes image = RandomImage(1000, seed, 0.0);
         std::fill(image.begin() + 600, image.begin() + 605, 0);
         return CutAt(image, ImageByteStart(605) - kCell / 2);
       }, 8},
      // Eight zero bytes inside the image: more zeros than a pilot and the sync byte.
      {"ZeroBytesInsideTheImage", [](std::uint32_t seed) {
         Bytes image = RandomImage(200, seed, 0.3);
         std::fill(image.begin() + 90, image.begin() + 98, 0);
         return Fixture{Rendered(image), image};
       }, 8},
      {"ZeroBytesInsideTheImageBackwards", [](std::uint32_t seed) {
         Bytes image = RandomImage(200, seed, 0.3);
         std::fill(image.begin() + 90, image.begin() + 98, 0);
         return Backwards(image, seed % 2 == 0);
       }, 8},
  };
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// What went wrong with one recording, or nothing.
std::string Misread(const Fixture& fixture) {
  const auto swipes = DecodeSamples(fixture.samples.data(), fixture.samples.size(), 48000.0);
  std::size_t exact = 0;
  bool wrong = false;
  std::string found;
  for (const Swipe& swipe : swipes) {
    const bool right = swipe.image == fixture.image && swipe.reversed == fixture.reversed;
    exact += right;
    wrong = wrong || (swipe.complete() && !right && !(fixture.wrong_if_doubtful && swipe.doubtful()));
    found += "\n  at " + std::to_string(swipe.start) + " s " + (swipe.reversed ? "reversed, " : "forward, ") +
             (swipe.complete() ? "complete, " : "refused after ") + std::to_string(swipe.bytes_read) + " bytes" +
             (swipe.complete() && !right ? ", NOT THE IMAGE" : "") +
             (swipe.complete() ? ", confidence " + std::to_string(swipe.confidence) : "");
  }
  if (!wrong && (fixture.either ? exact <= 1u : exact == (fixture.exact ? 1u : 0u))) return "";
  return (fixture.exact ? "not given exactly:" : "not refused:") + found;
}

class WholeStrip : public ::testing::TestWithParam<Case> {};

TEST_P(WholeStrip, GivesTheImageExactlyOrRefusesIt) {
  const Case& c = GetParam();
  std::string report;
  for (std::uint32_t seed = 1; seed <= c.recordings; ++seed) {
    const std::string problem = Misread(c.make(seed));
    if (!problem.empty()) report += "card " + std::to_string(seed) + " " + problem + "\n";
  }
  EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Swipes, WholeStrip, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace stripread
