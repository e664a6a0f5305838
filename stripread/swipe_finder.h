// Finding a swipe in a clock's run of bits: where the swipe's signal lies in the run, where its
// stream starts (the sync byte behind the pilot) read each way, and which of its ends the
// recording's own may have cut. The readings are judged (judge.h), and the one taken gives the
// swipe (swipe.h).
#pragma once

#include <cstddef>
#include <optional>

#include "cell_clock.h"
#include "swipe.h"

namespace stripread {

// The fewest zero bits before the sync byte's one bit: a pilot cut to 8 bits, the sync
// byte's own 7 zeros, less the cell that a cut recording starts in the middle of, less 2.
constexpr std::size_t kLeastZerosBeforeSync = 12;

// Reads a run of bits as a strip stream, in the order it was swiped or reversed, whichever
// fits the strip's layout better. Nothing when it holds no pilot and sync byte.
std::optional<Swipe> FindSwipe(const BitRun& run, double sample_rate);

}  // namespace stripread
