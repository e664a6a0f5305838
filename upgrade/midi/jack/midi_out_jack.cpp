// The JACK backend: our own client "upgrade" with one MIDI output port "midi_out", connected
// on Open to the chosen MIDI input of another client. Send() queues pieces in a lock-free
// ring buffer, each with the time at which it was handed over, and waits for room when the
// ring is full; the process callback hands the ring and the period's port buffer to
// JackPeriodWriter (jack_cycle_logic.h), which decides what goes out when, at the MIDI wire
// rate, and what carries over to the next period. The server is never started, and the
// library's messages are silenced: without a server there are simply no JACK outputs.
//
// Bytes can still be lost after they left our port: cycles the server drops (an asynchronous
// server does so when a client is late), the server going away, the connection or the chosen
// port being removed. The backend notices each of these while the output is open, and a
// process callback that stops being called, and from then on Send, Close and CheckOutput
// fail with the reason. Until then it does what keeps bytes from being lost: nothing is
// written before the connection is live, a piece waits in the ring instead of being dropped,
// nothing more is written once a fault is known, and Close returns only after the receiving
// client has had its cycles. A server that has stalled or died can keep jack_client_close
// waiting for seconds, so after a fault the client is closed on a thread of its own and the
// failure is reported at once.
//
// A lost cycle shows in two ways: the frame time jumps over cycles the graph ran without us,
// or the server's xrun notice comes for a late client. The notice alone is not enough: the
// server sends the same one for its own driver waking late, which loses nothing (hundreds of
// times a transfer on a dummy server without real-time rights, synchronous or not, with
// every byte delivered); JackCycleWatch tells them apart. A change of the period or the sample
// rate moves the frame time as well and loses nothing: the cycle after it starts the count
// afresh.
//
// The same library interface is offered by PipeWire, which most Linux desktops run in place of
// jackd; which one answers shows in the library's version string. PipeWire reports another
// client's lateness to nobody (no xrun notice, no jump in the frame time, no delay figure: a
// receiver that misses cycles loses what they carried, unseen by the sender), and its frame
// time jumps when its driver is late, which loses nothing. So on PipeWire neither is taken for
// a lost cycle, and the output says that it cannot confirm delivery (GetUnconfirmedReason); the
// faults it does report (server gone, connection or port removed, no cycles) still stop a
// transfer at once. PipeWire's libjack calls only the plain shutdown callback, jackd's the
// one with the reason when it is set, so both are set.
#include "jack/jack_cycle_logic.h"
#include "midi_backend.h"

#include <jack/jack.h>
#include <jack/statistics.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace {

using namespace std::chrono_literals;

constexpr const char* CLIENT_NAME = "upgrade";
constexpr const char* PORT_NAME = "midi_out";
constexpr size_t RING_SIZE = 4096;
constexpr auto POLL_INTERVAL = 1ms;
static_assert(sizeof(JackPieceHeader) + WirePacer::MAX_PIECE < RING_SIZE);
static_assert(std::is_same_v<jack_time_t, uint64_t> && std::is_same_v<jack_nframes_t, uint32_t>);

void IgnoreMessage(const char*) {}

// The library cannot change while the program runs, so neither can the answer.
JackServer GetJackServer() {
  static const JackServer server = IdentifyJackServer(jack_get_version_string());
  return server;
}

// The reading end of a session's ring.
class RingReader final : public JackPieceRing {
public:
  explicit RingReader(jack_ringbuffer_t* pRing) : m_pRing(pRing) {}
  size_t GetReadSpace() override { return jack_ringbuffer_read_space(m_pRing); }
  void Peek(std::span<uint8_t> bytes) override {
    jack_ringbuffer_peek(m_pRing, reinterpret_cast<char*>(bytes.data()), bytes.size());
  }
  void Read(std::span<uint8_t> bytes) override {
    jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(bytes.data()), bytes.size());
  }
  void Skip(size_t nBytes) override { jack_ringbuffer_read_advance(m_pRing, nBytes); }

private:
  jack_ringbuffer_t* const m_pRing;
};

// The MIDI buffer of our port for one period.
class PortBuffer final : public JackPortBuffer {
public:
  explicit PortBuffer(void* pBuffer) : m_pBuffer(pBuffer) {}
  size_t GetMaxEventSize() override { return jack_midi_max_event_size(m_pBuffer); }
  uint8_t* Reserve(uint32_t nOffset, size_t nBytes) override {
    return jack_midi_event_reserve(m_pBuffer, nOffset, nBytes);
  }

private:
  void* const m_pBuffer;
};


