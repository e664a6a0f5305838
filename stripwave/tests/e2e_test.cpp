// Runs the built stripwave as a user would, in a temporary folder, and checks what it prints,
// its exit status and the files it leaves; library WAV files are read back by soxi.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>

#include "card_library.h"
#include "run_process.h"
#include "test_files.h"
#include "toolkit_version.h"
#include "wav_render.h"

namespace stripwave {
namespace {

using testing::Bytes;
using testing::Lines;
using testing::PatternImage;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr std::size_t kBannerLines = 6;
const std::string kProgram = STRIPWAVE_EXE;

// Bytes of the strip stream at the default pilot: short images are padded to 454 bytes.
std::size_t StreamLength(std::size_t image_length) {
  return 4 + 1 + image_length < 452 ? 454 : image_length + 10;
}

class Stripwave : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& args) {
    return testing::RunProcess(dir_.path(), kProgram, args);
  }
  // What the run printed after the banner.
  static std::vector<std::string> AfterBanner(const ProcessResult& result) {
    const auto lines = Lines(result.output);
    EXPECT_GE(lines.size(), kBannerLines);
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(kBannerLines, lines.size())), lines.end()};
  }
  std::vector<std::string> FilesHere() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(dir_.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
};

TEST_F(Stripwave, WithoutArgumentsPrintsBannerAndUsage) {
  const ProcessResult result = Run({});
  EXPECT_EQ(result.status, 0);
  const auto lines = Lines(result.output);
  ASSERT_EQ(lines.size(), kBannerLines + 24);
  EXPECT_EQ(lines[0], "Orvanta Strimelo BIN to WAVe encoder (and more) v1.12.");
  EXPECT_EQ(lines[kBannerLines], "use: this.exe [<source.bin>] [-options]");
  EXPECT_EQ(lines[kBannerLines + 19],
            "as audio (like these 216 cards were) and I will be able to process those back");
  EXPECT_EQ(lines.back(), "");
}

