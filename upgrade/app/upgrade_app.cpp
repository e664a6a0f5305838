#include "app/upgrade_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/default_images_folder.h"
#include "model/cp932.h"
#include "model/images_folder_loader.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "wizard/page_font.h"
#include "wizard/picture_store.h"
#include "wizard/zt_prop_sheet.h"

namespace {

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

    ImagesFolderHooks hooks;
    hooks.onProblem = [this](const ImagesFileProblem& problem) {
        ReportError(problem.nErrorID, problem.shownName);
        return false;
    };
    hooks.onPicture = [](int nPictureID, int, const std::string&, PictureImage&& picture) {
        g_pictureStore.lists[nPictureID - FIRST_PICTURE_ID].push_back(std::move(picture));
    };
    if (!CImagesFolderLoader(m_imagesFolder, std::move(hooks)).Load(GetLanguage(), g_config, m_data)) return false;

    CZTPropSheet sheet(m_services, m_midiOut);
    m_ui.RunWizard(sheet);
    m_nExitCode = 0;
    return false;
}

int CUpgradeApp::ExitInstance() {
    g_pictureStore.Clear();
    return m_nExitCode;
}

void CUpgradeApp::ReportError(int nErrorID, const std::string& name) {
    m_ui.ShowWarning(ApplicationTitle(), QString::fromStdString(Cp932ToUtf8(GetErrorText(nErrorID, name))));
}
