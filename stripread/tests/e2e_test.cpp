// The built stripread run on recordings in a temporary folder: the file formats libsndfile
// reads, channels, output names, and every way a recording can fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "impairments.h"
#include "run_program.h"

namespace stripread {
namespace {

namespace fs = std::filesystem;
namespace imp = impairments;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadText;
using testing::RunProgram;
using testing::Surroundings;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "stripread-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// 120 bytes, the last one not zero (so that the padded stream gives all of them back).
Bytes CardImage(std::uint8_t seed = 7) {
  Bytes image(120);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 29 + seed) % 251 + 1);
  return image;
}

// stripwave's render of the image with a tenth of a second of silence around it; without
// the zero padding (noemptytrail) unless asked, so that the stream's length gives the image's
// and the image is read as sure as its bits are.
imp::Samples Recording(const Bytes& image, std::uint32_t samples_per_cell = 4, bool padded = false) {
  stripwave::RunSettings settings;
  settings.samples_per_cell = samples_per_cell;
  settings.noemptytrail = !padded;
  imp::Samples samples = imp::RenderStripwave(image, settings);
  imp::Surround(samples, 4800, 4800);
  return samples;
}

// A short card's render as stripwave makes it by default, padded with zeros: the image's own
// trailing zero bytes, if any, cannot be told from the padding.
imp::Samples PaddedRecording(const Bytes& image) { return Recording(image, 4, true); }

// Writes channels (each a list of samples of stripwave's scale) into a file of format.
bool WriteSound(const fs::path& file, int format, const std::vector<imp::Samples>& channels, int rate = 48000) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  if (sound == nullptr) return false;
  const std::size_t frames = channels[0].size();
  std::vector<float> interleaved(frames * channels.size());
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i] / 32768.0f;
  }
  const bool written = sf_writef_float(sound, interleaved.data(), static_cast<sf_count_t>(frames)) ==
                       static_cast<sf_count_t>(frames);
  return sf_close(sound) == 0 && written;
}

Bytes ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Format {
  std::string name;
  std::string extension;
  int format;
};

void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

class ReadsFormat : public ::testing::TestWithParam<Format> {};