// -h, --help and --version are answered wherever they stand, unless a stop comes first, and
// write nothing. The help is the usage of a run without arguments and more.
struct AnswerCase {
  const char* label;
  std::vector<std::string> args;
  bool help;  // the help, else the version
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

class StripwaveAnswers : public Stripwave, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(StripwaveAnswers, PrintsTheAnswerWritesNothingAndSucceeds) {
  const AnswerCase& c = GetParam();
  WriteBytes(Path("song.bin"), PatternImage(20));
  const ProcessResult result = Run(c.args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"song.bin"});
  if (!c.help) {
    EXPECT_EQ(result.output, "stripwave (MIDI data toolkit) " TOOLKIT_VERSION "\n");
    return;
  }
  const std::string usage = Run({}).output;
  ASSERT_TRUE(result.output.starts_with(usage)) << result.output;
  const std::string more = result.output.substr(usage.size());
  EXPECT_NE(more.find("-h --help"), std::string::npos) << more;
  EXPECT_NE(more.find("Exit status:"), std::string::npos) << more;
  for (const char* status : {" 0 ", " 1 ", " 130 ", " 143 "}) {
    EXPECT_NE(more.find(status), std::string::npos) << status << " missing in\n" << more;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripwaveAnswers,
    ::testing::Values(AnswerCase{"ShortHelp", {"-h"}, true}, AnswerCase{"LongHelp", {"--help"}, true},
                      AnswerCase{"HelpAfterASource", {"song.bin", "-8bit", "--help"}, true},
                      AnswerCase{"Version", {"--version"}, false},
                      AnswerCase{"VersionBeforeAJob", {"--version", "-gimmebins"}, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct StopCase {
  const char* label;
  std::vector<std::string> args;
  std::string last_line;
  // A second name of a.bin made before the run, if any: a hard link is the same file under
  // another name, a symbolic link leads to it.
  std::string hard_link = {};
  std::string symbolic_link = {};
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class StripwaveStops : public Stripwave, public ::testing::WithParamInterface<StopCase> {};

// Each of these runs prints its "/!\" line, writes nothing and exits with status 1.
TEST_P(StripwaveStops, PrintsItsLineWritesNothingAndFails) {
  const StopCase& c = GetParam();
  WriteBytes(Path("a.bin"), PatternImage(20));
  WriteBytes(Path("b.bin"), PatternImage(20));
  std::vector<std::string> files{"a.bin", "b.bin"};
  if (!c.hard_link.empty()) {
    std::filesystem::create_hard_link(Path("a.bin"), Path(c.hard_link));
    files.push_back(c.hard_link);
  }
  if (!c.symbolic_link.empty()) {
    std::filesystem::create_symlink("a.bin", Path(c.symbolic_link));
    files.push_back(c.symbolic_link);
  }
  std::sort(files.begin(), files.end());
  const ProcessResult result = Run(c.args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(AfterBanner(result), std::vector<std::string>{c.last_line});
  EXPECT_EQ(FilesHere(), files);
  EXPECT_EQ(ReadBytes(Path("a.bin")), PatternImage(20));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripwaveStops,
    ::testing::Values(StopCase{"UpperCaseOption", {"-8BIT", "a.bin"}, "/!\\ Unknown command line option \"-8BIT\"."},
                      StopCase{"LoneHyphen", {"-"}, "/!\\ Unknown command line option \"-\"."},
                      StopCase{"UnknownBeforeHelp", {"-x", "--help"}, "/!\\ Unknown command line option \"-x\"."},
                      StopCase{"HelpWithASingleHyphenOnly", {"-help"},
                               "/!\\ Unknown command line option \"-help\"."},
                      StopCase{"TwoSources", {"a.bin", "b.bin"}, "/!\\ Too many source files."},
                      StopCase{"UnknownBeforeSecondSource", {"a.bin", "-x", "b.bin"},
                               "/!\\ Unknown command line option \"-x\"."},
                      StopCase{"OptionsOnly", {"-44k"}, "/!\\ No source bin file."},
                      // The WAV name of card.wav is card.wav: the render would replace its own
                      // source, so even the library bins before it are not written.
                      StopCase{"SourceIsItsOwnWav", {"-gimmebins", "card.wav"},
                               "/!\\ Output wav \"card.wav\" would overwrite the source bin.", "card.wav"},
                      StopCase{"WavIsALinkToTheSource", {"a.bin"},
                               "/!\\ Output wav \"a.wav\" would overwrite the source bin.", "", "a.wav"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Stripwave, EmptySourceIsTooSmall) {
  WriteBytes(Path("empty.bin"), {});
  const ProcessResult result = Run({"empty.bin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(AfterBanner(result),
            std::vector<std::string>{"Loading empty.bin.../!\\ERROR: source bin too small."});
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"empty.bin"});
}

struct SourceCase {
  const char* label;
  std::string source;
  std::size_t length;
  std::string wav;
  bool warns;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.label; }

class StripwaveSource : public Stripwave, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(StripwaveSource, WritesWavBesideTheSource) {
  const SourceCase& c = GetParam();
  std::filesystem::create_directories(std::filesystem::path(Path(c.source)).parent_path());
  WriteBytes(Path(c.source), PatternImage(c.length));
  const ProcessResult result = Run({c.source});
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<std::string> expected{"Loading " + c.source + "... done"};
  if (c.warns) {
    expected.push_back("/!\\WARNING: source bin too large, but nevertheless - let's try it out.");
    expected.push_back("(Keyboards might likely be able to load max 1kbyte of card data)");
  }
  expected.push_back("Saving " + c.wav + "... done");
  EXPECT_EQ(AfterBanner(result), expected);
  // 2048 bytes at most are read.
  const std::size_t image = std::min<std::size_t>(c.length, 2048);
  EXPECT_EQ(std::filesystem::file_size(Path(c.wav)), 44 + StreamLength(image) * 8 * 4 * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StripwaveSource,
    ::testing::Values(SourceCase{"NoExtension", "card", 100, "card.wav", false},
                      SourceCase{"TwoDots", "x.y.bin", 100, "x.y.wav", false},
                      SourceCase{"DotInFolderName", "dir.d/card", 100, "dir.d/card.wav", false},
                      SourceCase{"OnlyExtension", ".bin", 100, ".wav", false},
                      SourceCase{"Spaces", "my song.bin", 100, "my song.wav", false},
                      SourceCase{"LongPath", std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(40, 'f') + ".bin", 100,
                                 std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(40, 'f') + ".wav", false},
                      SourceCase{"LargestQuietSize", "a.bin", 445, "a.wav", false},
                      SourceCase{"TooLargeButTried", "a.bin", 446, "a.wav", true},
                      SourceCase{"LongerThan2048", "a.bin", 5000, "a.wav", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Stripwave, OptionOrderDoesNotMatter) {
  WriteBytes(Path("song.bin"), PatternImage(300));
  ASSERT_EQ(Run({"song.bin", "-8bit", "-slower"}).status, 0);
  const Bytes first = ReadBytes(Path("song.wav"));
  ASSERT_EQ(Run({"-8bit", "-slower", "song.bin"}).status, 0);
  EXPECT_EQ(ReadBytes(Path("song.wav")), first);
  EXPECT_EQ(first.size(), 44u + 454 * 8 * 8);
}

// Where the file system gets in the way: each run stops with the run-time error report on its
// last line and the error number as exit status; files finished before stay whole.
struct FileSystemCase {
  const char* label;
  void (*prepare)(const std::filesystem::path& dir);
  std::vector<std::string> args;
  int status;
  std::size_t lines;        // lines printed after the banner
  std::string last_line;    // how the last of them starts
  std::vector<std::string> files;  // the regular files left, library bins among them whole
};

void PrintTo(const FileSystemCase& c, std::ostream* os) { *os << c.label; }

class StripwaveFileSystem : public Stripwave, public ::testing::WithParamInterface<FileSystemCase> {};

TEST_P(StripwaveFileSystem, StopsWithTheRuntimeErrorReport) {
  const FileSystemCase& c = GetParam();
  c.prepare(dir_.path());
  // A run that waits for ever (on a named pipe, say) is ended by SIGALRM and fails the test.
  const ProcessResult result = testing::RunProcess(dir_.path(), kProgram, c.args, [] { alarm(30); });
  EXPECT_EQ(result.status, c.status);
  const auto lines = AfterBanner(result);
  ASSERT_EQ(lines.size(), c.lines) << result.output;
  EXPECT_TRUE(lines.back().starts_with(c.last_line)) << lines.back();
  EXPECT_EQ(FilesHere(), c.files);
  const auto names = BuildOutputNames(RunSettings{});
  for (std::size_t entry = 0; entry < names.size(); ++entry) {
    if (std::find(c.files.begin(), c.files.end(), names[entry] + ".bin") == c.files.end()) continue;
    const auto image = EntryImage(entry);
    EXPECT_EQ(ReadBytes(Path(names[entry] + ".bin")), Bytes(image.begin(), image.end())) << names[entry];
  }
}

// The name of the library's bin file number `entry` (from 0) at the default settings.
std::string LibraryBin(std::size_t entry) { return BuildOutputNames(RunSettings{})[entry] + ".bin"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, StripwaveFileSystem,
    ::testing::Values(
        FileSystemCase{"MissingSourceIsARuntimeErrorWithStatus2", [](const std::filesystem::path&) {},
                       {"missing.bin"}, 2, 1, "Loading missing.bin...Runtime error 2: ", {}},
        FileSystemCase{"SourceThatIsAFolderIsAReadError",
                       [](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "folder.bin"); },
                       {"folder.bin"}, EISDIR, 1, "Loading folder.bin...Runtime error 21: ", {}},
        // Special files are refused before they are opened: a named pipe would make the run
        // wait for a writer, a device would give endless bytes. The library bins of the run are
        // not written either, since the source is checked first.
        FileSystemCase{"SourceThatIsANamedPipeIsRefused",
                       [](const std::filesystem::path& dir) { mkfifo((dir / "song.bin").c_str(), 0644); },
                       {"song.bin"}, EINVAL, 1,
                       "Loading song.bin...Runtime error 22: a named pipe, not a file (opening \"song.bin\")", {}},
        FileSystemCase{"SourceThatIsADeviceIsRefused",
                       [](const std::filesystem::path& dir) { std::filesystem::create_symlink("/dev/zero", dir / "song.bin"); },
                       {"song.bin"}, EINVAL, 1,
                       "Loading song.bin...Runtime error 22: not a regular file (opening \"song.bin\")", {}},
        // The third library bin goes to a full device; the two before it stay whole and
        // nothing after it is written.
        FileSystemCase{"FullDeviceStopsTheRunAndKeepsEarlierFiles",
                       [](const std::filesystem::path& dir) {
                         std::filesystem::create_symlink("/dev/full", dir / LibraryBin(2));
                       },
                       {"-gimmebins"}, ENOSPC, 4, "Saving " + LibraryBin(2) + "...Runtime error 28: ",
                       {LibraryBin(0), LibraryBin(1)}},
        FileSystemCase{"WavNameTakenByAFolderIsACreateError",
                       [](const std::filesystem::path& dir) {
                         WriteBytes(dir / "song.bin", PatternImage(30));
                         std::filesystem::create_directory(dir / "song.wav");
                       },
                       {"song.bin"}, EISDIR, 2, "Saving song.wav...Runtime error 21: ", {"song.bin"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Stripwave, GimmelistListsWithoutWriting) {
  const ProcessResult result = Run({"-gimmelist"});
  EXPECT_EQ(result.status, 0);
  const auto lines = AfterBanner(result);
  ASSERT_EQ(lines.size(), 1u + 216 + 1);
  EXPECT_EQ(lines.front(), "List:");
  EXPECT_EQ(lines[1].substr(0, 6), "#001: ");
  EXPECT_EQ(lines[67], "#067: strimelo_17-557_christmas-1_jingle_bells");
  EXPECT_EQ(lines[216].substr(0, 6), "#216: ");
  EXPECT_EQ(lines.back(), "");
  EXPECT_TRUE(FilesHere().empty());
}

TEST_F(Stripwave, GimmebinsWritesEveryImageAndReplacesOnASecondRun) {
  const auto names = BuildOutputNames(RunSettings{});
  WriteBytes(Path(names[0] + ".bin"), Bytes(1000, 0xEE));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Run({"-gimmebins"}).status, 0);
    for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
      const auto image = EntryImage(entry);
      ASSERT_EQ(ReadBytes(Path(names[entry] + ".bin")), Bytes(image.begin(), image.end())) << names[entry];
    }
  }
  EXPECT_EQ(FilesHere().size(), kLibraryEntryCount);
}

TEST_F(Stripwave, JobsRunInTheirFixedOrder) {
  WriteBytes(Path("song.bin"), PatternImage(355));
  const ProcessResult result = Run({"-gimmewavs", "song.bin", "-gimmebins", "-nonumbers", "-gimmelist"});
  ASSERT_EQ(result.status, 0);
  const auto lines = AfterBanner(result);
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto list = at("List:");
  const auto bins = at("Magically pulling bins out of thin air:");
  const auto source = at("Loading song.bin... done");
  const auto waves = at("Magically pulling waves out of thin air:");
  EXPECT_EQ(list, 0);
  EXPECT_EQ(bins, list + 218);
  EXPECT_EQ(source, bins + 218);
  EXPECT_EQ(lines[static_cast<std::size_t>(source) + 1], "Saving song.wav... done");
  EXPECT_EQ(waves, source + 2);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(waves) + 1 + 216);
  EXPECT_EQ(lines.back(), "Saving strimelo_kx24_ending.wav... done");
  EXPECT_EQ(FilesHere().size(), 1u + 1 + 2 * kLibraryEntryCount);
}

// Every library WAV read back by a real reader, at the default and at the slowest 8-bit settings.
struct LibraryCase {
  const char* label;
  std::vector<std::string> options;
  std::string rate, bits;
  std::size_t samples_per_cell, silence;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.label; }

class StripwaveLibraryWavs : public Stripwave, public ::testing::WithParamInterface<LibraryCase> {};

std::vector<std::string> Soxi(const std::filesystem::path& folder, const std::string& field,
                              const std::vector<std::string>& files) {
  std::string command = "cd '" + folder.string() + "' && soxi " + field;
  for (const std::string& file : files) command += " '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return Lines(output);
}

TEST_P(StripwaveLibraryWavs, ReadBackBySoxi) {
  const LibraryCase& c = GetParam();
  std::vector<std::string> args{"-gimmewavs"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(Run(args).status, 0);
  const auto names = BuildOutputNames(RunSettings{});
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(name + ".wav");
  const auto rates = Soxi(dir_.path(), "-r", files);
  const auto bits = Soxi(dir_.path(), "-b", files);
  const auto channels = Soxi(dir_.path(), "-c", files);
  const auto samples = Soxi(dir_.path(), "-s", files);
  ASSERT_EQ(samples.size(), kLibraryEntryCount);
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    const std::size_t stream = StreamLength(EntryImage(entry).size());
    EXPECT_EQ(rates[entry], c.rate) << files[entry];
    EXPECT_EQ(bits[entry], c.bits) << files[entry];
    EXPECT_EQ(channels[entry], "1") << files[entry];
    EXPECT_EQ(samples[entry], std::to_string(stream * 8 * c.samples_per_cell + c.silence)) << files[entry];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StripwaveLibraryWavs,
    ::testing::Values(LibraryCase{"Default", {}, "48000", "16", 4, 0},
                      LibraryCase{"Slowest8Bit32kWithSilence", {"-8bit", "-slowest", "-32k", "-iosilence"}, "32000", "8", 12, 6401 + 16001}),
    [](const auto& info) { return std::string(info.param.label); });

// Ctrl-C or SIGTERM in the middle of a library job: the file in hand is finished, the job says
// how many of the 216 it saved and the run exits as the shell reports that signal. Every file
// left is whole, byte for byte what an uninterrupted job gives.
struct InterruptCase {
  const char* label;
  bool wavs;  // the slowest library render, else the library bins
  int signal;
  int status;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class StripwaveInterrupted : public Stripwave, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(StripwaveInterrupted, FinishesTheFileInHandAndSaysHowFarItGot) {
  const InterruptCase& c = GetParam();
  const auto names = BuildOutputNames(RunSettings{});
  const std::string extension = c.wavs ? ".wav" : ".bin";
  testing::RunningProcess run(dir_.path(), kProgram,
                              c.wavs ? std::vector<std::string>{"-gimmewavs", "-slowest"}
                                     : std::vector<std::string>{"-gimmebins"});
  ASSERT_TRUE(run.WaitFor("Saving " + names[0] + extension + "... done\n"));
  run.Signal(c.signal);
  const ProcessResult result = run.Finish();
  EXPECT_EQ(result.status, c.status) << result.output;

  const auto lines = AfterBanner(result);
  std::size_t saved = 0;
  while (saved < names.size() && 1 + saved < lines.size() &&
         lines[1 + saved] == "Saving " + names[saved] + extension + "... done") {
    ++saved;
  }
  ASSERT_GE(saved, 1u);
  ASSERT_LT(saved, names.size()) << "the run ended before the signal came";
  EXPECT_EQ(lines.back(), "/!\\ Interrupted: " + std::to_string(saved) + " of 216 " + (c.wavs ? "wavs" : "bins") +
                              " saved.")
      << result.output;
  EXPECT_EQ(lines.size(), 1 + saved + 1) << result.output;

  std::vector<std::string> expected_files;
  RunSettings slowest;
  slowest.samples_per_cell = 12;
  WavRenderer renderer;
  const TempDir reference;
  std::ostringstream ignored;
  for (std::size_t entry = 0; entry < saved; ++entry) {
    const std::string name = names[entry] + extension;
    expected_files.push_back(name);
    const auto image = EntryImage(entry);
    if (!c.wavs) {
      EXPECT_EQ(ReadBytes(Path(name)), Bytes(image.begin(), image.end())) << name;
      continue;
    }
    ASSERT_FALSE(renderer.RenderImageToWav(image, reference / name, slowest, ignored));
    EXPECT_EQ(ReadBytes(Path(name)), ReadBytes(reference / name)) << name;
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(FilesHere(), expected_files);
}

INSTANTIATE_TEST_SUITE_P(Signals, StripwaveInterrupted,
                         ::testing::Values(InterruptCase{"CtrlCDuringWavs", true, SIGINT, 130},
                                           InterruptCase{"SigtermDuringWavs", true, SIGTERM, 143},
                                           InterruptCase{"CtrlCDuringBins", false, SIGINT, 130}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace stripwave
