// `upgrade --send` through a JACK server when something goes wrong part-way: a receiving
// client too slow for its cycles, the server killed, the connection removed, the receiving
// client killed. Each case starts a dummy server of its own, our capture client on it, and
// the built program sending a small demo upgrade. Whatever the machine's load makes of a
// run, it must end one of two ways: every byte arrived in order and the run exited 0, or the
// run exited 1 within one second of the fault, naming the output and the reason. Never
// "Sent" with bytes missing.
//
// The servers are asynchronous (no -S), which drop what a late client misses, so a lost
// cycle may end any run early; the slow receiver makes sure of one. On a busy machine an
// asynchronous server with short periods loses cycles within the first second anyway, so the
// other faults also run on one with long periods (1024 frames), where a run usually lives
// to meet them, and on a synchronous server, which loses nothing when a client is late.
#include "jack_server_process.h"
#include "midi_device_list.h"
#include "midi_capture_process.h"
#include "program_process.h"
#include "transmit_data_maker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using namespace transmit_data;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto FAULT_AFTER = 1200ms;   // into a schedule of about 2.8 s
constexpr auto ALLOWED_DELAY = 1000ms;  // from the fault to the end of the run
constexpr auto RUN_LIMIT = 30s;         // a run still going by then has hung

const std::string LOST_CYCLE = "JACK lost a processing cycle, so some bytes may not have arrived";
const std::string SERVER_STOPPED = "the JACK server stopped";
const std::string CONNECTION_REMOVED = "the connection to capture:in was removed";
const std::string PORT_REMOVED = "the port capture:in was removed";
const std::string STALLED = "the JACK server stalled (no processing cycle for half a second)";

enum class Fault { SLOW_RECEIVER, SERVER_KILLED, CONNECTION_REMOVED, RECEIVER_KILLED };

struct FaultCase {
  const char* pszName;
  Fault fault;
  bool bSynchronous;
  int nPeriodFrames;
  std::vector<std::string> reasons;  // what the run may give as its reason after the fault
};

