#include "impairments.h"

#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>

#include "strip_stream.h"
#include "wav_render.h"

namespace stripread::impairments {
namespace {

constexpr double kLevel = 30000.0;  // stripwave's signal level
constexpr double kFullScale = 32768.0;

float Clip16(double value) { return static_cast<float>(std::clamp(std::round(value), -32768.0, 32767.0)); }

// The times (in samples) of the flux changes of a swipe, and the cell length at each.
struct FluxChanges {
  std::vector<double> times;
  std::vector<double> cells;
  double end = 0.0;
};

FluxChanges FindFluxChanges(std::span<const std::uint8_t> bits, const Swipe& swipe) {
  FluxChanges changes;
  double start = 0.0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const double cell = swipe.samples_per_cell / swipe.speed(start / swipe.sample_rate);
    if (i > 0) {
      changes.times.push_back(start);
      changes.cells.push_back(cell);
    }
    if (bits[i]) {
      changes.times.push_back(start + cell / 2.0);
      changes.cells.push_back(cell);
    }
    start += cell;
  }
  changes.end = start;
  return changes;
}

Samples SquareWave(const FluxChanges& changes) {
  Samples out(static_cast<std::size_t>(std::ceil(changes.end)));
  double level = 1.0;  // every render starts positive, as stripwave's do
  std::size_t next = 0;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double sample_end = std::min(static_cast<double>(n + 1), changes.end);
    double from = static_cast<double>(n), sum = 0.0;
    while (next < changes.times.size() && changes.times[next] < sample_end) {
      sum += level * (changes.times[next] - from);
      from = changes.times[next++];
      level = -level;
    }
    sum += level * (sample_end - from);
    out[n] = static_cast<float>(kLevel * sum);
  }
  return out;
}

Samples LorentzianPulses(const FluxChanges& changes, double pulse_width) {
  Samples out(static_cast<std::size_t>(std::ceil(changes.end)));
  std::vector<double> sum(out.size(), 0.0);
  double sign = -1.0;  // the first change takes the level from positive to negative
  for (std::size_t j = 0; j < changes.times.size(); ++j, sign = -sign) {
    const double width = pulse_width * changes.cells[j];
    const double reach = 16.0 * changes.cells[j];
    const auto first = static_cast<std::ptrdiff_t>(std::max(0.0, std::floor(changes.times[j] - reach)));
    const auto last = std::min(static_cast<std::ptrdiff_t>(out.size()),
                               static_cast<std::ptrdiff_t>(std::ceil(changes.times[j] + reach)));
    for (std::ptrdiff_t n = first; n < last; ++n) {
      const double x = 2.0 * (static_cast<double>(n) + 0.5 - changes.times[j]) / width;
      sum[static_cast<std::size_t>(n)] += sign / (1.0 + x * x);
    }
  }
  for (std::size_t n = 0; n < out.size(); ++n) out[n] = static_cast<float>(kLevel * sum[n]);
  return out;
}

void AddWhiteNoise(Samples& samples, double sigma, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (float& x : samples) x = static_cast<float>(x + noise(generator));
}

}  // namespace

std::vector<std::uint8_t> StripBits(std::span<const std::uint8_t> image, const stripwave::RunSettings& settings) {
  std::vector<std::uint8_t> stream(stripwave::kMaxStreamLength), bits(stripwave::kMaxBitCount);
  const auto built = stripwave::BuildStripStream(image, settings, stream);
  const auto expanded = stripwave::ExpandBits(built, bits);
  return {expanded.begin(), expanded.end()};
}

Samples RenderStripwave(std::span<const std::uint8_t> image, const stripwave::RunSettings& settings) {
  const auto bits = StripBits(image, settings);
  std::vector<std::int16_t> work(stripwave::SampleCount(bits.size(), settings));
  const auto samples = stripwave::SynthesiseSamples(bits, settings, work);
  Samples out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // 8-bit files hold the 16-bit value's upper byte; a reader sees that byte's level.
    out[i] = settings.bytes_per_sample == 1 ? static_cast<float>((samples[i] / 256) * 256) : samples[i];
  }
  return out;
}

Samples RenderSwipe(std::span<const std::uint8_t> bits, const Swipe& swipe) {
  const FluxChanges changes = FindFluxChanges(bits, swipe);
  return swipe.signal == HeadSignal::kSquare ? SquareWave(changes) : LorentzianPulses(changes, swipe.pulse_width);
}

std::function<double(double)> ConstantSpeed(double factor) {
  return [factor](double) { return factor; };
}

