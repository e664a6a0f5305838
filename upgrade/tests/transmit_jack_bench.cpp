// transmit_jack_bench: the transfer's timing end to end. A real-time synchronous JACK server
// of its own (dummy backend, 48000 Hz, 64-frame periods), our capture client on it, and the
// built `upgrade --send` sending 400 small System Exclusive messages 20 ms apart; each
// message's arrival at the capture client (the monotonic clock plus its frame offset) against
// its due time, less the smallest such delay, since a constant latency does no harm: median,
// 99th percentile and maximum. Once on the machine as it is, once with as many spinning
// processes as twice the processor count beside it. Not a test; run it by hand:
//   transmit_jack_bench [UPGRADE]   UPGRADE: another build of the program to measure
#include "jack_server_process.h"
#include "midi_capture_process.h"
#include "midi_device_list.h"
#include "program_process.h"
#include "transmit_data_maker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using namespace transmit_data;
namespace fs = std::filesystem;

constexpr int MESSAGES = 400;
constexpr uint32_t SPACING_MS = 20;

struct Lateness {
  double dMedianMs, dP99Ms, dMaxMs;
  std::string scheduling;  // what upgrade said it got
};

// One transfer; nothing when it did not deliver every message.
std::optional<Lateness> Measure(const std::string& program, const fs::path& dir,
                                const std::vector<DemoMessage>& messages) {
  CaptureProcess capture((dir / "capture.txt").string(), true);
  if (!capture.IsReady())
    return std::nullopt;
  std::optional<uint32_t> nDevice;
  {
    std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
    for (const MidiDeviceEntry& entry : BuildDeviceList(*pMidiOut))
      if (entry.name == CAPTURE_OUTPUT_NAME)
        nDevice = entry.nDevice;
  }
  if (!nDevice)
    return std::nullopt;
  const int nStatus = RunProgram({program, "--send", "--port", std::to_string(*nDevice), dir.string()}, dir / "send.txt");
  const std::vector<CapturedEvent> events = capture.Stop();
  const std::string out = ReadText(dir / "send.txt");
  if (nStatus != 0) {
    std::fprintf(stderr, "upgrade --send failed:\n%s", out.c_str());
    return std::nullopt;
  }
  std::vector<double> delays;
  for (const CapturedEvent& event : events) {
    if (event.bytes.empty() || event.bytes[0] != 0xF0 || delays.size() == messages.size())
      continue;
    delays.push_back(event.nTime / 1000.0 - messages[delays.size()].nDueMs);
  }
  if (delays.size() != messages.size()) {
    std::fprintf(stderr, "%zu of %zu messages arrived\n", delays.size(), messages.size());
    return std::nullopt;
  }
  const double dLatency = *std::min_element(delays.begin(), delays.end());
  for (double& dDelay : delays)
    dDelay -= dLatency;
  std::sort(delays.begin(), delays.end());
  const size_t n = delays.size();
  Lateness lateness{delays[n / 2], delays[std::min(n - 1, n * 99 / 100)], delays.back(), ""};
  if (const size_t nAt = out.find("Scheduling: "); nAt != std::string::npos)
    lateness.scheduling = out.substr(nAt, out.find('\n', nAt) - nAt);
  return lateness;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : UPGRADE_PATH;
  const fs::path dir = fs::temp_directory_path() / ("transmit_jack_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);

  // 96000 microseconds a quarter at 24 clocks: one tick is one millisecond.
  Bytes track = TempoEvent(0, 96000);
  std::vector<DemoMessage> messages;
  for (int i = 0; i < MESSAGES; ++i) {
    const Bytes data = SysExData(12, static_cast<uint32_t>(i));
    const Bytes event = SysExEvent(i == 0 ? 0 : SPACING_MS, data);
    track.insert(track.end(), event.begin(), event.end());
    Bytes message{0xF0};
    message.insert(message.end(), data.begin(), data.end());
    messages.push_back({static_cast<uint32_t>(i) * SPACING_MS, message});
  }
  const Bytes end = EndOfTrackEvent(0);
  track.insert(track.end(), end.begin(), end.end());
  const std::string config = MakeDemoConfig("upgrade.mid", 0);
  if (!WriteFile((dir / "upgrade.mid").string(), MidiFile(track)) ||
      !WriteFile((dir / "common.txt").string(), Bytes(config.begin(), config.end()))) {
    std::fprintf(stderr, "transmit_jack_bench: cannot write %s\n", dir.c_str());
    return 1;
  }

  const std::string serverName = "upgrade-bench-" + std::to_string(getpid());
  int nExit = 0;
  {
    JackServerProcess server(serverName, {"-R", "-S"}, 64, (dir / "jackd.log").string());
    if (!server.IsReady()) {
      std::fprintf(stderr, "transmit_jack_bench: jackd -R -S did not start:\n%s", ReadText(dir / "jackd.log").c_str());
      fs::remove_all(dir);
      return 1;
    }
    ScopedJackServerName useServer(serverName);
    const unsigned nSpinners = 2 * std::max(1u, std::thread::hardware_concurrency());
    std::printf("%s: %d messages %u ms apart through jackd -R -S (dummy, 48000 Hz, 64 frames); busy: %u spinners\n",
                program.c_str(), MESSAGES, SPACING_MS, nSpinners);
    std::printf("| %-20s | %9s | %9s | %9s | %s\n", "machine", "median ms", "p99 ms", "max ms", "upgrade's scheduling");
    for (bool bBusy : {false, true}) {
      std::optional<Spinners> spinners;
      if (bBusy)
        spinners.emplace(nSpinners);
      const std::optional<Lateness> lateness = Measure(program, dir, messages);
      const std::string machine = bBusy ? "busy (" + std::to_string(nSpinners) + " spinners)" : "as it is";
      if (!lateness) {
        std::printf("| %-20s | the transfer failed\n", machine.c_str());
        nExit = 1;
        continue;
      }
      std::printf("| %-20s | %9.3f | %9.3f | %9.3f | %s\n", machine.c_str(), lateness->dMedianMs, lateness->dP99Ms,
                  lateness->dMaxMs, lateness->scheduling.c_str());
    }
    std::printf("goal: 99th percentile within 1.5 ms\n");
  }
  fs::remove_all(dir);
  return nExit;
}
