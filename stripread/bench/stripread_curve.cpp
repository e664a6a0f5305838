// How much abuse stripread survives, and how fast it reads: renders stripwave's 216 library
// images (and 1000 random cards), puts each through an impairment at a range of levels,
// decodes, and prints the shares of cards given back exactly and given wrongly at each level.
// Then decodes a 10-minute recording, and a 90-second session as a reader at a computer's
// input records it (swipes among silence, talk and clicks), each against libsndfile alone
// reading it, and measures the peak memory of short and long recordings of both kinds.
//
// Run: build/stripread/bench/stripread_curve [--cards N] [--threshold C] > curve.txt
//      build/stripread/bench/stripread_curve --write-recordings FOLDER  (the speed and memory
//      figures' recordings, kept for valgrind or /usr/bin/time -v)
//      gnuplot -e "data='curve.txt'; output='curve.png'" stripread/bench/plot_curve.gnuplot
// Output: the speed and memory figures as comments, then one block per impairment (gnuplot's
// index by name): "# name", then "level exact wrong wrong_doubtful exact_doubtful" lines
// (shares of the cards). A card is given exactly or wrongly when a swipe of it is complete and
// its confidence reaches stripread's threshold (or C): stripread writes that image with exit
// status 0, and the strip holds nothing to check it by. The last two columns are the complete
// swipes under the threshold, which stripread refuses as doubtful: the wrong images that the
// confidence caught, and the exact ones that it cost. The blocks of recordings cut at their
// ends, of the padding and of hum (also alone: --edges-only) have "level exact length_unsure
// refused wrong" lines instead: given exactly, given with its length unsure (exit status 4),
// refused, given wrongly.
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "card_library.h"
#include "impairments.h"
#include "recording.h"
#include "strip_decoder.h"
#include "strip_format.h"

namespace {

namespace imp = stripread::impairments;
using Bytes = std::vector<std::uint8_t>;

constexpr double kRate = 48000.0;
constexpr std::size_t kGap = 9600;  // 0.2 s of silence before each card

std::size_t g_cards = stripwave::kLibraryEntryCount;  // library cards
std::size_t g_random_cards = 1000;
double g_threshold = stripread::Swipe::kLeastConfidence;

Bytes Image(std::size_t entry) {
  const auto image = stripwave::EntryImage(entry);
  return Bytes(image.begin(), image.end());
}

// What a reader can give back of an image in a padded stream: its trailing zeros are lost.
Bytes Expected(std::size_t entry) {
  Bytes image = Image(entry);
  while (image.size() > 1 && image.back() == 0) image.pop_back();
  return image;
}

// One recording of all cards, each after a gap; the start of each card's stretch noted, and
// the image that a reader can give back of each.
struct Library {
  imp::Samples samples;
  std::vector<std::size_t> starts;
  std::vector<Bytes> expected;
  std::vector<Bytes> images;  // the cards' own images
};

Library Record(const std::function<imp::Samples(std::size_t entry)>& render) {
  Library library;
  for (std::size_t entry = 0; entry < g_cards; ++entry) {
    library.starts.push_back(library.samples.size());
    library.samples.insert(library.samples.end(), kGap, 0.0f);
    const imp::Samples card = render(entry);
    library.samples.insert(library.samples.end(), card.begin(), card.end());
    library.expected.push_back(Expected(entry));
    library.images.push_back(Image(entry));
  }
  library.samples.insert(library.samples.end(), kGap, 0.0f);
  return library;
}

// Random cards of 1 to 2048 bytes (the longest a card can be), a third of them with runs of
// zero bytes, in recordings of as many as the library's: recording round of them, each
// rendered by render and given back whole unless its stream is padded (its trailing zero bytes
// are lost there).
Library RecordRandom(std::uint32_t seed, std::size_t round, const std::function<imp::Samples(const Bytes& image)>& render) {
  std::mt19937 generator(seed + static_cast<std::uint32_t>(round) * 7919u);
  std::uniform_int_distribution<std::size_t> length(1, 2048);
  std::uniform_int_distribution<int> byte(0, 255);
  Library library;
  const std::size_t first = round * stripwave::kLibraryEntryCount;
  const std::size_t count = std::min(stripwave::kLibraryEntryCount, g_random_cards - first);
  for (std::size_t card = 0; card < count; ++card) {
    Bytes image(length(generator));
    for (auto& b : image) b = static_cast<std::uint8_t>(byte(generator));
    if (card % 3 == 0) {
      for (std::size_t at = 0; at + 8 < image.size(); at += 40) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 8, 0);
    }
    library.starts.push_back(library.samples.size());
    library.samples.insert(library.samples.end(), kGap, 0.0f);
    const imp::Samples samples = render(image);
    library.samples.insert(library.samples.end(), samples.begin(), samples.end());
    library.images.push_back(image);
    const bool padded = strip_format::TrailLength(image.size(), false, false) > strip_format::kShortTrailLength;
    while (padded && image.size() > 1 && image.back() == 0) image.pop_back();
    library.expected.push_back(std::move(image));
  }
  library.samples.insert(library.samples.end(), kGap, 0.0f);
  return library;
}

// The recordings of the random cards: as many as hold g_random_cards.
std::size_t RandomRounds() {
  return (g_random_cards + stripwave::kLibraryEntryCount - 1) / stripwave::kLibraryEntryCount;
}

// Counts of the cards of a recording: a card is exact when a swipe that starts within its
// stretch of the recording (at rate, after scaling positions by stretch) holds its image with
// a confidence of the threshold or more, and wrong when none does but another complete one
// does. Under the threshold, stripread refuses a swipe as doubtful: those of wrong images are
// wrong_doubtful, those of exact ones exact_doubtful.
struct Counts {
  std::size_t cards = 0;
  std::size_t exact = 0;
  std::size_t wrong = 0;
  std::size_t wrong_doubtful = 0;
  std::size_t exact_doubtful = 0;

