// CUpgradeApp: start-up and exit of the upgrade wizard. Start-up chooses the language, finds
// the images folder, reads common.txt, loads the upgrade data file and reads every configured
// picture whole into memory, then runs the wizard modally. Any failure before the wizard is a
// warning message box in the user's language and a non-zero exit status.
#pragma once

#include <string>

#include <QString>

#include "wizard/wizard_services.h"

class CUpgradeData;
class CZTPropSheet;
class MidiOut;

// What start-up shows the user: its message boxes and the wizard's modal run. Tests replace
// it to read the messages and to drive the wizard without blocking.
class CAppUserInterface {
public:
    virtual ~CAppUserInterface() = default;
    // A modal box with one OK button and the warning icon.
    virtual void ShowWarning(const QString& caption, const QString& text) = 0;
    virtual void RunWizard(CZTPropSheet& sheet) = 0;
};

// Message boxes and the wizard on the screen.
class CScreenUserInterface final : public CAppUserInterface {
public:
    void ShowWarning(const QString& caption, const QString& text) override;
    void RunWizard(CZTPropSheet& sheet) override;
};

class CUpgradeApp {
public:
    // imagesFolder: where common.txt, the data file and the pictures are; empty for the folder
    // "images" beside the executable, else the installed one (default_images_folder.h). data receives
    // the upgrade data file; midiOut lists the outputs of page 4. All of them must outlive the
    // application object.
    CUpgradeApp(CUpgradeData& data, MidiOut& midiOut, WizardServices services,
                CAppUserInterface& ui, QString imagesFolder = {});

    // Runs start-up and then the wizard. Always false: no event loop follows.
    bool InitInstance();
    // Frees the pictures; the program's exit status, non-zero when start-up failed.
    int ExitInstance();

    // The images folder, ending in a separator, as start-up formed it.
    const std::string& GetImagesFolder() const { return m_imagesFolder; }

private:
    // Shows the error text of nErrorID with name (CP932) filled in; start-up has failed.
    void ReportError(int nErrorID, const std::string& name);

    CUpgradeData& m_data;
    MidiOut& m_midiOut;
    WizardServices m_services;
    CAppUserInterface& m_ui;
    QString m_requestedFolder;
    std::string m_imagesFolder;
    int m_nExitCode = 0;
};
