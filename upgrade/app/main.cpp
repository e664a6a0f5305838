// upgrade [IMAGES_DIR]: the firmware-upgrade wizard. IMAGES_DIR names the folder of
// common.txt, the upgrade data and the pictures; without it, "images" beside the program,
// else the installed demo images folder.
// upgrade --list-ports | --send [--port N] [IMAGES_DIR] | --check [IMAGES_DIR] | --help |
// --version: the same transfer, and a check of the images folder, for scripts and machines
// without a screen.
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "app/midi_command_line.h"
#include "midi/midi_out.h"
#include "midi/sysex_sender.h"
#include "app/midi_services.h"
#include "app/upgrade_app.h"

int main(int argc, char** argv) {
    // The command-line uses come first: they need no screen.
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    if (const std::optional<int> status = RunMidiCommandLine(commandLine, std::cout, std::cerr)) {
        return *status;
    }

    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    std::unique_ptr<MidiOut> midiOut = CreateSystemMidiOut();
    CScreenUserInterface ui;
    // "--" lets a folder whose name starts with "-" through.
    const qsizetype nFolder = args.size() > 1 && args[1] == QLatin1String("--") ? 2 : 1;
    CUpgradeApp app(g_upgradeData, *midiOut, CreateMidiServices(*midiOut), ui,
                    args.size() > nFolder ? args[nFolder] : QString());
    app.InitInstance();
    return app.ExitInstance();
}
