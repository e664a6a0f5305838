#include "app/default_images_folder.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

const char* const PROGRAM_FOLDER_SOURCE = "GetModuleFileNameW";

std::optional<fs::path> GetProgramFolder(std::string& reason) {
  // Long paths need more room than MAX_PATH: the buffer grows until the whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD nLength = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (nLength == 0) {
      reason = std::system_category().message(static_cast<int>(GetLastError()));
      return std::nullopt;
    }
    if (nLength < path.size()) {
      path.resize(nLength);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

#else

const char* const PROGRAM_FOLDER_SOURCE = "/proc/self/exe";

std::optional<fs::path> GetProgramFolder(std::string& reason) {
  std::error_code error;
  const fs::path program = fs::read_symlink(PROGRAM_FOLDER_SOURCE, error);
  if (error) {
    reason = error.message();
    return std::nullopt;
  }
  return program.parent_path();
}

#endif

fs::path GetInstalledImagesFolder() { return UPGRADE_INSTALLED_IMAGES_DIR; }

fs::path ChooseImagesFolder(const fs::path& programFolder, const fs::path& installedFolder) {
  const fs::path besideProgram = programFolder / "images";
  std::error_code error;
  if (fs::is_directory(besideProgram, error) || !fs::is_directory(installedFolder, error))
    return besideProgram;
  return installedFolder;
}
