// heptapak: without arguments the converter window, with arguments the command-line form.
#include "command_line.hpp"
#include "form1.hpp"
#include "user_dialogs.hpp"

#include <QApplication>
#include <QIcon>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Output that did not reach standard output (a full disk, a closed pipe) fails the command
// line, even when its work succeeded, so that a script never keeps a silently cut help text.
int FinishStandardOutput(int status) {
    const bool lostEarlier = std::cout.fail();
    // A failed write leaves its bytes in the stream's buffer: flushing them again gives the
    // reason afresh.
    std::cout.clear();
    errno = 0;
    std::cout.flush();
    if (!lostEarlier && std::cout) return status;
    const int error = std::cout ? 0 : errno;
    std::cerr << "heptapak: write error";
    if (error != 0) std::cerr << ": " << std::strerror(error);
    std::cerr << '\n';
    return status != 0 ? status : heptapak::kExitFailure;
}

bool IsEnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt's messages while QApplication is made, held back until it is made or has failed.
std::string qtStartMessages;

// The converter is a window. Where Qt finds no display to open it on (neither DISPLAY nor
// WAYLAND_DISPLAY set, a stopped X server, a closed ssh connection), it ends the program from
// QApplication's constructor with a fatal message, an abort, a core dump and the advice to
// reinstall it. The program ends with exit status 1 instead, saying what is missing and what
// works without a screen, followed by Qt's warnings, which name the reason, where a display was
// named.
void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qtStartMessages += qFormatLogMessage(type, context, message).toLocal8Bit().toStdString() + '\n';
        return;
    }
    const bool displayNamed = IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY");
    std::cerr << "heptapak: the converter is a window and needs a display (X11 or Wayland): "
              << (displayNamed ? "Qt could not open one" : "neither DISPLAY nor WAYLAND_DISPLAY is set")
              << ".\n"
                 "Without a screen, heptapak --8to7 IN OUT and heptapak --7to8 IN OUT convert a bank;\n"
                 "--help explains them.\n"
              << (displayNamed ? qtStartMessages : std::string());
    std::_Exit(heptapak::kExitFailure);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1) {
        // Unsynchronised, standard output keeps the bytes of a failed write for the last flush.
        std::ios::sync_with_stdio(false);
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return FinishStandardOutput(heptapak::RunCommandLine(args, std::cout, std::cerr));
    }
    const QtMessageHandler previousHandler = qInstallMessageHandler(HoldStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    std::cerr << qtStartMessages;
    // The name of the installed menu entry: Wayland and task bars take the window's icon and
    // name from it. The icon comes from the installed icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mididatatoolkit.heptapak"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.mididatatoolkit.heptapak")));
    heptapak::SystemDialogs dialogs;
    heptapak::Form1 window(dialogs);
    window.show();
    return app.exec();
}
