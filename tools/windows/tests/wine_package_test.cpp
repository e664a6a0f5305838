// The zip that ./package-windows leaves, unpacked into a folder of its own, its programs run
// from there under Wine with no other folder of DLLs: each must find everything it needs in
// the zip (Qt, libsndfile, the MinGW runtime, the platform plugin, the demo images folder).
// Skipped when there is no zip (./package-windows --build makes none).
#include "program_process.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wine_environment.h"

namespace {

namespace fs = std::filesystem;

struct PackagedRun {
  const char* name;
  std::vector<std::string> args;  // the program in the zip's folder, then its arguments
  const char* expected;           // a piece of its output
};

void PrintTo(const PackagedRun& c, std::ostream* os) { *os << c.name; }

class WinePackageTest : public WineTest<PackagedRun> {
protected:
  static void SetUpTestSuite() {
    WineTest::SetUpTestSuite();
    s_folder = UnpackWindowsZip();
    // Only the zip's own DLLs count.
    unsetenv("WINEPATH");
  }

  void SetUp() override {
    WineTest::SetUp();
    if (FindWindowsZip().empty())
      GTEST_SKIP() << "no zip in " << kWindowsBuild / "packages" << " (./package-windows makes it)";
    ASSERT_FALSE(s_folder.empty()) << ReadText(kUnpackedZipFolder / "unzip.log");
  }

  static inline fs::path s_folder;
};

TEST_P(WinePackageTest, ProgramRunsFromTheUnpackedZip) {
  const PackagedRun& run = GetParam();
  std::vector<std::string> args = {"env", "-C", s_folder.string(), "wine", run.args[0]};
  args.insert(args.end(), run.args.begin() + 1, run.args.end());
  const fs::path out = kUnpackedZipFolder / (std::string(run.name) + ".out");
  EXPECT_EQ(RunProgram(args, out), 0) << ReadText(out);
  EXPECT_NE(ReadText(out).find(run.expected), std::string::npos) << ReadText(out);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WinePackageTest,
    testing::Values(PackagedRun{"upgrade_check", {"upgrade.exe", "--check", "images"}, "No errors."},
                    PackagedRun{"stripwave_list", {"stripwave.exe", "-gimmelist"}, "BIN to WAVe"},
                    PackagedRun{"stripread_help", {"stripread.exe", "--help"}, "stripread"},
                    PackagedRun{"heptapak_help", {"heptapak.exe", "--help"}, "--8to7"}),
    [](const testing::TestParamInfo<PackagedRun>& info) { return std::string(info.param.name); });

}  // namespace
