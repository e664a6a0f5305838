// midi-firmware-upgrade [IMAGES_DIR]: the firmware-upgrade wizard. IMAGES_DIR names the
// folder of common.txt, the upgrade data and the pictures; without it, "images" beside the
// program, else the installed demo images folder.
// midi-firmware-upgrade --list-ports | --send [--port N] [IMAGES_DIR] | --check [IMAGES_DIR] |
// --help | --version: the same transfer, and a check of the images folder, for scripts and
// machines without a screen.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>

#include "app/command_line_scanner.h"
#include "app/midi_command_line.h"
#include "midi/midi_out.h"
#include "model/upgrade_data.h"
#include "app/midi_services.h"
#include "app/upgrade_app.h"
#include "wizard/page_font.h"

#include "interruption.h"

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
    std::cerr << "midi-firmware-upgrade: write error";
    if (nError != 0)
        std::cerr << ": " << std::strerror(nError);
    std::cerr << "\n";
    return nStatus != 0 ? nStatus : 1;
}

bool IsEnvironmentSet(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && *pszValue != '\0';
}

// Qt's messages while QApplication is made, held back until it is made or has failed.
std::string g_qtStartMessages;

// The wizard is a window. Where Qt finds no display to open it on (neither DISPLAY nor
// WAYLAND_DISPLAY set, a stopped X server, a closed ssh connection), it ends the program from
// QApplication's constructor with a fatal message, an abort, a core dump and the advice to
// reinstall it. The program ends with exit status 1 instead, saying what is missing and what
// works without a screen, followed by Qt's warnings, which name the reason, where a display was
// named.
void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        g_qtStartMessages += qFormatLogMessage(type, context, message).toLocal8Bit().toStdString() + "\n";
        return;
    }
    const bool bDisplayNamed = IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY");
    std::cerr << "midi-firmware-upgrade: the wizard is a window and needs a display (X11 or Wayland): "
              << (bDisplayNamed ? "Qt could not open one" : "neither DISPLAY nor WAYLAND_DISPLAY is set") << ".\n"
                 "Without a screen, --send sends the upgrade data, --check checks an images folder and\n"
                 "--list-ports lists the MIDI outputs; --help explains them.\n"
              << (bDisplayNamed ? g_qtStartMessages : std::string());
    std::_Exit(1);
}

// The same while --check starts Qt to measure the page font (see MeasurePageFont): the wizard
// is not started in the same run, so the two share the held messages.
void HoldMeasureStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_qtStartMessages += qFormatLogMessage(type, context, message).toLocal8Bit().toStdString() + "\n";
    if (type != QtFatalMsg) return;
    std::cerr << "midi-firmware-upgrade: --check measures the page font through Qt's offscreen platform, which "
                 "could not be started:\n"
              << g_qtStartMessages;
    std::_Exit(1);
}

// --check lays the pages out with the page font as the wizard measures it. Qt gives a font's
// metrics only once an application has a platform: the offscreen one, which needs no display
// (Windows' own needs none either). Its start-up warnings (a missing runtime folder and the
// like) say nothing about the images folder and are left out.
const CTextMeasure& MeasurePageFont() {
    static int argc = 0;
    static char programName[] = "midi-firmware-upgrade";
#ifdef _WIN32
    static char* argv[] = {programName, nullptr};
#else
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {programName, platformOption, platform, nullptr};
#endif
    argc = static_cast<int>(std::size(argv)) - 1;
    const QtMessageHandler previousHandler = qInstallMessageHandler(HoldMeasureStartMessage);
    static QApplication application(argc, argv);
    static const CPageFontMeasure measure;
    qInstallMessageHandler(previousHandler);
    return measure;
}

}  // namespace

int main(int argc, char** argv) {
    // The command-line uses come first: they need no screen. Unsynchronised, standard output
    // keeps the bytes of a failed write for the last flush.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    // --send stops between two messages on Ctrl-C or SIGTERM and says how far it got. The
    // other uses, the wizard too, keep the system's default: they leave nothing half done.
    if (ScanCommandLine(commandLine).mode == CommandMode::SEND)
        toolkit::CatchInterruptions();
    if (const std::optional<int> status = RunMidiCommandLine(commandLine, std::cout, std::cerr, MeasurePageFont)) {
        return FinishStandardOutput(*status);
    }

    const QtMessageHandler previousHandler = qInstallMessageHandler(HoldStartMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    std::cerr << g_qtStartMessages;
    // The name of the installed menu entry: Wayland and task bars take the window's icon and
    // name from it. The icon comes from the installed icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mididatatoolkit.upgrade"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.mididatatoolkit.upgrade")));
    // The images folder among the arguments that Qt has left, read as the system gave them
    // (the wide command line on Windows).
    std::vector<std::string> wizardArgs;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        wizardArgs.push_back(arg.toStdString());
    const std::optional<std::string> imagesDir = ScanCommandLine(wizardArgs).imagesDir;
    std::unique_ptr<MidiOut> midiOut = CreateSystemMidiOut();
    CScreenUserInterface ui;
    CUpgradeApp app(g_upgradeData, *midiOut, CreateMidiServices(*midiOut), ui,
                    imagesDir ? QString::fromStdString(*imagesDir) : QString());
    app.InitInstance();
    return app.ExitInstance();
}
