// transmit_bench: a paced transmission of 1000 System Exclusive messages 5 ms apart through
// an output that only notes when each block arrives: with the sleeping clock the program
// uses, at normal priority and with the real-time scheduling the program asks for, and with
// a clock that polls without pause; each on a quiet machine and on a busy one, where as many
// processes as twice the processor count spin beside it. For each: how late the blocks leave
// against their due times (median, 99th percentile, maximum; none may be early) and the
// transmitting thread's processor time over the wall time. Not a test; run it by hand.
#include "transmit/sysex_sender.h"
#include "transmit/transfer_priority.h"
#include "model/upgrade_config.h"
#include "program_process.h"
#include "transmit_data_maker.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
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
  bool bRealTime;  // the thread got the real-time scheduling it asked for
};

enum class Transmitter { SLEEPING, SLEEPING_REAL_TIME, POLLING };

Figures Run(CSysExSender& sender, Transmitter transmitter) {
  NotingClock clock(transmitter == Transmitter::POLLING);
  TimingMidiOut out(clock);
  double dCpu = 0, dWall = 0;
  bool bRealTime = false;
  // A thread of its own, as in the wizard, so that its processor time is the worker's alone.
  std::thread worker([&] {
    std::optional<CTransferPriority> priority;
    if (transmitter == Transmitter::SLEEPING_REAL_TIME)
      bRealTime = priority.emplace().IsRealTime();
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
          dCpu / dWall, bRealTime};
}

struct Row {
  std::string machine;
  const char* pszTransmitter;
  Figures figures;
};

void Print(const Row& row) {
  const Figures& f = row.figures;
  std::printf("| %-22s | %-30s | %9.1f | %9.1f | %9.1f | %5zu | %6.1f |\n", row.machine.c_str(), row.pszTransmitter,
              f.dMedianUs, f.dP99Us, f.dMaxUs, f.nEarly, f.dCpuShare * 100);
}

bool MeetsGoals(const Figures& f) { return f.nEarly == 0 && f.dP99Us <= 1000 && f.dCpuShare < 0.05; }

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
  auto pData = std::make_unique<CUpgradeData>();
  const bool bLoaded = transmit_data::WriteFile(path, transmit_data::MidiFile(track)) && pData->Load(path);
  auto pSender = std::make_unique<CSysExSender>(*pData);
  std::filesystem::remove(path);
  if (!bLoaded) {
    std::fprintf(stderr, "transmit_bench: cannot write and load %s\n", path.c_str());
    return 1;
  }

  const unsigned nSpinners = 2 * std::max(1u, std::thread::hardware_concurrency());
  std::printf("%d messages %u ms apart (%.1f s each run); busy: %u spinning processes\n", MESSAGES, SPACING_MS,
              (MESSAGES - 1) * SPACING_MS / 1000.0, nSpinners);
  const std::pair<Transmitter, const char*> transmitters[] = {
      {Transmitter::SLEEPING, "sleeping (normal priority)"},
      {Transmitter::SLEEPING_REAL_TIME, "sleeping, real-time (program)"},
      {Transmitter::POLLING, "polling (comparison)"}};
  std::vector<Row> rows;
  for (bool bBusy : {false, true}) {
    std::optional<Spinners> spinners;
    if (bBusy)
      spinners.emplace(nSpinners);
    for (const auto& [transmitter, pszName] : transmitters) {
      rows.push_back({bBusy ? "busy (" + std::to_string(spinners->Count()) + " spinners)" : "quiet", pszName,
                      Run(*pSender, transmitter)});
      std::fprintf(stderr, "%s, %s: done\n", rows.back().machine.c_str(), pszName);
    }
  }

  std::printf("| %-22s | %-30s | %9s | %9s | %9s | %5s | %6s |\n", "machine", "transmitter", "median us", "p99 us",
              "max us", "early", "cpu %");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(24, '-').c_str(), std::string(32, '-').c_str(),
              std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
              std::string(7, '-').c_str(), std::string(8, '-').c_str());
  for (const Row& row : rows)
    Print(row);
  for (const Row& row : rows) {
    if (row.pszTransmitter == transmitters[1].second && !row.figures.bRealTime)
      std::printf("%s: real-time scheduling was not allowed; that row ran at normal priority\n", row.machine.c_str());
  }
  std::printf("goals (never early, p99 within 1 ms, under 5 %% of a processor): quiet at normal priority %s, "
              "busy with real-time scheduling %s\n",
              MeetsGoals(rows[0].figures) ? "met" : "NOT met", MeetsGoals(rows[4].figures) ? "met" : "NOT met");
  return 0;
}
