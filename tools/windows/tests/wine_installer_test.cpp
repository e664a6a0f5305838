// The installer that ./package-windows leaves beside the zip, run silently (/S) under Wine in a
// fresh prefix of each test's own: it installs the zip's files, the Start-menu entries and the
// uninstaller's entry in "Apps"; the programs run from where they were installed (the command
// lines give the Linux build's output, the wizard's window opens); the uninstaller takes away
// every file and registry entry the installer made; and an install over an older version
// leaves nothing of it behind. Skipped when there is no installer (./package-windows makes it).
#include "program_process.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wine_environment.h"
#include "wine_window.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = kWineTestsFolder / "installer";
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\midi-data-toolkit";

// The installer of ./package-windows, or an empty path when there is none.
fs::path FindWindowsInstaller() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kWindowsBuild / "packages", error))
    if (entry.path().filename().string().ends_with("-setup.exe")) return entry.path();
  return {};
}

// The version in the installer's name, midi-data-toolkit-VERSION-setup.exe.
std::string VersionOf(const fs::path& installer) {
  const std::string name = installer.filename().string();
  const std::string prefix = "midi-data-toolkit-";
  return name.substr(prefix.size(), name.size() - prefix.size() - std::string("-setup.exe").size());
}

// Every path below the prefix's drive C: but the temporary folders, where the uninstaller runs
// from a copy of itself that Windows deletes at the next start.
std::vector<std::string> ListDriveC(const fs::path& prefix) {
  std::vector<std::string> paths;
  const fs::path drive = prefix / "drive_c";
  for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == "Temp") {
      it.disable_recursion_pending();
      continue;
    }
    paths.push_back(it->path().lexically_relative(drive).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// One way of installing: for all users (the default of an administrator, as Wine's user is) or
// for the current user alone.
struct InstallCase {
  const char* name;
  std::vector<std::string> options;  // beside /S
  bool bAllUsers;
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

const InstallCase kAllUsers{"all_users", {}, true};

// Wine's folder of the user running the tests, below drive C:.
std::string UserFolder() { return std::string("users/") + getpwuid(getuid())->pw_name; }

// Where an install puts the programs, below drive C:.
fs::path InstallFolder(const InstallCase& install) {
  return install.bAllUsers ? "Program Files/MIDI data toolkit" : UserFolder() + "/AppData/Local/Programs/MIDI data toolkit";
}

// Where an install puts the Start-menu entries, below drive C:.
fs::path StartMenuFolder(const InstallCase& install) {
  return fs::path(install.bAllUsers ? "ProgramData" : UserFolder() + "/AppData/Roaming") /
         "Microsoft/Windows/Start Menu/Programs/MIDI data toolkit";
}

// The registry root of the uninstaller's entry.
std::string RegistryRoot(const InstallCase& install) { return install.bAllUsers ? "HKLM" : "HKCU"; }

class WineInstallerTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!FindWindowsInstaller().empty()) PrepareWineEnvironment();
  }

  // A fresh prefix of the test's own, the installed programs finding nothing but their own
  // DLLs, and no Start-menu entry copied into the desktop's menus of the user running the tests.
  void SetUp() override {
    m_installer = FindWindowsInstaller();
    if (m_installer.empty())
      GTEST_SKIP() << "no installer in " << kWindowsBuild / "packages" << " (./package-windows makes it)";
    m_folder = kWork / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    m_prefix = m_folder / "prefix";
    setenv("WINEPREFIX", m_prefix.c_str(), 1);
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
    unsetenv("WINEPATH");
    ASSERT_EQ(Run({"wineboot", "--init"}, "wineboot"), 0) << ReadText(m_folder / "wineboot.out");
    ASSERT_EQ(Run({"wineserver", "-w"}, "wineserver"), 0);
    // Windows has the folder for programs of one user (%LOCALAPPDATA%\Programs); a fresh prefix
    // of Wine has it not.
    fs::create_directories(DriveC() / UserFolder() / "AppData/Local/Programs");
    m_freshDriveC = ListDriveC(m_prefix);
  }

  // Runs args with its output in the test's folder as NAME.out; its exit status.
  int Run(const std::vector<std::string>& args, const std::string& name) {
    return RunProgram(args, m_folder / (name + ".out"));
  }

  // Runs an installer silently with options and waits for every process it started.
  void Install(const fs::path& installer, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"wine", installer.string(), "/S"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(Run(args, "install"), 0) << ReadText(m_folder / "install.out");
    ASSERT_EQ(Run({"wineserver", "-w"}, "wineserver"), 0);
  }

  // The uninstaller registered in "Apps" (its UninstallString, "C:\...\uninstall.exe"), run
  // silently; it runs on from a copy of itself, so the prefix's processes are waited for.
  void Uninstall(const InstallCase& install) {
    const std::string registered = RegistryValue(install, "UninstallString");
    const size_t nStart = registered.find('"');
    const size_t nEnd = registered.find('"', nStart + 1);
    ASSERT_NE(nEnd, std::string::npos) << registered;
    const std::string uninstaller = registered.substr(nStart + 1, nEnd - nStart - 1);
    ASSERT_TRUE(fs::exists(DriveC() / InstallFolder(install) / "uninstall.exe")) << uninstaller;
    ASSERT_EQ(Run({"wine", uninstaller, "/S"}, "uninstall"), 0) << ReadText(m_folder / "uninstall.out");
    ASSERT_EQ(Run({"wineserver", "-w"}, "wineserver"), 0);
  }

  // The value NAME of the uninstaller's entry under root, as reg prints it; empty when missing.
  std::string RegistryValue(const InstallCase& install, const std::string& name) {
    if (Run({"wine", "reg", "query", RegistryRoot(install) + "\\" + kUninstallKey, "/v", name}, "reg") != 0)
      return {};
    return ReadText(m_folder / "reg.out");
  }

  // The zip's files, the uninstaller and the Start-menu entries are in place, and "Apps" lists
  // this version.
  void ExpectInstalled(const InstallCase& install) {
    const fs::path folder = DriveC() / InstallFolder(install);
    ASSERT_TRUE(fs::is_directory(folder));
    const fs::path unpacked = UnpackWindowsZip();
    ASSERT_FALSE(unpacked.empty()) << ReadText(kUnpackedZipFolder / "unzip.log");
    std::map<std::string, std::string> installed = ReadTree(folder);
    EXPECT_EQ(installed.erase("uninstall.exe"), 1u);
    const std::map<std::string, std::string> zipped = ReadTree(unpacked);
    EXPECT_EQ(installed.size(), zipped.size());
    for (const auto& [name, bytes] : zipped) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(installed.contains(name)) << "not installed";
      EXPECT_TRUE(installed.at(name) == bytes) << "the installed file differs from the zip's";
    }
    for (const char* link : {"MIDI Firmware Upgrade.lnk", "heptapak.lnk"})
      EXPECT_TRUE(fs::exists(DriveC() / StartMenuFolder(install) / link)) << link;
    EXPECT_NE(RegistryValue(install, "DisplayVersion").find(VersionOf(m_installer)), std::string::npos);
    EXPECT_NE(RegistryValue(install, "UninstallString").find("uninstall.exe"), std::string::npos);
  }

  // Nothing the installer made is left: drive C: is as the fresh prefix had it, and the
  // registry names the toolkit nowhere.
  void ExpectRemoved() {
    const std::vector<std::string> now = ListDriveC(m_prefix);
    std::vector<std::string> added, removed;
    std::set_difference(now.begin(), now.end(), m_freshDriveC.begin(), m_freshDriveC.end(), std::back_inserter(added));
    std::set_difference(m_freshDriveC.begin(), m_freshDriveC.end(), now.begin(), now.end(), std::back_inserter(removed));
    EXPECT_EQ(added, std::vector<std::string>()) << "left behind";
    EXPECT_EQ(removed, std::vector<std::string>()) << "taken away";
    for (const char* hive : {"system.reg", "user.reg"}) {
      const std::string registry = ReadBytes(m_prefix / hive);
      EXPECT_EQ(registry.find("midi-data-toolkit"), std::string::npos) << hive;
      EXPECT_EQ(registry.find("MIDI data toolkit"), std::string::npos) << hive;
    }
  }

  fs::path DriveC() const { return m_prefix / "drive_c"; }

  fs::path m_installer;
  fs::path m_folder;
  fs::path m_prefix;
  std::vector<std::string> m_freshDriveC;
};

