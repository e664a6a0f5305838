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

const fs::path kWork = kWineTestsFolder / "package";

struct PackagedRun {
  const char* name;
  std::vector<std::string> args;  // the program in the zip's folder, then its arguments
  const char* expected;           // a piece of its output
};

void PrintTo(const PackagedRun& c, std::ostream* os) { *os << c.name; }

// The zip of the Windows build, or an empty path.
fs::path FindZip() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kWindowsBuild / "packages", error))
    if (entry.path().extension() == ".zip")
      return entry.path();
  return {};
}

class WinePackageTest : public WineTest<PackagedRun> {
protected:
  // The zip's one top folder, unpacked once for every case.
  static void SetUpTestSuite() {
    WineTest::SetUpTestSuite();
    const fs::path zip = FindZip();
    if (zip.empty())
      return;
    fs::remove_all(kWork);
    fs::create_directories(kWork);
    ASSERT_EQ(RunProgram({"unzip", "-q", zip.string(), "-d", kWork.string()}, kWork / "unzip.log"), 0)
        << ReadText(kWork / "unzip.log");
    // Only the zip's own DLLs count.
    unsetenv("WINEPATH");
  }

  void SetUp() override {
    WineTest::SetUp();
    if (FindZip().empty())
      GTEST_SKIP() << "no zip in " << kWindowsBuild / "packages" << " (./package-windows makes it)";
  }
};

TEST_P(WinePackageTest, ProgramRunsFromTheUnpackedZip) {
  const PackagedRun& run = GetParam();
  const fs::path folder = fs::directory_iterator(kWork)->path();
  std::vector<std::string> args = {"env", "-C", folder.string(), "wine", run.args[0]};
  args.insert(args.end(), run.args.begin() + 1, run.args.end());
  const fs::path out = kWork / (std::string(run.name) + ".out");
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
