#include "command_line.hpp"

#include "bank_file.hpp"
#include "converter.hpp"
#include "toolkit_version.h"

namespace heptapak {

namespace {

constexpr const char* kUsage =
    "Usage: heptapak                  open the converter window\n"
    "       heptapak --8to7 IN OUT    convert the 8-bit bank IN to the 7-bit form, save it as OUT\n"
    "       heptapak --7to8 IN OUT    convert the 7-bit bank IN to the 8-bit form, save it as OUT\n"
    "       heptapak --help           show this help\n"
    "       heptapak --version        show the version\n";

constexpr const char* kHelpDetails =
    "\n"
    "A bank is a seven-byte header, a body and the End of Exclusive byte F7. The 7-bit form\n"
    "writes every body value from 40 (hex) up as a lead byte and a marker byte (50, 60 or 70),\n"
    "so that no byte reaches 80 and the bank can travel in a MIDI System Exclusive message.\n"
    "The two bytes before the terminator (one when decoding) are copied unconverted.\n"
    "\n"
    "IN may hold at most 32766 bytes. A 7-bit bank is saved as 4882 bytes, filled with zeros\n"
    "behind its End of Exclusive; an 8-bit bank is saved up to its End of Exclusive. OUT is\n"
    "replaced without asking, but only once the whole result is written.\n"
    "\n"
    "IN must be a regular file: a named pipe, a device or a folder is refused before anything\n"
    "is read. OUT may not be IN itself under any of its names (./IN, a hard or symbolic link).\n"
    "\n"
    "Errors go to standard error. Bytes that cannot be decoded are skipped with a warning;\n"
    "the result is still saved.\n"
    "\n"
    "Exit status:\n"
    "  0  The bank was converted and saved, or the help or version was shown.\n"
    "  1  A file could not be opened, read, created or written, IN is not a regular file,\n"
    "     OUT is IN itself, or the bank could not be converted; the message names the file\n"
    "     and the reason, and nothing is written. Also when the window finds no display,\n"
    "     and when the help or version cannot be written to standard output.\n"
    "  2  The command line was not understood.\n";

int Fail(std::ostream& err, const std::string& message, int status) {
    err << "heptapak: " << message << '\n';
    return status;
}

}  // namespace

int RunCommandLine(const QStringList& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage << kHelpDetails;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "heptapak (MIDI data toolkit) " TOOLKIT_VERSION "\n";
        return 0;
    }
    const bool encode = !args.isEmpty() && args[0] == "--8to7";
    const bool decode = !args.isEmpty() && args[0] == "--7to8";
    if (!(encode || decode) || args.size() != 3) {
        if ((encode || decode) && args.size() > 3) {
            err << "heptapak: too many arguments: " << args[0].toStdString() << " takes IN and OUT only\n";
        } else if (encode || decode) {
            err << "heptapak: " << args[0].toStdString() << " needs IN and OUT\n";
        } else {
            err << "heptapak: unknown command line\n";
        }
        err << kUsage;
        return kExitUsage;
    }
    const QString& inPath = args[1];
    const QString& outPath = args[2];

    const ReadResult file = ReadBankFile(inPath);
    if (!file.ok()) return Fail(err, file.error.toStdString(), kExitFailure);
    // A script that names its input as output would lose the bank it converts; the window,
    // whose Save dialog shows the choice, may replace the loaded file.
    if (IsSameFile(inPath, outPath)) {
        return Fail(err,
                    "Cannot save \"" + outPath.toStdString() + "\": it would replace the input file \"" +
                        inPath.toStdString() + "\"; name another OUT.",
                    kExitFailure);
    }

    Converter converter;
    converter.Load(file.bytes);
    const ConversionOutcome outcome = encode ? converter.Convert8To7() : converter.Convert7To8();
    if (!outcome.ok()) {
        err << "heptapak: \"" << inPath.toStdString() << "\": " << DescribeError(outcome) << '\n';
        return kExitFailure;
    }
    if (outcome.undecoded.count > 0) {
        err << "heptapak: warning: \"" << inPath.toStdString() << "\": " << DescribeUndecoded(outcome.undecoded)
            << '\n';
    }
    const QString error = WriteBankFile(outPath, converter.SavedBytes());
    if (!error.isEmpty()) return Fail(err, error.toStdString(), kExitFailure);
    return 0;
}

}  // namespace heptapak