// What the programs print from where they were installed, against the Linux build's in the
// folder of its demo images.
struct InstalledRun {
  std::string program;
  std::vector<std::string> args;
};

const std::vector<InstalledRun> kInstalledRuns = {
    {"upgrade", {"--check", "images"}},
    {"stripwave", {"-gimmelist"}},
    {"stripread", {"--help"}},
    {"heptapak", {"--help"}},
};

class WineInstallModeTest : public WineInstallerTest, public testing::WithParamInterface<InstallCase> {};

TEST_P(WineInstallModeTest, InstallsRunsAndUninstalls) {
  const InstallCase& install = GetParam();
  Install(m_installer, install.options);
  ExpectInstalled(install);
  const fs::path folder = DriveC() / InstallFolder(install);

  for (const InstalledRun& run : kInstalledRuns) {
    SCOPED_TRACE(run.program);
    std::vector<std::string> linuxArgs = {"env", "-C", (kLinuxBuild / "upgrade").string(),
                                          LinuxProgram(run.program).string()};
    std::vector<std::string> windowsArgs = {"env", "-C", folder.string(), "wine", run.program + ".exe"};
    linuxArgs.insert(linuxArgs.end(), run.args.begin(), run.args.end());
    windowsArgs.insert(windowsArgs.end(), run.args.begin(), run.args.end());
    const int nLinuxStatus = Run(linuxArgs, "linux-" + run.program);
    const int nWindowsStatus = Run(windowsArgs, "windows-" + run.program);
    EXPECT_EQ(nWindowsStatus, nLinuxStatus);
    EXPECT_EQ(WithoutCarriageReturns(ReadText(m_folder / ("windows-" + run.program + ".out"))),
              ReadText(m_folder / ("linux-" + run.program + ".out")));
  }

  // The wizard from its Start-menu folder's target, on an X server of its own.
  {
    std::unique_ptr<ChildProcess> xvfb;
    const std::string display = StartXvfb(m_folder, xvfb);
    ASSERT_FALSE(display.empty()) << ReadText(m_folder / "xvfb.log");
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_EQ(Run({"wineserver", "-w"}, "wineserver"), 0);
    ChildProcess wizard(StartProgram({"env", "-C", folder.string(), "wine", "upgrade.exe"}, m_folder / "wizard.log"));
    EXPECT_TRUE(WaitForWindow(m_folder, wizard, "Upgrade for the DTM-7D V2.00"))
        << "no wizard window; " << wizard.DescribeEnd() << ": " << ReadText(m_folder / "wizard.log");
    wizard.Stop();
    xvfb->Stop();
    Run({"wineserver", "-w"}, "wineserver");
  }

  Uninstall(install);
  ExpectRemoved();
}

