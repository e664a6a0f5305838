// The recordings that the page hands to stripread's run: samples the browser decoded, one
// array a channel at the file's own sample rate, under the name the run is given. They stand
// in for the files that the program reads with libsndfile.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace stripread_web {

struct PageRecording {
  std::string error;  // why the browser could not decode it; empty when it could
  double sample_rate = 0.0;
  std::vector<std::vector<float>> channels;
};

// By the name under which stripread's run is given the recording.
std::map<std::string, PageRecording>& PageRecordings();

}  // namespace stripread_web