jack_client_t* OpenClient() {
  jack_set_error_function(IgnoreMessage);
  jack_set_info_function(IgnoreMessage);
  jack_status_t status;
  return jack_client_open(CLIENT_NAME, JackNoStartServer, &status);
}

// One open output: our client, its port and ring, and what its process callback and JACK's
// notifications share with the sending thread. JACK's callbacks get the session, not the
// backend, so that a session closed in the background never touches the next one.
class JackSession {
public:
  explicit JackSession(std::string target) : m_target(std::move(target)) {}

  ~JackSession() {
    if (m_pClient)
      jack_client_close(m_pClient);  // also deactivates and unregisters the port
    if (m_pRing)
      jack_ringbuffer_free(m_pRing);
  }

  // Opens the client, connects its port to the target and waits until the connection is
  // live: what is written before then reaches nobody. NONE on success, else the reason.
  MidiReason Start() {
    m_pClient = OpenClient();
    if (!m_pClient)
      return {MidiReasonKind::JACK_NO_SERVER, {}, {}};
    const jack_nframes_t nSampleRate = jack_get_sample_rate(m_pClient);
    m_writer.emplace(nSampleRate);
    m_nNewSampleRate.store(nSampleRate, std::memory_order_relaxed);
    m_pPort = jack_port_register(m_pClient, PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    m_pTargetPort = jack_port_by_name(m_pClient, m_target.c_str());
    m_pRing = jack_ringbuffer_create(RING_SIZE);
    if (!m_pTargetPort)
      return {MidiReasonKind::JACK_PORT_GONE, m_target, {}};
    if (!m_pPort || !m_pRing || jack_set_process_callback(m_pClient, OnProcess, this) != 0 ||
        jack_set_xrun_callback(m_pClient, OnXrun, this) != 0 ||
        jack_set_port_connect_callback(m_pClient, OnPortConnect, this) != 0 ||
        jack_set_port_registration_callback(m_pClient, OnPortRegistration, this) != 0 ||
        jack_set_buffer_size_callback(m_pClient, OnGraphChange, this) != 0 ||
        jack_set_sample_rate_callback(m_pClient, OnSampleRate, this) != 0)
      return {MidiReasonKind::JACK_CLIENT_REFUSED, {}, {}};
    jack_on_info_shutdown(m_pClient, OnShutdown, this);
    jack_on_shutdown(m_pClient, OnPlainShutdown, this);
    m_tLastCycle.store(jack_get_time(), std::memory_order_release);
    if (jack_activate(m_pClient) != 0)
      return {MidiReasonKind::JACK_ACTIVATE_REFUSED, {}, {}};
    // A new connection takes effect some periods after jack_connect returns.
    if (jack_connect(m_pClient, jack_port_name(m_pPort), m_target.c_str()) != 0)
      return {MidiReasonKind::CONNECT_FAILED, m_target, {}};
    if (!WaitUntil([&] { return m_bConnected.load(std::memory_order_acquire); }))
      return DescribeFault();
    return {};
  }

  bool Queue(std::span<const uint8_t> block) {
    if (!IsHealthy())
      return false;
    while (!block.empty()) {
      const JackPieceHeader header{static_cast<uint16_t>(std::min(block.size(), WirePacer::MAX_PIECE)),
                                   jack_get_time()};
      if (!WaitUntil([&] { return jack_ringbuffer_write_space(m_pRing) >= sizeof header + header.nLength; }))
        return false;
      // The callback takes a piece only once all of it is there, so two writes are safe.
      jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(&header), sizeof header);
      jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(block.data()), header.nLength);
      m_nBytesQueued += header.nLength;
      block = block.subspan(header.nLength);
    }
    return true;
  }

  // Waits until everything queued has been written and the receiving client has had two
  // more cycles to read the last of it; false when something may have been lost.
  bool Drain() {
    if (!WaitUntil([&] { return m_nBytesWritten.load(std::memory_order_acquire) == m_nBytesQueued; }))
      return false;
    const uint64_t nCycle = m_nCycles.load(std::memory_order_acquire);
    return WaitUntil([&] { return m_nCycles.load(std::memory_order_acquire) >= nCycle + 2; });
  }

  // True while nothing that can lose bytes has happened; notes a stalled server.
  bool IsHealthy() {
    if (IsJackStalled(jack_get_time(), m_tLastCycle.load(std::memory_order_acquire)))
      m_fault.Note(JackFault::STALLED);
    return m_fault.IsClear();
  }

  MidiReason DescribeFault() const { return DescribeJackFault(m_fault.Get(), m_server, m_target); }

