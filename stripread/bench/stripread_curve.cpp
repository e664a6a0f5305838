// How much abuse stripread survives, and how fast it reads: renders stripwave's 216 library
// images, puts each through an impairment at a range of levels, decodes, and prints the shares
// of cards given back exactly and given wrongly at each level. Then decodes a 10-minute recording against
// libsndfile alone reading it, and measures the peak memory of a short and a long recording.
//
// Run: build/stripread/bench/stripread_curve [--cards N] > curve.txt
//      gnuplot -e "data='curve.txt'; output='curve.png'" stripread/bench/plot_curve.gnuplot
// Output: the speed and memory figures as comments, then one block per impairment (gnuplot's
// index by name): "# name", then "level exact wrong wrong_confident exact_doubtful" lines
// (shares of the cards; the last two: given wrongly with a confidence of 5 % or more, given
// exactly with less).
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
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

std::size_t g_cards = stripwave::kLibraryEntryCount;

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
};

Library Record(const std::function<imp::Samples(std::size_t entry)>& render) {
  Library library;
  for (std::size_t entry = 0; entry < g_cards; ++entry) {
    library.starts.push_back(library.samples.size());
    library.samples.insert(library.samples.end(), kGap, 0.0f);
    const imp::Samples card = render(entry);
    library.samples.insert(library.samples.end(), card.begin(), card.end());
    library.expected.push_back(Expected(entry));
  }
  library.samples.insert(library.samples.end(), kGap, 0.0f);
  return library;
}

// As many random cards as the library's, of 1 to 2048 bytes (the longest a card can be), a
// third of them with runs of zero bytes, each rendered by render and given back whole unless
// its stream is padded (its trailing zero bytes are lost there).
Library RecordRandom(std::uint32_t seed, const std::function<imp::Samples(const Bytes& image)>& render) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::size_t> length(1, 2048);
  std::uniform_int_distribution<int> byte(0, 255);
  Library library;
  for (std::size_t card = 0; card < g_cards; ++card) {
    Bytes image(length(generator));
    for (auto& b : image) b = static_cast<std::uint8_t>(byte(generator));
    if (card % 3 == 0) {
      for (std::size_t at = 0; at + 8 < image.size(); at += 40) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 8, 0);
    }
    library.starts.push_back(library.samples.size());
    library.samples.insert(library.samples.end(), kGap, 0.0f);
    const imp::Samples samples = render(image);
    library.samples.insert(library.samples.end(), samples.begin(), samples.end());
    const bool padded = strip_format::TrailLength(image.size(), false, false) > strip_format::kShortTrailLength;
    while (padded && image.size() > 1 && image.back() == 0) image.pop_back();
    library.expected.push_back(std::move(image));
  }
  library.samples.insert(library.samples.end(), kGap, 0.0f);
  return library;
}

// Shares of the cards given back exactly, and given wrongly: a card is exact when a swipe that
// starts within its stretch of the recording (at rate, after scaling positions by stretch)
// holds its image, and wrong when none does but one of them is complete: a card image that
// stripread would write without an error, since the strip holds nothing to check it by.
// Of the cards given wrongly, the share whose confidence was this or more: how well the
// printed confidence warns of a wrong image.
constexpr double kLowConfidence = 0.05;

struct Shares {
  double exact = 0.0;
  double wrong = 0.0;
  double wrong_confident = 0.0;  // given wrongly with a confidence of kLowConfidence or more
  double exact_doubtful = 0.0;   // given exactly with a confidence under it
};

Shares Decode(const imp::Samples& samples, double rate, const Library& library, double stretch = 1.0) {
  if (samples.empty()) return {};
  const auto swipes = stripread::DecodeSamples(samples.data(), samples.size(), rate);
  std::size_t exact = 0, wrong = 0, wrong_confident = 0, exact_doubtful = 0;
  for (std::size_t entry = 0; entry < g_cards; ++entry) {
    const double from = static_cast<double>(library.starts[entry]) * stretch / rate;
    const double to = entry + 1 < g_cards ? static_cast<double>(library.starts[entry + 1]) * stretch / rate : 1e30;
    const Bytes& expected = library.expected[entry];
    bool found = false, complete = false, confident = false, doubtful = false;
    for (const auto& swipe : swipes) {
      if (swipe.start >= from && swipe.start < to && swipe.complete()) {
        const bool right = swipe.image == expected;
        found = found || right;
        complete = true;
        confident = confident || (!right && swipe.confidence >= kLowConfidence);
        doubtful = doubtful || (right && swipe.confidence < kLowConfidence);
      }
    }
    exact += found;
    exact_doubtful += found && doubtful;
    wrong += !found && complete;
    wrong_confident += !found && confident;
  }
  const auto share = [](std::size_t count) { return static_cast<double>(count) / static_cast<double>(g_cards); };
  return {share(exact), share(wrong), share(wrong_confident), share(exact_doubtful)};
}

void Block(const char* name) {
  std::printf("\n\n# %s\n", name);
  std::fflush(stdout);
}