TEST_P(ReadsFormat, WritesTheCardImageBesideTheRecording) {
  TempFolder folder;
  const Format& format = GetParam();
  const std::string name = "card." + format.extension;
  ASSERT_TRUE(WriteSound(folder.path() / name, format.format, {Recording(CardImage())})) << sf_strerror(nullptr);

  const auto result = RunProgram(folder.path(), {name});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadBytes(folder.path() / "card.bin"), CardImage());
  EXPECT_NE(result.out.find(name + ": swipe at 0.100 s, forward, 12000 bit/s"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("120 bytes"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("-> card.bin"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Libsndfile, ReadsFormat,
    ::testing::Values(Format{"Wav8bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                      Format{"Wav16bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      Format{"Wav24bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      Format{"Wav32bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                      Format{"WavFloat", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      Format{"Aiff16bit", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                      Format{"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      Format{"OggVorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                      Format{"Mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}),
    [](const auto& info) { return info.param.name; });

// A strip on the right channel, noise on the left.
std::vector<imp::Samples> StripOnTheRight() {
  imp::Samples right = Recording(CardImage());
  imp::Samples left(right.size(), 0.0f);
  std::mt19937 generator(9);
  std::uniform_real_distribution<float> noise(-1000.0f, 1000.0f);
  for (float& x : left) x = noise(generator);
  return {left, right};
}

TEST(StripreadChannels, FindsTheStripOnTheSecondChannel) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, StripOnTheRight()));
  const auto result = RunProgram(folder.path(), {"stereo.wav"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("stereo.wav (channel 2): swipe at"), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "stereo.bin"), CardImage());
}

// Both channels hold the strip, the first under noise that it still reads through: the clean
// one reads better.
TEST(StripreadChannels, TakesTheChannelWhereTheStripReadsBest) {
  TempFolder folder;
  imp::Samples noisy = Recording(CardImage());
  imp::AddNoise(noisy, 20.0, 3);
  imp::ChangeGain(noisy, -6.0);  // room for the noise within 16 bits
  ASSERT_TRUE(WriteSound(folder.path() / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {noisy, Recording(CardImage())}));
  const auto result = RunProgram(folder.path(), {"stereo.wav"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("stereo.wav (channel 2): swipe at"), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "stereo.bin"), CardImage());
}

TEST(StripreadChannels, ChannelOptionReadsOnlyThatChannel) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, StripOnTheRight()));
  const auto left = RunProgram(folder.path(), {"--channel", "1", "stereo.wav"});
  EXPECT_EQ(left.status, 1);
  EXPECT_EQ(left.err, "stripread: no strip found in stereo.wav (channel 1)\n");
  EXPECT_FALSE(fs::exists(folder.path() / "stereo.bin"));

  const auto right = RunProgram(folder.path(), {"--channel=2", "stereo.wav"});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(ReadBytes(folder.path() / "stereo.bin"), CardImage());

  const auto third = RunProgram(folder.path(), {"--channel", "3", "stereo.wav"});
  EXPECT_EQ(third.status, 1);
  EXPECT_EQ(third.err, "stripread: cannot read stereo.wav: it has 2 channels, not a channel 3\n");
}

TEST(StripreadOutput, DashOWritesTheNamedFileAndOverwriteReplacesIt) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));
  fs::create_directory(folder.path() / "out");
  std::ofstream(folder.path() / "out" / "image.bin") << "an older and much longer file than the image is";
  const auto result = RunProgram(folder.path(), {"--overwrite", "-o", "out/image.bin", "card.wav"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(", 120 bytes, confidence 100 % -> out/image.bin\n"), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "out" / "image.bin"), CardImage());
  EXPECT_FALSE(fs::exists(folder.path() / "card.bin"));
}

TEST(StripreadOutput, AllWritesEverySwipeFirstCompleteOneOtherwise) {
  TempFolder folder;
  imp::Samples two = Recording(CardImage(7));
  const imp::Samples second = Recording(CardImage(99), 8);
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(WriteSound(folder.path() / "two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {two}));

  const auto first_only = RunProgram(folder.path(), {"two.wav"});
  EXPECT_EQ(first_only.status, 0) << first_only.err;
  EXPECT_EQ(ReadBytes(folder.path() / "two.bin"), CardImage(7));
  EXPECT_NE(first_only.out.find("6000 bit/s"), std::string::npos) << "the second swipe is listed too";
  EXPECT_FALSE(fs::exists(folder.path() / "two-1.bin"));

  const auto all = RunProgram(folder.path(), {"--all", "two.wav"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(ReadBytes(folder.path() / "two-1.bin"), CardImage(7));
  EXPECT_EQ(ReadBytes(folder.path() / "two-2.bin"), CardImage(99));
  EXPECT_NE(all.out.find("-> two-2.bin"), std::string::npos) << all.out;
}

// One card swiped twice, one byte of the second reading turned (as noise can): both images
// are written, and the run says that they disagree.
TEST(StripreadOutput, AllReportsTwoSwipesOfOneCardThatDisagree) {
  TempFolder folder;
  Bytes misread = CardImage();
  misread[60] ^= 0x10;
  imp::Samples twice = Recording(CardImage());
  const imp::Samples second = Recording(misread);
  twice.insert(twice.end(), second.begin(), second.end());
  ASSERT_TRUE(WriteSound(folder.path() / "twice.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {twice}));

  const auto result = RunProgram(folder.path(), {"--all", "twice.wav"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "stripread: twice.wav: the swipes at 0.100 s and 0.387 s read one card differently, in 1 byte; swipe it "
            "again\n");
  EXPECT_EQ(ReadBytes(folder.path() / "twice-1.bin"), CardImage());
  EXPECT_EQ(ReadBytes(folder.path() / "twice-2.bin"), misread);
}

// Images whose length alone is unsure: written up to their last non-zero byte, the line says
// how many zero bytes may be missing at the end, and the exit status is 4.
struct LengthDoubtCase {
  std::string name;
  std::function<imp::Samples()> make;
  Bytes image;         // what is written
  std::string clause;  // the end of the swipe's line before " -> card.bin"
};

void PrintTo(const LengthDoubtCase& c, std::ostream* os) { *os << c.name; }

// 600 bytes: too long for the padding, so its trail is five zero bytes.
Bytes LongCardImage() {
  Bytes image;
  for (std::uint8_t seed : {7, 8, 9, 10, 11}) {
    const Bytes part = CardImage(seed);
    image.insert(image.end(), part.begin(), part.end());
  }
  return image;
}

std::vector<LengthDoubtCase> LengthDoubtCases() {
  // The first sample of stream byte index (the pilot's first is 0) of a Recording.
  const auto byte_start = [](std::size_t index) { return 4800 + 8 * index * 4; };
  Bytes ending_in_zero = CardImage();
  ending_in_zero.back() = 0;
  const Bytes read_of_it(ending_in_zero.begin(), ending_in_zero.end() - 1);
  return {
      {"PaddedShortCard", [] { return PaddedRecording(CardImage()); }, CardImage(),
       "120 bytes, confidence 100 %, length unsure: up to 326 zero bytes may be missing at its end"},
      {"CardEndingInAZeroByte", [ending_in_zero] { return PaddedRecording(ending_in_zero); }, read_of_it,
       "119 bytes, confidence 100 %, length unsure: up to 327 zero bytes may be missing at its end"},
      {"RecordingStopsInsideThePadding", [byte_start] {
         imp::Samples samples = PaddedRecording(CardImage());
         imp::KeepStart(samples, byte_start(5 + 300));
         return samples;
       }, CardImage(), "120 bytes, confidence 100 %, length unsure: up to 326 zero bytes may be missing at its end"},
      {"HeadLiftsInThePadding", [byte_start] {
         imp::Samples samples = PaddedRecording(CardImage());
         imp::Silence(samples, byte_start(5 + 300), samples.size());
         return samples;
       }, CardImage(), "120 bytes, confidence 100 %, length unsure: up to 326 zero bytes may be missing at its end"},
      {"RecordingStopsInsideTheTrailOfALongCard", [byte_start] {
         imp::Samples samples = PaddedRecording(LongCardImage());
         imp::KeepStart(samples, byte_start(5 + 600) + 36 * 4);
         return samples;
       }, LongCardImage(), "600 bytes, confidence 100 %, length unsure: up to 4 zero bytes may be missing at its end"},
  };
}

class StripreadLengthDoubt : public ::testing::TestWithParam<LengthDoubtCase> {};

TEST_P(StripreadLengthDoubt, WritesTheImageAndSaysHowManyZeroBytesMayBeMissing) {
  const LengthDoubtCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {c.make()}));
  const auto result = RunProgram(folder.path(), {"card.wav"});
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find(", " + c.clause + " -> card.bin\n"), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "card.bin"), c.image);
}

INSTANTIATE_TEST_SUITE_P(Stripread, StripreadLengthDoubt, ::testing::ValuesIn(LengthDoubtCases()),
                         [](const auto& info) { return info.param.name; });

// An unsure length weighs less than doubtful bits and a failure: those statuses win.
TEST(StripreadLengthDoubt, DoubtfulBitsAndFailuresWinOverIt) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "padded.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {PaddedRecording(CardImage())}));
  ASSERT_TRUE(WriteSound(folder.path() / "silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {imp::Samples(48000, 0.0f)}));
  EXPECT_EQ(RunProgram(folder.path(), {"padded.wav", "silent.wav"}).status, 1);
}

TEST(StripreadOutput, QuietPrintsNothingButWritesTheImage) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));
  const auto result = RunProgram(folder.path(), {"--quiet", "card.wav"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadBytes(folder.path() / "card.bin"), CardImage());
}

// A swipe whose level at one cell boundary inside the image is wiped out (half a cell on
// either side of it silenced): the bits there lie at the limit of their decision.
imp::Samples DoubtfulRecording() {
  imp::Samples samples = Recording(CardImage());
  const std::size_t boundary = 4800 + ((5 + 60) * 8 + 4) * 4;
  imp::Silence(samples, boundary - 2, 4);
  return samples;
}

TEST(StripreadDoubtful, RefusesASwipeWhoseWeakestBitsAreDoubtful) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "doubt.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {DoubtfulRecording()}));
  const auto result = RunProgram(folder.path(), {"doubt.wav"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(result.err, std::regex("stripread: no card image in doubt\\.wav: the weakest bits of the "
                                                      "swipe at 0\\.100 s are doubtful \\(confidence [0-9.]+ %\\); "
                                                      "swipe the card again, or write it anyway with --keep-doubtful\n")))
      << result.err;
  EXPECT_NE(result.out.find(", 120 bytes, confidence "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" %, doubtful\n"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(folder.path() / "doubt.bin"));
}

TEST(StripreadDoubtful, KeepDoubtfulWritesItWithAWarningAndStatus3) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "doubt.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {DoubtfulRecording()}));
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));
  const auto result = RunProgram(folder.path(), {"--keep-doubtful", "card.wav", "doubt.wav"});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(std::regex_match(result.err, std::regex("stripread: doubt\\.wav: the weakest bits of the swipe at 0\\.100 s "
                                                      "are doubtful \\(confidence [0-9.]+ %\\): doubt\\.bin may be "
                                                      "wrong; swipe the card again\n")))
      << result.err;
  EXPECT_NE(result.out.find(" %, doubtful -> doubt.bin\n"), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "doubt.bin").size(), 120u);
  EXPECT_EQ(ReadBytes(folder.path() / "card.bin"), CardImage());
}

