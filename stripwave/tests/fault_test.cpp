// The built stripwave writing where writes fail: a full device, a file system that fills up
// during the run, and read-only folders. Each run must stop with the run-time error report
// (the system's reason, the action and the file) and the error number as exit status, and
// every file finished before the failure must stay whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>

#include "card_library.h"
#include "run_process.h"
#include "scratch_mount.h"
#include "test_files.h"
#include "wav_render.h"

namespace stripwave {
namespace {

using testing::Bytes;
using testing::Lines;
using testing::PatternImage;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchMount;
using testing::TempDir;
using testing::WriteBytes;

const std::string kProgram = STRIPWAVE_EXE;

std::string Report(int number, const std::string& action, const std::string& file) {
  return "Runtime error " + std::to_string(number) + ": " + std::strerror(number) + " (" + action + " \"" +
         file + "\")";
}

class StripwaveFaults : public ::testing::Test {
 protected:
  std::filesystem::path Folder(const std::string& name) const {
    const auto folder = dir_.path() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The WAV file that a render of the image gives, made in a folder where writes work.
  Bytes ExpectedWav(std::span<const std::uint8_t> image) {
    const std::string path = dir_ / "expected.wav";
    std::ostringstream ignored;
    EXPECT_FALSE(renderer_.RenderImageToWav(image, path, RunSettings{}, ignored).has_value());
    Bytes wav = ReadBytes(path);
    std::filesystem::remove(path);
    return wav;
  }
  void ExpectEveryLibraryBinIn(const std::filesystem::path& folder) {
    const auto names = BuildOutputNames(RunSettings{});
    for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
      const auto image = EntryImage(entry);
      ASSERT_EQ(ReadBytes(folder / (names[entry] + ".bin")), Bytes(image.begin(), image.end())) << names[entry];
    }
  }
  static std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }

  TempDir dir_;
  WavRenderer renderer_;
};

TEST_F(StripwaveFaults, SourceWavOnAFullDeviceStopsTheRunAndKeepsTheLibraryBins) {
  WriteBytes(dir_ / "song.bin", PatternImage(300));
  std::filesystem::create_symlink("/dev/full", dir_ / "song.wav");
  const ProcessResult result = testing::RunProcess(dir_.path(), kProgram, {"-gimmebins", "song.bin"});
  EXPECT_EQ(result.status, ENOSPC);
  EXPECT_EQ(Lines(result.output).back(), "Saving song.wav..." + Report(ENOSPC, "writing", "song.wav"));
  ExpectEveryLibraryBinIn(dir_.path());
}

TEST_F(StripwaveFaults, FileSystemFillingUpStopsTheLibraryRenderAndKeepsTheWavsBeforeIt) {
  // Room for a few library WAVs (about 29 KB each), not for all 216.
  const auto small = Folder("small");
  ScratchMount mount(small, 200 * 1024);
  if (!mount.error().empty()) GTEST_SKIP() << "cannot mount a small file system here: " << mount.error();

  const ProcessResult result = testing::RunProcess(small, kProgram, {"-gimmewavs"});
  EXPECT_EQ(result.status, ENOSPC) << result.output;
  const auto names = BuildOutputNames(RunSettings{});
  const std::string last = Lines(result.output).back();
  std::size_t failed = 0;
  while (failed < names.size() && !last.starts_with("Saving " + names[failed] + ".wav...")) ++failed;
  ASSERT_LT(failed, names.size()) << "the run names no library WAV it failed on: " << last;
  ASSERT_GE(failed, 1u) << "the file system held not even one WAV";
  EXPECT_EQ(last, "Saving " + names[failed] + ".wav..." + Report(ENOSPC, "writing", names[failed] + ".wav"));
  for (std::size_t entry = 0; entry < failed; ++entry) {
    EXPECT_EQ(ReadBytes(small / (names[entry] + ".wav")), ExpectedWav(EntryImage(entry))) << names[entry];
  }
  // Nothing was written after the failure, and the WAV it failed on was dropped whole.
  EXPECT_EQ(FileCount(small), failed);
}

// A WAV that cannot be written whole leaves the earlier file of its name as it was: a good
// default render of song.bin, then a slowest render (three times as long) that does not fit.
struct ReplaceCase {
  const char* label;
  bool small_disk;  // a file system with room for the first render only; else a file size limit
  int status;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.label; }

class StripwaveFailedReplace : public StripwaveFaults, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(StripwaveFailedReplace, KeepsTheEarlierWavWhole) {
  const ReplaceCase& c = GetParam();
  const auto folder = Folder("cards");
  std::optional<ScratchMount> mount;
  if (c.small_disk) {
    mount.emplace(folder, 64 * 1024);
    if (!mount->error().empty()) GTEST_SKIP() << "cannot mount a small file system here: " << mount->error();
  }
  const Bytes image = PatternImage(355);
  WriteBytes(folder / "song.bin", image);
  ASSERT_EQ(testing::RunProcess(folder, kProgram, {"song.bin"}).status, 0);
  const Bytes good = ReadBytes(folder / "song.wav");
  ASSERT_EQ(good.size(), 29100u);