  Counts& operator+=(const Counts& other) {
    cards += other.cards;
    exact += other.exact;
    wrong += other.wrong;
    wrong_doubtful += other.wrong_doubtful;
    exact_doubtful += other.exact_doubtful;
    return *this;
  }
};

Counts Decode(const imp::Samples& samples, double rate, const Library& library, double stretch = 1.0) {
  Counts counts;
  counts.cards = library.expected.size();
  if (samples.empty()) return counts;
  const auto swipes = stripread::DecodeSamples(samples.data(), samples.size(), rate);
  for (std::size_t card = 0; card < counts.cards; ++card) {
    const double from = static_cast<double>(library.starts[card]) * stretch / rate;
    const double to = card + 1 < counts.cards ? static_cast<double>(library.starts[card + 1]) * stretch / rate : 1e30;
    bool exact = false, wrong = false, exact_doubtful = false, wrong_doubtful = false;
    for (const auto& swipe : swipes) {
      if (swipe.start < from || swipe.start >= to || !swipe.complete()) continue;
      const bool right = swipe.image == library.expected[card];
      const bool sure = swipe.confidence >= g_threshold;
      exact = exact || (right && sure);
      wrong = wrong || (!right && sure);
      exact_doubtful = exact_doubtful || (right && !sure);
      wrong_doubtful = wrong_doubtful || (!right && !sure);
    }
    counts.exact += exact;
    counts.wrong += !exact && wrong;
    counts.exact_doubtful += !exact && !wrong && exact_doubtful;
    counts.wrong_doubtful += !exact && !wrong && !exact_doubtful && wrong_doubtful;
  }
  return counts;
}

void Block(const char* name) {
  std::printf("\n\n# %s\n", name);
  std::fflush(stdout);
}

void Row(double level, const Counts& counts) {
  const auto share = [&counts](std::size_t count) {
    return static_cast<double>(count) / static_cast<double>(std::max<std::size_t>(counts.cards, 1));
  };
  std::printf("%g %.4f %.4f %.4f %.4f\n", level, share(counts.exact), share(counts.wrong), share(counts.wrong_doubtful),
              share(counts.exact_doubtful));
  std::fflush(stdout);
}

imp::Samples Stripwave(std::size_t entry, std::uint32_t samples_per_cell) {
  stripwave::RunSettings settings;
  settings.samples_per_cell = samples_per_cell;
  return imp::RenderStripwave(Image(entry), settings);
}

imp::Samples Swiped(std::size_t entry, const imp::Swipe& swipe) {
  return imp::RenderSwipe(imp::StripBits(Image(entry), {}), swipe);
}

// White noise at snr dB, other noise in each recording (round).
void AddNoise(imp::Samples& samples, double snr, std::size_t round) {
  imp::AddNoise(samples, snr, static_cast<std::uint32_t>(snr + 1.0) + static_cast<std::uint32_t>(round) * 1000u);
}

// Signal-to-noise ratios from highest down to lowest, in steps of 2 dB.
std::vector<double> NoiseLevels(int highest, int lowest) {
  std::vector<double> levels;
  for (int snr = highest; snr >= lowest; snr -= 2) levels.push_back(snr);
  return levels;
}

void NoiseCurves() {
  const std::pair<const char*, std::uint32_t> speeds[] = {{"noise_snr_db_default", 4}, {"noise_snr_db_slower", 8},
                                                          {"noise_snr_db_slowest", 12}};
  for (const auto& [name, cell] : speeds) {
    const Library clean = Record([&](std::size_t entry) { return Stripwave(entry, cell); });
    Block(name);
    for (const double snr : NoiseLevels(20, 0)) {
      imp::Samples noisy = clean.samples;
      AddNoise(noisy, snr, 0);
      Row(snr, Decode(noisy, kRate, clean));
    }
  }
}

// A row for each level of an impairment of the random cards: the recordings of each round are
// made once by record and impaired at each level by impair, one round at a time, so that
// memory holds one recording of them.
void RandomRows(const std::vector<double>& levels, const std::function<Library(std::size_t round)>& record,
                const std::function<void(imp::Samples& samples, double level, const Library& library, std::size_t round)>& impair) {
  std::vector<Counts> counts(levels.size());
  for (std::size_t round = 0; round < RandomRounds(); ++round) {
    const Library library = record(round);
    for (std::size_t i = 0; i < levels.size(); ++i) {
      imp::Samples recorded = library.samples;
      impair(recorded, levels[i], library, round);
      counts[i] += Decode(recorded, kRate, library);
    }
  }
  for (std::size_t i = 0; i < levels.size(); ++i) Row(levels[i], counts[i]);
}

// Random cards of up to 2048 bytes, whose streams have the short trail behind long images.
void RandomCardNoiseCurves() {
  const std::pair<const char*, std::uint32_t> speeds[] = {{"random_cards_noise_snr_db_default", 4},
                                                          {"random_cards_noise_snr_db_slower", 8},
                                                          {"random_cards_noise_snr_db_slowest", 12}};
  for (const auto& [name, cell] : speeds) {
    stripwave::RunSettings settings;
    settings.samples_per_cell = cell;
    Block(name);
    RandomRows(
        NoiseLevels(14, 4),
        [&](std::size_t round) {
          return RecordRandom(cell, round, [&](const Bytes& image) { return imp::RenderStripwave(image, settings); });
        },
        [](imp::Samples& samples, double snr, const Library&, std::size_t round) { AddNoise(samples, snr, round); });
  }
}

