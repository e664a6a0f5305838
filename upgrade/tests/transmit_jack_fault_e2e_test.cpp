// `upgrade --send` through a JACK server when something goes wrong part-way: a receiving
// client too slow for its cycles, the server killed, the connection removed, the receiving
// client killed, the period changed. Each case starts a server of its own (jackd with the
// dummy backend, or a PipeWire with wireplumber and a session bus of the test's own), our
// capture client on it, and the built program sending a small demo upgrade. Whatever the
// machine's load makes of a run, it must end one of three ways: every byte arrived in order
// and the run exited 0; the run exited 1 within one second of the fault, naming the output
// and the reason; or, on PipeWire only and only for what PipeWire does not report (a late
// receiver, nothing at all), exit 3 with the data "handed over, not confirmed". Never "Sent"
// with bytes missing, and no lost cycle reported for a change of the period, which loses
// nothing.
//
// The servers are asynchronous (no -S), which drop what a late client misses, so a lost
// cycle may end any run early; the slow receiver makes sure of one. On a busy machine an
// asynchronous server with short periods loses cycles within the first second anyway, so the
// other faults also run on one with long periods (1024 frames), where a run usually lives
// to meet them, and on a synchronous server, which loses nothing when a client is late.
#include "jack_server_process.h"
#include "pipewire_server_process.h"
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
#include <memory>
#include <optional>

