// heptapak: without arguments the converter window, with arguments the command-line form.
#include "command_line.hpp"
#include "form1.hpp"
#include "user_dialogs.hpp"

#include <QApplication>

#include <cerrno>
#include <cstring>
#include <iostream>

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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1) {
        // Unsynchronised, standard output keeps the bytes of a failed write for the last flush.
        std::ios::sync_with_stdio(false);
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return FinishStandardOutput(heptapak::RunCommandLine(args, std::cout, std::cerr));
    }
    QApplication app(argc, argv);
    heptapak::SystemDialogs dialogs;
    heptapak::Form1 window(dialogs);
    window.show();
    return app.exec();
}
