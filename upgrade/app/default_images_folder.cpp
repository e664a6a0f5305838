#include "app/default_images_folder.h"

#include <system_error>

namespace fs = std::filesystem;

fs::path GetInstalledImagesFolder() { return UPGRADE_INSTALLED_IMAGES_DIR; }

fs::path ChooseImagesFolder(const fs::path& programFolder, const fs::path& installedFolder) {
  const fs::path besideProgram = programFolder / "images";
  std::error_code error;
  if (fs::is_directory(besideProgram, error) || !fs::is_directory(installedFolder, error))
    return besideProgram;
  return installedFolder;
}
