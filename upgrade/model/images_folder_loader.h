// The one reading of an images folder: common.txt into a configuration record (start-up's is
// g_config), the upgrade data file it names into a data object, and every picture it lists
// read whole, in the order and with the faults of the wizard's start-up. Start-up, --send and
// --check all read through here, so they find the same files and stop at the same faults;
// hooks tell each caller what it wants to hear on the way (each problem, each file read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/images_folder.h"
#include "model/upgrade_config.h"

class CUpgradeData;

// One picture file held whole, exactly as read from disk: its size is the file's size.
struct PictureImage {
    std::unique_ptr<std::uint8_t[]> pBytes;
    std::size_t nSize = 0;

    std::span<const std::uint8_t> Bytes() const { return {pBytes.get(), nSize}; }
};

// Which file of the folder a problem is about.
enum class ImagesFileKind { CONFIG, DATA, PICTURE };

// A file of the folder that start-up would stop on, in the terms of its message.
struct ImagesFileProblem {
    ImagesFileKind kind = ImagesFileKind::CONFIG;
    std::int32_t nErrorID = 0;             // ERR_FILE_NOT_FOUND, ERR_OPEN_FAILED or ERR_NO_MEMORY
    std::string name;                      // as common.txt names the file (CP932); "common.txt" for itself
    std::string shownName;                 // the name the message fills in: "Common.txt" for common.txt, none
                                           // for ERR_NO_MEMORY
    const OpenedFile* pOpened = nullptr;   // the file as it was tried: its path, and why it was not opened
    bool bOpened = false;                  // it was opened, and failed in the reading or the loading
    const CUpgradeData* pData = nullptr;   // kind DATA: the data object whose load failed, for its status
    int nPictureID = 0;                    // kind PICTURE: the list, and the entry in it
    int n = 0;
};

struct ImagesFolderHooks {
    // A problem; true to go on with the next picture (a check that wants every problem), false
    // to stop there as start-up does. Without the hook the loading stops.
    std::function<bool(const ImagesFileProblem&)> onProblem;
    // common.txt is read, before any parsing: a look at its bytes as a whole.
    std::function<void(std::string_view text)> onConfigRead;
    // The data file is loaded into the data object.
    std::function<void(const OpenedFile& file, const CUpgradeData& data)> onDataLoaded;
    // A picture read whole, in the order of the lists and their entries.
    std::function<void(int nPictureID, int n, const std::string& name, PictureImage&& picture)> onPicture;
};

// The status of a failed load of the data file as start-up's message says it:
// ERR_NO_MEMORY, ERR_FILE_NOT_FOUND or ERR_OPEN_FAILED.
std::int32_t GetDataLoadErrorID(std::int32_t nDataStatus);

// How a whole file was read; an empty buffer is a valid zero-length file.
enum class ReadResult { OK, NO_MEMORY, READ_FAILED };
ReadResult ReadWholeFile(std::FILE* pFile, PictureImage& image);

class CImagesFolderLoader {
public:
    // folder: where common.txt is, as OpenImagesFile takes it.
    CImagesFolderLoader(std::string folder, ImagesFolderHooks hooks);

    // Start-up's reading: common.txt in nLanguage into config, the data file it names into
    // data, then the pictures it lists. False at the first problem the hooks do not go on from.
    bool Load(int nLanguage, UpgradeConfig& config, CUpgradeData& data);

    // Opens common.txt and reads its bytes, once; false after reporting when it cannot be opened.
    bool OpenConfigFile();
    // Parses the bytes of common.txt into config for nLanguage, as ReadConfig does, with onLine
    // seeing every piece of a line.
    void ReadConfigFile(int nLanguage, UpgradeConfig& config, const ConfigLineObserver& onLine = nullptr);
    // Opens and reads common.txt if that is not done yet, and parses it.
    bool LoadConfigFile(int nLanguage, UpgradeConfig& config);

    // Opens the data file that config names; nothing after reporting when it cannot be opened.
    std::optional<OpenedFile> OpenDataFile(const UpgradeConfig& config);
    // Loads the data file that config names into data, with the tag config chooses; false after
    // reporting.
    bool LoadDataFile(const UpgradeConfig& config, CUpgradeData& data);

    // Reads every picture config lists, list by list (47 to 52); false when a problem stopped it.
    bool LoadPictures(const UpgradeConfig& config);

    const std::string& GetFolder() const { return m_folder; }

private:
    // Reports the problem; true when the caller goes on.
    bool Report(const ImagesFileProblem& problem) const;
    enum class PictureOutcome { READ, SKIPPED, STOPPED };
    // Reads one picture and hands it on, or reports why not.
    PictureOutcome LoadPicture(const UpgradeConfig& config, int nPictureID, int n);

    std::string m_folder;
    ImagesFolderHooks m_hooks;
    std::optional<std::string> m_configText;  // the bytes of common.txt once it is read
};
