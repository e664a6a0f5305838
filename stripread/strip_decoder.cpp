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

template <class Detector>
struct Reader {
  Reader(double sample_rate, std::vector<Swipe>& candidates)
      : sink(sample_rate, candidates), clock(sink), edges(kBlockSize) {}
  // Hands the edges of a block to the clock; then it looks for a gap at the block's end.
  void Clock(std::size_t count, double end) {
    for (std::size_t i = 0; i < count; ++i) clock.OnEdge(edges[i]);
    clock.CheckGap(end);
  }
  Detector detector;
  CandidateSink sink;
  CellClock clock;
  std::vector<double> edges;
};

}  // namespace

struct StripDecoder::Readers {
  Readers(double rate, std::vector<Swipe>& candidates)
      : plain(rate, candidates), pairs(rate, candidates), fours(rate, candidates), pulses(rate, candidates) {}
  // All readers take each sample in turn: the envelope of each is a chain of dependent
  // steps, and side by side these chains overlap in the processor. The detectors work on
  // local copies, which the compiler keeps in registers.
  void Feed(const float* samples, std::size_t count, double first) {
    auto plain_detector = plain.detector;
    auto pairs_detector = pairs.detector;
    auto fours_detector = fours.detector;
    auto pulses_detector = pulses.detector;
    EdgeList plain_edges{plain.edges.data()}, pairs_edges{pairs.edges.data()}, fours_edges{fours.edges.data()},
        pulses_edges{pulses.edges.data()};
    for (std::size_t i = 0; i < count; ++i) {
      const double t = first + static_cast<double>(i);
      plain_detector.Step(samples[i], t, plain_edges);
      pairs_detector.Step(samples[i], t, pairs_edges);
      fours_detector.Step(samples[i], t, fours_edges);
      pulses_detector.Step(samples[i], t, pulses_edges);
    }
    plain.detector = plain_detector;
    pairs.detector = pairs_detector;
    fours.detector = fours_detector;
    pulses.detector = pulses_detector;
    const double end = first + static_cast<double>(count);
    plain.Clock(plain_edges.count, end);
    pairs.Clock(pairs_edges.count, end);
    fours.Clock(fours_edges.count, end);
    pulses.Clock(pulses_edges.count, end);
  }
  template <class F>
  void ForEach(F f) {
    f(plain);
    f(pairs);
    f(fours);
    f(pulses);
  }
  Reader<LevelEdgeDetector<1>> plain;
  Reader<LevelEdgeDetector<2>> pairs;
  Reader<LevelEdgeDetector<4>> fours;
  Reader<PulseEdgeDetector> pulses;
};

StripDecoder::StripDecoder(double sample_rate)
    : sample_rate_(sample_rate), readers_(std::make_unique<Readers>(sample_rate, candidates_)) {}

StripDecoder::~StripDecoder() = default;

void StripDecoder::Feed(const float* samples, std::size_t count) {
  for (std::size_t at = 0; at < count; at += kBlockSize) {
    const std::size_t block = std::min(kBlockSize, count - at);
    readers_->Feed(samples + at, block, position_);
    position_ += static_cast<double>(block);
  }
}

std::vector<Swipe> StripDecoder::Finish() {
  readers_->ForEach([&](auto& reader) { reader.clock.Finish(position_); });
  return MergeSwipes(std::move(candidates_));
}

std::vector<Swipe> MergeSwipes(std::vector<Swipe> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Swipe& a, const Swipe& b) { return a.start < b.start; });
  std::vector<Swipe> merged;
  double stretch_end = -1.0;
  for (Swipe& candidate : candidates) {
    if (merged.empty() || candidate.start >= stretch_end) {
      stretch_end = candidate.end;
      merged.push_back(std::move(candidate));
      continue;
    }
    stretch_end = std::max(stretch_end, candidate.end);
    Swipe& kept = merged.back();
    const bool better = candidate.complete() != kept.complete()
                            ? candidate.complete()
                            : candidate.complete() ? candidate.worst_margin > kept.worst_margin
                                                   : candidate.bytes_read > kept.bytes_read;
    if (better) kept = std::move(candidate);
  }
  return merged;
}

std::vector<Swipe> DecodeSamples(const float* samples, std::size_t count, double sample_rate) {
  StripDecoder decoder(sample_rate);
  decoder.Feed(samples, count);
  return decoder.Finish();
}

}  // namespace stripread
