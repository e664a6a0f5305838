#include "strip_decoder.h"

#include <algorithm>
#include <compare>
#include <limits>

#include "cell_clock.h"
#include "edge_detector.h"
#include "hum_filter.h"
#include "judge.h"
#include "swipe_finder.h"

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

// One reading of the edges: a clock and what it found.
struct Reader {
  Reader(double sample_rate, std::vector<Swipe>& candidates, const LevelHistory& history, bool judge_by_levels,
         double shortest_lock_period)
      : sink(sample_rate, candidates),
        clock(sink, history, judge_by_levels, shortest_lock_period, sample_rate * CellClock::kLongestCellSeconds),
        edges(kBlockSize) {}
  // Hands the edges of a block to the clock; then it looks for a gap at the block's end.
  void Clock(std::size_t count, double end) {
    clock.OnEdges(edges.data(), count);
    clock.CheckGap(end);
  }
  CandidateSink sink;
  CellClock clock;
  std::vector<double> edges;
};

}  // namespace

struct StripDecoder::Readers {
  static constexpr int kSquare = SquareWaveEdges::kSmoothings;
  static constexpr int kHistory = SquareWaveEdges::kHistory;

  Readers(double rate, std::vector<Swipe>& candidates) : hum(rate, kBlockSize), square_edges(history) {
    readers.reserve(kSquare + 1);  // a clock holds on to its sink: no reallocation
    // A moving average as long as a one's half cell or longer wipes out the mid-cell change:
    // its reader locks only onto cells of at least 1.25 times its length, and leaves
    // faster swipes to the shorter averages instead of decoding them into junk.
    for (int k = 0; k < kSquare; ++k) {
      readers.emplace_back(rate, candidates, history, true, 1.25 * SquareWaveEdges::kTaps[k]);
    }
    readers.emplace_back(rate, candidates, history, false, 0.0);
  }
  // The detectors take each sample in turn and collect the block's edges; the loop over the
  // samples calls nothing that the compiler cannot see into, and works on local copies of
  // the detectors, which it keeps in registers. Then the clocks take the edges.
  void Feed(const float* samples, std::size_t count, std::size_t first) {
    EdgeList lists[kSquare + 1];
    for (int k = 0; k <= kSquare; ++k) lists[k].times = readers[static_cast<std::size_t>(k)].edges.data();
    std::copy(samples, samples + count, block.begin() + kHistory);
    hum.Process(block.data() + kHistory, count);
    // Where every clock waits for a lock, the noise floor at the block's start holds no edge of
    // a strip: the detectors only follow its samples' levels there. (The gate measures the
    // floor in such blocks only, so a run's samples never count as the floor.)
    const std::size_t quiet = AnyLocked() ? 0 : gate.QuietLead(block.data() + kHistory, count);
    if (quiet > 0) Follow(quiet, first);
    // While a shorter smoothing's reader is in the middle of a swipe whose cells are too short
    // for the longer ones to lock onto, their edges can give nothing: they wait (a swipe takes
    // seconds to follow another, a block is 85 ms at 48000 Hz).
    switch (ActiveSmoothings()) {
      case 2: Detect<2>(quiet, count, first, lists); break;
      case 3: Detect<3>(quiet, count, first, lists); break;
      default: Detect<kSquare>(quiet, count, first, lists); break;
    }
    // The last samples of this block go before the next.
    const float* x = block.data() + kHistory;
    std::copy(x + count - kHistory, x + count, block.begin());
    const auto end = static_cast<double>(first + count);
    for (int k = 0; k <= kSquare; ++k) {
      Reader& reader = readers[static_cast<std::size_t>(k)];
      reader.clock.SetHumFiltered(hum.Filtering());
      reader.Clock(lists[k].count, end);
    }
  }

  // The smoothings whose readers may lock onto the swipe in hand: all, unless a shorter one's
  // reader reads a swipe (a run of a pilot's length and more) of cells shorter than a longer
  // one's lock takes.
  int ActiveSmoothings() const {
    for (int k = 0; k + 1 < kSquare; ++k) {
      const double period = readers[static_cast<std::size_t>(k)].clock.SwipePeriod();
      for (int longer = k + 1; longer < kSquare; ++longer) {
        if (period < readers[static_cast<std::size_t>(longer)].clock.ShortestLockPeriod()) return longer;
      }
    }
    return kSquare;
  }

  bool AnyLocked() const {
    return std::any_of(readers.begin(), readers.end(), [](const Reader& reader) { return reader.clock.Locked(); });
  }

  // The first count samples of the block, at position first on, taken without seeking edges.
  void Follow(std::size_t count, std::size_t first) {
    SquareWaveEdges square = square_edges;
    const float* x = block.data() + kHistory;
    for (std::size_t i = 0; i < count; ++i) square.Follow(x[i], first + i);
    square.Resume(x + count - 1);
    square_edges = square;
    pulse_edges.Resume(x[count - 1], x[count - 2], first + count - 1);
  }

