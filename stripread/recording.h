// Reads a recording with libsndfile in blocks, so that memory does not grow with its length,
// and decodes the strip swipes of its channels as the blocks arrive.
#pragma once

#include <string>
#include <vector>

#include "swipe.h"

namespace stripread {

struct DecodedRecording {
  std::string error;  // why the recording could not be read; empty when it was
  bool interrupted = false;  // Ctrl-C or SIGTERM stopped the decoding: nothing else is set
  int channels = 0;
  double sample_rate = 0.0;
  int channel = 0;  // the channel (from 1) that the swipes are of
  std::vector<Swipe> swipes;
};

// The recording must be a regular file. Decoding stops between blocks once
// toolkit::InterruptionSignal() is set.
// channel 0 decodes every channel and takes the first where a complete swipe was found
// (else the first with any swipe, else the first); channel N decodes only channel N.
DecodedRecording DecodeRecording(const std::string& path, int channel);

}  // namespace stripread
