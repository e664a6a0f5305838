// The clock the transmitter keeps its schedule by: what time it is, and a wait until a given
// time. The system clock sleeps through a wait and only spins for its last moments, so the
// worker thread does not keep a processor busy; tests pass a clock of their own that moves
// only when told, so a schedule of minutes runs at once.
#pragma once

#include <chrono>

class TransferClock {
public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~TransferClock() = default;
  virtual TimePoint Now() = 0;
  // Returns once Now() has reached tDue; never earlier.
  virtual void SleepUntil(TimePoint tDue) = 0;
};

// std::chrono::steady_clock: sleeps until shortly before the due time, then spins the rest.
class SteadyTransferClock final : public TransferClock {
public:
  // A sleeping thread wakes a little late (timer slack, scheduling); the last stretch is
  // spun instead, short enough to cost next to nothing.
  static constexpr std::chrono::microseconds SPIN_MARGIN{100};

  TimePoint Now() override;
  void SleepUntil(TimePoint tDue) override;
};