std::function<double(double)> RampSpeed(double change, double seconds) {
  return [change, seconds](double t) { return 1.0 + change * std::min(t / seconds, 1.0); };
}

std::function<double(double)> WowSpeed(double depth, double frequency) {
  return [depth, frequency](double t) { return 1.0 + depth * std::sin(2.0 * std::numbers::pi * frequency * t); };
}

void AddNoise(Samples& samples, double snr_db, std::uint32_t seed) {
  double power = 0.0;
  std::size_t count = 0;
  for (const float x : samples) {
    if (x != 0.0f) {
      power += static_cast<double>(x) * x;
      ++count;
    }
  }
  if (count == 0) return;
  AddWhiteNoise(samples, std::sqrt(power / static_cast<double>(count) / std::pow(10.0, snr_db / 10.0)), seed);
}

void AddNoiseFloor(Samples& samples, double level_db, std::uint32_t seed) {
  AddWhiteNoise(samples, kFullScale * std::pow(10.0, level_db / 20.0), seed);
}

void AddHum(Samples& samples, double level_db, double frequency, double sample_rate) {
  constexpr double kHarmonics[] = {1.0, 1.0 / 3.0, 1.0 / 9.0};  // the 1st, 3rd and 5th
  double power = 0.0;
  for (const double a : kHarmonics) power += a * a / 2.0;
  const double scale = kFullScale * std::pow(10.0, level_db / 20.0) / std::sqrt(power);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / sample_rate;
    double hum = 0.0;
    for (std::size_t k = 0; k < std::size(kHarmonics); ++k) {
      hum += kHarmonics[k] * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(2 * k + 1) * t);
    }
    samples[n] = static_cast<float>(samples[n] + scale * hum);
  }
}

void AcCouple(Samples& samples, double corner_hz, double sample_rate) {
  const double keep = 1.0 / (1.0 + 2.0 * std::numbers::pi * corner_hz / sample_rate);
  double previous_in = 0.0, out = 0.0;
  for (float& x : samples) {
    out = keep * (out + x - previous_in);
    previous_in = x;
    x = static_cast<float>(out);
  }
}

void Invert(Samples& samples) {
  for (float& x : samples) x = -x;
}

void AddOffset(Samples& samples, double offset) {
  for (float& x : samples) x = Clip16(x + offset * kFullScale);
}

void ChangeGain(Samples& samples, double gain_db) {
  const double gain = std::pow(10.0, gain_db / 20.0);
  for (float& x : samples) x = Clip16(x * gain);
}

void Reverse(Samples& samples) { std::reverse(samples.begin(), samples.end()); }

void DropStart(Samples& samples, std::size_t count) {
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(count, samples.size())));
}

void KeepStart(Samples& samples, std::size_t count) { samples.resize(std::min(count, samples.size())); }

void Silence(Samples& samples, std::size_t first, std::size_t count) {
  const std::size_t begin = std::min(first, samples.size()), end = std::min(first + count, samples.size());
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
}

void Surround(Samples& samples, std::size_t before, std::size_t after) {
  samples.insert(samples.begin(), before, 0.0f);
  samples.insert(samples.end(), after, 0.0f);
}