namespace {

using namespace transmit_data;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto FAULT_AFTER = 1200ms;   // into a schedule of about 2.8 s
constexpr auto ALLOWED_DELAY = 1000ms;  // from the fault to the end of the run
constexpr auto RUN_LIMIT = 30s;         // a run still going by then has hung
// A run stops within this of a lost cycle that the moving frame time of a new period would
// bring about: the next cycle, then the transmitter's next look at its output.
constexpr auto NEW_PERIOD_SETTLED = 300ms;

constexpr int EXIT_UNCONFIRMED = 3;

const std::string LOST_CYCLE = "JACK lost a processing cycle, so some bytes may not have arrived";
const std::string SERVER_STOPPED = "the JACK server stopped";
const std::string PIPEWIRE_STOPPED = "PipeWire stopped";
const std::string CONNECTION_REMOVED = "the connection to capture:in was removed";
const std::string PORT_REMOVED = "the port capture:in was removed";
const std::string STALLED = "the JACK server stalled (no processing cycle for half a second)";
const std::string PIPEWIRE_STALLED = "PipeWire stalled (no processing cycle for half a second)";
const std::string UNCONFIRMED = "PipeWire took the data over but cannot confirm that the receiving program got every byte";

enum class Fault { NONE, SLOW_RECEIVER, SERVER_KILLED, CONNECTION_REMOVED, RECEIVER_KILLED, PERIOD_CHANGED };
enum class Server { JACKD, JACKD_SYNCHRONOUS, PIPEWIRE };

struct FaultCase {
  const char* pszName;
  Fault fault;
  Server server;
  int nPeriodFrames;                 // jackd's; PipeWire's is its default quantum, 1024
  std::vector<std::string> reasons;  // what the run may give as its reason after the fault
};

// What a busy machine can bring about by itself, on each server: a cycle lost by jackd (or,
// on a synchronous one, one that its notices could not tell from a harmless one), a server
// that stalled for half a second.
std::vector<std::string> GetMachineReasons(Server server) {
  if (server == Server::PIPEWIRE)
    return {PIPEWIRE_STALLED};
  return {LOST_CYCLE, STALLED};
}

// The server of one case and the faults the test brings about in it. PipeWire's period becomes
// a quarter of what it was, as when a low-latency program joins a desktop's graph; jackd's
// doubles, as when one leaves. A shorter period on jackd without real-time rights lets a busy
// machine lose real cycles within the moments after the change, which the test could not tell
// from a false alarm at the change; the frame time moves at a change either way.
class TestServer {
public:
  virtual ~TestServer() = default;
  virtual bool IsReady() const = 0;
  virtual std::string DescribeFailure() const = 0;
  virtual void Kill() = 0;
  virtual void Disconnect() = 0;
  virtual void ChangePeriod() = 0;
  // Called once the run has ended.
  virtual void CleanUp() {}
};

// jackd with the dummy backend under a name of its own. A removed connection and a new period
// are requests of a client opened beforehand, so that the fault's time is the request's, not
// a program's start-up on a busy machine. Only those cases open it: a client more keeps a
// synchronous server that lost another one busy for seconds longer.
class JackdServer final : public TestServer {
public:
  JackdServer(const std::string& name, bool bSynchronous, int nPeriodFrames, const fs::path& dir, bool bFaultClient)
      : m_name(name), m_dir(dir), m_nPeriodFrames(nPeriodFrames),
        m_server(name, bSynchronous ? std::vector<std::string>{"--no-realtime", "-S"}
                                    : std::vector<std::string>{"--no-realtime"},
                 nPeriodFrames, (dir / "jackd.log").string()),
        m_useServer(name) {
    if (m_server.IsReady() && bFaultClient)
      m_pClient = jack_client_open("fault_maker", JackNoStartServer, nullptr);
    m_bReady = m_server.IsReady() && (m_pClient || !bFaultClient);
  }
  ~JackdServer() override {
    if (m_pClient)
      jack_client_close(m_pClient);
  }
  bool IsReady() const override { return m_bReady; }
  std::string DescribeFailure() const override { return "jackd did not start:\n" + ReadText(m_dir / "jackd.log"); }
  void Kill() override {
    m_server.Stop(SIGKILL);
    m_bKilled = true;
  }
  // Fails only when the run has already ended, and with it our port.
  void Disconnect() override { jack_disconnect(m_pClient, "upgrade:midi_out", "capture:in"); }
  void ChangePeriod() override { jack_set_buffer_size(m_pClient, static_cast<jack_nframes_t>(m_nPeriodFrames * 2)); }
  void CleanUp() override {
    if (m_pClient && !m_bKilled)
      jack_client_close(m_pClient);
    m_pClient = nullptr;
    if (m_bKilled)
      ForgetKilledJackServer(m_name, (m_dir / "reclaim.log").string());
  }

private:
  std::string m_name;
  fs::path m_dir;
  int m_nPeriodFrames;
  JackServerProcess m_server;
  ScopedJackServerName m_useServer;
  jack_client_t* m_pClient = nullptr;
  bool m_bReady = false;
  bool m_bKilled = false;
};

// A PipeWire of the case's own; the faults come from its own tools.
class PipeWireServer final : public TestServer {
public:
  explicit PipeWireServer(const fs::path& dir) : m_pipeWire(dir / "pipewire"), m_clients(m_pipeWire) {}
  bool IsReady() const override { return m_pipeWire.IsReady(); }
  std::string DescribeFailure() const override { return "PipeWire did not start:\n" + m_pipeWire.ReadLogs(); }
  void Kill() override { m_pipeWire.Stop(SIGKILL); }
  void Disconnect() override { m_pipeWire.RunTool({"pw-link", "-d", "upgrade:midi_out", "capture:in"}); }
  void ChangePeriod() override { m_pipeWire.RunTool({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "256"}); }

private:
  PipeWireProcess m_pipeWire;
  ScopedPipeWireClients m_clients;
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
  const bool bPipeWire = c.server == Server::PIPEWIRE;
  std::unique_ptr<TestServer> pServer;
  if (bPipeWire)
    pServer = std::make_unique<PipeWireServer>(m_dir);
  else
    pServer = std::make_unique<JackdServer>("upgrade-fault-" + std::to_string(getpid()) + "-" +
                                                std::to_string(NextServerNumber()),
                                            c.server == Server::JACKD_SYNCHRONOUS, c.nPeriodFrames, m_dir,
                                            c.fault == Fault::CONNECTION_REMOVED || c.fault == Fault::PERIOD_CHANGED);
  ASSERT_TRUE(pServer->IsReady()) << pServer->DescribeFailure();

  // The slow receiver sleeps 30 ms every quarter of a second: on a 64-frame period (1.3 ms)
  // that is a score of cycles it is not finished for, on PipeWire's 1024 (21.3 ms) one or two.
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