INSTANTIATE_TEST_SUITE_P(Installs, WineInstallModeTest,
                         testing::Values(kAllUsers, InstallCase{"current_user", {"/CurrentUser"}, false}),
                         [](const testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// An older version, with a file and a folder this one no longer has and another README, is
// replaced whole: its uninstaller runs first.
TEST_F(WineInstallerTest, InstallOverAnOlderVersionReplacesIt) {
  const fs::path unpacked = UnpackWindowsZip();
  ASSERT_FALSE(unpacked.empty()) << ReadText(kUnpackedZipFolder / "unzip.log");
  const fs::path older = m_folder / "older/midi-data-toolkit-0.9-windows-x86_64";
  fs::create_directories(older / "gone");
  fs::copy(unpacked / "icons", older / "icons");
  std::ofstream(older / "README.txt") << "MIDI data toolkit 0.9\r\n";
  std::ofstream(older / "obsolete.dll") << "a library the new version does not have";
  std::ofstream(older / "gone/old.dll") << "in a folder the new version does not have";
  const fs::path olderInstaller = m_folder / "older/midi-data-toolkit-0.9-setup.exe";
  ASSERT_EQ(Run({fs::path(SOURCE_DIR) / "tools/windows/make-installer", older, "0.9", olderInstaller}, "make-installer"), 0)
      << ReadText(m_folder / "make-installer.out");

  Install(olderInstaller, {});
  const fs::path folder = DriveC() / InstallFolder(kAllUsers);
  ASSERT_TRUE(fs::exists(folder / "obsolete.dll"));
  ASSERT_NE(RegistryValue(kAllUsers, "DisplayVersion").find("0.9"), std::string::npos);
  Install(m_installer, {});
  ExpectInstalled(kAllUsers);
  EXPECT_FALSE(fs::exists(folder / "gone"));

  Uninstall(kAllUsers);
  ExpectRemoved();
}

}  // namespace