Samples Resample(const Samples& samples, double from_rate, double to_rate) {
  const double ratio = to_rate / from_rate;
  Samples out(static_cast<std::size_t>(std::ceil(static_cast<double>(samples.size()) * ratio)) + 16);
  SRC_DATA data{};
  data.data_in = samples.data();
  data.input_frames = static_cast<long>(samples.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  if (src_simple(&data, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
  out.resize(static_cast<std::size_t>(data.output_frames_gen));
  return out;
}

Samples ThroughMp3(const Samples& samples, double sample_rate, int kbps) {
  std::string pattern = (std::filesystem::temp_directory_path() / "stripread-mp3-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path folder = pattern;
  const std::string wav = (folder / "in.wav").string(), mp3 = (folder / "out.mp3").string();
  Samples out;
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info)) {
    Samples scaled(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) scaled[i] = static_cast<float>(samples[i] / kFullScale);
    sf_write_float(file, scaled.data(), static_cast<sf_count_t>(scaled.size()));
    sf_close(file);
    const std::string command = "lame --quiet --cbr -b " + std::to_string(kbps) + " '" + wav + "' '" + mp3 + "'";
    if (std::system(command.c_str()) == 0) {
      SF_INFO read_info{};
      if (SNDFILE* encoded = sf_open(mp3.c_str(), SFM_READ, &read_info)) {
        out.resize(static_cast<std::size_t>(read_info.frames * read_info.channels));
        out.resize(static_cast<std::size_t>(sf_read_float(encoded, out.data(), static_cast<sf_count_t>(out.size()))));
        for (float& x : out) x = static_cast<float>(x * kFullScale);
        sf_close(encoded);
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return out;
}

namespace {

// One second-order Butterworth high-pass section at corner_hz with quality q (the bilinear
// transform of s^2 / (s^2 + s/q + 1)).
void HighPassSection(Samples& samples, double corner_hz, double q, double sample_rate) {
  const double w = 2.0 * std::numbers::pi * corner_hz / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q), cosine = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 + cosine) / 2.0 / a0, b1 = -(1.0 + cosine) / a0, b2 = b0;
  const double a1 = -2.0 * cosine / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  for (float& sample : samples) {
    const double x = sample;
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    sample = static_cast<float>(y);
  }
}

// G.711's mu-law (mu = 255) of a 16-bit value and back, by the continuous law quantized to 8
// bits.
float MuLaw(double value) {
  constexpr double kMu = 255.0;
  const double x = std::clamp(value / kFullScale, -1.0, 1.0);
  const double coded = std::copysign(std::log1p(kMu * std::abs(x)) / std::log1p(kMu), x);
  const double level = std::round(coded * 127.0) / 127.0;
  return static_cast<float>(kFullScale * std::copysign((std::pow(1.0 + kMu, std::abs(level)) - 1.0) / kMu, level));
}

}  // namespace

double Peak(const Samples& samples) {
  double peak = 0.0;
  for (const float x : samples) peak = std::max(peak, static_cast<double>(std::abs(x)));
  return peak;
}

void AddClick(Samples& samples, std::size_t first, double height, std::size_t length) {
  const double value = height * Peak(samples);
  for (std::size_t n = first; n < std::min(first + length, samples.size()); ++n) samples[n] = static_cast<float>(value);
}

void AddClicks(Samples& samples, double height, double per_second, double sample_rate, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::exponential_distribution<double> gap(per_second / sample_rate);
  std::bernoulli_distribution positive(0.5);
  const double peak = Peak(samples);
  for (double at = gap(generator); at < static_cast<double>(samples.size()); at += gap(generator)) {
    const double value = (positive(generator) ? 1.0 : -1.0) * height * peak;
    const auto first = static_cast<std::size_t>(at);
    for (std::size_t n = first; n < std::min<std::size_t>(first + 4, samples.size()); ++n) {
      samples[n] = static_cast<float>(value);
    }
  }
}

void Pause(Samples& samples, std::size_t first, std::size_t count) {
  samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(std::min(first, samples.size())), count, 0.0f);
}

void AddTalk(Samples& samples, std::size_t first, std::size_t count, double level, double sample_rate,
             std::mt19937& generator) {
  std::normal_distribution<double> noise(0.0, 1.0);
  const double high_keep = 1.0 / (1.0 + 2.0 * std::numbers::pi * 300.0 / sample_rate);  // high-pass at 300 Hz
  const double low_take = 1.0 - std::exp(-2.0 * std::numbers::pi * 3400.0 / sample_rate);  // low-pass at 3400 Hz
  const double syllables = std::uniform_real_distribution<double>(3.0, 5.0)(generator);
  double in = 0.0, high = 0.0, low = 0.0;
  for (std::size_t n = first; n < std::min(first + count, samples.size()); ++n) {
    const double x = noise(generator);
    high = high_keep * (high + x - in);
    in = x;
    low += low_take * (high - low);
    const double t = static_cast<double>(n - first) / sample_rate;
    // Noise of unit spread through the two filters keeps about a quarter of it.
    samples[n] = static_cast<float>(samples[n] + level * 4.0 * low * std::abs(std::sin(std::numbers::pi * syllables * t)));
  }
}

void Overlay(Samples& samples, const Samples& other, std::size_t first) {
  if (samples.size() < first + other.size()) samples.resize(first + other.size(), 0.0f);
  for (std::size_t n = 0; n < other.size(); ++n) samples[first + n] += other[n];
}

void HighPass(Samples& samples, double corner_hz, double sample_rate) {
  // The poles of a fourth-order Butterworth filter, in two pairs.
  for (const double q : {0.54119610, 1.3065630}) HighPassSection(samples, corner_hz, q, sample_rate);
}

Samples ThroughMuLaw8k(const Samples& samples, double sample_rate) {
  Samples out = Resample(samples, sample_rate, 8000.0);
  for (float& x : out) x = MuLaw(x);
  return out;
}

}  // namespace stripread::impairments