void PrintTo(const FaultCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransmitFault : public testing::TestWithParam<FaultCase> {
protected:
  void SetUp() override {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Counts the cases, so that each server of this process has a name of its own.
  static int NextServerNumber() {
    static int nServers = 0;
    return ++nServers;
  }

  const fs::path m_dir = fs::path(testing::TempDir()) / ("transmit_fault_" + std::to_string(getpid()));
};

TEST_P(TransmitFault, EveryByteArrivesOrTheRunStopsAtOnceWithTheReason) {
  const FaultCase& c = GetParam();
  const std::string serverName = "upgrade-fault-" + std::to_string(getpid()) + "-" + std::to_string(NextServerNumber());
  std::vector<std::string> serverOptions{"--no-realtime"};
  if (c.bSynchronous)
    serverOptions.push_back("-S");
  JackServerProcess server(serverName, serverOptions, c.nPeriodFrames, (m_dir / "jackd.log").string());
  ASSERT_TRUE(server.IsReady()) << "jackd did not start:\n" << ReadText(m_dir / "jackd.log");
  ScopedJackServerName useServer(serverName);

  // The slow receiver sleeps 30 ms every quarter of a second: on a 64-frame period (1.3 ms)
  // that is a score of cycles it is not finished for.
  std::vector<std::string> captureOptions;
  if (c.fault == Fault::SLOW_RECEIVER)
    captureOptions = {"--stall", "250:30"};
  CaptureProcess capture((m_dir / "capture.txt").string(), true, captureOptions);
  ASSERT_TRUE(capture.IsReady());

  // About 2.8 s of messages, two of them 2000 bytes long.
  const DemoUpgrade demo = MakeDemoUpgrade(60, 2000, 8);
  ASSERT_GT(demo.messages.back().nDueMs, 2000u);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  const std::string config = MakeDemoConfig("upgrade.mid", 0);
  ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(config.begin(), config.end())));

  std::optional<uint32_t> nDevice;
  {
    std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
    for (const MidiDeviceEntry& entry : BuildDeviceList(*pMidiOut))
      if (entry.name == CAPTURE_OUTPUT_NAME)
        nDevice = entry.nDevice;
  }
  ASSERT_TRUE(nDevice) << "the output list does not offer " << CAPTURE_OUTPUT_NAME;

  // Removes the connection as jack_disconnect would, through a client opened beforehand, so
  // that the fault's time is the request's, not a program's start-up on a busy machine.
  jack_client_t* pDisconnector = nullptr;
  if (c.fault == Fault::CONNECTION_REMOVED) {
    pDisconnector = jack_client_open("disconnector", JackNoStartServer, nullptr);
    ASSERT_NE(pDisconnector, nullptr);
  }

  const Clock::time_point tStart = Clock::now();
  const pid_t pid = StartProgram({UPGRADE_PATH, "--send", "--port", std::to_string(*nDevice), m_dir.string()},
                                 m_dir / "send.txt", m_dir / "send_err.txt");
  ASSERT_GT(pid, 0);

  std::optional<Clock::time_point> tFault;
  if (c.fault != Fault::SLOW_RECEIVER) {
    std::this_thread::sleep_until(tStart + FAULT_AFTER);
    tFault = Clock::now();
    switch (c.fault) {
      case Fault::SERVER_KILLED:
        server.Stop(SIGKILL);
        break;
      case Fault::CONNECTION_REMOVED:
        // Fails only when the run has already ended, and with it our port.
        jack_disconnect(pDisconnector, "upgrade:midi_out", "capture:in");
        break;
      case Fault::RECEIVER_KILLED:
        capture.Kill();
        break;
      case Fault::SLOW_RECEIVER:
        break;
    }
  }
  const ProgramExit exit = WaitForExit(pid, tStart + RUN_LIMIT);
  if (pDisconnector)
    jack_client_close(pDisconnector);
  if (c.fault == Fault::SERVER_KILLED)
    ForgetKilledJackServer(serverName, (m_dir / "reclaim.log").string());
  const std::string out = ReadText(m_dir / "send.txt");
  const std::string err = ReadText(m_dir / "send_err.txt");
  std::vector<CapturedEvent> events;
  if (capture.GetPid() > 0)
    events = capture.Stop(c.fault == Fault::SERVER_KILLED);

  ASSERT_TRUE(exit.nStatus == 0 || exit.nStatus == 1) << "exit " << exit.nStatus << "\n" << out << err;
  Bytes sent, received;
  for (const DemoMessage& message : demo.messages)
    sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());
  for (const CapturedEvent& event : events)
    received.insert(received.end(), event.bytes.begin(), event.bytes.end());

  if (exit.nStatus == 0) {
    EXPECT_NE(out.find("Sent 60 System Exclusive messages"), std::string::npos) << out;
    EXPECT_TRUE(received == sent) << "the run said it sent everything, but " << received.size() << " of "
                                  << sent.size() << " bytes arrived, or they changed";
    EXPECT_NE(c.fault, Fault::RECEIVER_KILLED) << "a killed receiver cannot have received everything";
    return;
  }

  EXPECT_EQ(out.find("Sent "), std::string::npos) << "a failed run claims to have sent the data:\n" << out;
  EXPECT_EQ(out.find("100 %"), std::string::npos) << out;
  EXPECT_NE(err.find("upgrade: MIDI output " + std::to_string(*nDevice) + " (" + CAPTURE_OUTPUT_NAME + "): "),
            std::string::npos)
      << err;
  // Before the fault only what a busy machine can bring about by itself may end a run: a
  // cycle lost by an asynchronous server, a server that stalled for half a second (or, on a
  // synchronous one, a lost cycle that the server's notices could not tell from a harmless
  // one). After it, the fault's own reason, or one of those that it brought about first.
  const bool bBeforeFault = tFault && exit.tAt < *tFault;
  std::vector<std::string> reasons = bBeforeFault ? std::vector<std::string>{} : c.reasons;
  reasons.insert(reasons.end(), {LOST_CYCLE, STALLED});
  EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                          [&](const std::string& reason) { return err.find(reason) != std::string::npos; }))
      << "no expected reason in:\n" << err;

  // The slow receiver's fault is the first byte it lost (a stall while nothing was on its
  // way loses nothing): by the first event that arrived after the gap, or the last one before
  // it when nothing came after, the run must have stopped within a second.
  if (c.fault == Fault::SLOW_RECEIVER) {
    const size_t nLost = static_cast<size_t>(
        std::mismatch(received.begin(), received.end(), sent.begin(), sent.end()).first - received.begin());
    if (nLost < received.size()) {
      size_t nAt = 0;
      for (const CapturedEvent& event : events) {
        nAt += event.bytes.size();
        tFault = Clock::time_point(std::chrono::microseconds(event.nTime));
        if (nAt > nLost)
          break;
      }
    }
  }
  if (tFault && !bBeforeFault) {
    const double dAllowedMs = std::chrono::duration<double, std::milli>(ALLOWED_DELAY).count();
    EXPECT_LE(MillisBetween(*tFault, exit.tAt), dAllowedMs) << "the run went on too long after the fault:\n"
                                                             << out << err;
  }
  std::printf("%s: exit 1 %.0f ms after the fault, %zu of %zu bytes arrived: %s", c.pszName,
              tFault ? MillisBetween(*tFault, exit.tAt) : 0.0, received.size(), sent.size(), err.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransmitFault,
    testing::Values(
        FaultCase{"SlowReceiverLosesCycles", Fault::SLOW_RECEIVER, false, 64, {}},
        FaultCase{"ServerKilled", Fault::SERVER_KILLED, false, 1024, {SERVER_STOPPED}},
        FaultCase{"ConnectionRemoved", Fault::CONNECTION_REMOVED, false, 1024, {CONNECTION_REMOVED}},
        FaultCase{"ReceiverKilled", Fault::RECEIVER_KILLED, false, 1024, {CONNECTION_REMOVED, PORT_REMOVED}},
        FaultCase{"SynchronousServerKilled", Fault::SERVER_KILLED, true, 64, {SERVER_STOPPED}},
        FaultCase{"SynchronousConnectionRemoved", Fault::CONNECTION_REMOVED, true, 64, {CONNECTION_REMOVED}},
        FaultCase{"SynchronousReceiverKilled", Fault::RECEIVER_KILLED, true, 64, {CONNECTION_REMOVED, PORT_REMOVED}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.pszName); });

}  // namespace
