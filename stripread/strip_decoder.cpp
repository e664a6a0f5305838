#include "strip_decoder.h"

#include <algorithm>

#include "cell_clock.h"
#include "edge_detector.h"

namespace stripread {
namespace {

// Samples taken at a time; a detector finds at most one edge a sample.
constexpr std::size_t kBlockSize = 4096;

// Hands each run of a clock to the swipe finder and keeps what it finds.
class CandidateSink : public RunSink {
 public:
  CandidateSink(double sample_rate, std::vector<Swipe>& candidates)
      : sample_rate_(sample_rate), candidates_(candidates) {}
  void OnRun(const BitRun& run) override {
    if (auto swipe = FindSwipe(run, sample_rate_)) candidates_.push_back(std::move(*swipe));
  }

 private:
  double sample_rate_;
  std::vector<Swipe>& candidates_;
};

// Collects the edges of one block of samples, so that the loop over the samples calls
// nothing that the compiler cannot see into.
struct EdgeList {
  double* times;
  std::size_t count = 0;
  void OnEdge(double time) { times[count++] = time; }
};

// A square-wave reader: its clock judges cells by the levels its detector keeps.
template <int kTaps>
struct LevelReader {
  LevelReader(double sample_rate, std::vector<Swipe>& candidates)
      : detector(history), sink(sample_rate, candidates), clock(sink, &history), edges(kBlockSize) {}
  // Hands the edges of a block to the clock; then it looks for a gap at the block's end.
  void Clock(std::size_t count, double end) {
    for (std::size_t i = 0; i < count; ++i) clock.OnEdge(edges[i]);
    clock.CheckGap(end);
  }
  LevelHistory history;
  LevelEdgeDetector<kTaps> detector;
  CandidateSink sink;
  CellClock clock;
  std::vector<double> edges;
};

struct PulseReader {
  PulseReader(double sample_rate, std::vector<Swipe>& candidates)
      : sink(sample_rate, candidates), clock(sink, nullptr), edges(kBlockSize) {}
  // Hands the edges of a block to the clock; then it looks for a gap at the block's end.
  void Clock(std::size_t count, double end) {
    for (std::size_t i = 0; i < count; ++i) clock.OnEdge(edges[i]);
    clock.CheckGap(end);
  }
  PulseEdgeDetector detector;
  CandidateSink sink;
  CellClock clock;
  std::vector<double> edges;
};

}  // namespace

struct StripDecoder::Readers {
  Readers(double rate, std::vector<Swipe>& candidates)
      : plain(rate, candidates), pairs(rate, candidates), fours(rate, candidates), sixes(rate, candidates),
        pulses(rate, candidates) {}
  // All readers take each sample in turn: the envelope of each is a chain of dependent
  // steps, and side by side these chains overlap in the processor. The detectors work on
  // local copies, which the compiler keeps in registers.
  void Feed(const float* samples, std::size_t count, std::size_t first) {
    auto plain_detector = plain.detector;
    auto pairs_detector = pairs.detector;
    auto fours_detector = fours.detector;
    auto sixes_detector = sixes.detector;
    auto pulses_detector = pulses.detector;
    EdgeList plain_edges{plain.edges.data()}, pairs_edges{pairs.edges.data()}, fours_edges{fours.edges.data()},
        sixes_edges{sixes.edges.data()},
        pulses_edges{pulses.edges.data()};
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t t = first + i;
      plain_detector.Step(samples[i], t, plain_edges);
      pairs_detector.Step(samples[i], t, pairs_edges);
      fours_detector.Step(samples[i], t, fours_edges);
      sixes_detector.Step(samples[i], t, sixes_edges);
      pulses_detector.Step(samples[i], t, pulses_edges);
    }
    plain.detector = plain_detector;
    pairs.detector = pairs_detector;
    fours.detector = fours_detector;
    sixes.detector = sixes_detector;
    pulses.detector = pulses_detector;
    const auto end = static_cast<double>(first + count);
    plain.Clock(plain_edges.count, end);
    pairs.Clock(pairs_edges.count, end);
    fours.Clock(fours_edges.count, end);
    sixes.Clock(sixes_edges.count, end);
    pulses.Clock(pulses_edges.count, end);
  }
  template <class F>
  void ForEach(F f) {
    f(plain);
    f(pairs);
    f(fours);
    f(sixes);
    f(pulses);
  }
  LevelReader<1> plain;
  LevelReader<2> pairs;
  LevelReader<4> fours;
  LevelReader<6> sixes;
  PulseReader pulses;
};

StripDecoder::StripDecoder(double sample_rate)
    : sample_rate_(sample_rate), readers_(std::make_unique<Readers>(sample_rate, candidates_)) {}

StripDecoder::~StripDecoder() = default;

void StripDecoder::Feed(const float* samples, std::size_t count) {
  for (std::size_t at = 0; at < count; at += kBlockSize) {
    const std::size_t block = std::min(kBlockSize, count - at);
    readers_->Feed(samples + at, block, position_);
    position_ += block;
  }
}

std::vector<Swipe> StripDecoder::Finish() {
  readers_->ForEach([&](auto& reader) { reader.clock.Finish(static_cast<double>(position_)); });
  return MergeSwipes(std::move(candidates_));
}

namespace {

// Of two readings of the same stretch: a complete one, then the longer strip stream (the
// trail rule held over more bytes), then the one whose edges lay closer to where expected.
bool Better(const Swipe& a, const Swipe& b) {
  if (a.complete() != b.complete()) return a.complete();
  if (!a.complete()) return a.bytes_read > b.bytes_read;
  if (a.stream_bytes != b.stream_bytes) return a.stream_bytes > b.stream_bytes;
  return a.mean_margin > b.mean_margin;
}

}  // namespace

std::vector<Swipe> MergeSwipes(std::vector<Swipe> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Swipe& a, const Swipe& b) { return a.start < b.start; });
  std::vector<Swipe> merged;
  std::size_t stretch_begin = 0;
  double stretch_end = -1.0;
  for (std::size_t i = 0; i <= candidates.size(); ++i) {
    if (i < candidates.size() && i > stretch_begin && candidates[i].start < stretch_end) {
      stretch_end = std::max(stretch_end, candidates[i].end);
      continue;
    }
    if (i > stretch_begin) {
      // The readings of one stretch: the best, with the others' surer bits joined in.
      auto best = std::max_element(candidates.begin() + static_cast<std::ptrdiff_t>(stretch_begin),
                                   candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                   [](const Swipe& a, const Swipe& b) { return Better(b, a); });
      Swipe swipe = std::move(*best);
      for (std::size_t j = stretch_begin; j < i; ++j) {
        if (candidates.begin() + static_cast<std::ptrdiff_t>(j) != best) JoinReading(swipe, candidates[j]);
      }
      swipe.stream_bits.clear();
      swipe.stream_margins.clear();
      merged.push_back(std::move(swipe));
    }
    stretch_begin = i;
    if (i < candidates.size()) stretch_end = candidates[i].end;
  }
  return merged;
}

std::vector<Swipe> DecodeSamples(const float* samples, std::size_t count, double sample_rate) {
  StripDecoder decoder(sample_rate);
  decoder.Feed(samples, count);
  return decoder.Finish();
}

}  // namespace stripread
