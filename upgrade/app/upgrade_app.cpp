#include "app/upgrade_app.h"

#include <cstdio>
#include <memory>
#include <new>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/default_images_folder.h"
#include "model/cp932.h"
#include "model/images_folder.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "wizard/page_font.h"
#include "wizard/picture_store.h"
#include "wizard/zt_prop_sheet.h"

namespace {

// The whole file as one buffer, or why not: an empty buffer is a valid zero-length picture.
enum class ReadResult { OK, NO_MEMORY, READ_FAILED };

ReadResult ReadWholeFile(std::FILE* pFile, PictureImage& picture) {
    struct stat status {};
    if (fstat(fileno(pFile), &status) != 0 || status.st_size < 0) return ReadResult::READ_FAILED;
    const auto nSize = static_cast<std::size_t>(status.st_size);
    picture.pBytes.reset(new (std::nothrow) std::uint8_t[nSize]);
    if (!picture.pBytes) return ReadResult::NO_MEMORY;
    picture.nSize = nSize;
    if (std::fread(picture.pBytes.get(), 1, nSize, pFile) != nSize) return ReadResult::READ_FAILED;
    return ReadResult::OK;
}

// The name under which the program knows itself: its executable's name without extension.
QString ApplicationTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// The images folder when none is named, by the same rule as --send.
QString DefaultImagesFolder() {
#ifdef _WIN32
    std::string reason;
    const std::optional<std::filesystem::path> programFolder = GetProgramFolder(reason);
    const std::filesystem::path folder = ChooseImagesFolder(
        programFolder ? *programFolder : std::filesystem::path(QCoreApplication::applicationDirPath().toStdWString()));
    return QString::fromStdWString(folder.wstring());
#else
    const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    return QFile::decodeName(ChooseImagesFolder(programFolder).c_str());
#endif
}

}  // namespace

void CScreenUserInterface::ShowWarning(const QString& caption, const QString& text) {
    ShowWarningBox(nullptr, caption, text);
}

void CScreenUserInterface::RunWizard(CZTPropSheet& sheet) { sheet.exec(); }

CUpgradeApp::CUpgradeApp(CUpgradeData& data, MidiOut& midiOut, WizardServices services,
                         CAppUserInterface& ui, QString imagesFolder)
    : m_data(data), m_midiOut(midiOut), m_services(std::move(services)), m_ui(ui),
      m_requestedFolder(std::move(imagesFolder)) {}

bool CUpgradeApp::InitInstance() {
    m_nExitCode = 1;  // until the wizard has run
    SetLanguage(-1);

    const QString folder = m_requestedFolder.isEmpty() ? DefaultImagesFolder() : m_requestedFolder;
#ifdef _WIN32
    // The files are opened through the system's wide-character calls, from UTF-8.
    m_imagesFolder = QDir::cleanPath(folder).toStdString() + "/";
#else
    m_imagesFolder = QFile::encodeName(QDir::cleanPath(folder)).toStdString() + "/";
#endif

    if (!LoadCommonText() || !LoadUpgradeData() || !LoadPictures()) return false;

    CZTPropSheet sheet(m_services, m_midiOut);
    m_ui.RunWizard(sheet);
    m_nExitCode = 0;
    return false;
}

int CUpgradeApp::ExitInstance() {
    g_pictureStore.Clear();
    return m_nExitCode;
}

bool CUpgradeApp::LoadCommonText() {
    const OpenedFile config = OpenImagesFile(m_imagesFolder, CONFIG_FILE_NAME);
    if (config.status != OpenStatus::OPENED) {
        ReportError(GetOpenErrorID(config.status), CONFIG_FILE_SHOWN_NAME);
        return false;
    }
    LoadConfig(config.file.get(), GetLanguage());
    return true;
}

bool CUpgradeApp::LoadUpgradeData() {
    const std::string name = GetDataFileName();
    if (m_data.Load(OpenImagesFile(m_imagesFolder, name))) return true;
    switch (m_data.GetStatus()) {
        case DATA_NO_MEMORY: ReportError(ERR_NO_MEMORY, ""); break;
        case DATA_NOT_FOUND: ReportError(ERR_FILE_NOT_FOUND, name); break;
        default: ReportError(ERR_OPEN_FAILED, name); break;
    }
    return false;
}

bool CUpgradeApp::LoadPictures() {
    for (int nID = FIRST_PICTURE_ID; nID < FIRST_PICTURE_ID + PICTURE_LIST_COUNT; ++nID) {
        for (int n = 0; n < CountPictures(nID); ++n) {
            const std::string name = GetPictureName(nID, n);
            const OpenedFile file = OpenImagesFile(m_imagesFolder, name);
            if (file.status != OpenStatus::OPENED) {
                ReportError(GetOpenErrorID(file.status), name);
                return false;
            }
            PictureImage picture;
            switch (ReadWholeFile(file.file.get(), picture)) {
                case ReadResult::OK:
                    g_pictureStore.lists[nID - FIRST_PICTURE_ID].push_back(std::move(picture));
                    break;
                case ReadResult::NO_MEMORY:
                    ReportError(ERR_NO_MEMORY, "");
                    return false;
                case ReadResult::READ_FAILED:
                    ReportError(ERR_OPEN_FAILED, name);
                    return false;
            }
        }
    }
    return true;
}

void CUpgradeApp::ReportError(int nErrorID, const std::string& name) {
    m_ui.ShowWarning(ApplicationTitle(), QString::fromStdString(Cp932ToUtf8(GetErrorText(nErrorID, name))));
}
