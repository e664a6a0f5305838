#include "model/images_folder_loader.h"

#include <new>

#include <sys/stat.h>

#include "model/message_catalogue.h"
#include "model/upgrade_data.h"

std::int32_t GetDataLoadErrorID(std::int32_t nDataStatus) {
    switch (nDataStatus) {
        case DATA_NO_MEMORY: return ERR_NO_MEMORY;
        case DATA_NOT_FOUND: return ERR_FILE_NOT_FOUND;
        default: return ERR_OPEN_FAILED;
    }
}

namespace {

// The bytes of the open file up to its end or a read error: common.txt is read as far as it
// can be, and a read error does not stop start-up.
std::string ReadUpToError(std::FILE* pFile) {
    std::string text;
    char buffer[65536];
    for (std::size_t nRead = 0; (nRead = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;) text.append(buffer, nRead);
    return text;
}

}  // namespace

ReadResult ReadWholeFile(std::FILE* pFile, PictureImage& image) {
    struct stat status {};
    if (fstat(fileno(pFile), &status) != 0 || status.st_size < 0) return ReadResult::READ_FAILED;
    const auto nSize = static_cast<std::size_t>(status.st_size);
    image.pBytes.reset(new (std::nothrow) std::uint8_t[nSize]);
    if (!image.pBytes) return ReadResult::NO_MEMORY;
    image.nSize = nSize;
    if (std::fread(image.pBytes.get(), 1, nSize, pFile) != nSize) return ReadResult::READ_FAILED;
    return ReadResult::OK;
}

CImagesFolderLoader::CImagesFolderLoader(std::string folder, ImagesFolderHooks hooks)
    : m_folder(std::move(folder)), m_hooks(std::move(hooks)) {}

bool CImagesFolderLoader::Load(int nLanguage, UpgradeConfig& config, CUpgradeData& data) {
    return LoadConfigFile(nLanguage, config) && LoadDataFile(config, data) && LoadPictures(config);
}

bool CImagesFolderLoader::Report(const ImagesFileProblem& problem) const {
    return m_hooks.onProblem && m_hooks.onProblem(problem);
}

bool CImagesFolderLoader::OpenConfigFile() {
    if (m_configText) return true;
    const OpenedFile file = OpenImagesFile(m_folder, CONFIG_FILE_NAME);
    if (!file.file) {
        Report({ImagesFileKind::CONFIG, GetOpenErrorID(file.status), CONFIG_FILE_NAME, CONFIG_FILE_SHOWN_NAME, &file});
        return false;
    }
    m_configText = ReadUpToError(file.file.get());
    if (m_hooks.onConfigRead) m_hooks.onConfigRead(*m_configText);
    return true;
}

void CImagesFolderLoader::ReadConfigFile(int nLanguage, UpgradeConfig& config, const ConfigLineObserver& onLine) {
    ReadConfig(*m_configText, nLanguage, config, onLine);
}

bool CImagesFolderLoader::LoadConfigFile(int nLanguage, UpgradeConfig& config) {
    if (!OpenConfigFile()) return false;
    ReadConfigFile(nLanguage, config);
    return true;
}

std::optional<OpenedFile> CImagesFolderLoader::OpenDataFile(const UpgradeConfig& config) {
    const std::string name = GetDataFileName(config);
    OpenedFile file = OpenImagesFile(m_folder, name);
    if (file.file) return file;
    Report({ImagesFileKind::DATA, GetOpenErrorID(file.status), name, name, &file});
    return std::nullopt;
}

bool CImagesFolderLoader::LoadDataFile(const UpgradeConfig& config, CUpgradeData& data) {
    const std::string name = GetDataFileName(config);
    const OpenedFile file = OpenImagesFile(m_folder, name);
    if (data.Load(file, ExpectedHeaderMagic(config))) {
        if (m_hooks.onDataLoaded) m_hooks.onDataLoaded(file, data);
        return true;
    }
    const std::int32_t nErrorID = GetDataLoadErrorID(data.GetStatus());
    Report({ImagesFileKind::DATA, nErrorID, name, nErrorID == ERR_NO_MEMORY ? std::string() : name, &file,
            file.file != nullptr, &data});
    return false;
}

bool CImagesFolderLoader::LoadPictures(const UpgradeConfig& config) {
    bool bAll = true;
    for (int nID = FIRST_PICTURE_ID; nID < FIRST_PICTURE_ID + PICTURE_LIST_COUNT; ++nID) {
        // The count is asked again on every pass, as start-up always has.
        for (int n = 0; n < CountPictures(nID, config); ++n) {
            const PictureOutcome outcome = LoadPicture(config, nID, n);
            if (outcome == PictureOutcome::STOPPED) return false;
            bAll = bAll && outcome == PictureOutcome::READ;
        }
    }
    return bAll;
}

CImagesFolderLoader::PictureOutcome CImagesFolderLoader::LoadPicture(const UpgradeConfig& config, int nPictureID,
                                                                     int n) {
    const std::string name = GetPictureName(nPictureID, n, config);
    const OpenedFile file = OpenImagesFile(m_folder, name);
    ImagesFileProblem problem{ImagesFileKind::PICTURE, GetOpenErrorID(file.status), name, name, &file};
    problem.nPictureID = nPictureID;
    problem.n = n;
    if (file.file) {
        PictureImage picture;
        switch (ReadWholeFile(file.file.get(), picture)) {
            case ReadResult::OK:
                if (m_hooks.onPicture) m_hooks.onPicture(nPictureID, n, name, std::move(picture));
                return PictureOutcome::READ;
            case ReadResult::NO_MEMORY:
                problem.nErrorID = ERR_NO_MEMORY;
                problem.shownName.clear();
                break;
            case ReadResult::READ_FAILED:
                problem.nErrorID = ERR_OPEN_FAILED;
                break;
        }
        problem.bOpened = true;
    }
    return Report(problem) ? PictureOutcome::SKIPPED : PictureOutcome::STOPPED;
}
