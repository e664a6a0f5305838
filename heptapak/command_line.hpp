// The command-line form of heptapak for scripts: load a bank file, convert it in one
// direction and save the result, exactly as the window's buttons would.
#pragma once

#include <QStringList>

#include <ostream>

namespace heptapak {

inline constexpr int kExitFailure = 1;  // a file or the conversion failed
inline constexpr int kExitUsage = 2;    // the command line was not understood

// args are the arguments after the program name (at least one). Messages go to err, the
// help to out. Returns the exit status.
int RunCommandLine(const QStringList& args, std::ostream& out, std::ostream& err);

}  // namespace heptapak
