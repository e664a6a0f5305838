#include "transmit/transfer_clock.h"
#include "steady_clock.h"

#include <thread>

TransferClock::TimePoint SteadyTransferClock::Now() {
  return toolkit::GetSteadyTime();
}

void SteadyTransferClock::SleepUntil(TimePoint tDue) {
  const TimePoint tWake = tDue - SPIN_MARGIN;
  while (Now() < tWake)  // a sleep cut short by a signal sleeps again
    std::this_thread::sleep_until(tWake);
  while (Now() < tDue)
    std::this_thread::yield();
}