  const auto limit_file_size = [] {
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
  };
  const ProcessResult result =
      testing::RunProcess(folder, kProgram, {"song.bin", "-slowest"}, c.small_disk ? testing::ChildSetup{} : limit_file_size);
  EXPECT_EQ(result.status, c.status) << result.output;
  EXPECT_EQ(Lines(result.output).back(), "Saving song.wav..." + Report(c.status, "writing", "song.wav"));
  EXPECT_EQ(ReadBytes(folder / "song.wav"), good);
  EXPECT_EQ(FileCount(folder), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripwaveFailedReplace,
                         ::testing::Values(ReplaceCase{"DiskFull", true, ENOSPC},
                                           ReplaceCase{"FileSizeLimit", false, EFBIG}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StripwaveFaults, ReadOnlySourceFolderStopsTheSourceWavAndKeepsTheLibraryBins) {
  const auto cards = Folder("cards");
  ScratchMount mount(cards, 1024 * 1024);
  if (!mount.error().empty()) GTEST_SKIP() << "cannot mount a read-only folder here: " << mount.error();
  WriteBytes(cards / "song.bin", PatternImage(300));
  ASSERT_TRUE(mount.MakeReadOnly());

  const ProcessResult result = testing::RunProcess(dir_.path(), kProgram, {"-gimmebins", "cards/song.bin"});
  EXPECT_EQ(result.status, EROFS);
  EXPECT_EQ(Lines(result.output).back(),
            "Saving cards/song.wav..." + Report(EROFS, "creating", "cards/song.wav"));
  ExpectEveryLibraryBinIn(dir_.path());
  EXPECT_EQ(FileCount(cards), 1u);
}

TEST_F(StripwaveFaults, ReadOnlyCurrentFolderStopsTheLibraryRenderAndKeepsTheSourceWav) {
  const auto here = Folder("here");
  const auto source = Folder("source");
  ScratchMount mount(here, 1024 * 1024);
  if (!mount.error().empty()) GTEST_SKIP() << "cannot mount a read-only folder here: " << mount.error();
  ASSERT_TRUE(mount.MakeReadOnly());
  const Bytes image = PatternImage(500);
  WriteBytes(source / "song.bin", image);

  const ProcessResult result = testing::RunProcess(here, kProgram, {"../source/song.bin", "-gimmewavs"});
  EXPECT_EQ(result.status, EROFS);
  const auto names = BuildOutputNames(RunSettings{});
  EXPECT_EQ(Lines(result.output).back(),
            "Saving " + names[0] + ".wav..." + Report(EROFS, "creating", names[0] + ".wav"));
  EXPECT_EQ(ReadBytes(source / "song.wav"), ExpectedWav(image));
  EXPECT_EQ(FileCount(here), 0u);
}

// Standard output on a full device: the list, the usage and the progress lines are lost, so
// the run must say so on standard error and fail, as a shell redirection into a full disk
// would otherwise go unnoticed. A file the run wrote stays whole.
struct OutputCase {
  const char* label;
  std::vector<std::string> args;
  int status;  // the run's own failure status stays; else the error number of the lost write
  bool writes_wav;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.label; }

class StripwaveFullOutput : public StripwaveFaults, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(StripwaveFullOutput, SaysWriteErrorOnStandardErrorAndFails) {
  const Bytes image = PatternImage(300);
  WriteBytes(dir_ / "song.bin", image);
  const ProcessResult result = testing::RunProcessInto(dir_.path(), kProgram, GetParam().args, "/dev/full");
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.output, "stripwave: write error: No space left on device\n");
  if (GetParam().writes_wav) {
    EXPECT_EQ(ReadBytes(dir_ / "song.wav"), ExpectedWav(image));
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "song.wav"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripwaveFullOutput,
    ::testing::Values(OutputCase{"Usage", {}, ENOSPC, false}, OutputCase{"Gimmelist", {"-gimmelist"}, ENOSPC, false},
                      OutputCase{"SourceRender", {"song.bin"}, ENOSPC, true},
                      OutputCase{"StoppedRun", {"-x"}, 1, false},
                      OutputCase{"MissingSource", {"missing.bin"}, ENOENT, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace stripwave
