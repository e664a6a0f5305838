#include "interruption.h"

#include <atomic>
#include <csignal>

namespace toolkit {
namespace {

// Lock-free, so the handler may store it; atomic, so a thread other than the one the signal
// lands on (a sender at real-time priority, a worker) sees the store.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordSignal(int number) { g_signal.store(number, std::memory_order_relaxed); }

}  // namespace

void CatchInterruptions() {
  std::signal(SIGINT, RecordSignal);
  std::signal(SIGTERM, RecordSignal);
}

int InterruptionSignal() { return g_signal.load(std::memory_order_relaxed); }

int InterruptedExitStatus() { return 128 + InterruptionSignal(); }

}  // namespace toolkit
