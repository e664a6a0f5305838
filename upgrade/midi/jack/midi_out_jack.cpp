// The JACK backend: our own client "upgrade" with one MIDI output port "midi_out", connected
// on Open to the chosen MIDI input of another client. Send() queues pieces in a lock-free
// ring buffer, each with the frame time at which it was handed over, and waits for room when
// the ring is full; the process callback takes them out, at most what the period's port
// buffer holds, and carries the rest to the next period. A piece goes out one period after it
// was handed over, at the frame offset of that moment, not at the start of the next period:
// a constant latency of one period instead of up to a period of jitter in the spacing of the
// messages. The callback also keeps to the MIDI wire rate, since a port bridged to a MIDI
// cable drops what overflows its buffer. The server is never started, and the library's
// messages are silenced: without a server there are simply no JACK outputs.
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
// every byte delivered); see NoteLostCycles. A change of the period or the sample rate moves
// the frame time as well and loses nothing: the cycle after it starts the count afresh.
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
#include "midi_backend.h"
#include "wire_pacer.h"

#include <jack/jack.h>
#include <jack/statistics.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* CLIENT_NAME = "upgrade";
constexpr const char* PORT_NAME = "midi_out";
constexpr size_t RING_SIZE = 4096;
// A process callback that has not run for this long, hundreds of periods, means the server
// has stalled (a synchronous server waits this long for a client that died); short enough
// that a transfer stops within a second of it, long enough for a busy machine's hiccups.
constexpr jack_time_t STALL_LIMIT_US = 500'000;
constexpr auto POLL_INTERVAL = 1ms;

// Each piece sits in the ring as this header followed by its bytes.
struct PieceHeader {
  uint16_t nLength;
  jack_time_t tHandedOver;  // when Send took it, JACK's microseconds
};
static_assert(WirePacer::MAX_PIECE <= UINT16_MAX && sizeof(PieceHeader) + WirePacer::MAX_PIECE < RING_SIZE);

// What can lose bytes while the output is open; the first one noticed is kept.
enum class JackFault : int {
  NONE,
  SERVER_STOPPED,
  CLIENT_DROPPED,      // the server closed our client, for instance for being too slow
  CONNECTION_REMOVED,
  PORT_REMOVED,
  CYCLE_LOST,
  STALLED,
};

void IgnoreMessage(const char*) {}

// The JACK server the library talks to: jackd itself, or PipeWire through its own libjack,
// which a program gets in place of jackd's (pw-jack, or a desktop's library path).
enum class JackServer { JACKD, PIPEWIRE };

// The library cannot change while the program runs, so neither can the answer.
JackServer GetJackServer() {
  static const JackServer server =
      std::strstr(jack_get_version_string(), "PipeWire") ? JackServer::PIPEWIRE : JackServer::JACKD;
  return server;
}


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
    m_nSampleRate = jack_get_sample_rate(m_pClient);
    m_nNewSampleRate.store(m_nSampleRate, std::memory_order_relaxed);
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
      const PieceHeader header{static_cast<uint16_t>(std::min(block.size(), WirePacer::MAX_PIECE)),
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
    if (jack_get_time() - m_tLastCycle.load(std::memory_order_acquire) > STALL_LIMIT_US)
      NoteFault(JackFault::STALLED);
    return m_fault.load(std::memory_order_acquire) == static_cast<int>(JackFault::NONE);
  }

  MidiReason DescribeFault() const {
    const bool bPipeWire = m_server == JackServer::PIPEWIRE;
    switch (static_cast<JackFault>(m_fault.load(std::memory_order_acquire))) {
      case JackFault::SERVER_STOPPED:
        return {bPipeWire ? MidiReasonKind::PIPEWIRE_STOPPED : MidiReasonKind::JACK_SERVER_STOPPED, {}, {}};
      case JackFault::CLIENT_DROPPED:
        return {bPipeWire ? MidiReasonKind::PIPEWIRE_CLIENT_DROPPED : MidiReasonKind::JACK_CLIENT_DROPPED, {}, {}};
      case JackFault::CONNECTION_REMOVED:
        return {MidiReasonKind::CONNECTION_REMOVED, m_target, {}};
      case JackFault::PORT_REMOVED:
        return {MidiReasonKind::JACK_PORT_REMOVED, m_target, {}};
      case JackFault::CYCLE_LOST:
        // Only jackd reports lost cycles (see NoteLostCycles).
        return {MidiReasonKind::JACK_CYCLE_LOST, {}, {}};
      case JackFault::STALLED:
        return {bPipeWire ? MidiReasonKind::PIPEWIRE_STALLED : MidiReasonKind::JACK_STALLED, {}, {}};
      case JackFault::NONE:
        break;
    }
    return {};
  }

