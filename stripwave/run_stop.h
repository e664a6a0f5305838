// How a job stops the run early: it prints the line that says why, and the run ends with the
// exit status that goes with it.
#pragma once

#include <ostream>
#include <string_view>

#include "file_io.h"

namespace stripwave {

// The run-time error report of a failed file operation; gives its error number as the status.
int StopOnFileError(std::ostream& out, const FileError& error);

// True when Ctrl-C or SIGTERM asked the run to stop. Jobs look before each file they begin, so
// that a file once begun is always finished whole (or dropped whole when it cannot be).
bool StopRequested();

// "/!\ Interrupted: " and how far the job got; gives 130 after Ctrl-C, 143 after SIGTERM.
int StopInterrupted(std::ostream& out, std::string_view how_far);

}  // namespace stripwave
