// The JACK backend: our own client "upgrade" with one MIDI output port "midi_out", connected
// on Open to the chosen MIDI input of another client. Send() queues pieces in a lock-free
// ring buffer and waits for room when it is full; the process callback takes them out, at
// most what the period's port buffer holds, and carries the rest to the next period. The
// callback also keeps to the MIDI wire rate, since a port bridged to a MIDI cable drops what
// overflows its buffer. The server is never started, and the library's messages are silenced:
// without a server there are simply no JACK outputs.
#include "midi_backend.h"
#include "wire_pacer.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr const char* CLIENT_NAME = "upgrade";
constexpr const char* PORT_NAME = "midi_out";
constexpr size_t RING_SIZE = 4096;
// A process callback that has not run for this long means the server no longer serves us.
constexpr auto STALL_LIMIT = std::chrono::seconds(2);
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1);

// Each piece sits in the ring as its length followed by its bytes.
using PieceLength = uint16_t;
static_assert(WirePacer::MAX_PIECE <= UINT16_MAX && sizeof(PieceLength) + WirePacer::MAX_PIECE < RING_SIZE);

void IgnoreMessage(const char*) {}

jack_client_t* OpenClient() {
  jack_set_error_function(IgnoreMessage);
  jack_set_info_function(IgnoreMessage);
  jack_status_t status;
  return jack_client_open(CLIENT_NAME, JackNoStartServer, &status);
}

class JackBackend final : public MidiBackend {
public:
  ~JackBackend() override { Close(); }

  const char* GetServiceName() const override { return "JACK"; }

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
    if (m_pClient)
      return MidiResult::BUSY;
    if (nIndex >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    m_pClient = OpenClient();
    if (!m_pClient)
      return MidiResult::OPEN_FAILED;
    ResetTransfer();
    m_nSampleRate = jack_get_sample_rate(m_pClient);
    m_pPort = jack_port_register(m_pClient, PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    m_pRing = jack_ringbuffer_create(RING_SIZE);
    if (!m_pPort || !m_pRing || jack_set_process_callback(m_pClient, OnProcess, this) != 0) {
      Release();
      return MidiResult::OPEN_FAILED;
    }
    jack_on_shutdown(m_pClient, OnShutdown, this);
    // A new connection takes effect some periods after jack_connect returns; what is written
    // before then reaches nobody, so Open returns once the process callback sees it.
    if (jack_activate(m_pClient) != 0 ||
        jack_connect(m_pClient, jack_port_name(m_pPort), m_outputs[nIndex].c_str()) != 0 ||
        !WaitUntil([&] { return m_bConnected.load(std::memory_order_acquire); })) {
      Release();
      return MidiResult::OPEN_FAILED;
    }
    return MidiResult::OK;
  }

  MidiResult Send(std::span<const uint8_t> block) override {
    if (!m_pClient)
      return MidiResult::NOT_OPEN;
    while (!block.empty()) {
      const PieceLength nLength = static_cast<PieceLength>(std::min(block.size(), WirePacer::MAX_PIECE));
      if (!WaitUntil([&] { return jack_ringbuffer_write_space(m_pRing) >= sizeof nLength + nLength; }))
        return MidiResult::SEND_FAILED;
      // The callback takes a piece only once all of it is there, so two writes are safe.
      jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(&nLength), sizeof nLength);
      jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(block.data()), nLength);
      m_nBytesQueued += nLength;
      block = block.subspan(nLength);
    }
    return MidiResult::OK;
  }

  MidiResult Close() override {
    if (!m_pClient)
      return MidiResult::OK;
    // Everything is out of the ring once the callback has written as many bytes as were
    // queued; two more periods let the receiving client read the last of them.
    bool bAllLeft = WaitUntil([&] { return m_nBytesWritten.load(std::memory_order_acquire) == m_nBytesQueued; });
    const uint64_t nCycle = m_nCycles.load(std::memory_order_acquire);
    bAllLeft = bAllLeft && WaitUntil([&] { return m_nCycles.load(std::memory_order_acquire) >= nCycle + 2; });
    Release();
    return bAllLeft ? MidiResult::OK : MidiResult::SEND_FAILED;
  }

