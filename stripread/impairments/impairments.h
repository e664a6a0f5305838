// Recordings of strip swipes as they reach a decoder in life, made from card images for the
// tests and the stripread_curve benchmark: stripwave's own renders, swipes at a changing
// speed, a magnetic head's pulses, and what noise, players, converters and codecs do to them.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "run_settings.h"

namespace stripread::impairments {

using Samples = std::vector<float>;

// The strip stream's bits of an image, as stripwave frames it.
std::vector<std::uint8_t> StripBits(std::span<const std::uint8_t> image, const stripwave::RunSettings& settings);

// stripwave's own samples of an image (its sample values, 16-bit or 8-bit as set).
Samples RenderStripwave(std::span<const std::uint8_t> image, const stripwave::RunSettings& settings);

enum class HeadSignal { kSquare, kLorentzianPulses };

// A swipe whose speed follows speed(seconds from the swipe's start), 1 being a cell of
// samples_per_cell samples. A square wave is sampled as a converter would, each sample the
// mean level over its interval; a head's signal is a Lorentzian pulse of alternating sign at
// every flux change, pulse_width (of a cell) wide at half height.
struct Swipe {
  double sample_rate = 48000.0;
  double samples_per_cell = 4.0;
  std::function<double(double)> speed = [](double) { return 1.0; };
  HeadSignal signal = HeadSignal::kSquare;
  double pulse_width = 0.3;
};
Samples RenderSwipe(std::span<const std::uint8_t> bits, const Swipe& swipe);

// Speeds of a hand: constant, a ramp by change (0.4: 40 % faster at the end) over seconds,
// and wow of depth (0.05: 5 %) at frequency Hz.
std::function<double(double)> ConstantSpeed(double factor);
std::function<double(double)> RampSpeed(double change, double seconds);
std::function<double(double)> WowSpeed(double depth, double frequency);

// White noise at snr_db against the signal's power measured over the nonzero samples.
void AddNoise(Samples& samples, double snr_db, std::uint32_t seed);
// White noise at level_db of full scale (rms), as the input of any recorder adds.
void AddNoiseFloor(Samples& samples, double level_db, std::uint32_t seed);
// Mains hum at level_db of full scale (rms of the whole): frequency (50 or 60 Hz) with its odd
// harmonics, each a third of the one before, as a transformer's field induces in a cable.
void AddHum(Samples& samples, double level_db, double frequency, double sample_rate);
// A recorder's input capacitor: a first-order high-pass at corner_hz, under which a long
// steady level droops towards zero.
void AcCouple(Samples& samples, double corner_hz, double sample_rate);
void Invert(Samples& samples);
// offset as a share of full scale (1.0 = 32768), clipped to 16 bits as a recorder would.
void AddOffset(Samples& samples, double offset);
// A gain change, then 16-bit samples again, so that little is left of a quiet recording.
void ChangeGain(Samples& samples, double gain_db);
void Reverse(Samples& samples);
// Drops the first samples of a recording, so that it starts in the middle of the pilot.
void DropStart(Samples& samples, std::size_t count);
// Keeps the first count samples: a swipe that breaks off, or a recording that stops.
void KeepStart(Samples& samples, std::size_t count);
// count samples of silence from first on: a dropout, the head lifted off the strip.
void Silence(Samples& samples, std::size_t first, std::size_t count);
// Zero samples before and after.
void Surround(Samples& samples, std::size_t before, std::size_t after);
// libsamplerate's best converter.
Samples Resample(const Samples& samples, double from_rate, double to_rate);
// Through an MP3 file at kbps (LAME's encoder, libsndfile's reader); empty on failure.
Samples ThroughMp3(const Samples& samples, double sample_rate, int kbps);

// A click: samples of height times the recording's peak (of either sign), from first on for
// length samples, as a plug, a switch or a scratch gives.
void AddClick(Samples& samples, std::size_t first, double height, std::size_t length = 4);
// Clicks of 4 samples and height times the peak, per_second of them at random times and of
// random sign.
void AddClicks(Samples& samples, double height, double per_second, double sample_rate, std::uint32_t seed);
// The swipe stops for count samples at first and goes on: the head sees no flux change.
void Pause(Samples& samples, std::size_t first, std::size_t count);
// A burst of talk-like noise (300 to 3400 Hz, rising and falling in syllables of a rate drawn
// from generator) from first for count samples, its peaks at about level.
void AddTalk(Samples& samples, std::size_t first, std::size_t count, double level, double sample_rate,
             std::mt19937& generator);
// The peak of the samples' magnitudes.
double Peak(const Samples& samples);
// other's samples added to samples from first on: a second swipe's signal over the first's.
void Overlay(Samples& samples, const Samples& other, std::size_t first);
// A fourth-order Butterworth high-pass at corner_hz (two second-order sections), as a
// telephone line's or a cheap input's coupling.
void HighPass(Samples& samples, double corner_hz, double sample_rate);
// Resampled to 8000 Hz and through 8-bit mu-law and back, as a telephone or voice recorder
// keeps it; the samples at 8000 Hz.
Samples ThroughMuLaw8k(const Samples& samples, double sample_rate);

}  // namespace stripread::impairments
