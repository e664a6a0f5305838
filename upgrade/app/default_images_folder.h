// Where upgrade finds its images folder when none is named, the one rule that the wizard's
// start-up and --send share: the folder "images" beside the program (as in the build tree),
// else the demo images folder that an install puts in the data folder, since an installed
// program's folder (/usr/bin) holds no data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What GetProgramFolder asks for the program's path, to be named when it fails: the link
// /proc/self/exe, or on Windows the system call GetModuleFileNameW.
extern const char* const PROGRAM_FOLDER_SOURCE;

// The folder of the running program, as the system tells it; nothing, with the reason, when
// it cannot be told.
std::optional<std::filesystem::path> GetProgramFolder(std::string& reason);

// The installed demo images folder, compiled in from the install prefix
// (/usr/share/midi-firmware-upgrade/images for the Debian package).
std::filesystem::path GetInstalledImagesFolder();

// programFolder/images when it is a folder, else installedFolder when that is one. When
// neither is, programFolder/images, so that what goes wrong is told about the first place looked.
std::filesystem::path ChooseImagesFolder(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& installedFolder = GetInstalledImagesFolder());

