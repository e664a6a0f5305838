#include "interruption.h"

#include <csignal>

namespace toolkit {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void RecordSignal(int number) { g_signal = number; }

}  // namespace

void CatchInterruptions() {
  std::signal(SIGINT, RecordSignal);
  std::signal(SIGTERM, RecordSignal);
}

int InterruptionSignal() { return g_signal; }

int InterruptedExitStatus() { return 128 + g_signal; }

}  // namespace toolkit