private:
  static int OnProcess(jack_nframes_t nFrames, void* pArg) {
    static_cast<JackSession*>(pArg)->Process(nFrames);
    return 0;
  }

  static void OnShutdown(jack_status_t code, const char*, void* pArg) {
    static_cast<JackSession*>(pArg)->NoteFault((code & JackClientZombie) ? JackFault::CLIENT_DROPPED
                                                                           : JackFault::SERVER_STOPPED);
  }

  static void OnPlainShutdown(void* pArg) { static_cast<JackSession*>(pArg)->NoteFault(JackFault::SERVER_STOPPED); }

  // The frame time of the next cycle may jump or go back; NoteLostCycles starts afresh there.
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
      pThis->NoteFault(JackFault::CONNECTION_REMOVED);
  }

  static void OnPortRegistration(jack_port_id_t port, int nRegister, void* pArg) {
    auto* pThis = static_cast<JackSession*>(pArg);
    if (!nRegister && jack_port_by_id(pThis->m_pClient, port) == pThis->m_pTargetPort)
      pThis->NoteFault(JackFault::PORT_REMOVED);
  }

  // Called from JACK's threads too: keeps the first fault only.
  void NoteFault(JackFault fault) {
    int nNone = static_cast<int>(JackFault::NONE);
    m_fault.compare_exchange_strong(nNone, static_cast<int>(fault), std::memory_order_acq_rel);
  }

  // Runs in JACK's real-time thread: no locks, no allocation.
  void Process(jack_nframes_t nFrames) {
    FollowSampleRate();
    NoteLostCycles(nFrames);
    void* pBuffer = jack_port_get_buffer(m_pPort, nFrames);
    jack_midi_clear_buffer(pBuffer);
    if (!m_bConnected.load(std::memory_order_relaxed) && jack_port_connected(m_pPort) > 0)
      m_bConnected.store(true, std::memory_order_release);
    // Once something may have been lost, nothing more goes out: the transfer stops there.
    if (m_fault.load(std::memory_order_relaxed) == static_cast<int>(JackFault::NONE))
      WritePieces(pBuffer, nFrames, m_tLastCycle.load(std::memory_order_relaxed));
    m_nFramesAtRate += nFrames;
    m_nCycles.fetch_add(1, std::memory_order_release);
  }

  // The pacer's clock counts on in microseconds across a change of the sample rate.
  void FollowSampleRate() {
    const jack_nframes_t nRate = m_nNewSampleRate.load(std::memory_order_acquire);
    if (nRate == m_nSampleRate || nRate == 0)
      return;
    m_tRateChanged += FramesToMicros(m_nFramesAtRate);
    m_nFramesAtRate = 0;
    m_nSampleRate = nRate;
  }

  // Microseconds on the pacer's clock at nOffset frames into this period.
  uint64_t GetPacerMicros(jack_nframes_t nOffset) const {
    return m_tRateChanged + FramesToMicros(m_nFramesAtRate + nOffset);
  }

  // A cycle that comes far too late was held up by the server, and a frame time that jumps
  // over cycles means the graph ran without us: either time, what we wrote may not have
  // reached the receiver. Before the first byte reached our port nothing could be lost: the
  // bytes were waiting in the ring.
  //
  // jackd's xrun notice comes both for a client that was late for its cycle (in an
  // asynchronous server that client loses what it should have received) and for the
  // server's own driver waking late (which loses nothing, though the frame time then jumps
  // ahead by the periods it overslept). Only the driver's lateness raises the server's
  // largest delay, and it does so before the cycle it delays: counting here the cycles that
  // find it raised (and setting it back), every notice beyond that count came from a late
  // client, and a jump in the frame time of a cycle the driver did not delay means the graph
  // ran without us. A new period or sample rate moves the frame time too (back, or on by a
  // period), so the first cycle after one is not compared with the last.
  //
  // PipeWire gives no delay figure and no notice of other clients, and its frame time jumps
  // whenever its driver is late: nothing here tells a lost cycle from a harmless one, so only
  // a stall counts there.
  void NoteLostCycles(jack_nframes_t nFrames) {
    const jack_time_t tCycle = jack_get_time();
    const jack_nframes_t nCycleStart = jack_last_frame_time(m_pClient);
    const uint64_t nGraphChanges = m_nGraphChanges.load(std::memory_order_acquire);
    const bool bNewGraph = nGraphChanges != m_nGraphChangesSeen || nFrames != m_nLastCycleFrames;
    m_nGraphChangesSeen = nGraphChanges;
    const bool bDriverLate = jack_get_max_delayed_usecs(m_pClient) > 0.0f;
    if (bDriverLate) {
      jack_reset_max_delayed_usecs(m_pClient);
      ++m_nDriverLateCycles;
    }
    const bool bFramesSkipped =
        !bDriverLate && !bNewGraph && nCycleStart != m_nLastCycleStart + m_nLastCycleFrames;
    const int64_t nLateClients =
        static_cast<int64_t>(m_nXrunNotices.load(std::memory_order_acquire)) - static_cast<int64_t>(m_nDriverLateCycles);
    if (m_nBytesWritten.load(std::memory_order_relaxed) > 0) {
      if (tCycle - m_tLastCycle.load(std::memory_order_relaxed) > STALL_LIMIT_US)
        NoteFault(JackFault::STALLED);
      else if (m_server == JackServer::JACKD && (bFramesSkipped || nLateClients > m_nLateClientsBefore))
        NoteFault(JackFault::CYCLE_LOST);
    } else {
      m_nLateClientsBefore = std::max(m_nLateClientsBefore, nLateClients);
    }
    m_tLastCycle.store(tCycle, std::memory_order_release);
    m_nLastCycleStart = nCycleStart;
    m_nLastCycleFrames = nFrames;
  }

  void WritePieces(void* pBuffer, jack_nframes_t nFrames, jack_time_t tCycle) {
    uint64_t nWritten = 0;
    jack_nframes_t nOffset = 0;  // events must not go back in time within a period
    for (;;) {
      if (m_nPieceLeft == 0 && !StartPiece(nFrames, tCycle, nOffset))
        break;
      const size_t nChunk = std::min<size_t>(m_nPieceLeft, jack_midi_max_event_size(pBuffer));
      jack_midi_data_t* pData = nChunk > 0 ? jack_midi_event_reserve(pBuffer, nOffset, nChunk) : nullptr;
      if (!pData)
        break;  // the port buffer is full; the rest of the piece waits for the next period
      jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(pData), nChunk);
      m_nPieceLeft -= nChunk;
      m_pacer.AddSent(GetPacerMicros(nOffset), nChunk);
      nWritten += nChunk;
    }
    m_nBytesWritten.fetch_add(nWritten, std::memory_order_release);
  }

  // Takes the next piece out of the ring when all of it is there, it is due within this
  // period (which began at tCycle), and the wire has room for it by then; nOffset becomes
  // the frame it goes out at.
  bool StartPiece(jack_nframes_t nFrames, jack_time_t tCycle, jack_nframes_t& nOffset) {
    PieceHeader header;
    const size_t nAvailable = jack_ringbuffer_read_space(m_pRing);
    if (nAvailable < sizeof header)
      return false;
    jack_ringbuffer_peek(m_pRing, reinterpret_cast<char*>(&header), sizeof header);
    if (nAvailable < sizeof header + header.nLength)
      return false;
    // Due one period after it was handed over: a piece handed over during the last period
    // goes out at the same offset in this one; one that waited longer goes out at once. The
    // times are the clock's, not frame times: a server without real-time rights runs its
    // cycles late, and its frame time then runs behind the clock.
    const auto tDue = static_cast<int64_t>(header.tHandedOver + FramesToMicros(nFrames));
    const int64_t nDueOffset = SignedMicrosToFrames(tDue - static_cast<int64_t>(tCycle));
    const uint64_t tReady = m_pacer.GetReadyTime(header.nLength);
    const uint64_t tPeriodStart = GetPacerMicros(0);
    const int64_t nReadyOffset = tReady > tPeriodStart ? MicrosToFrames(tReady - tPeriodStart) : 0;
    const int64_t nAt = std::max({int64_t{nOffset}, nDueOffset, nReadyOffset});
    if (nAt >= nFrames)
      return false;
    jack_ringbuffer_read_advance(m_pRing, sizeof header);
    m_nPieceLeft = header.nLength;
    nOffset = static_cast<jack_nframes_t>(nAt);
    return true;
  }

  uint64_t FramesToMicros(uint64_t nFrames) const { return nFrames * 1'000'000 / m_nSampleRate; }
  int64_t MicrosToFrames(uint64_t tMicros) const {
    return static_cast<int64_t>((tMicros * m_nSampleRate + 999'999) / 1'000'000);
  }
  int64_t SignedMicrosToFrames(int64_t tMicros) const {
    return tMicros < 0 ? -1 : MicrosToFrames(static_cast<uint64_t>(tMicros));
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
  jack_nframes_t m_nSampleRate = 48000;
  uint64_t m_nBytesQueued = 0;  // sender's side only

  // Owned by the process callback while the client is active.
  WirePacer m_pacer;
  uint64_t m_tRateChanged = 0;   // the pacer's clock, microseconds, at the last change of the sample rate
  uint64_t m_nFramesAtRate = 0;  // frames since then
  size_t m_nPieceLeft = 0;    // bytes of the current piece still in the ring
  jack_nframes_t m_nLastCycleStart = 0;   // the frame time of the last cycle
  jack_nframes_t m_nLastCycleFrames = 0;  // and its length
  uint64_t m_nDriverLateCycles = 0;       // cycles the server's driver started late
  int64_t m_nLateClientsBefore = 0;       // late clients before our first byte, which cost nothing
  uint64_t m_nGraphChangesSeen = 0;       // m_nGraphChanges at the last cycle

  std::atomic<uint64_t> m_nBytesWritten{0};
  std::atomic<uint64_t> m_nCycles{0};
  std::atomic<jack_time_t> m_tLastCycle{0};  // when the process callback last ran, JACK's microseconds
  std::atomic<uint64_t> m_nXrunNotices{0};
  std::atomic<uint64_t> m_nGraphChanges{0};          // new periods and sample rates
  std::atomic<jack_nframes_t> m_nNewSampleRate{0};
  std::atomic<int> m_fault{0};               // a JackFault
  std::atomic<bool> m_bConnected{false};     // the connection is in the graph the callback runs in
};

class JackBackend final : public MidiBackend {
public:
  ~JackBackend() override { Close(); }

  // Names the server as well: the same port names mean different promises (see above).
  const char* GetServiceName() const override {
    return GetJackServer() == JackServer::PIPEWIRE ? "JACK (PipeWire)" : "JACK (jackd)";
  }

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

  MidiReason GetUnconfirmedReason() const override {
    if (GetJackServer() == JackServer::JACKD)
      return {};
    return {MidiReasonKind::PIPEWIRE_UNCONFIRMED, {}, {}};
  }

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