private:
  static int OnProcess(jack_nframes_t nFrames, void* pArg) {
    static_cast<JackBackend*>(pArg)->Process(nFrames);
    return 0;
  }

  static void OnShutdown(void* pArg) {
    static_cast<JackBackend*>(pArg)->m_bServerGone.store(true, std::memory_order_release);
  }

  // Runs in JACK's real-time thread: no locks, no allocation.
  void Process(jack_nframes_t nFrames) {
    void* pBuffer = jack_port_get_buffer(m_pPort, nFrames);
    jack_midi_clear_buffer(pBuffer);
    if (!m_bConnected.load(std::memory_order_relaxed) && jack_port_connected(m_pPort) > 0)
      m_bConnected.store(true, std::memory_order_release);
    const uint64_t tNow = m_nFrameTime * 1'000'000 / m_nSampleRate;
    uint64_t nWritten = 0;
    for (;;) {
      if (m_nPieceLeft == 0 && !StartPiece(tNow))
        break;
      const size_t nChunk = std::min<size_t>(m_nPieceLeft, jack_midi_max_event_size(pBuffer));
      jack_midi_data_t* pData = nChunk > 0 ? jack_midi_event_reserve(pBuffer, 0, nChunk) : nullptr;
      if (!pData)
        break;  // the port buffer is full; the rest of the piece waits for the next period
      jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(pData), nChunk);
      m_nPieceLeft -= nChunk;
      m_pacer.AddSent(tNow, nChunk);
      nWritten += nChunk;
    }
    m_nFrameTime += nFrames;
    m_nBytesWritten.fetch_add(nWritten, std::memory_order_release);
    m_nCycles.fetch_add(1, std::memory_order_release);
  }

  // Takes the next piece out of the ring when all of it is there and the wire has room for it.
  bool StartPiece(uint64_t tNow) {
    PieceLength nLength;
    const size_t nAvailable = jack_ringbuffer_read_space(m_pRing);
    if (nAvailable < sizeof nLength)
      return false;
    jack_ringbuffer_peek(m_pRing, reinterpret_cast<char*>(&nLength), sizeof nLength);
    if (nAvailable < sizeof nLength + nLength || m_pacer.GetReadyTime(nLength) > tNow)
      return false;
    jack_ringbuffer_read_advance(m_pRing, sizeof nLength);
    m_nPieceLeft = nLength;
    return true;
  }

  // Polls until the condition holds; false when the server went away or stopped calling us.
  template <typename Condition>
  bool WaitUntil(Condition condition) {
    uint64_t nLastCycle = m_nCycles.load(std::memory_order_acquire);
    auto tLastCycle = std::chrono::steady_clock::now();
    while (!condition()) {
      if (m_bServerGone.load(std::memory_order_acquire))
        return false;
      std::this_thread::sleep_for(POLL_INTERVAL);
      const uint64_t nCycle = m_nCycles.load(std::memory_order_acquire);
      const auto tNow = std::chrono::steady_clock::now();
      if (nCycle != nLastCycle) {
        nLastCycle = nCycle;
        tLastCycle = tNow;
      } else if (tNow - tLastCycle > STALL_LIMIT) {
        return false;
      }
    }
    return true;
  }

  void ResetTransfer() {
    m_pacer = WirePacer();
    m_nFrameTime = 0;
    m_nPieceLeft = 0;
    m_nBytesQueued = 0;
    m_nBytesWritten.store(0);
    m_nCycles.store(0);
    m_bServerGone.store(false);
    m_bConnected.store(false);
  }

  void Release() {
    if (m_pClient)
      jack_client_close(m_pClient);  // also deactivates and unregisters the port
    m_pClient = nullptr;
    m_pPort = nullptr;
    if (m_pRing)
      jack_ringbuffer_free(m_pRing);
    m_pRing = nullptr;
  }

  std::vector<std::string> m_outputs;  // full JACK port names
  jack_client_t* m_pClient = nullptr;
  jack_port_t* m_pPort = nullptr;
  jack_ringbuffer_t* m_pRing = nullptr;
  jack_nframes_t m_nSampleRate = 48000;
  uint64_t m_nBytesQueued = 0;  // sender's side only

  // Owned by the process callback while the client is active.
  WirePacer m_pacer;
  uint64_t m_nFrameTime = 0;  // frames since activation, the pacer's clock
  size_t m_nPieceLeft = 0;    // bytes of the current piece still in the ring

  std::atomic<uint64_t> m_nBytesWritten{0};
  std::atomic<uint64_t> m_nCycles{0};
  std::atomic<bool> m_bServerGone{false};
  std::atomic<bool> m_bConnected{false};  // the connection is in the graph the callback runs in
};

}  // namespace

std::unique_ptr<MidiBackend> CreateJackBackend() {
  return std::make_unique<JackBackend>();
}