  const std::string outputName = bPipeWire ? PIPEWIRE_CAPTURE_OUTPUT_NAME : CAPTURE_OUTPUT_NAME;
  ASSERT_EQ(RunProgram({UPGRADE_PATH, "--list-ports"}, m_dir / "list.txt", m_dir / "list_err.txt"), 0)
      << ReadText(m_dir / "list_err.txt");
  const int64_t nDevice = FindOutputInList(ReadText(m_dir / "list.txt"), outputName);
  ASSERT_GE(nDevice, 0) << "upgrade --list-ports does not offer " << outputName << ":\n"
                        << ReadText(m_dir / "list.txt");

  const Clock::time_point tStart = Clock::now();
  const pid_t pid = StartProgram({UPGRADE_PATH, "--send", "--port", std::to_string(nDevice), m_dir.string()},
                                 m_dir / "send.txt", m_dir / "send_err.txt");
  ASSERT_GT(pid, 0);

  std::optional<Clock::time_point> tFault;
  if (c.fault != Fault::SLOW_RECEIVER && c.fault != Fault::NONE) {
    std::this_thread::sleep_until(tStart + FAULT_AFTER);
    tFault = Clock::now();
    switch (c.fault) {
      case Fault::SERVER_KILLED:
        pServer->Kill();
        break;
      case Fault::CONNECTION_REMOVED:
        pServer->Disconnect();
        break;
      case Fault::RECEIVER_KILLED:
        capture.Kill();
        break;
      case Fault::PERIOD_CHANGED:
        pServer->ChangePeriod();
        break;
      case Fault::SLOW_RECEIVER:
      case Fault::NONE:
        break;
    }
  }
  const ProgramExit exit = WaitForExit(pid, tStart + RUN_LIMIT);
  pServer->CleanUp();
  const std::string out = ReadText(m_dir / "send.txt");
  const std::string err = ReadText(m_dir / "send_err.txt");
  std::vector<CapturedEvent> events;
  if (capture.GetPid() > 0)
    events = capture.Stop(c.fault == Fault::SERVER_KILLED);

  ASSERT_TRUE(exit.nStatus == 0 || exit.nStatus == 1 || exit.nStatus == EXIT_UNCONFIRMED)
      << "exit " << exit.nStatus << "\n" << out << err;
  Bytes sent, received;
  for (const DemoMessage& message : demo.messages)
    sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());
  for (const CapturedEvent& event : events)
    received.insert(received.end(), event.bytes.begin(), event.bytes.end());

  if (exit.nStatus == EXIT_UNCONFIRMED) {
    // Only what PipeWire cannot see may end this way; what it reports must stop the run.
    EXPECT_TRUE(bPipeWire && (c.fault == Fault::NONE || c.fault == Fault::SLOW_RECEIVER ||
                              c.fault == Fault::PERIOD_CHANGED))
        << "the fault went unreported:\n" << out << err;
    EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
    EXPECT_NE(out.find("Handed over 60 System Exclusive messages (" + std::to_string(sent.size()) +
                       " bytes), not confirmed."),
              std::string::npos)
        << out;
    EXPECT_NE(err.find("upgrade: MIDI output " + std::to_string(nDevice) + " (" + outputName + "): " + UNCONFIRMED),
              std::string::npos)
        << err;
    std::printf("%s: exit 3 (not confirmed), %zu of %zu bytes arrived%s\n", c.pszName, received.size(), sent.size(),
                received == sent ? ", in order" : "");
    return;
  }

  if (exit.nStatus == 0) {
    EXPECT_FALSE(bPipeWire) << "PipeWire cannot confirm delivery, yet the run claims it:\n" << out;
    EXPECT_NE(out.find("Sent 60 System Exclusive messages"), std::string::npos) << out;
    EXPECT_TRUE(received == sent) << "the run said it sent everything, but " << received.size() << " of "
                                  << sent.size() << " bytes arrived, or they changed";
    EXPECT_NE(c.fault, Fault::RECEIVER_KILLED) << "a killed receiver cannot have received everything";
    return;
  }

