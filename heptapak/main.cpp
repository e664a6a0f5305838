// heptapak: without arguments the converter window, with arguments the command-line form.
#include "command_line.hpp"
#include "form1.hpp"
#include "user_dialogs.hpp"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    if (argc > 1) {
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return heptapak::RunCommandLine(args, std::cout, std::cerr);
    }
    QApplication app(argc, argv);
    heptapak::SystemDialogs dialogs;
    heptapak::Form1 window(dialogs);
    window.show();
    return app.exec();
}
