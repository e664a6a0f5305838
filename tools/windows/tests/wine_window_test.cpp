// The windows of the Windows build under Wine on an X server of their own (Xvfb): upgrade's
// wizard and heptapak's window open in English and in Japanese, each stays up, and a
// screenshot of each is written to build/screenshots/windows/ for a look. Skipped when there
// is no Windows build.
#include "program_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "wine_environment.h"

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

// A process started here, ended by its process id when the test is done with it.
class ChildProcess {
public:
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t Pid() const { return m_pid; }
  // Reaps the process once it has ended, keeping how it ended.
  bool IsRunning() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_end = WIFEXITED(status) ? "it exited with status " + std::to_string(WEXITSTATUS(status))
                              : "it was ended by signal " + std::to_string(WTERMSIG(status));
    m_pid = -1;
    return false;
  }
  // How the process ended, once IsRunning has seen it end; empty before.
  const std::string& DescribeEnd() const { return m_end; }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid;
  std::string m_end;
};

// Xvfb on a display number it picks itself; the display's name, or empty.
std::string StartXvfb(std::unique_ptr<ChildProcess>& xvfb) {
  const fs::path displayFile = kWork / "display";
  fs::remove(displayFile);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 3, displayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (kWork / "xvfb.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  xvfb = std::make_unique<ChildProcess>(
      SpawnProgram({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, actions));
  for (int i = 0; i < 100 && ReadText(displayFile).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string number = ReadText(displayFile);
  const size_t nEnd = number.find('\n');
  if (nEnd == std::string::npos) return {};
  number.resize(nEnd);
  return number.insert(0, 1, ':');
}

// Whether the X server has a viewable window whose title holds title.
bool HasViewableWindow(const std::string& title) {
  const fs::path tree = kWork / "tree.txt";
  if (RunProgram({"xwininfo", "-root", "-tree"}, tree) != 0) return false;
  const std::string text = ReadText(tree);
  for (size_t nAt = text.find(title); nAt != std::string::npos; nAt = text.find(title, nAt + 1)) {
    const size_t nLineStart = text.rfind('\n', nAt) + 1;
    const std::string id = text.substr(text.find_first_not_of(' ', nLineStart), 10);
    const fs::path info = kWork / "info.txt";
    if (RunProgram({"xwininfo", "-id", id.substr(0, id.find(' '))}, info) == 0 &&
        ReadText(info).find("Map State: IsViewable") != std::string::npos)
      return true;
  }
  return false;
}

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
  const std::string display = StartXvfb(xvfb);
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
  bool bShown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bShown && program.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bShown = HasViewableWindow(windowCase.title);
  }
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
