// stripread's DecodeRecording for the page: the recording's samples come from the browser's
// decoder (page_recordings.h) instead of libsndfile, and go to the strip decoder in the
// blocks that the program reads, each channel by itself; the channel that reads best is
// chosen by the decoder library's own rule.
#include <algorithm>
#include <memory>

#include "page_recordings.h"
#include "recording.h"
#include "strip_decoder.h"

namespace stripread_web {

std::map<std::string, PageRecording>& PageRecordings() {
  static std::map<std::string, PageRecording> recordings;
  return recordings;
}

}  // namespace stripread_web

namespace stripread {
namespace {

constexpr std::size_t kFramesPerBlock = 8192;

std::vector<Swipe> DecodeChannel(const std::vector<float>& samples, double sample_rate) {
  StripDecoder decoder(sample_rate);
  for (std::size_t at = 0; at < samples.size(); at += kFramesPerBlock) {
    decoder.Feed(samples.data() + at, std::min(kFramesPerBlock, samples.size() - at));
  }
  return decoder.Finish();
}

}  // namespace

DecodedRecording DecodeRecording(const std::string& path, int channel) {
  DecodedRecording result;
  const auto& recordings = stripread_web::PageRecordings();
  const auto found = recordings.find(path);
  if (found == recordings.end()) {
    result.error = "No such file or directory";
    return result;
  }
  const stripread_web::PageRecording& recording = found->second;
  if (!recording.error.empty()) {
    result.error = recording.error;
    return result;
  }
  result.channels = static_cast<int>(recording.channels.size());
  result.sample_rate = recording.sample_rate;
  if (result.channels < 1 || channel > result.channels) {
    result.error = "no audio in it";
    return result;
  }
  const int first = channel == 0 ? 0 : channel - 1;
  const int last = channel == 0 ? result.channels : channel;
  std::vector<std::vector<Swipe>> swipes;
  for (int c = first; c < last; ++c) swipes.push_back(DecodeChannel(recording.channels[c], recording.sample_rate));
  const std::size_t chosen = BestChannel(swipes);
  result.channel = first + 1 + static_cast<int>(chosen);
  result.swipes = std::move(swipes[chosen]);
  return result;
}

}  // namespace stripread
