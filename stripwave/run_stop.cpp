#include "run_stop.h"

#include "interruption.h"

namespace stripwave {

int StopOnFileError(std::ostream& out, const FileError& error) {
  ReportRuntimeError(out, error);
  return error.number;
}

bool StopRequested() { return toolkit::InterruptionSignal() != 0; }

int StopInterrupted(std::ostream& out, std::string_view how_far) {
  out << "/!\\ Interrupted: " << how_far << ".\n";
  return toolkit::InterruptedExitStatus();
}

}  // namespace stripwave