private:
  static int OnProcess(jack_nframes_t nFrames, void* pArg) {
    static_cast<JackSession*>(pArg)->Process(nFrames);
    return 0;
  }

  static void OnShutdown(jack_status_t code, const char*, void* pArg) {
    static_cast<JackSession*>(pArg)->m_fault.Note(GetShutdownFault((code & JackClientZombie) != 0));
  }

  static void OnPlainShutdown(void* pArg) {
    static_cast<JackSession*>(pArg)->m_fault.Note(GetShutdownFault(false));
  }

  // The frame time of the next cycle may jump or go back; JackCycleWatch starts afresh there.
  static int OnGraphChange(jack_nframes_t, void* pArg) {
    static_cast<JackSession*>(pArg)->m_nGraphChanges.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  static int OnSampleRate(jack_nframes_t nRate, void* pArg) {
    auto* pThis = static_cast<JackSession*>(pArg);
    pThis->m_nNewSampleRate.store(nRate, std::memory_order_release);
    return OnGraphChange(nRate, pArg);
  }

  // Counted only: the process callback tells which notices came from a late client.
  static int OnXrun(void* pArg) {
    static_cast<JackSession*>(pArg)->m_nXrunNotices.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  static void OnPortConnect(jack_port_id_t a, jack_port_id_t b, int nConnect, void* pArg) {
    auto* pThis = static_cast<JackSession*>(pArg);
    if (nConnect)
      return;
    const jack_port_t* pA = jack_port_by_id(pThis->m_pClient, a);
    const jack_port_t* pB = jack_port_by_id(pThis->m_pClient, b);
    if ((pA == pThis->m_pPort && pB == pThis->m_pTargetPort) || (pA == pThis->m_pTargetPort && pB == pThis->m_pPort))
      pThis->m_fault.Note(JackFault::CONNECTION_REMOVED);
  }

  static void OnPortRegistration(jack_port_id_t port, int nRegister, void* pArg) {
    auto* pThis = static_cast<JackSession*>(pArg);
    if (!nRegister && jack_port_by_id(pThis->m_pClient, port) == pThis->m_pTargetPort)
      pThis->m_fault.Note(JackFault::PORT_REMOVED);
  }

  // Runs in JACK's real-time thread: no locks, no allocation.
  void Process(jack_nframes_t nFrames) {
    m_writer->FollowSampleRate(m_nNewSampleRate.load(std::memory_order_acquire));
    NoteLostCycles(nFrames);
    void* pBuffer = jack_port_get_buffer(m_pPort, nFrames);
    jack_midi_clear_buffer(pBuffer);
    if (!m_bConnected.load(std::memory_order_relaxed) && jack_port_connected(m_pPort) > 0)
      m_bConnected.store(true, std::memory_order_release);
    // Once something may have been lost, nothing more goes out: the transfer stops there.
    if (m_fault.IsClear()) {
      RingReader ring(m_pRing);
      PortBuffer buffer(pBuffer);
      const uint64_t nWritten =
          m_writer->WritePeriod(ring, buffer, nFrames, m_tLastCycle.load(std::memory_order_relaxed));
      m_nBytesWritten.fetch_add(nWritten, std::memory_order_release);
    }
    m_writer->EndPeriod(nFrames);
    m_nCycles.fetch_add(1, std::memory_order_release);
  }

  // Tells the cycle watch what the server says about this cycle, setting back the server's
  // largest delay that it reads as the driver's lateness.
  void NoteLostCycles(jack_nframes_t nFrames) {
    JackCycle cycle{};
    cycle.tStart = jack_get_time();
    cycle.nStartFrame = jack_last_frame_time(m_pClient);
    cycle.nFrames = nFrames;
    cycle.nGraphChanges = m_nGraphChanges.load(std::memory_order_acquire);
    cycle.bDriverLate = jack_get_max_delayed_usecs(m_pClient) > 0.0f;
    if (cycle.bDriverLate)
      jack_reset_max_delayed_usecs(m_pClient);
    cycle.nXrunNotices = m_nXrunNotices.load(std::memory_order_acquire);
    cycle.bBytesWritten = m_nBytesWritten.load(std::memory_order_relaxed) > 0;
    cycle.tLastCycle = m_tLastCycle.load(std::memory_order_relaxed);
    if (const JackFault fault = m_watch.OnCycle(cycle); fault != JackFault::NONE)
      m_fault.Note(fault);
    m_tLastCycle.store(cycle.tStart, std::memory_order_release);
  }

  // Polls until the condition holds; false as soon as a fault is known.
  template <typename Condition>
  bool WaitUntil(Condition condition) {
    for (;;) {
      if (!IsHealthy())
        return false;
      if (condition())
        return true;
      std::this_thread::sleep_for(POLL_INTERVAL);
    }
  }

  const std::string m_target;  // the full name of the chosen port
  const JackServer m_server = GetJackServer();
  jack_client_t* m_pClient = nullptr;
  jack_port_t* m_pPort = nullptr;
  jack_port_t* m_pTargetPort = nullptr;
  jack_ringbuffer_t* m_pRing = nullptr;
  uint64_t m_nBytesQueued = 0;  // sender's side only

  // Owned by the process callback while the client is active.
  std::optional<JackPeriodWriter> m_writer;  // made once the sample rate is known
  JackCycleWatch m_watch{m_server};

  std::atomic<uint64_t> m_nBytesWritten{0};
  std::atomic<uint64_t> m_nCycles{0};
  std::atomic<jack_time_t> m_tLastCycle{0};  // when the process callback last ran, JACK's microseconds
  std::atomic<uint64_t> m_nXrunNotices{0};
  std::atomic<uint64_t> m_nGraphChanges{0};          // new periods and sample rates
  std::atomic<jack_nframes_t> m_nNewSampleRate{0};
  JackFaultLatch m_fault;
  std::atomic<bool> m_bConnected{false};     // the connection is in the graph the callback runs in
};

class JackBackend final : public MidiBackend {
public:
  ~JackBackend() override { Close(); }

  // Names the server as well: the same port names mean different promises (see above).
  const char* GetServiceName() const override { return GetJackServiceName(GetJackServer()); }

  std::vector<std::string> ListOutputs() override {
    m_outputs.clear();
    jack_client_t* pClient = OpenClient();
    if (!pClient)
      return {};
    // This client has no ports of its own, so every MIDI input listed belongs to another.
    if (const char** ppszPorts = jack_get_ports(pClient, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
      for (const char** pp = ppszPorts; *pp; ++pp)
        m_outputs.emplace_back(*pp);
      jack_free(ppszPorts);
    }
    jack_client_close(pClient);
    return m_outputs;
  }

  MidiResult Open(size_t nIndex) override {
    if (m_pSession)
      return MidiResult::BUSY;
    m_failureReason = {};
    if (nIndex >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    m_pSession = std::make_unique<JackSession>(m_outputs[nIndex]);
    m_failureReason = m_pSession->Start();
    if (m_failureReason.kind == MidiReasonKind::NONE)
      return MidiResult::OK;
    Release();
    return MidiResult::OPEN_FAILED;
  }

  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind) override {
    // A JACK MIDI event carries raw bytes, so both kinds of block travel alike.
    if (!m_pSession)
      return MidiResult::NOT_OPEN;
    return m_pSession->Queue(block) ? MidiResult::OK : Fail();
  }

  MidiResult Close() override {
    if (!m_pSession)
      return MidiResult::OK;
    const MidiResult result = m_pSession->Drain() ? MidiResult::OK : Fail();
    Release();
    return result;
  }

  MidiResult CheckOutput() override {
    if (!m_pSession)
      return MidiResult::NOT_OPEN;
    return m_pSession->IsHealthy() ? MidiResult::OK : Fail();
  }

  MidiReason GetFailureReason() const override { return m_failureReason; }

  MidiReason GetUnconfirmedReason() const override { return GetJackUnconfirmedReason(GetJackServer()); }

private:
  MidiResult Fail() {
    m_failureReason = m_pSession->DescribeFault();
    return MidiResult::SEND_FAILED;
  }

  // A session without a fault closes here; after a fault the server may keep the close
  // waiting for seconds, so it finishes on a thread of its own.
  void Release() {
    if (m_pSession && !m_pSession->IsHealthy())
      std::thread([pSession = std::move(m_pSession)] {}).detach();
    m_pSession.reset();
  }

  std::vector<std::string> m_outputs;  // full JACK port names
  std::unique_ptr<JackSession> m_pSession;
  MidiReason m_failureReason;
};

}  // namespace


std::unique_ptr<MidiBackend> CreateJackBackend() {
  return std::make_unique<JackBackend>();
}
