#include "steady_clock.h"

#include <thread>

namespace toolkit {

SteadyTime GetSteadyTime() {
  return std::chrono::steady_clock::now();
}

uint64_t GetSteadyMicros() {
  const auto since = GetSteadyTime().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SleepUntilSteadyMicros(uint64_t tMicros) {
  std::this_thread::sleep_until(SteadyTime(std::chrono::microseconds(tMicros)));
}

}  // namespace toolkit