void Row(double level, Shares shares) {
  std::printf("%g %.4f %.4f %.4f %.4f\n", level, shares.exact, shares.wrong, shares.wrong_confident,
              shares.exact_doubtful);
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

// A row for each signal-to-noise ratio from highest down to lowest, in steps of 2 dB.
void NoiseRows(const Library& clean, int highest, int lowest) {
  for (int snr = highest; snr >= lowest; snr -= 2) {
    imp::Samples noisy = clean.samples;
    imp::AddNoise(noisy, snr, static_cast<std::uint32_t>(snr + 1));
    Row(snr, Decode(noisy, kRate, clean));
  }
}

void NoiseCurves() {
  const std::pair<const char*, std::uint32_t> speeds[] = {{"noise_snr_db_default", 4}, {"noise_snr_db_slower", 8},
                                                          {"noise_snr_db_slowest", 12}};
  for (const auto& [name, cell] : speeds) {
    const Library clean = Record([&](std::size_t entry) { return Stripwave(entry, cell); });
    Block(name);
    NoiseRows(clean, 20, 0);
  }
}

// Random cards of up to 2048 bytes, whose streams have the short trail behind long images.
void RandomCardNoiseCurves() {
  const std::pair<const char*, std::uint32_t> speeds[] = {{"random_cards_noise_snr_db_default", 4},
                                                          {"random_cards_noise_snr_db_slower", 8},
                                                          {"random_cards_noise_snr_db_slowest", 12}};
  for (const auto& [name, cell] : speeds) {
    stripwave::RunSettings settings;
    settings.samples_per_cell = cell;
    const Library clean = RecordRandom(cell, [&](const Bytes& image) { return imp::RenderStripwave(image, settings); });
    Block(name);
    NoiseRows(clean, 14, 4);
  }
}

// What a recorder's input brings: its noise floor, mains hum in the gaps between swipes (over
// a floor of -80 dB), its input capacitor; and swipes that break off: each card cut at a share
// of its length (none may be given wrongly).
void RecorderCurves() {
  const Library library = RecordRandom(1, [](const Bytes& image) {
    imp::Samples samples = imp::RenderStripwave(image, {});
    imp::ChangeGain(samples, -1.0);
    return samples;
  });
  Block("noise_floor_db_random_cards");
  for (int db : {-90, -70, -50, -40, -30}) {
    imp::Samples recorded = library.samples;
    imp::AddNoiseFloor(recorded, db, 1);
    Row(db, Decode(recorded, kRate, library));
  }
  Block("hum_db_over_floor_random_cards");
  for (int db : {-60, -50, -40, -30, -20}) {
    imp::Samples recorded = library.samples;
    imp::AddHum(recorded, db, db % 20 == 0 ? 60.0 : 50.0, kRate);
    imp::AddNoiseFloor(recorded, -80.0, 1);
    Row(db, Decode(recorded, kRate, library));
  }
  Block("ac_coupling_hz_random_cards");
  for (int hz : {5, 20, 50, 100, 200}) {
    imp::Samples recorded = library.samples;
    imp::AddNoiseFloor(recorded, -80.0, 1);
    imp::AcCouple(recorded, hz, kRate);
    Row(hz, Decode(recorded, kRate, library));
  }
  Block("cut_at_percent_random_cards");
  for (int percent : {10, 30, 50, 70, 90, 99}) {
    const Library cut = RecordRandom(1, [&](const Bytes& image) {
      imp::Samples samples = imp::RenderStripwave(image, {});
      imp::KeepStart(samples, samples.size() * static_cast<std::size_t>(percent) / 100);
      return samples;
    });
    imp::Samples recorded = cut.samples;
    imp::AddNoiseFloor(recorded, -80.0, 1);
    Row(percent, Decode(recorded, kRate, cut));
  }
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
std::string WriteLongRecording(const std::filesystem::path& folder, double seconds) {
  const std::string name = (folder / ("long-" + std::to_string(static_cast<int>(seconds)) + ".wav")).string();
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

void SpeedAndMemory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stripread-curve-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  const std::string long_name = WriteLongRecording(folder, 600.0);
  const std::string short_name = WriteLongRecording(folder, 1.0);

  // First, while this process is small: a child's peak counts what it had from its parent.
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const long own = self.ru_maxrss;
  const long short_peak = PeakMemoryKb(short_name), long_peak = PeakMemoryKb(long_name);

  std::printf("\n\n# speed: a 10-minute recording (48000 Hz, 16-bit mono WAV, a card every 0.5 s), one core\n");
  const double read_only = ReadOnly(long_name);
  const double start = CpuSeconds();
  const auto decoded = stripread::DecodeRecording(long_name, 0);
  const double decode = CpuSeconds() - start;
  std::size_t complete = 0;
  for (const auto& swipe : decoded.swipes) complete += swipe.complete();
  std::printf("#   libsndfile alone reading it: %.3f s of processor time\n", read_only);
  std::printf("#   stripread reading and decoding it: %.3f s (%.0f times real time; %zu swipes, %zu complete)\n",
              decode, 600.0 / decode, decoded.swipes.size(), complete);
  std::printf("# memory: peak resident size of stripread reading a 1-second recording %ld kB, a 10-minute one %ld kB\n"
              "#   (started from this process at %ld kB, which the peak may include)\n",
              short_peak, long_peak, own);
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  bool curves = true, speed = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cards") == 0 && i + 1 < argc) {
      g_cards = std::min<std::size_t>(std::stoul(argv[++i]), stripwave::kLibraryEntryCount);
    } else if (std::strcmp(argv[i], "--speed-only") == 0) {
      curves = false;
    } else if (std::strcmp(argv[i], "--curves-only") == 0) {
      speed = false;
    } else {
      std::fprintf(stderr, "usage: stripread_curve [--cards N] [--speed-only | --curves-only]\n");
      return 2;
    }
  }
  std::printf("# stripread_curve: shares of %zu library cards decoded exactly and given wrongly, by impairment and level\n", g_cards);
  if (speed) SpeedAndMemory();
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
