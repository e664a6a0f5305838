// The ALSA sequencer backend: our own client "upgrade" with one port "midi_out", connected to
// the chosen port by subscription. Blocks that the caller marks as System Exclusive data go
// out as raw SysEx events; other messages are parsed into typed events. Events are delivered directly, paced
// to the MIDI wire rate by SeqPacedWriter, because the kernel drops what overflows a MIDI
// port's output buffer.
#include "alsa_seq_logic.h"
#include "midi_backend.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

constexpr const char* SEQ_DEVICE = "/dev/snd/seq";
constexpr unsigned WANTED_CAPS = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned MIDI_PORT_TYPES =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;

class SteadyClock final : public SeqClock {
public:
  uint64_t GetMicros() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  }
  void SleepUntil(uint64_t tMicros) override {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(tMicros)));
  }
};

// What the sequencer reports about its ports, for BuildSeqOutputList.
std::vector<SeqPortInfo> QueryPorts(snd_seq_t* pSeq) {
  std::vector<SeqPortInfo> ports;
  snd_seq_client_info_t* pClientInfo = nullptr;
  snd_seq_port_info_t* pPortInfo = nullptr;
  if (snd_seq_client_info_malloc(&pClientInfo) < 0)
    return ports;
  if (snd_seq_port_info_malloc(&pPortInfo) < 0) {
    snd_seq_client_info_free(pClientInfo);
    return ports;
  }
  snd_seq_client_info_set_client(pClientInfo, -1);
  while (snd_seq_query_next_client(pSeq, pClientInfo) >= 0) {
    const int nClient = snd_seq_client_info_get_client(pClientInfo);
    const char* pszClientName = snd_seq_client_info_get_name(pClientInfo);
    snd_seq_port_info_set_client(pPortInfo, nClient);
    snd_seq_port_info_set_port(pPortInfo, -1);
    while (snd_seq_query_next_port(pSeq, pPortInfo) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(pPortInfo);
      const unsigned type = snd_seq_port_info_get_type(pPortInfo);
      const char* pszPortName = snd_seq_port_info_get_name(pPortInfo);
      ports.push_back({nClient, snd_seq_port_info_get_port(pPortInfo),
                       pszClientName ? std::optional<std::string>(pszClientName) : std::nullopt,
                       pszPortName ? pszPortName : "",
                       (caps & WANTED_CAPS) == WANTED_CAPS && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT) &&
                           (type & MIDI_PORT_TYPES) != 0});
    }
  }
  snd_seq_port_info_free(pPortInfo);
  snd_seq_client_info_free(pClientInfo);
  return ports;
}

class AlsaBackend final : public MidiBackend, private SeqEventSink {
public:
  ~AlsaBackend() override { Close(); }

  const char* GetServiceName() const override { return "ALSA"; }

  std::vector<std::string> ListOutputs() override {
    m_outputs.clear();
    // Without the device the library would print its own complaint on opening.
    if (access(SEQ_DEVICE, R_OK | W_OK) != 0)
      return {};
    snd_seq_t* pSeq = nullptr;
    if (snd_seq_open(&pSeq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
      return {};
    m_outputs = BuildSeqOutputList(QueryPorts(pSeq));
    snd_seq_close(pSeq);
    std::vector<std::string> names;
    for (const SeqOutput& output : m_outputs)
      names.push_back(output.name);
    return names;
  }

  MidiResult Open(size_t nIndex) override {
    if (m_pSeq)
      return MidiResult::BUSY;
    m_failureReason.clear();
    if (nIndex >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    if (const int nError = snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_OUTPUT, 0); nError < 0) {
      m_pSeq = nullptr;
      m_failureReason = std::string("the ALSA sequencer cannot be opened: ") + snd_strerror(nError);
      return MidiResult::OPEN_FAILED;
    }
    snd_seq_set_client_name(m_pSeq, "upgrade");
    m_nPort = snd_seq_create_simple_port(m_pSeq, "midi_out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    const SeqOutput& target = m_outputs[nIndex];
    if (m_nPort < 0 || snd_seq_connect_to(m_pSeq, m_nPort, target.nClient, target.nPort) < 0 ||
        snd_midi_event_new(ENCODER_BUFFER_SIZE, &m_pEncoder) < 0) {
      // Most often the port went away after it was listed.
      m_failureReason = "cannot connect to " + target.name;
      Release();
      return MidiResult::OPEN_FAILED;
    }
    m_writer.emplace(static_cast<SeqEventSink&>(*this), m_clock);
    return MidiResult::OK;
  }

  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    if (!m_writer)
      return MidiResult::NOT_OPEN;
    return m_writer->Send(block, kind) ? MidiResult::OK : MidiResult::SEND_FAILED;
  }

  MidiResult Close() override {
    if (m_writer)
      m_writer->WaitUntilDrained();
    Release();
    return MidiResult::OK;
  }

  // Events are delivered directly, so a failure shows at the Send that meets it.
  MidiResult CheckOutput() override { return m_writer ? MidiResult::OK : MidiResult::NOT_OPEN; }

  std::string GetFailureReason() const override { return m_failureReason; }

private:
  static constexpr size_t ENCODER_BUFFER_SIZE = 16;  // enough for any message but System Exclusive

  bool WriteEvent(std::span<const uint8_t> piece, MidiBlockKind kind) override {
    snd_seq_event_t ev;
    if (kind == MidiBlockKind::SYSEX_PIECE) {
      snd_seq_ev_clear(&ev);
      snd_seq_ev_set_sysex(&ev, piece.size(), const_cast<uint8_t*>(piece.data()));
      return OutputDirect(ev);
    }
    snd_midi_event_reset_encode(m_pEncoder);
    for (uint8_t byte : piece) {
      snd_seq_ev_clear(&ev);
      const int nDone = snd_midi_event_encode_byte(m_pEncoder, byte, &ev);
      if (nDone < 0 || (nDone == 1 && !OutputDirect(ev)))
        return false;
    }
    return true;
  }

  bool OutputDirect(snd_seq_event_t& ev) {
    snd_seq_ev_set_source(&ev, m_nPort);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    const int nResult = snd_seq_event_output_direct(m_pSeq, &ev);
    if (nResult < 0)
      m_failureReason = std::string("the ALSA sequencer refused an event: ") + snd_strerror(nResult);
    return nResult >= 0;
  }

  void Release() {
    m_writer.reset();
    if (m_pEncoder)
      snd_midi_event_free(m_pEncoder);
    m_pEncoder = nullptr;
    if (m_pSeq)
      snd_seq_close(m_pSeq);
    m_pSeq = nullptr;
    m_nPort = -1;
  }

  std::vector<SeqOutput> m_outputs;
  snd_seq_t* m_pSeq = nullptr;
  int m_nPort = -1;
  snd_midi_event_t* m_pEncoder = nullptr;
  SteadyClock m_clock;
  std::optional<SeqPacedWriter> m_writer;
  std::string m_failureReason;
};

}  // namespace

std::unique_ptr<MidiBackend> CreateAlsaBackend() {
  return std::make_unique<AlsaBackend>();
}
