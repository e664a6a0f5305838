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
#include <string>

#include <gtest/gtest.h>

// Wine's name of a Unix path: the drive Z: is the Unix root.
inline std::string WindowsPathOf(const std::filesystem::path& path) {
  std::string windowsPath = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  return windowsPath;
}

// Sets up the environment for every Wine run of this process: work is a folder of the tests'
// own, windowsBuild the build folder of ./package-windows --build (which lists its DLL folders
// in dll-dirs.txt). The prefix is made at the first call, once for all later runs.
inline void PrepareWineEnvironment(const std::filesystem::path& work, const std::filesystem::path& windowsBuild) {
  namespace fs = std::filesystem;
  fs::create_directories(work);
  std::ifstream dirs(windowsBuild / "dll-dirs.txt");
  std::string wineDllPath;
  for (std::string dir; std::getline(dirs, dir);)
    wineDllPath += (wineDllPath.empty() ? "" : ";") + WindowsPathOf(dir);
  setenv("WINEPATH", wineDllPath.c_str(), 1);
  setenv("WINEPREFIX", (work / "wineprefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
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
