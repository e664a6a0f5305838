// Finding a swipe in a clock's run of bits: where the swipe's signal lies in the run, where its
// stream starts (the sync byte behind the pilot) read each way, and which of its ends the
// recording's own may have cut. The readings are judged (judge.h), and the one taken gives the
// swipe (swipe.h).
#pragma once

#include <optional>

#include "cell_clock.h"
#include "swipe.h"

namespace stripread {

// Reads a run of bits as a strip stream, in the order it was swiped or reversed, whichever
// fits the strip's layout better. Nothing when it holds no pilot and sync byte.
std::optional<Swipe> FindSwipe(const BitRun& run, double sample_rate);

}  // namespace stripread
