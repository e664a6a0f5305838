// upgrade [IMAGES_DIR]: the firmware-upgrade wizard. IMAGES_DIR names the folder of
// common.txt, the upgrade data and the pictures; without it, "images" beside the program,
// else the installed demo images folder.
// upgrade --list-ports | --send [--port N] [IMAGES_DIR] | --check [IMAGES_DIR] | --help |
// --version: the same transfer, and a check of the images folder, for scripts and machines
// without a screen.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "app/midi_command_line.h"
#include "midi/midi_out.h"
#include "midi/sysex_sender.h"
#include "app/midi_services.h"
#include "app/upgrade_app.h"

namespace {

// A command-line use whose output did not reach standard output (a full disk, a closed pipe)
// has failed, even when its work succeeded: a script must not take a cut list for a whole one.
int FinishStandardOutput(int nStatus) {
    const bool bLostEarlier = std::cout.fail();
    // A failed write leaves its bytes in the stream's buffer: flushing them again gives the
    // reason afresh.
    std::cout.clear();
    errno = 0;
    std::cout.flush();
    if (!bLostEarlier && std::cout)
        return nStatus;
    const int nError = std::cout ? 0 : errno;
    std::cerr << "upgrade: write error";
    if (nError != 0)
        std::cerr << ": " << std::strerror(nError);
    std::cerr << "\n";
    return nStatus != 0 ? nStatus : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The command-line uses come first: they need no screen. Unsynchronised, standard output
    // keeps the bytes of a failed write for the last flush.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    if (const std::optional<int> status = RunMidiCommandLine(commandLine, std::cout, std::cerr)) {
        return FinishStandardOutput(*status);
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
