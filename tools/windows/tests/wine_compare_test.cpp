// The Windows build (./package-windows --build) run under Wine against the Linux build: each
// case runs the same commands in two copies of the same folder, one with the Linux programs
// and one with the Windows programs, and both must end with the same exit statuses, the same
// output and byte for byte the same files. Windows programs end their printed lines with CR LF,
// as Windows programs do; their output is compared with that one difference taken out.
// Skipped when there is no Windows build.
#include "program_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wine_environment.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = kWineTestsFolder / "compare";

struct Command {
  std::string program;  // stripwave, stripread, heptapak or upgrade
  std::vector<std::string> args;
};

struct WineCase {
  const char* name;
  std::vector<const char*> fixtures;  // files and folders copied into the case's folder
  std::vector<Command> commands;
};

void PrintTo(const WineCase& c, std::ostream* os) { *os << c.name; }

fs::path Fixtures() { return kWork / "fixtures"; }

// Card images and recordings of them, a bank, and images folders, made with the Linux build
// and sox once for every case.
void MakeFixtures() {
  fs::remove_all(Fixtures());
  fs::create_directories(Fixtures());
  fs::copy_file(fs::path(SOURCE_DIR) / "stripwave/library/images/017.bin", Fixtures() / "card.bin");
  std::ofstream(Fixtures() / "short.bin", std::ios::binary) << "\x01\x80\xFF";
  fs::copy_file(fs::path(SOURCE_DIR) / "heptapak/demo/demo-8bit.syx", Fixtures() / "bank8.syx");
  fs::copy(kLinuxBuild / "upgrade/images", Fixtures() / "images", fs::copy_options::recursive);
  fs::copy(kLinuxBuild / "upgrade/images", Fixtures() / "broken", fs::copy_options::recursive);
  fs::remove(Fixtures() / "broken/connect2.bmp");
  std::ofstream(Fixtures() / "broken/upgrade.mid", std::ios::binary) << "MThd";

  const fs::path recordings = Fixtures() / "recordings";
  fs::create_directories(recordings);
  fs::copy_file(Fixtures() / "card.bin", recordings / "card.bin");
  ASSERT_EQ(RunProgram({"env", "-C", recordings.string(), (kLinuxBuild / "stripwave/stripwave").string(), "card.bin",
                        "-44k", "-iosilence"},
                       recordings / "stripwave.out"),
            0);
  // Ogg Vorbis at a quality that keeps the strip readable.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{"card.flac"}, {"card.aiff"},
                                                                                     {"-C", "6", "card.ogg"}}) {
    std::vector<std::string> args = {"sox", (recordings / "card.wav").string()};
    args.insert(args.end(), options.begin(), options.end() - 1);
    args.push_back((recordings / options.back()).string());
    ASSERT_EQ(RunProgram(args, recordings / "sox.out"), 0) << ReadText(recordings / "sox.out");
  }
  fs::remove(recordings / "card.bin");
  fs::remove(recordings / "stripwave.out");
  fs::remove(recordings / "sox.out");
}

class WineCompareTest : public WineTest<WineCase> {
protected:
  static void SetUpTestSuite() {
    WineTest::SetUpTestSuite();
    if (HasWindowsBuild()) MakeFixtures();
  }

  // A copy of the case's fixtures in its own folder for one side.
  static fs::path PrepareFolder(const WineCase& wineCase, const char* side) {
    const fs::path folder = kWork / wineCase.name / side;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* fixture : wineCase.fixtures)
      fs::copy(Fixtures() / fixture, folder / fs::path(fixture).filename(), fs::copy_options::recursive);
    return folder;
  }
};