// What a recorder's input brings: its noise floor, mains hum in the gaps between swipes (over
// a floor of -80 dB), its input capacitor; and swipes that break off: each card cut at a share
// of its length (none may be given wrongly).
void RecorderCurves() {
  const auto record = [](std::size_t round) {
    return RecordRandom(1, round, [](const Bytes& image) {
      imp::Samples samples = imp::RenderStripwave(image, {});
      imp::ChangeGain(samples, -1.0);
      return samples;
    });
  };
  const auto floor = [](imp::Samples& samples, double db, std::size_t round) {
    imp::AddNoiseFloor(samples, db, static_cast<std::uint32_t>(round) + 1u);
  };
  Block("noise_floor_db_random_cards");
  RandomRows({-90, -70, -50, -40, -30}, record,
             [&](imp::Samples& samples, double db, const Library&, std::size_t round) { floor(samples, db, round); });
  Block("hum_db_over_floor_random_cards");
  RandomRows({-60, -50, -40, -30, -20}, record,
             [&](imp::Samples& samples, double db, const Library&, std::size_t round) {
               imp::AddHum(samples, db, static_cast<int>(db) % 20 == 0 ? 60.0 : 50.0, kRate);
               floor(samples, -80.0, round);
             });
  Block("ac_coupling_hz_random_cards");
  RandomRows({5, 20, 50, 100, 200}, record,
             [&](imp::Samples& samples, double hz, const Library&, std::size_t round) {
               floor(samples, -80.0, round);
               imp::AcCouple(samples, hz, kRate);
             });
  Block("cut_at_percent_random_cards");
  RandomRows({10, 30, 50, 70, 90, 99}, record,
             [&](imp::Samples& samples, double percent, const Library& library, std::size_t round) {
               // Each card's swipe breaks off at percent of its length: silence up to the next card.
               for (std::size_t card = 0; card < library.starts.size(); ++card) {
                 const std::size_t start = library.starts[card] + kGap;
                 const std::size_t end = card + 1 < library.starts.size() ? library.starts[card + 1] : samples.size() - kGap;
                 const auto kept = static_cast<std::size_t>(static_cast<double>(end - start) * percent / 100.0);
                 imp::Silence(samples, start + kept, end - start - kept);
               }
               floor(samples, -80.0, round);
             });
}

void SpeedCurves() {
  Block("speed_percent");
  for (int percent = -60; percent <= 80; percent += 10) {
    imp::Swipe swipe;
    swipe.speed = imp::ConstantSpeed(1.0 + percent / 100.0);
    const Library library = Record([&](std::size_t entry) { return Swiped(entry, swipe); });
    Row(percent, Decode(library.samples, kRate, library));
  }
  Block("ramp_percent_within_swipe");
  for (int percent : {0, 20, 40, 60, 80, 100}) {
    imp::Swipe swipe;
    swipe.speed = imp::RampSpeed(percent / 100.0, 0.3);
    const Library library = Record([&](std::size_t entry) { return Swiped(entry, swipe); });
    Row(percent, Decode(library.samples, kRate, library));
  }
  Block("wow_5_percent_hz");
  for (double hz : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
    imp::Swipe swipe;
    swipe.speed = imp::WowSpeed(0.05, hz);
    const Library library = Record([&](std::size_t entry) { return Swiped(entry, swipe); });
    Row(hz, Decode(library.samples, kRate, library));
  }
  Block("wow_10_hz_depth_percent");
  for (int depth : {2, 5, 10, 15, 20}) {
    imp::Swipe swipe;
    swipe.speed = imp::WowSpeed(depth / 100.0, 10.0);
    const Library library = Record([&](std::size_t entry) { return Swiped(entry, swipe); });
    Row(depth, Decode(library.samples, kRate, library));
  }
}

void HeadCurve() {
  Block("head_pulse_width_cells");
  for (double width : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}) {
    imp::Swipe swipe;
    swipe.signal = imp::HeadSignal::kLorentzianPulses;
    swipe.pulse_width = width;
    const Library library = Record([&](std::size_t entry) { return Swiped(entry, swipe); });
    Row(width, Decode(library.samples, kRate, library));
  }
}

void ResampleCurves() {
  const std::pair<const char*, std::uint32_t> speeds[] = {{"resampled_hz_default", 4}, {"resampled_hz_slower", 8},
                                                          {"resampled_hz_slowest", 12}};
  for (const auto& [name, cell] : speeds) {
    const Library library = Record([&](std::size_t entry) { return Stripwave(entry, cell); });
    Block(name);
    for (double rate : {44100.0, 32000.0, 22050.0, 16000.0, 11025.0, 8000.0}) {
      Row(rate, Decode(imp::Resample(library.samples, kRate, rate), rate, library, rate / kRate));
    }
  }
}

// Twice: stripwave's samples as they are, each card starting abruptly from digital silence,
// and with the noise floor of a recorder's input (-90 dB of full scale) under them. LAME codes
// its first granule after digital silence coarsely at 128 kb/s and less, so the two differ.
void Mp3Curve() {
  const Library library = Record([&](std::size_t entry) { return Stripwave(entry, 4); });
  imp::Samples recorded = library.samples;
  imp::AddNoiseFloor(recorded, -90.0, 1);
  const std::pair<const char*, const imp::Samples*> blocks[] = {{"mp3_kbps_default", &library.samples},
                                                                {"mp3_kbps_default_noise_floor", &recorded}};
  for (const auto& [name, samples] : blocks) {
    Block(name);
    for (int kbps : {32, 48, 64, 96, 128, 192, 256}) {
      // The encoder's delay moves every card by the same few milliseconds: less than a gap.
      Row(kbps, Decode(imp::ThroughMp3(*samples, kRate, kbps), kRate, library));
    }
  }
}

