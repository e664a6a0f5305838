#include "recording.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "interruption.h"
#include "regular_file.h"
#include "strip_decoder.h"

namespace stripread {
namespace {

constexpr sf_count_t kFramesPerBlock = 8192;

struct FileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

DecodedRecording DecodeRecording(const std::string& path, int channel) {
  DecodedRecording result;
  // Opened here rather than by libsndfile, which takes no path over about a kilobyte and would
  // wait for ever on a named pipe. libsndfile reads the descriptor but leaves closing it to
  // `opened`, which outlives `file`.
  const toolkit::RegularFile opened = toolkit::OpenRegularFile(path);
  if (!opened.file) {
    result.error = opened.reason;
    return result;
  }
  SF_INFO info{};
  std::unique_ptr<SNDFILE, FileCloser> file(sf_open_fd(fileno(opened.file.get()), SFM_READ, &info, SF_FALSE));
  if (!file) {
    result.error = sf_strerror(nullptr);
    return result;
  }
  result.channels = info.channels;
  result.sample_rate = info.samplerate;
  if (info.channels < 1 || info.samplerate < 1) {
    result.error = "no audio in it";
    return result;
  }
  if (channel > info.channels) {
    result.error = "it has " + std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels") +
                   ", not a channel " + std::to_string(channel);
    return result;
  }

  const int first = channel == 0 ? 0 : channel - 1;
  const int last = channel == 0 ? info.channels : channel;
  std::vector<std::unique_ptr<StripDecoder>> decoders;
  for (int c = first; c < last; ++c) decoders.push_back(std::make_unique<StripDecoder>(info.samplerate));
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> frames(static_cast<std::size_t>(kFramesPerBlock) * channels);
  std::vector<float> one_channel(static_cast<std::size_t>(kFramesPerBlock));
  for (;;) {
    if (toolkit::InterruptionSignal() != 0) {
      result.interrupted = true;
      return result;
    }
    const sf_count_t read = sf_readf_float(file.get(), frames.data(), kFramesPerBlock);
    if (read <= 0) break;
    const auto count = static_cast<std::size_t>(read);
    for (int c = first; c < last; ++c) {
      const float* samples = frames.data();
      if (channels > 1) {
        for (std::size_t i = 0; i < count; ++i) one_channel[i] = frames[i * channels + static_cast<std::size_t>(c)];
        samples = one_channel.data();
      }
      decoders[static_cast<std::size_t>(c - first)]->Feed(samples, count);
    }
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    result.error = sf_strerror(file.get());
    return result;
  }

  std::vector<std::vector<Swipe>> found;
  for (auto& decoder : decoders) found.push_back(decoder->Finish());
  const std::size_t chosen = BestChannel(found);
  result.channel = first + 1 + static_cast<int>(chosen);
  result.swipes = std::move(found[chosen]);
  return result;
}

}  // namespace stripread