TEST_P(WineCompareTest, WindowsBuildGivesTheLinuxBuildsOutput) {
  const WineCase& wineCase = GetParam();
  const fs::path linuxFolder = PrepareFolder(wineCase, "linux");
  const fs::path windowsFolder = PrepareFolder(wineCase, "windows");
  const fs::path outputs = kWork / wineCase.name;
  for (size_t i = 0; i < wineCase.commands.size(); ++i) {
    const Command& command = wineCase.commands[i];
    std::vector<std::string> linuxArgs = {"env", "-C", linuxFolder.string(),
                                          LinuxProgram(command.program).string()};
    std::vector<std::string> windowsArgs = {"env", "-C", windowsFolder.string(), "wine",
                                            (kWindowsBuild / command.program / (command.program + ".exe")).string()};
    linuxArgs.insert(linuxArgs.end(), command.args.begin(), command.args.end());
    windowsArgs.insert(windowsArgs.end(), command.args.begin(), command.args.end());
    const fs::path linuxOut = outputs / ("linux-" + std::to_string(i) + ".out");
    const fs::path windowsOut = outputs / ("windows-" + std::to_string(i) + ".out");
    const int nLinuxStatus = RunProgram(linuxArgs, linuxOut);
    const int nWindowsStatus = RunProgram(windowsArgs, windowsOut);
    SCOPED_TRACE("command " + std::to_string(i) + ": " + command.program);
    EXPECT_EQ(nWindowsStatus, nLinuxStatus);
    EXPECT_EQ(WithoutCarriageReturns(ReadBytes(windowsOut)), ReadBytes(linuxOut));
  }
  const std::map<std::string, std::string> linuxFiles = ReadTree(linuxFolder);
  const std::map<std::string, std::string> windowsFiles = ReadTree(windowsFolder);
  ASSERT_EQ(windowsFiles.size(), linuxFiles.size());
  for (const auto& [name, bytes] : linuxFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(windowsFiles.contains(name));
    EXPECT_TRUE(windowsFiles.at(name) == bytes) << "the file differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineCompareTest,
    testing::Values(
        WineCase{"stripwave_default", {"card.bin"}, {{"stripwave", {"card.bin"}}}},
        WineCase{"stripwave_44k_8bit_slower_silence",
                 {"card.bin"},
                 {{"stripwave", {"card.bin", "-44k", "-8bit", "-slower", "-iosilence"}}}},
        WineCase{"stripwave_32k_slowest_longer_pilot_no_trail",
                 {"short.bin"},
                 {{"stripwave", {"-32k", "-slowest", "-longerpilot", "-noemptytrail", "short.bin"}}}},
        WineCase{"stripwave_list_and_library_bins", {}, {{"stripwave", {"-gimmelist", "-gimmebins"}}}},
        WineCase{"stripwave_missing_source", {}, {{"stripwave", {"missing.bin"}}}},
        WineCase{"heptapak_both_ways",
                 {"bank8.syx"},
                 {{"heptapak", {"--8to7", "bank8.syx", "bank7.syx"}}, {"heptapak", {"--7to8", "bank7.syx", "back.syx"}}}},
        WineCase{"heptapak_wrong_form", {"card.bin"}, {{"heptapak", {"--7to8", "card.bin", "out.syx"}}}},
        WineCase{"stripread_wav_flac_aiff_ogg",
                 {"recordings"},
                 {{"stripread", {"recordings/card.wav"}},
                  {"stripread", {"-o", "recordings/from-flac.bin", "recordings/card.flac"}},
                  {"stripread", {"-o", "recordings/from-aiff.bin", "recordings/card.aiff"}},
                  {"stripread", {"-o", "recordings/from-ogg.bin", "recordings/card.ogg"}}}},
        WineCase{"stripread_not_a_recording", {"card.bin"}, {{"stripread", {"card.bin"}}}},
        WineCase{"upgrade_check_demo", {"images"}, {{"upgrade", {"--check", "images"}}}},
        WineCase{"upgrade_check_broken", {"broken"}, {{"upgrade", {"--check", "broken"}}}}),
    [](const testing::TestParamInfo<WineCase>& info) { return std::string(info.param.name); });

}  // namespace