void SignalCurves() {
  const Library library = Record([&](std::size_t entry) { return Stripwave(entry, 4); });
  Block("gain_db");
  for (int db : {0, -20, -40, -50, -60, -70}) {
    imp::Samples quiet = library.samples;
    imp::ChangeGain(quiet, db);
    Row(db, Decode(quiet, kRate, library));
  }
  Block("offset_of_full_scale");
  for (double offset : {0.0, 0.25, 0.5, 0.75}) {
    imp::Samples shifted = library.samples;
    imp::AddOffset(shifted, offset);
    Row(offset, Decode(shifted, kRate, library));
  }
}

// A 10-minute recording: the library's default renders, each after a 0.2 s gap, over again.
std::string LongRecordingName(const std::filesystem::path& folder, double seconds) {
  return (folder / ("long-" + std::to_string(static_cast<int>(seconds)) + ".wav")).string();
}

std::string WriteLongRecording(const std::filesystem::path& folder, double seconds) {
  const std::string name = LongRecordingName(folder, seconds);
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(name.c_str(), SFM_WRITE, &info);
  const auto total = static_cast<std::size_t>(seconds * kRate);
  std::size_t written = 0;
  std::vector<short> block;
  for (std::size_t entry = 0; written < total; entry = (entry + 1) % stripwave::kLibraryEntryCount) {
    block.assign(kGap, 0);
    for (const float x : Stripwave(entry, 4)) block.push_back(static_cast<short>(x));
    const std::size_t count = std::min(block.size(), total - written);
    sf_write_short(file, block.data(), static_cast<sf_count_t>(count));
    written += count;
  }
  sf_close(file);
  return name;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// What a card reader plugged into a computer's input records in a session: 90 s at 44100 Hz
// (16-bit mono WAV) under the input's noise floor (-70 dB of full scale), a dozen swipes of
// library cards at a hand's changing speeds among seconds of silence, people talking near the
// microphone (noise of the voice's band, 300 to 3400 Hz, in syllables of about 4 Hz, for 1 to 4
// s at a time) and clicks (a switch, a cable touched: a millisecond's decaying burst). The
// cards swiped, in order.
struct Session {
  std::string name;
  std::vector<Bytes> cards;
};

constexpr double kSessionRate = 44100.0;
constexpr double kSessionSeconds = 90.0;

// One 90-second piece of a session (piece 0 is the session that the speed is measured on), its
// cards added to cards.
imp::Samples SessionPiece(std::size_t piece, std::vector<Bytes>& cards) {
  std::mt19937 generator(2026 + static_cast<std::uint32_t>(piece));
  imp::Samples samples(static_cast<std::size_t>(kSessionSeconds * kSessionRate), 0.0f);
  const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kSessionRate); };
  // A swipe every 7 s or so, of a card of the library, at 3 to 10 samples a cell, its speed
  // drifting by up to 20 % or wobbling.
  std::uniform_int_distribution<std::size_t> entry(0, stripwave::kLibraryEntryCount - 1);
  std::uniform_real_distribution<double> cell(3.0, 10.0), drift(-0.2, 0.2);
  for (int swipe_index = 0; swipe_index < 12; ++swipe_index) {
    const std::size_t card_entry = entry(generator);
    const Bytes image = Image(card_entry);
    imp::Swipe swipe;
    swipe.sample_rate = kSessionRate;
    swipe.samples_per_cell = cell(generator);
    swipe.speed = swipe_index % 2 == 0 ? imp::RampSpeed(drift(generator), 0.3) : imp::WowSpeed(0.05, 3.0);
    const imp::Samples card = imp::RenderSwipe(imp::StripBits(image, {}), swipe);
    const std::size_t start = at(2.0 + 7.2 * swipe_index);
    for (std::size_t n = 0; n < card.size() && start + n < samples.size(); ++n) samples[start + n] += card[n];
    cards.push_back(Expected(card_entry));
  }
  // Talk between and over the swipes, at -30 dB of full scale, and twenty clicks.
  std::uniform_real_distribution<double> when(0.0, kSessionSeconds - 5.0), length(1.0, 4.0), unit(0.0, 1.0);
  for (int burst = 0; burst < 10; ++burst) {
    imp::AddTalk(samples, at(when(generator)), at(length(generator)), 32768.0 * std::pow(10.0, -30.0 / 20.0), kSessionRate, generator);
  }
  for (int click = 0; click < 20; ++click) {
    const std::size_t start = at(when(generator));
    const double height = 32768.0 * (0.1 + 0.4 * unit(generator)) * (unit(generator) < 0.5 ? -1.0 : 1.0);
    for (std::size_t n = 0; n < at(0.001); ++n) {
      samples[start + n] += static_cast<float>(height * std::exp(-static_cast<double>(n) / at(0.0002)) *
                                               std::cos(static_cast<double>(n) * 0.7));
    }
  }
  imp::AddNoiseFloor(samples, -70.0, 7 + static_cast<std::uint32_t>(piece));
  return samples;
}

std::string SessionName(const std::filesystem::path& folder, std::size_t pieces) {
  return (folder / ("session-" + std::to_string(static_cast<int>(kSessionSeconds) * pieces) + ".wav")).string();
}

// A session of pieces of 90 s, written a piece at a time, so that a long one takes little memory.
Session WriteSession(const std::filesystem::path& folder, std::size_t pieces) {
  Session session;
  session.name = SessionName(folder, pieces);
  SF_INFO info{};
  info.samplerate = static_cast<int>(kSessionRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(session.name.c_str(), SFM_WRITE, &info);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const imp::Samples samples = SessionPiece(piece, session.cards);
    std::vector<short> pcm(samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
      pcm[n] = static_cast<short>(std::clamp(std::lround(samples[n]), -32768L, 32767L));
    }
    sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  }
  sf_close(file);
  return session;
}

