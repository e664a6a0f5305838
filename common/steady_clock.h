// The program's one steady clock: a time that only moves forward, whatever is done to the
// wall clock, for everything that keeps a schedule or paces MIDI to the wire rate. The
// transmitter reads it as time points, the MIDI backends as microseconds; both are the same
// clock, so their times can be compared.
#pragma once

#include <chrono>
#include <cstdint>

namespace toolkit {

using SteadyTime = std::chrono::steady_clock::time_point;

SteadyTime GetSteadyTime();

// GetSteadyTime() in microseconds since the clock's own start.
uint64_t GetSteadyMicros();

// Returns at tMicros on GetSteadyMicros()'s scale, at once when that has passed.
void SleepUntilSteadyMicros(uint64_t tMicros);

}  // namespace toolkit
