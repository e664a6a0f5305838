// Ctrl-C (SIGINT) and SIGTERM as a request to stop, not a kill: the handler only records the
// signal, and long jobs look at it between their units of work (a file, a message), so that
// they finish or undo the unit in hand, say how far they got and exit with 128 + the signal's
// number, as the shell reports a program killed by it.
#pragma once

namespace toolkit {

// Installs the recording handler for SIGINT and SIGTERM (SIGINT alone where the system has no
// SIGTERM to deliver). Call once, early in main.
void CatchInterruptions();

// The signal that asked to stop, or 0 while none has.
int InterruptionSignal();

// The exit status of a run stopped by InterruptionSignal(): 130 for Ctrl-C, 143 for SIGTERM.
int InterruptedExitStatus();

}  // namespace toolkit