// libsndfile alone: the whole file as floats, in the blocks stripread reads.
double ReadOnly(const std::string& name) {
  SF_INFO info{};
  SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
  std::vector<float> block(8192);
  const double start = CpuSeconds();
  double sum = 0.0;
  while (const sf_count_t read = sf_readf_float(file, block.data(), 8192)) sum += block[static_cast<std::size_t>(read - 1)];
  const double seconds = CpuSeconds() - start;
  sf_close(file);
  return sum == 12345.678 ? 0.0 : seconds;  // the sum keeps the reads from being dropped
}

// Peak resident memory (kB) of the built stripread reading the recording (a process of its
// own, so that nothing of this one's memory counts).
long PeakMemoryKb(const std::string& name) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(STRIPREAD_EXE, STRIPREAD_EXE, "--quiet", "-o", "/dev/null", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

// The recordings that the speed and memory are measured on, in folder.
struct Recordings {
  std::string second, ten_minutes, half_hour;  // a card every 0.5 s
  std::string long_session;                    // 30 minutes of a session
};

// Their lengths (seconds), and the pieces of the long session.
constexpr double kSecond = 1.0, kTenMinutes = 600.0, kHalfHour = 1800.0;
constexpr std::size_t kHalfHourPieces = 20;

Recordings RecordingNames(const std::filesystem::path& folder) {
  return {LongRecordingName(folder, kSecond), LongRecordingName(folder, kTenMinutes),
          LongRecordingName(folder, kHalfHour), SessionName(folder, kHalfHourPieces)};
}

void WriteRecordings(const std::filesystem::path& folder) {
  for (const double seconds : {kSecond, kTenMinutes, kHalfHour}) WriteLongRecording(folder, seconds);
  WriteSession(folder, kHalfHourPieces);
}

// The recordings written by a process of its own, so that this one stays small.
void WriteRecordingsApart(const std::filesystem::path& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    WriteRecordings(folder);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// The least processor time that time() takes in a few runs: others' load on the machine only
// ever adds to it.
template <class Timed>
double LeastSeconds(const Timed& time) {
  double least = time();
  for (int run = 1; run < 3; ++run) least = std::min(least, time());
  return least;
}

void SpeedAndMemory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stripread-curve-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  WriteRecordingsApart(folder);
  const Recordings recordings = RecordingNames(folder);

  // First, while this process is small: a child's peak counts what it had from its parent.
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const long own = self.ru_maxrss;
  const long short_peak = PeakMemoryKb(recordings.second), long_peak = PeakMemoryKb(recordings.ten_minutes),
             half_hour_peak = PeakMemoryKb(recordings.half_hour);
  const long long_session_peak = PeakMemoryKb(recordings.long_session);

  std::printf("\n\n# speed: a 10-minute recording (48000 Hz, 16-bit mono WAV, a card every 0.5 s), one core\n");
  const double read_only = ReadOnly(recordings.ten_minutes);
  const double start = CpuSeconds();
  const auto decoded = stripread::DecodeRecording(recordings.ten_minutes, 0);
  const double decode = CpuSeconds() - start;
  std::size_t complete = 0;
  for (const auto& swipe : decoded.swipes) complete += swipe.complete();
  std::printf("#   libsndfile alone reading it: %.3f s of processor time\n", read_only);
  std::printf("#   stripread reading and decoding it: %.3f s (%.0f times real time; %zu swipes, %zu complete)\n",
              decode, kTenMinutes / decode, decoded.swipes.size(), complete);
  // The session: libsndfile alone, then stripread, each timed on the same file in this run.
  const Session session = WriteSession(folder, 1);
  const double session_read = LeastSeconds([&] { return ReadOnly(session.name); });
  stripread::DecodedRecording session_decoded;
  const double session_decode = LeastSeconds([&] {
    const double session_start = CpuSeconds();
    session_decoded = stripread::DecodeRecording(session.name, 0);
    return CpuSeconds() - session_start;
  });
  std::size_t given = 0, exact = 0;
  for (const auto& swipe : session_decoded.swipes) {
    if (!swipe.complete() || swipe.confidence < g_threshold) continue;
    ++given;
    exact += std::find(session.cards.begin(), session.cards.end(), swipe.image) != session.cards.end();
  }
  std::printf("# speed: a session (44100 Hz, 16-bit mono WAV, %.0f s: %zu swipes among silence, a noise floor of -70 dB\n"
              "#   of full scale, talk and clicks), one core, the least of three runs\n", kSessionSeconds,
              session.cards.size());
  std::printf("#   libsndfile alone reading it: %.4f s of processor time (%.0f times real time)\n", session_read,
              kSessionSeconds / session_read);
  std::printf("#   stripread reading and decoding it: %.4f s (%.0f times real time, %.1f times libsndfile's time;\n"
              "#   %zu swipes, %zu images given, %zu of them a card swiped)\n", session_decode,
              kSessionSeconds / session_decode, session_decode / session_read, session_decoded.swipes.size(), given,
              exact);
  std::printf("# memory: peak resident size of stripread reading a 1-second recording %ld kB, a 10-minute one %ld kB,\n"
              "#   a 30-minute one %ld kB, a 30-minute session %ld kB\n"
              "#   (started from this process at %ld kB, which the peak may include)\n",
              short_peak, long_peak, half_hour_peak, long_session_peak, own);
  std::filesystem::remove_all(folder);
}

// What became of each card in the rows of recordings cut at their ends, of hum and of the
// padding: given exactly (its length sure), given with its length unsure (the image, less no
// more zero bytes at its end than the line says; exit status 4), refused, or given wrongly.
struct Outcomes {
  std::size_t cards = 0, exact = 0, length_unsure = 0, refused = 0, wrong = 0;
};

// Of the swipes that start from from to before to (seconds), the one that stripread gives for
// the card, classed.
void Classify(const std::vector<stripread::Swipe>& swipes, const Bytes& card, double from, double to,
              Outcomes& outcomes) {
  ++outcomes.cards;
  for (const auto& swipe : swipes) {
    if (swipe.start < from || swipe.start >= to || !swipe.complete() || swipe.confidence < g_threshold) continue;
    const Bytes& image = swipe.image;
    const bool prefix = image.size() <= card.size() && std::equal(image.begin(), image.end(), card.begin()) &&
                        std::all_of(card.begin() + static_cast<std::ptrdiff_t>(image.size()), card.end(),
                                    [](std::uint8_t b) { return b == 0; }) &&
                        card.size() - image.size() <= swipe.hidden_zero_bytes;
    if (image == card && !swipe.length_unsure()) {
      ++outcomes.exact;
    } else if (prefix && swipe.length_unsure()) {
      ++outcomes.length_unsure;
    } else {
      ++outcomes.wrong;
    }
    return;
  }
  ++outcomes.refused;
}

// Classes the cards of a recording of several (samples: the library's, impaired), each against
// its own image, into outcomes.
void ClassifyRecording(const imp::Samples& samples, const Library& library, Outcomes& outcomes, double rate = kRate) {
  const auto swipes = stripread::DecodeSamples(samples.data(), samples.size(), rate);
  for (std::size_t card = 0; card < library.images.size(); ++card) {
    const double from = static_cast<double>(library.starts[card]) / kRate;
    const double to = card + 1 < library.images.size() ? static_cast<double>(library.starts[card + 1]) / kRate : 1e30;
    Classify(swipes, library.images[card], from, to, outcomes);
  }
}

void OutcomeRow(double level, const Outcomes& o) {
  const auto share = [&o](std::size_t count) {
    return static_cast<double>(count) / static_cast<double>(std::max<std::size_t>(o.cards, 1));
  };
  std::printf("%g %.4f %.4f %.4f %.4f\n", level, share(o.exact), share(o.length_unsure), share(o.refused),
              share(o.wrong));
  std::fflush(stdout);
}

// The random cards, each alone in a recording that cut(samples, image, level) shapes, for each
// level.
void AloneRows(const std::vector<double>& levels, const std::function<bool(const Bytes& image)>& takes,
               const std::function<void(imp::Samples& samples, const Bytes& image, double level)>& cut) {
  for (const double level : levels) {
    Outcomes outcomes;
    for (std::size_t round = 0; round < RandomRounds(); ++round) {
      Library library = RecordRandom(1, round, [](const Bytes& image) { return imp::RenderStripwave(image, {}); });
      for (std::size_t card = 0; card < library.starts.size(); ++card) {
        const std::size_t start = library.starts[card] + kGap;
        const std::size_t end = card + 1 < library.starts.size() ? library.starts[card + 1] : library.samples.size() - kGap;
        imp::Samples samples(library.samples.begin() + static_cast<std::ptrdiff_t>(start),
                             library.samples.begin() + static_cast<std::ptrdiff_t>(end));
        // The card's own image: the expected one lacks the trailing zeros that padding hides.
        const Bytes& image = library.images[card];
        if (!takes(image)) continue;
        cut(samples, image, level);
        const auto swipes = stripread::DecodeSamples(samples.data(), samples.size(), kRate);
        Classify(swipes, image, -1e30, 1e30, outcomes);
      }
    }
    OutcomeRow(level, outcomes);
  }
}

// The cards of images, each after a gap, rendered by render, in one recording.
Library RecordCards(const std::vector<Bytes>& images, const std::function<imp::Samples(const Bytes& image)>& render) {
  Library library;
  for (const Bytes& image : images) {
    library.starts.push_back(library.samples.size());
    library.samples.insert(library.samples.end(), kGap, 0.0f);
    const imp::Samples samples = render(image);
    library.samples.insert(library.samples.end(), samples.begin(), samples.end());
    library.images.push_back(image);
  }
  library.samples.insert(library.samples.end(), kGap, 0.0f);
  return library;
}

// 96 cards of 96 zero bytes but for one to three non-zero ones: long runs of zero cells with
// few one bits among them.
std::vector<Bytes> NearlyEmptyCards() {
  std::mt19937 generator(96);
  std::vector<Bytes> cards;
  for (int card = 0; card < 96; ++card) {
    Bytes image(96, 0);
    const auto count = 1 + generator() % 3;
    for (std::uint32_t i = 0; i < count; ++i) image[generator() % image.size()] = static_cast<std::uint8_t>(1 + generator() % 255);
    cards.push_back(std::move(image));
  }
  return cards;
}

// Random cards whose first bytes are zero bytes, as many as zero_bytes.
std::vector<Bytes> ZerosFirstCards(std::size_t zero_bytes, std::size_t round) {
  std::vector<Bytes> cards = RecordRandom(1, round, [](const Bytes&) { return imp::Samples{}; }).images;
  for (Bytes& image : cards) {
    image.insert(image.begin(), zero_bytes, 0);
    if (image.size() > 2048) image.resize(2048);
  }
  return cards;
}

// Troubles that may lose a card but must never give another image in its place: clicks, junk in
// a short card's padding, a pause in the swipe, another swipe over the pilot of a card that
// starts with zero bytes, and nearly empty cards through a high-pass, a low-rate MP3 and a
// telephone's 8 kHz mu-law.
void TroubleCurves() {
  constexpr std::size_t kCell = 4;  // samples, at stripwave's default speed
  const auto byte_start = [](std::size_t index) { return 8 * index * kCell; };
  const auto is_short = [](const Bytes& image) { return image.size() <= strip_format::kLongestPaddedImage; };
  const auto stripwave = [](const Bytes& image) { return imp::RenderStripwave(image, {}); };
  Block("clicks_of_twice_the_peak_per_second_random_cards");
  for (const double per_second : {1.0, 3.0, 10.0}) {
    Outcomes outcomes;
    for (std::size_t round = 0; round < RandomRounds(); ++round) {
      Library cards = RecordRandom(1, round, stripwave);
      imp::AddClicks(cards.samples, 2.0, per_second, kRate, static_cast<std::uint32_t>(round + 1));
      ClassifyRecording(cards.samples, cards, outcomes);
    }
    OutcomeRow(per_second, outcomes);
  }
  Block("click_in_padding_percent_short_random_cards");
  AloneRows({10, 50, 90}, is_short, [&](imp::Samples& samples, const Bytes& image, double percent) {
    const std::size_t padding = strip_format::kPaddedLengthAfterSync - image.size();
    const auto at = static_cast<std::size_t>(percent / 100.0 * static_cast<double>(padding));
    imp::AddClick(samples, byte_start(strip_format::kShortPilotLength + 1 + image.size() + at) + 5, 2.0);
    imp::Surround(samples, 4800, 4800);
  });
  Block("talk_in_padding_times_the_peak_short_random_cards");
  AloneRows({0.5, 1.0, 2.0}, is_short, [&](imp::Samples& samples, const Bytes& image, double level) {
    const std::size_t first = byte_start(strip_format::kShortPilotLength + 1 + image.size() + 8);
    std::mt19937 generator(static_cast<std::uint32_t>(image.size()));
    imp::AddTalk(samples, first, samples.size() - first, level * imp::Peak(samples), kRate, generator);
    imp::Surround(samples, 4800, 4800);
  });
  Block("pause_in_the_middle_of_the_image_ms_random_cards");
  AloneRows({50, 150, 300}, [](const Bytes&) { return true; }, [&](imp::Samples& samples, const Bytes& image, double ms) {
    imp::Pause(samples, byte_start(strip_format::kShortPilotLength + 1 + image.size() / 2) + 4 * (image.size() % 8),
               static_cast<std::size_t>(ms / 1000.0 * kRate));
    imp::Surround(samples, 4800, 4800);
  });
  Block("second_swipe_over_the_pilot_zero_bytes_first_random_cards");
  for (const std::size_t zero_bytes : {6, 12}) {
    Outcomes outcomes;
    for (std::size_t round = 0; round < RandomRounds(); ++round) {
      std::size_t card = 0;
      const Library cards = RecordCards(ZerosFirstCards(zero_bytes, round), [&](const Bytes& image) {
        imp::Samples samples = imp::RenderStripwave(image, {});
        // Another card's swipe at another speed, up to the sync byte and a little beyond.
        imp::Samples other = imp::RenderSwipe(imp::StripBits(image, {}), imp::Swipe{kRate, 3.0 + 0.25 * static_cast<double>(card++ % 8)});
        other.erase(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(other.size() / 2));
        other.resize(byte_start(strip_format::kShortPilotLength + 1) + 7 * (card % 8));
        imp::Overlay(samples, other, 0);
        return samples;
      });
      ClassifyRecording(cards.samples, cards, outcomes);
    }
    OutcomeRow(static_cast<double>(zero_bytes), outcomes);
  }
  const std::vector<Bytes> nearly_empty = NearlyEmptyCards();
  // A hand's swipe at 2000 bit/s (24 samples a cell at 48000 Hz).
  const auto hand = [](const Bytes& image) {
    imp::Swipe swipe;
    swipe.samples_per_cell = 24.0;
    return imp::RenderSwipe(imp::StripBits(image, {}), swipe);
  };
  Block("nearly_empty_cards_2000_bit_per_s_high_pass_hz");
  for (const double hz : {100.0, 300.0}) {
    Library cards = RecordCards(nearly_empty, hand);
    imp::HighPass(cards.samples, hz, kRate);
    Outcomes outcomes;
    ClassifyRecording(cards.samples, cards, outcomes);
    OutcomeRow(hz, outcomes);
  }
  Block("nearly_empty_cards_2000_bit_per_s_mu_law_8000_hz");
  {
    const Library cards = RecordCards(nearly_empty, hand);
    Outcomes outcomes;
    ClassifyRecording(imp::ThroughMuLaw8k(cards.samples, kRate), cards, outcomes, 8000.0);
    OutcomeRow(8000.0, outcomes);
  }
  const std::pair<const char*, std::uint32_t> speeds[] = {{"slower", 8}, {"slowest", 12}};
  for (const auto& [name, samples_per_cell] : speeds) {
    Block(("nearly_empty_cards_mp3_kbps_" + std::string(name)).c_str());
    stripwave::RunSettings settings;
    settings.samples_per_cell = samples_per_cell;
    const Library cards = RecordCards(nearly_empty, [&settings](const Bytes& image) { return imp::RenderStripwave(image, settings); });
    for (const int kbps : {32, 64}) {
      Outcomes outcomes;
      ClassifyRecording(imp::ThroughMp3(cards.samples, kRate, kbps), cards, outcomes);
      OutcomeRow(kbps, outcomes);
    }
  }
}

// Recordings that the recorder started late or stopped early, hum as loud as the strip's signal
// and louder, and padding that stops early.
void EdgeAndHumCurves() {
  constexpr std::size_t kCell = 4;  // samples, at stripwave's default speed
  const auto byte_start = [](std::size_t index) { return 8 * index * kCell; };
  const auto is_long = [](const Bytes& image) { return image.size() > strip_format::kLongestPaddedImage; };
  const auto is_short = [](const Bytes& image) { return image.size() <= strip_format::kLongestPaddedImage; };
  Block("recording_starts_with_pilot_cells_left_random_cards");
  AloneRows({24, 16, 8}, [](const Bytes&) { return true; }, [&](imp::Samples& samples, const Bytes&, double left) {
    imp::DropStart(samples, byte_start(strip_format::kShortPilotLength) - static_cast<std::size_t>(left) * kCell);
    imp::Surround(samples, 0, 4800);
  });
  Block("recording_stops_in_trail_percent_long_random_cards");
  AloneRows({10, 50, 90}, is_long, [&](imp::Samples& samples, const Bytes& image, double percent) {
    const std::size_t trail_cells = static_cast<std::size_t>(percent / 100.0 * 8 * strip_format::kShortTrailLength);
    imp::KeepStart(samples, byte_start(strip_format::kShortPilotLength + 1 + image.size()) + trail_cells * kCell);
    imp::Surround(samples, 4800, 0);
  });
  Block("recording_stops_in_padding_percent_short_random_cards");
  AloneRows({10, 50, 90}, is_short, [&](imp::Samples& samples, const Bytes& image, double percent) {
    const std::size_t padding = strip_format::kPaddedLengthAfterSync - image.size();
    const auto kept = static_cast<std::size_t>(percent / 100.0 * static_cast<double>(padding));
    imp::KeepStart(samples, byte_start(strip_format::kShortPilotLength + 1 + image.size() + kept));
    imp::Surround(samples, 4800, 0);
  });
  Block("head_lifts_in_padding_percent_short_random_cards");
  AloneRows({10, 50, 90}, is_short, [&](imp::Samples& samples, const Bytes& image, double percent) {
    const std::size_t padding = strip_format::kPaddedLengthAfterSync - image.size();
    const auto kept = static_cast<std::size_t>(percent / 100.0 * static_cast<double>(padding));
    imp::Surround(samples, 4800, 4800);
    const std::size_t from = 4800 + byte_start(strip_format::kShortPilotLength + 1 + image.size() + kept);
    imp::Silence(samples, from, samples.size() - from);
  });
  // The library's recording as it is (level 0); under hum as loud as stripwave's signal and
  // louder, the library's and the random cards' recordings.
  const Library library = Record([](std::size_t entry) { return Stripwave(entry, 4); });
  Block("library_read_whole");
  Outcomes whole;
  ClassifyRecording(library.samples, library, whole);
  OutcomeRow(0.0, whole);
  const double signal_db = 20.0 * std::log10(30000.0 / 32768.0);  // of full scale
  constexpr double kHumDb[] = {0.0, 10.0, 20.0};  // over the signal
  const std::pair<const char*, double> mains[] = {{"50hz", 50.0}, {"60hz", 60.0}};
  for (const auto& [name, hz] : mains) {
    Block(("hum_" + std::string(name) + "_db_over_signal_library").c_str());
    for (const double db : kHumDb) {
      imp::Samples samples = library.samples;
      imp::AddHum(samples, signal_db + db, hz, kRate);
      Outcomes outcomes;
      ClassifyRecording(samples, library, outcomes);
      OutcomeRow(db, outcomes);
    }
  }
  for (const auto& [name, hz] : mains) {
    Block(("hum_" + std::string(name) + "_db_over_signal_random_cards").c_str());
    Outcomes outcomes[std::size(kHumDb)];
    for (std::size_t round = 0; round < RandomRounds(); ++round) {
      const Library cards = RecordRandom(1, round, [](const Bytes& image) { return imp::RenderStripwave(image, {}); });
      for (std::size_t level = 0; level < std::size(kHumDb); ++level) {
        imp::Samples samples = cards.samples;
        imp::AddHum(samples, signal_db + kHumDb[level], hz, kRate);
        ClassifyRecording(samples, cards, outcomes[level]);
      }
    }
    for (std::size_t level = 0; level < std::size(kHumDb); ++level) OutcomeRow(kHumDb[level], outcomes[level]);
  }
  TroubleCurves();
}

}  // namespace