  // Seeks the edges of the block's samples from from to count.
  template <int kActive>
  void Detect(std::size_t from, std::size_t count, std::size_t first, EdgeList* lists) {
    SquareWaveEdges square = square_edges;
    PulseEdgeDetector pulse = pulse_edges;
    const float* x = block.data() + kHistory;
    for (std::size_t i = from; i < count; ++i) {
      square.Step<kActive>(x + i, first + i, lists);
      pulse.Step(x[i], square.Span(), first + i, lists[kSquare]);
    }
    square_edges = square;
    pulse_edges = pulse;
  }

  // A block of samples behind the last kHistory of the one before (zeros before the first),
  // which the moving averages take.
  std::vector<float> block = std::vector<float>(kHistory + kBlockSize, 0.0f);
  HumFilter hum;
  NoiseFloorGate gate;
  LevelHistory history;
  SquareWaveEdges square_edges;
  PulseEdgeDetector pulse_edges;
  std::vector<Reader> readers;  // one a smoothing of the square wave, then the pulses'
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
  // Readings whose stretch no reader can add to any more are joined now, and their bits
  // let go, so that memory does not grow with the recording.
  if (!candidates_.empty()) {
    double horizon = static_cast<double>(position_);
    for (const Reader& reader : readers_->readers) horizon = std::min(horizon, reader.clock.EarliestOpen());
    MergeSwipes(candidates_, horizon / sample_rate_, swipes_);
  }
}

std::vector<Swipe> StripDecoder::Finish() {
  for (Reader& reader : readers_->readers) reader.clock.Finish(static_cast<double>(position_));
  MergeSwipes(candidates_, std::numeric_limits<double>::infinity(), swipes_);
  return std::move(swipes_);
}

void MergeSwipes(std::vector<Swipe>& candidates, double horizon, std::vector<Swipe>& swipes) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Swipe& a, const Swipe& b) { return a.start < b.start; });
  std::vector<Swipe> waiting;
  std::size_t stretch_begin = 0;
  double stretch_end = -1.0;
  for (std::size_t i = 0; i <= candidates.size(); ++i) {
    if (i < candidates.size() && i > stretch_begin && candidates[i].start < stretch_end) {
      stretch_end = std::max(stretch_end, candidates[i].end);
      continue;
    }
    if (i > stretch_begin && stretch_end >= horizon) {
      // A reading still to come may overlap this stretch.
      for (std::size_t j = stretch_begin; j < i; ++j) waiting.push_back(std::move(candidates[j]));
    } else if (i > stretch_begin) {
      // The readings of one stretch: the best, with the bits that most readings give.
      auto best = std::max_element(candidates.begin() + static_cast<std::ptrdiff_t>(stretch_begin),
                                   candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                   [](const Swipe& a, const Swipe& b) { return Better(StandingOf(b), StandingOf(a)); });
      std::vector<const Swipe*> others;
      for (std::size_t j = stretch_begin; j < i; ++j) {
        if (candidates.begin() + static_cast<std::ptrdiff_t>(j) != best) others.push_back(&candidates[j]);
      }
      Swipe swipe = std::move(*best);
      JoinReadings(swipe, others);
      swipe.DropStreamBits();
      if (!swipes.empty()) RefuseAcrossGap(swipes.back(), swipe);
      swipes.push_back(std::move(swipe));
    }
    stretch_begin = i;
    if (i < candidates.size()) stretch_end = candidates[i].end;
  }
  candidates = std::move(waiting);
}

std::vector<Swipe> DecodeSamples(const float* samples, std::size_t count, double sample_rate) {
  StripDecoder decoder(sample_rate);
  decoder.Feed(samples, count);
  return decoder.Finish();
}

std::size_t BestChannel(const std::vector<std::vector<Swipe>>& found) {
  // The most complete swipes, then the steadiest timing (a noisy copy of the strip can read
  // too), then any swipe, then the first channel.
  struct Quality {
    std::size_t complete = 0;
    double margins = 0.0;
    bool any = false;
    auto operator<=>(const Quality&) const = default;
  };
  const auto quality = [](const std::vector<Swipe>& swipes) {
    Quality q{0, 0.0, !swipes.empty()};
    for (const Swipe& swipe : swipes) {
      if (swipe.complete()) {
        ++q.complete;
        q.margins += swipe.mean_margin;
      }
    }
    return q;
  };
  std::size_t chosen = 0;
  for (std::size_t channel = 1; channel < found.size(); ++channel) {
    if (quality(found[channel]) > quality(found[chosen])) chosen = channel;
  }
  return chosen;
}

}  // namespace stripread
