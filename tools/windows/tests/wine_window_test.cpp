// The windows of the Windows build under Wine on an X server of their own (Xvfb): upgrade's
// wizard and heptapak's window open in English and in Japanese, each stays up, and a
// screenshot of each is written to build/screenshots/windows/ for a look. Skipped when there
// is no Windows build.
#include "program_process.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "wine_environment.h"
#include "wine_window.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = kWineTestsFolder / "windows";

struct WindowCase {
  const char* name;
  const char* program;
  const char* lang;     // the Unix locale Wine takes the system's language from
  const char* title;    // a piece of the window's title
  bool bFromZip = false;  // run from the unpacked zip, with nothing but the zip's DLLs and plugins
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WineWindowTest : public WineTest<WindowCase> {
protected:
  static void SetUpTestSuite() {
    WineTest::SetUpTestSuite();
    std::filesystem::create_directories(kWork);
  }
};

TEST_P(WineWindowTest, WindowOpensAndStaysUp) {
  const WindowCase& windowCase = GetParam();
  std::unique_ptr<ChildProcess> xvfb;
  const std::string display = StartXvfb(kWork, xvfb);
  ASSERT_FALSE(display.empty()) << ReadText(kWork / "xvfb.log");
  setenv("DISPLAY", display.c_str(), 1);
  setenv("LANG", windowCase.lang, 1);
  // Wine passes no QT_ variable on; this one reaches the program as QT_FORCE_STDERR_LOGGING,
  // so that a Qt warning shows in the log.
  setenv("WINEQT_FORCE_STDERR_LOGGING", "1", 1);
  // Wine's desktop belongs to the prefix's running server, and one started without a display
  // (by wineboot, or by an earlier case on another Xvfb) has no place to open windows: every
  // window would fail to be created. So the server must have ended before the program starts
  // a new one on this display.
  ASSERT_EQ(RunProgram({"wineserver", "-w"}, kWork / "wineserver.log"), 0) << ReadText(kWork / "wineserver.log");
  const std::string exe = std::string(windowCase.program) + ".exe";
  fs::path programPath = kWindowsBuild / windowCase.program / exe;
  const std::string winePath = GetEnv("WINEPATH");
  if (windowCase.bFromZip) {
    if (FindWindowsZip().empty())
      GTEST_SKIP() << "no zip in " << kWindowsBuild / "packages" << " (./package-windows makes it)";
    programPath = UnpackWindowsZip() / exe;
    ASSERT_TRUE(fs::exists(programPath)) << ReadText(kUnpackedZipFolder / "unzip.log");
    unsetenv("WINEPATH");
  }
  const fs::path log = kWork / (std::string(windowCase.name) + ".log");
  // Wine's own errors go to the log as well, so that a program that ends before its window
  // appears says why.
  ChildProcess program(
      StartProgram({"env", "-C", programPath.parent_path().string(), "WINEDEBUG=err+all", "wine", exe}, log));
  const bool bShown = WaitForWindow(kWork, program, windowCase.title);
  setenv("LANG", "C.UTF-8", 1);
  setenv("WINEPATH", winePath.c_str(), 1);
  ASSERT_TRUE(bShown) << "no window titled \"" << windowCase.title << "\" appeared; " << program.DescribeEnd() << ": "
                      << ReadText(log);
  // Time to paint, then it must still be up.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(program.IsRunning()) << ReadText(log);

  const fs::path screenshots = kLinuxBuild / "screenshots" / "windows";
  fs::create_directories(screenshots);
  const fs::path screenshot = screenshots / (std::string(windowCase.name) + ".png");
  EXPECT_EQ(RunProgram({"env", "QT_QPA_PLATFORM=xcb", X_SCREENSHOT, screenshot.string()}, kWork / "grab.log"), 0)
      << ReadText(kWork / "grab.log");
  program.Stop();
  xvfb->Stop();
  RunProgram({"wineserver", "-w"}, kWork / "wineserver.log");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WineWindowTest,
    testing::Values(WindowCase{"upgrade_english", "upgrade", "C.UTF-8", "Upgrade for the DTM-7D V2.00"},
                    WindowCase{"upgrade_japanese", "upgrade", "ja_JP.UTF-8", "DTM-7D V2.00 Version up"},
                    WindowCase{"heptapak_english", "heptapak", "C.UTF-8", "Form1"},
                    WindowCase{"heptapak_japanese", "heptapak", "ja_JP.UTF-8", "Form1"},
                    WindowCase{"upgrade_from_zip", "upgrade", "C.UTF-8", "Upgrade for the DTM-7D V2.00", true}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