int main(int argc, char** argv) {
  bool curves = true, speed = true, edges = false;
  const char* recordings_folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cards") == 0 && i + 1 < argc) {
      g_random_cards = std::max<std::size_t>(std::stoul(argv[++i]), 1);
      g_cards = std::min(g_random_cards, stripwave::kLibraryEntryCount);
    } else if (std::strcmp(argv[i], "--threshold") == 0 && i + 1 < argc) {
      g_threshold = std::stod(argv[++i]);
    } else if (std::strcmp(argv[i], "--speed-only") == 0) {
      curves = false;
    } else if (std::strcmp(argv[i], "--curves-only") == 0) {
      speed = false;
    } else if (std::strcmp(argv[i], "--write-recordings") == 0 && i + 1 < argc) {
      recordings_folder = argv[++i];
    } else if (std::strcmp(argv[i], "--edges-only") == 0) {
      speed = curves = false;
      edges = true;
    } else {
      std::fprintf(stderr,
                   "usage: stripread_curve [--cards N] [--threshold C] [--speed-only | --curves-only | --edges-only]\n"
                   "       stripread_curve --write-recordings FOLDER\n");
      return 2;
    }
  }
  if (recordings_folder != nullptr) {
    std::filesystem::create_directories(recordings_folder);
    WriteRecordings(recordings_folder);
    WriteSession(recordings_folder, 1);
    return 0;
  }
  std::printf("# stripread_curve: shares of %zu library cards and %zu random cards decoded exactly and given wrongly,\n"
              "# by impairment and level, at a confidence threshold of %g\n", g_cards, g_random_cards, g_threshold);
  if (speed) SpeedAndMemory();
  if (curves || edges) EdgeAndHumCurves();
  if (curves) {
    NoiseCurves();
    RandomCardNoiseCurves();
    RecorderCurves();
    SpeedCurves();
    HeadCurve();
    ResampleCurves();
    Mp3Curve();
    SignalCurves();
  }
  return 0;
}
