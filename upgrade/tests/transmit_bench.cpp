// transmit_bench: a paced transmission of 1000 System Exclusive messages 5 ms apart through
// an output that only notes when each block arrives, once with the sleeping clock the
// program uses and once with a clock that polls without pause. For each: how late the blocks
// leave against their due times (median, 99th percentile, maximum; none may be early) and
// the transmitting thread's processor time over the wall time. Not a test; run it by hand.
#include "midi/sysex_sender.h"
#include "setup/upgrade_config.h"
#include "transmit_data_maker.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono;
using transmit_data::Bytes;

constexpr int MESSAGES = 1000;
constexpr uint32_t SPACING_MS = 5;

// The clock under test, noting the due time of each wait so that a block's lateness can be
// measured against it.
class NotingClock final : public TransferClock {
public:
  explicit NotingClock(bool bPoll) : m_bPoll(bPoll) {}
  TimePoint Now() override { return steady_clock::now(); }
  void SleepUntil(TimePoint tDue) override {
    m_tLastDue = tDue;
    if (m_bPoll) {
      while (Now() < tDue) {
      }
    } else {
      m_steady.SleepUntil(tDue);
    }
  }
  TimePoint GetLastDue() const { return m_tLastDue; }

private:
  bool m_bPoll;
  SteadyTransferClock m_steady;
  TimePoint m_tLastDue{};
};

class TimingMidiOut final : public MidiOut {
public:
  explicit TimingMidiOut(const NotingClock& clock) : m_clock(clock) { m_lateness.reserve(MESSAGES); }
  uint32_t CountOutputs() const override { return 1; }
  std::optional<std::string> GetOutputName(uint32_t) const override { return "timing"; }
  MidiResult Open(uint32_t) override { return MidiResult::OK; }
  MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override {
    m_lateness.push_back(duration<double, std::micro>(steady_clock::now() - m_clock.GetLastDue()).count());
    return MidiResult::OK;
  }
  MidiResult Close() override { return MidiResult::OK; }

  std::vector<double> m_lateness;  // microseconds, one per block

private:
  const NotingClock& m_clock;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Figures {
  double dMedianUs, dP99Us, dMaxUs;
  size_t nEarly;
  double dCpuShare;
};

Figures Run(CSysExSender& sender, bool bPoll) {
  NotingClock clock(bPoll);
  TimingMidiOut out(clock);
  double dCpu = 0, dWall = 0;
  // A thread of its own, as in the wizard, so that its processor time is the worker's alone.
  std::thread worker([&] {
    const double dCpuStart = ThreadCpuSeconds();
    const auto tStart = steady_clock::now();
    sender.SendUpgradeData(out, clock, [](int) {});
    dWall = duration<double>(steady_clock::now() - tStart).count();
    dCpu = ThreadCpuSeconds() - dCpuStart;
  });
  worker.join();
  std::vector<double> lateness = out.m_lateness;
  std::sort(lateness.begin(), lateness.end());
  const size_t n = lateness.size();
  return {lateness[n / 2], lateness[std::min(n - 1, n * 99 / 100)], lateness.back(),
          static_cast<size_t>(std::count_if(lateness.begin(), lateness.end(), [](double d) { return d < 0; })),
          dCpu / dWall};
}

void Print(const char* pszName, const Figures& f) {
  std::printf("%-28s median %7.1f us  p99 %7.1f us  max %8.1f us  early %zu  cpu %5.1f %%\n", pszName, f.dMedianUs,
              f.dP99Us, f.dMaxUs, f.nEarly, f.dCpuShare * 100);
}

}  // namespace

int main() {
  // 96000 microseconds a quarter at 24 clocks: one tick is one millisecond.
  Bytes track = transmit_data::TempoEvent(0, 96000);
  for (int i = 0; i < MESSAGES; ++i) {
    const Bytes event = transmit_data::SysExEvent(i == 0 ? 0 : SPACING_MS, transmit_data::SysExData(20, i));
    track.insert(track.end(), event.begin(), event.end());
  }
  const Bytes end = transmit_data::EndOfTrackEvent(0);
  track.insert(track.end(), end.begin(), end.end());

  const std::string path = (std::filesystem::temp_directory_path() / ("transmit_bench_" + std::to_string(getpid()) + ".mid")).string();
  g_config.data_format = "SMF";
  auto pSender = std::make_unique<CSysExSender>();
  const bool bLoaded = transmit_data::WriteFile(path, transmit_data::MidiFile(track)) && pSender->Load(path);
  std::filesystem::remove(path);
  if (!bLoaded) {
    std::fprintf(stderr, "transmit_bench: cannot write and load %s\n", path.c_str());
    return 1;
  }

  std::printf("%d messages %u ms apart (%.1f s each run)\n", MESSAGES, SPACING_MS, (MESSAGES - 1) * SPACING_MS / 1000.0);
  const Figures sleeping = Run(*pSender, false);
  Print("sleeping clock (program)", sleeping);
  const Figures polling = Run(*pSender, true);
  Print("polling clock (comparison)", polling);
  std::printf("processor time, sleeping / polling: %.3f\n", sleeping.dCpuShare / polling.dCpuShare);
  const bool bGoals = sleeping.nEarly == 0 && sleeping.dP99Us <= 1000 && sleeping.dCpuShare < 0.05;
  std::printf("goals (never early, p99 within 1 ms, under 5 %% of a processor): %s\n", bGoals ? "met" : "NOT met");
  return 0;
}