  EXPECT_EQ(out.find("Sent "), std::string::npos) << "a failed run claims to have sent the data:\n" << out;
  EXPECT_EQ(out.find("100 %"), std::string::npos) << out;
  EXPECT_NE(err.find("upgrade: MIDI output " + std::to_string(nDevice) + " (" + outputName + "): "), std::string::npos)
      << err;
  // Before the fault only what a busy machine can bring about by itself may end a run. After
  // it, the fault's own reason, or one of those that it brought about first. A new period
  // loses nothing and has no reason of its own: a lost cycle reported at once after it (in
  // the first cycles, the frame time moves) is a false alarm, one much later the machine's.
  // PipeWire says at once that it stopped, so that is the only right reason there.
  const bool bBeforeFault = tFault && exit.tAt < *tFault;
  const bool bAtNewPeriod = c.fault == Fault::PERIOD_CHANGED && !bBeforeFault && exit.tAt - *tFault < NEW_PERIOD_SETTLED;
  const bool bPipeWireKilled = bPipeWire && c.fault == Fault::SERVER_KILLED && !bBeforeFault;
  std::vector<std::string> reasons = bBeforeFault ? std::vector<std::string>{} : c.reasons;
  for (const std::string& reason : GetMachineReasons(c.server))
    if (!(bAtNewPeriod && reason == LOST_CYCLE) && !bPipeWireKilled)
      reasons.push_back(reason);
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
  // A new period loses nothing, so nothing must stop the run within a second of it.
  if (tFault && !bBeforeFault && c.fault != Fault::PERIOD_CHANGED) {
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
        FaultCase{"SlowReceiverLosesCycles", Fault::SLOW_RECEIVER, Server::JACKD, 64, {}},
        FaultCase{"ServerKilled", Fault::SERVER_KILLED, Server::JACKD, 1024, {SERVER_STOPPED}},
        FaultCase{"ConnectionRemoved", Fault::CONNECTION_REMOVED, Server::JACKD, 1024, {CONNECTION_REMOVED}},
        FaultCase{"ReceiverKilled", Fault::RECEIVER_KILLED, Server::JACKD, 1024, {CONNECTION_REMOVED, PORT_REMOVED}},
        FaultCase{"PeriodChanged", Fault::PERIOD_CHANGED, Server::JACKD, 1024, {}},
        FaultCase{"SynchronousServerKilled", Fault::SERVER_KILLED, Server::JACKD_SYNCHRONOUS, 64, {SERVER_STOPPED}},
        FaultCase{"SynchronousConnectionRemoved", Fault::CONNECTION_REMOVED, Server::JACKD_SYNCHRONOUS, 64,
                  {CONNECTION_REMOVED}},
        FaultCase{"SynchronousReceiverKilled", Fault::RECEIVER_KILLED, Server::JACKD_SYNCHRONOUS, 64,
                  {CONNECTION_REMOVED, PORT_REMOVED}},
        FaultCase{"SynchronousPeriodChanged", Fault::PERIOD_CHANGED, Server::JACKD_SYNCHRONOUS, 1024, {}},
        FaultCase{"PipeWireClean", Fault::NONE, Server::PIPEWIRE, 0, {}},
        FaultCase{"PipeWireSlowReceiver", Fault::SLOW_RECEIVER, Server::PIPEWIRE, 0, {}},
        FaultCase{"PipeWirePeriodChanged", Fault::PERIOD_CHANGED, Server::PIPEWIRE, 0, {}},
        FaultCase{"PipeWireKilled", Fault::SERVER_KILLED, Server::PIPEWIRE, 0, {PIPEWIRE_STOPPED}},
        FaultCase{"PipeWireConnectionRemoved", Fault::CONNECTION_REMOVED, Server::PIPEWIRE, 0, {CONNECTION_REMOVED}},
        FaultCase{"PipeWireReceiverKilled", Fault::RECEIVER_KILLED, Server::PIPEWIRE, 0,
                  {CONNECTION_REMOVED, PORT_REMOVED}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.pszName); });

}  // namespace
