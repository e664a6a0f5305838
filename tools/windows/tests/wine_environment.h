// The environment in which the tests run Windows programs under Wine: a Wine prefix of their
// own in the build folder, Wine's messages off, the DLL folders of the Windows build on
// WINEPATH, and a Japanese locale of their own (made with localedef, used through LOCPATH),
// since Wine takes the system's language from the Unix locale and the machine need not have
// that one.
#pragma once

#include "program_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

// Wine's name of a Unix path: the drive Z: is the Unix root.
inline std::string WindowsPathOf(const std::filesystem::path& path) {
  std::string windowsPath = "Z:";
  windowsPath += std::filesystem::absolute(path).string();
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  return windowsPath;
}

// The Linux build the tests belong to, the Windows build they run, and the tests' own folder.
inline const std::filesystem::path kLinuxBuild = LINUX_BUILD_DIR;
inline const std::filesystem::path kWindowsBuild = WINDOWS_BUILD_DIR;
inline const std::filesystem::path kWineTestsFolder = kLinuxBuild / "windows-tests";

inline bool HasWindowsBuild() { return std::filesystem::exists(kWindowsBuild / "upgrade/upgrade.exe"); }

// The Linux build of a program: upgrade is installed under a name of its own there.
inline std::filesystem::path LinuxProgram(const std::string& program) {
  return program == "upgrade" ? std::filesystem::path(UPGRADE_PATH) : kLinuxBuild / program / program;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Windows programs end their printed lines with CR LF; their output without the CRs.
inline std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Every file below folder by its path within it, with its bytes.
inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
  return files;
}

// Where the programs of the Windows build find their DLLs (WINEPATH), as the Windows build
// lists their folders in dll-dirs.txt, and Wine's messages off.
inline void SetWineProgramEnvironment() {
  std::ifstream dirs(kWindowsBuild / "dll-dirs.txt");
  std::string wineDllPath;
  for (std::string dir; std::getline(dirs, dir);) {
    if (!wineDllPath.empty()) wineDllPath += ';';
    wineDllPath += WindowsPathOf(dir);
  }
  setenv("WINEPATH", wineDllPath.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
}

// Sets up the environment for every Wine run of this process. The prefix is made at the
// first call, once for all later runs.
inline void PrepareWineEnvironment() {
  namespace fs = std::filesystem;
  const fs::path& work = kWineTestsFolder;
  fs::create_directories(work);
  SetWineProgramEnvironment();
  setenv("WINEPREFIX", (work / "wineprefix").c_str(), 1);
  // The language is chosen per run through LANG; nothing else of the locale may differ.
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  const fs::path locales = work / "locale";
  if (!fs::exists(locales / "ja_JP.UTF-8")) {
    fs::create_directories(locales);
    ASSERT_EQ(RunProgram({"localedef", "-i", "ja_JP", "-f", "UTF-8", (locales / "ja_JP.UTF-8").string()},
                         work / "localedef.out"),
              0)
        << ReadText(work / "localedef.out");
  }
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_EQ(RunProgram({"wineboot", "--init"}, work / "wineboot.out"), 0) << ReadText(work / "wineboot.out");
}

// The zip of ./package-windows, or an empty path when there is none.
inline std::filesystem::path FindWindowsZip() {
  std::error_code error;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(kWindowsBuild / "packages", error))
    if (entry.path().extension() == ".zip")
      return entry.path();
  return {};
}

// Where the tests unpack the zip.
inline const std::filesystem::path kUnpackedZipFolder = kWineTestsFolder / "wineprefix/drive_c/package";

// The zip unpacked afresh onto the prefix's drive C:, as a user would put it, where nothing
// else of the build is within reach (drive Z: shows the build and Qt's install, where Qt would
// find its plugins by its install path); the folder it holds (named as the zip is), or an
// empty path when it cannot be unpacked.
inline std::filesystem::path UnpackWindowsZip() {
  const std::filesystem::path zip = FindWindowsZip();
  const std::filesystem::path& work = kUnpackedZipFolder;
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  if (zip.empty() || RunProgram({"unzip", "-q", zip.string(), "-d", work.string()}, work / "unzip.log") != 0)
    return {};
  return work / zip.stem();
}

// The fixture of the tests that run the Windows build: skipped without one.
template <typename Case>
class WineTest : public testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() {
    if (HasWindowsBuild()) PrepareWineEnvironment();
  }

  void SetUp() override {
    if (!HasWindowsBuild())
      GTEST_SKIP() << "no Windows build in " << kWindowsBuild << " (./package-windows --build makes it)";
  }
};
