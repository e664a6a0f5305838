// upgrade [IMAGES_DIR]: the firmware-upgrade wizard. IMAGES_DIR names the folder of
// common.txt, the upgrade data and the pictures; without it, "images" beside the program.
#include <chrono>
#include <thread>

#include <QApplication>

#include "midi/midi_out.h"
#include "setup/upgrade_app.h"
#include "setup/upgrade_data.h"

namespace {

// Stand-ins until the check message and the transmitter are connected: nothing is sent, and
// the transmission only walks the progress bar for two seconds.
WizardServices PlaceholderServices() {
    WizardServices services;
    services.sendCheckMessage = [] {};
    services.runTransfer = [](std::function<void(int)> setProgress) {
        for (int nPercent = 0; nPercent <= 100; nPercent += 5) {
            setProgress(nPercent);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    return services;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    static CUpgradeData upgradeData;
    std::unique_ptr<MidiOut> midiOut = CreateSystemMidiOut();
    CScreenUserInterface ui;
    CUpgradeApp app(upgradeData, *midiOut, PlaceholderServices(), ui, args.size() > 1 ? args[1] : QString());
    app.InitInstance();
    return app.ExitInstance();
}