// A doubtful swipe and then a sure one of the same card: the sure one is the card's image,
// with or without --keep-doubtful, and nothing is doubtful about the run.
TEST(StripreadDoubtful, GivesASureSwipeAfterADoubtfulOne) {
  TempFolder folder;
  imp::Samples two = DoubtfulRecording();
  const imp::Samples good = Recording(CardImage());
  two.insert(two.end(), good.begin(), good.end());
  ASSERT_TRUE(WriteSound(folder.path() / "two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {two}));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"two.wav"},
                                               std::vector<std::string>{"--keep-doubtful", "two.wav"}}) {
    const auto result = RunProgram(folder.path(), args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(folder.path() / "two.bin"), CardImage());
    EXPECT_NE(result.out.find("two.wav: swipe at 0.387 s, forward, 12000 bit/s, speed varies 0.0 %, 120 bytes, "
                              "confidence 100 % -> two.bin\n"),
              std::string::npos)
        << result.out;
  }
}

TEST(StripreadFailures, RefusesARecordingNamedBinRatherThanOverwriteIt) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "x.bin", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));
  const Bytes before = ReadBytes(folder.path() / "x.bin");
  const auto result = RunProgram(folder.path(), {"x.bin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("stripread: x.bin: the card image would replace the recording itself"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadBytes(folder.path() / "x.bin"), before);

  const auto named = RunProgram(folder.path(), {"-o", "image.bin", "x.bin"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadBytes(folder.path() / "image.bin"), CardImage());
}

TEST(StripreadFailures, NamesTheFileAndTheReason) {
  TempFolder folder;
  std::ofstream(folder.path() / "notes.wav") << "not a recording at all";
  ASSERT_TRUE(WriteSound(folder.path() / "silence.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {imp::Samples(48000, 0.0f)}));
  imp::Samples cut = Recording(CardImage());
  cut.resize(4800 + 40 * 4 + 50 * 8 * 4);  // silence, pilot and sync byte, 50 bytes of the image
  ASSERT_TRUE(WriteSound(folder.path() / "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {cut}));
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));

  const auto result = RunProgram(folder.path(), {"notes.wav", "missing.wav", "silence.wav", "cut.wav", "card.wav"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("stripread: cannot read notes.wav: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("stripread: cannot read missing.wav: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("stripread: no strip found in silence.wav\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("stripread: no card image in cut.wav: the swipe at 0.100 s breaks off at byte 50; swipe "
                            "the card again\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(folder.path() / "cut.bin"));
  EXPECT_EQ(ReadBytes(folder.path() / "card.bin"), CardImage()) << "the other recordings are still read";
}

// A command line that would lose a file or cannot be carried out as asked: what it prints,
// and which files must be there afterwards (a recording unchanged, an image written) or not.
struct Fault {
  std::string name;
  std::function<void(const fs::path& folder)> make;  // writes the recordings
  std::vector<std::string> args;
  int status;
  std::string message;                 // a line on standard error; empty: none
  std::vector<std::string> unchanged;  // recordings that must keep their contents
  std::vector<std::string> written;    // images of CardImage() that must be written
  std::vector<std::string> absent;     // files that must not exist
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

void WriteCard(const fs::path& file, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  ASSERT_TRUE(WriteSound(file, format, {Recording(CardImage())})) << file << ": " << sf_strerror(nullptr);
}

// The example of stripwave's README with a card whose image ends in a zero byte (two of the
// library's do): song.bin and its render song.wav, whose padded strip cannot give that byte
// back, so that the image read from it differs from song.bin.
void WriteCardEndingInZero(const fs::path& folder) {
  Bytes card = CardImage();
  card.back() = 0;
  WriteBytes(folder / "song.bin", card);
  ASSERT_TRUE(WriteSound(folder / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {PaddedRecording(card)}));
}

// A name of 255 bytes, as long as a file system allows, whose image name is longer.
const std::string kLongestName = std::string(253, 'n') + ".w";
const std::string kTooLongName = std::string(300, 'n') + ".wav";

// A folder whose path is over a kilobyte long, below the system's limit of 4 KB.
const std::string kDeepFolder = [] {
  std::string path;
  for (int i = 0; i < 6; ++i) path += std::string(200, static_cast<char>('a' + i)) + "/";
  return path;
}();

class CommandLineFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CommandLineFault, LosesNoFileAndSaysWhy) {
  TempFolder folder;
  const Fault& fault = GetParam();
  fault.make(folder.path());
  std::vector<Bytes> before;
  for (const auto& name : fault.unchanged) before.push_back(ReadBytes(folder.path() / name));

  const auto result = RunProgram(folder.path(), fault.args);
  EXPECT_EQ(result.status, fault.status) << result.err;
  if (fault.message.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(fault.message + "\n"), std::string::npos) << result.err;
  }
  for (std::size_t i = 0; i < fault.unchanged.size(); ++i) {
    EXPECT_EQ(ReadBytes(folder.path() / fault.unchanged[i]), before[i]) << fault.unchanged[i];
  }
  for (const auto& name : fault.written) EXPECT_EQ(ReadBytes(folder.path() / name), CardImage()) << name;
  for (const auto& name : fault.absent) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Stripread, CommandLineFault,
    ::testing::Values(
        Fault{"AllWouldReplaceTheRecording", [](const fs::path& f) { WriteCard(f / "take-1.bin"); },
              {"--all", "-o", "take.bin", "take-1.bin"}, 1,
              "stripread: take-1.bin: the card image would replace the recording itself; rename the recording or "
              "name the output with -o",
              {"take-1.bin"}, {}, {}},
        Fault{"AllReadsARecordingNamedBin", [](const fs::path& f) { WriteCard(f / "x.bin"); },
              {"--all", "x.bin"}, 0, "", {"x.bin"}, {"x-1.bin"}, {}},
        Fault{"DefaultOutputIsAnotherRecording", [](const fs::path& f) { WriteCard(f / "a.wav"); WriteCard(f / "a.bin"); },
              {"a.wav", "a.bin"}, 2, "stripread: a.wav and a.bin would both write a.bin; read them one at a time with -o",
              {"a.wav", "a.bin"}, {}, {}},
        Fault{"TwoRecordingsOfOneName",
              [](const fs::path& f) { WriteCard(f / "good.wav"); WriteCard(f / "good.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16); },
              {"good.wav", "good.flac"}, 2,
              "stripread: good.wav and good.flac would both write good.bin; read them one at a time with -o",
              {}, {}, {"good.bin"}},
        Fault{"TwoRecordingsOfOneNameWithAll",
              [](const fs::path& f) { WriteCard(f / "good.wav"); WriteCard(f / "good.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16); },
              {"--all", "good.wav", "good.flac"}, 2,
              "stripread: good.wav and good.flac would both write good-N.bin; read them one at a time with -o",
              {}, {}, {"good-1.bin"}},
        // A named pipe stands for a device (such as /dev/full): a special file, but one in the
        // test's own folder, where a wrongly written pipe-1.bin does no harm.
        Fault{"AllWithASpecialFileAsTheNames",
              [](const fs::path& f) { WriteCard(f / "card.wav"); ASSERT_EQ(mkfifo((f / "pipe").c_str(), 0600), 0); },
              {"--all", "-o", "pipe", "card.wav"}, 2,
              "stripread: -o pipe is not a file: with --all, -o names the images NAME-1.bin, NAME-2.bin, ...",
              {}, {}, {"pipe-1.bin"}},
        Fault{"AFolder", [](const fs::path& f) { fs::create_directory(f / "take.wav"); },
              {"take.wav"}, 1, "stripread: cannot read take.wav: Is a directory", {}, {}, {"take.bin"}},
        Fault{"ANamedPipe", [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "take.wav").c_str(), 0600), 0); },
              {"take.wav"}, 1, "stripread: cannot read take.wav: a named pipe, not a file", {}, {}, {"take.bin"}},
        Fault{"TheImageWouldReplaceADifferentFile", WriteCardEndingInZero, {"song.wav"}, 1,
              "stripread: song.bin exists and differs from the card image; name another file with -o, or replace "
              "it with --overwrite",
              {"song.bin"}, {}, {}},
        Fault{"DashOWouldReplaceADifferentFile",
              [](const fs::path& f) { WriteCard(f / "card.wav"); WriteBytes(f / "other.bin", {1, 2, 3}); },
              {"-o", "other.bin", "card.wav"}, 1,
              "stripread: other.bin exists and differs from the card image; name another file with -o, or replace "
              "it with --overwrite",
              {"other.bin"}, {}, {}},
        Fault{"AllWouldReplaceADifferentFile",
              [](const fs::path& f) { WriteCard(f / "card.wav"); WriteBytes(f / "card-1.bin", {1, 2, 3}); },
              {"--all", "card.wav"}, 1,
              "stripread: card-1.bin exists and differs from the card image; name another file with -o, or "
              "replace it with --overwrite",
              {"card-1.bin"}, {}, {}},
        Fault{"OverwriteReplacesADifferentFile",
              [](const fs::path& f) { WriteCard(f / "card.wav"); WriteBytes(f / "card.bin", {1, 2, 3}); },
              {"--overwrite", "card.wav"}, 0, "", {}, {"card.bin"}, {}},
        Fault{"AFileThatHoldsTheImageAlready",
              [](const fs::path& f) { WriteCard(f / "card.wav"); WriteBytes(f / "card.bin", CardImage()); },
              {"card.wav"}, 0, "", {}, {"card.bin"}, {}},
        Fault{"ARecordingNameTooLongForTheFileSystem", [](const fs::path&) {}, {kTooLongName}, 1,
              "stripread: cannot read " + kTooLongName + ": File name too long", {}, {}, {}},
        Fault{"AnImageNameTooLongForTheFileSystem", [](const fs::path& f) { WriteCard(f / kLongestName); },
              {kLongestName}, 1, "stripread: cannot write " + std::string(253, 'n') + ".bin: File name too long",
              {kLongestName}, {}, {}},
        // libsndfile opens no path over about a kilobyte itself.
        Fault{"APathOverAKilobyte",
              [](const fs::path& f) {
                WriteCard(f / "card.wav");
                fs::create_directories(f / kDeepFolder);
                fs::rename(f / "card.wav", f / kDeepFolder / "card.wav");
              },
              {kDeepFolder + "card.wav"}, 0, "", {}, {kDeepFolder + "card.bin"}, {}},
        Fault{"ASampleRateTooLowForAnyStrip",
              [](const fs::path& f) {
                ASSERT_TRUE(WriteSound(f / "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}, 1000));
              },
              {"slow.wav"}, 1,
              "stripread: cannot read slow.wav: its sample rate of 1000 Hz is too low for any strip (4000 Hz or more)",
              {}, {}, {"slow.bin"}}),
    [](const auto& info) { return info.param.name; });

// An image that cannot be written: the earlier file is kept as it was, no part of the image is
// left behind, and only the error is printed, not the arrow that says where the image went.
struct WriteFailure {
  std::string name;
  std::vector<std::string> args;
  Surroundings surroundings;
  std::string message;
};

void PrintTo(const WriteFailure& failure, std::ostream* os) { *os << failure.name; }

class ImageNotWritten : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(ImageNotWritten, KeepsTheEarlierFileAndPrintsOnlyTheError) {
  TempFolder folder;
  WriteCard(folder.path() / "card.wav");
  const Bytes earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  WriteBytes(folder.path() / "old.bin", earlier);
  const auto result = RunProgram(folder.path(), GetParam().args, GetParam().surroundings);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().message + "\n");
  EXPECT_NE(result.out.find(", 120 bytes, confidence 100 %\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(" -> "), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(folder.path() / "old.bin"), earlier);
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"card.wav", "old.bin"}));
}

// A file size limit of 119 bytes fails the image's last byte as a full disk would.
INSTANTIATE_TEST_SUITE_P(
    Stripread, ImageNotWritten,
    ::testing::Values(
        WriteFailure{"AFullDevice", {"-o", "/dev/full", "card.wav"}, Surroundings(),
                     "stripread: cannot write /dev/full: No space left on device"},
        WriteFailure{"AFullDisk", {"-o", "out.bin", "card.wav"}, testing::FileSizeLimit(119),
                     "stripread: cannot write out.bin: File too large"},
        WriteFailure{"AFullDiskOverAnEarlierFile", {"--overwrite", "-o", "old.bin", "card.wav"},
                     testing::FileSizeLimit(119), "stripread: cannot write old.bin: File too large"}),
    [](const auto& info) { return info.param.name; });

// Whether a process is blocked writing to its standard error (Linux).
bool BlockedWritingStandardError(pid_t pid) {
  const std::string call = ReadText("/proc/" + std::to_string(pid) + "/syscall");
  return call.starts_with(std::to_string(SYS_write) + " 0x2 ");
}

// Ctrl-C or SIGTERM sent while a message about a unit of work (a recording, an image) holds the
// run up on a full pipe, after a first image was written: the run stops before the next unit,
// says how far it got and exits as the shell reports the signal.
struct Interruption {
  std::string name;
  int signal;
  int status;
  std::vector<std::string> args;
  std::string first_image;  // written before the signal
  std::string messages;     // standard error
  std::string absent;       // the image the run must stop before
};

void PrintTo(const Interruption& interruption, std::ostream* os) { *os << interruption.name; }

class StripreadInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(StripreadInterrupted, StopsAfterTheUnitInHand) {
  TempFolder folder;
  const Interruption& stop = GetParam();
  WriteCard(folder.path() / "a.wav");
  WriteCard(folder.path() / "c.wav");
  imp::Samples twice = Recording(CardImage());
  twice.insert(twice.end(), twice.begin(), twice.end());
  ASSERT_TRUE(WriteSound(folder.path() / "two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {twice}));
  WriteBytes(folder.path() / "two-1.bin", {1, 2, 3});
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  for (const char byte = '.'; write(pipe_ends[1], &byte, 1) == 1;) ++filled;
  fcntl(pipe_ends[1], F_SETFL, 0);
  const Surroundings surroundings = testing::StderrTo(pipe_ends[1]);
  const pid_t pid = testing::StartProgram(folder.path(), stop.args, surroundings);
  close(pipe_ends[1]);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!BlockedWritingStandardError(pid) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, stop.signal);
  std::string err;
  char block[4096];
  for (ssize_t got; (got = read(pipe_ends[0], block, sizeof block)) > 0;) err.append(block, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  const auto result = testing::FinishProgram(folder.path(), pid, surroundings);

  EXPECT_EQ(result.status, stop.status);
  ASSERT_GE(err.size(), filled);
  EXPECT_EQ(err.substr(filled), stop.messages);
  EXPECT_EQ(ReadBytes(folder.path() / stop.first_image), CardImage());
  EXPECT_FALSE(fs::exists(folder.path() / stop.absent));
}

const std::string kBetweenRecordings =
    "stripread: cannot read missing.wav: No such file or directory\n"
    "stripread: interrupted before c.wav, after 2 of 3 recordings\n";

INSTANTIATE_TEST_SUITE_P(
    Stripread, StripreadInterrupted,
    ::testing::Values(Interruption{"CtrlCBetweenRecordings", SIGINT, 130, {"a.wav", "missing.wav", "c.wav"}, "a.bin",
                                   kBetweenRecordings, "c.bin"},
                      Interruption{"SigtermBetweenRecordings", SIGTERM, 143, {"a.wav", "missing.wav", "c.wav"},
                                   "a.bin", kBetweenRecordings, "c.bin"},
                      Interruption{"CtrlCBetweenImages", SIGINT, 130, {"--all", "a.wav", "two.wav"}, "a-1.bin",
                                   "stripread: two-1.bin exists and differs from the card image; name another file "
                                   "with -o, or replace it with --overwrite\n"
                                   "stripread: interrupted while writing the images of two.wav (1 of 2 done), after "
                                   "1 of 2 recordings\n",
                                   "two-2.bin"}),
    [](const auto& info) { return info.param.name; });

TEST(StripreadFailures, ReportsAStandardOutputThatCannotBeWritten) {
  TempFolder folder;
  ASSERT_TRUE(WriteSound(folder.path() / "card.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {Recording(CardImage())}));
  const auto result = RunProgram(folder.path(), {"card.wav"}, testing::StdoutTo("/dev/full"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "stripread: write error: No space left on device\n");
}

struct Usage {
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

void PrintTo(const Usage& usage, std::ostream* os) {
  for (const auto& arg : usage.args) *os << "'" << arg << "' ";
}

class WrongCommandLine : public ::testing::TestWithParam<Usage> {};

TEST_P(WrongCommandLine, ExitsWithStatus2AndTheUsage) {
  TempFolder folder;
  const auto result = RunProgram(folder.path(), GetParam().args);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), GetParam().message + "\n");
  EXPECT_NE(result.err.find("usage: stripread [OPTIONS] RECORDING...\n"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Stripread, WrongCommandLine,
    ::testing::Values(Usage{{}, "stripread: no recording named"},
                      Usage{{"--quiet"}, "stripread: no recording named"},
                      Usage{{"--bogus", "a.wav"}, "stripread: unknown option --bogus"},
                      Usage{{"-o", "x.bin", "a.wav", "b.wav"},
                            "stripread: -o names the output of one recording, but 2 are named"},
                      Usage{{"a.wav", "-o"}, "stripread: -o needs a file name"},
                      Usage{{"--channel", "0", "a.wav"},
                            "stripread: --channel needs a channel number from 1, not \"0\""},
                      Usage{{"--channel=left", "a.wav"},
                            "stripread: --channel needs a channel number from 1, not \"left\""},
                      Usage{{"a.wav", "--channel"}, "stripread: --channel needs a channel number"},
                      Usage{{"-"}, "stripread: - is standard input, which is not a regular file; a file named - is ./-"},
                      Usage{{"--", "a.wav", "-"},
                            "stripread: - is standard input, which is not a regular file; a file named - is ./-"}));

TEST(StripreadHelp, ExplainsTheOptionsAndThePaddedStream) {
  TempFolder folder;
  const auto help = RunProgram(folder.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: stripread [OPTIONS] RECORDING...");
  for (const char* text : {"--channel N", "-o FILE", "--all", "--overwrite", "--quiet", "--version",
                           "449 bytes after the sync byte",
                           "zero bytes at the end of the image cannot be told from the padding",
                           "two swipes of one card read it differently", "130", "143",
                           "4 when an image was written whose length alone is unsure"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const auto version = RunProgram(folder.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(stripread \(MIDI data toolkit\) \d+\.\d+\.\d+\n)")))
      << version.out;
}

}  // namespace
}  // namespace stripread
