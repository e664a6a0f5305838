// The ALSA sequencer backend: our own client "upgrade" with one port "midi_out", connected to
// the chosen port by subscription, so that the connection shows wherever connections are
// shown and the port of a raw MIDI device opens its device for us. Each event is addressed
// to the chosen port itself, not to our port's subscribers: an event sent to the subscribers
// of a connection that is gone finds none and vanishes without a word, while one addressed
// to a port that has left is refused.
//
// What can lose MIDI between two sends shows in the sequencer's announcements, which a
// private port of ours receives: the chosen port or its client leaving (an interface
// unplugged, a card removed) and our connection being removed. They are read before every
// event, whenever the transmitter looks at the output while it waits, and once the last byte
// has left; from the first such fault on, and from an event the sequencer refuses, Send,
// Close and CheckOutput fail with the reason, and nothing more is sent.
//
// Blocks that the caller marks as System Exclusive data go out as raw SysEx events; other
// messages are parsed into typed events. Events are delivered directly, paced to the MIDI
// wire rate by SeqPacedWriter, because the kernel drops what overflows a MIDI port's output
// buffer.
#include "alsa/alsa_seq_logic.h"
#include "midi_backend.h"
#include "steady_clock.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

constexpr const char* SEQ_DEVICE = "/dev/snd/seq";
constexpr unsigned WANTED_CAPS = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned MIDI_PORT_TYPES =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;

class SteadyClock final : public SeqClock {
public:
  uint64_t GetMicros() override { return toolkit::GetSteadyMicros(); }
  void SleepUntil(uint64_t tMicros) override { toolkit::SleepUntilSteadyMicros(tMicros); }
};

SeqPortInfo DescribePort(snd_seq_client_info_t* pClientInfo, snd_seq_port_info_t* pPortInfo) {
  const char* pszClientName = snd_seq_client_info_get_name(pClientInfo);
  const char* pszPortName = snd_seq_port_info_get_name(pPortInfo);
  const unsigned caps = snd_seq_port_info_get_capability(pPortInfo);
  const unsigned type = snd_seq_port_info_get_type(pPortInfo);
  return {snd_seq_client_info_get_client(pClientInfo), snd_seq_port_info_get_port(pPortInfo),
          pszClientName ? std::optional<std::string>(pszClientName) : std::nullopt, pszPortName ? pszPortName : "",
          (caps & WANTED_CAPS) == WANTED_CAPS && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT) &&
              (type & MIDI_PORT_TYPES) != 0};
}

// The sequencer's client and port records, held for one query.
class SeqInfo {
public:
  SeqInfo() {
    if (snd_seq_client_info_malloc(&m_pClient) < 0)
      m_pClient = nullptr;
    if (snd_seq_port_info_malloc(&m_pPort) < 0)
      m_pPort = nullptr;
  }
  ~SeqInfo() {
    if (m_pPort)
      snd_seq_port_info_free(m_pPort);
    if (m_pClient)
      snd_seq_client_info_free(m_pClient);
  }
  SeqInfo(const SeqInfo&) = delete;
  SeqInfo& operator=(const SeqInfo&) = delete;

  bool IsValid() const { return m_pClient && m_pPort; }
  snd_seq_client_info_t* m_pClient = nullptr;
  snd_seq_port_info_t* m_pPort = nullptr;
};

// What the sequencer reports about its ports, for BuildSeqOutputList.
std::vector<SeqPortInfo> QueryPorts(snd_seq_t* pSeq) {
  std::vector<SeqPortInfo> ports;
  SeqInfo info;
  if (!info.IsValid())
    return ports;
  snd_seq_client_info_set_client(info.m_pClient, -1);
  while (snd_seq_query_next_client(pSeq, info.m_pClient) >= 0) {
    snd_seq_port_info_set_client(info.m_pPort, snd_seq_client_info_get_client(info.m_pClient));
    snd_seq_port_info_set_port(info.m_pPort, -1);
    while (snd_seq_query_next_port(pSeq, info.m_pPort) >= 0)
      ports.push_back(DescribePort(info.m_pClient, info.m_pPort));
  }
  return ports;
}

// The output at this address as the sequencer reports it now, or nothing when the port is
// not there or takes no MIDI.
std::optional<SeqOutput> QueryOutput(snd_seq_t* pSeq, int nClient, int nPort) {
  SeqInfo info;
  if (!info.IsValid() || snd_seq_get_any_client_info(pSeq, nClient, info.m_pClient) < 0 ||
      snd_seq_get_any_port_info(pSeq, nClient, nPort, info.m_pPort) < 0)
    return std::nullopt;
  std::vector<SeqOutput> outputs = BuildSeqOutputList({DescribePort(info.m_pClient, info.m_pPort)});
  if (outputs.empty())
    return std::nullopt;
  return outputs.front();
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
    m_failureReason = {};
    if (nIndex >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    // Input too: the announcements come in as events.
    if (const int nError = snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, 0); nError < 0) {
      m_pSeq = nullptr;
      m_failureReason = {MidiReasonKind::ALSA_SEQUENCER_UNAVAILABLE, {}, snd_strerror(nError)};
      return MidiResult::OPEN_FAILED;
    }
    m_failureReason = Connect(m_outputs[nIndex]);
    if (m_failureReason.kind != MidiReasonKind::NONE) {
      Release();
      return MidiResult::OPEN_FAILED;
    }
    m_writer.emplace(static_cast<SeqEventSink&>(*this), m_clock);
    return MidiResult::OK;
  }

  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    if (!m_writer)
      return MidiResult::NOT_OPEN;
    return m_writer->Send(block, kind) ? MidiResult::OK : Fail();
  }

  MidiResult Close() override {
    if (!m_writer)
      return MidiResult::OK;
    MidiResult result = MidiResult::OK;
    if (IsHealthy())
      m_writer->WaitUntilDrained();
    // What left the wire before a fault is noticed here arrived; anything after may not have.
    if (!IsHealthy())
      result = Fail();
    Release();
    return result;
  }

  MidiResult CheckOutput() override {
    if (!m_writer)
      return MidiResult::NOT_OPEN;
    return IsHealthy() ? MidiResult::OK : Fail();
  }

  MidiReason GetFailureReason() const override { return m_failureReason; }

private:
  static constexpr size_t ENCODER_BUFFER_SIZE = 16;  // enough for any message but System Exclusive
  static constexpr int MAX_POLL_DESCRIPTORS = 4;

  // Creates our ports, starts watching the announcements and connects to the target; NONE
  // on success, else the reason.
  MidiReason Connect(const SeqOutput& target) {
    snd_seq_set_client_name(m_pSeq, "upgrade");
    m_nPort = snd_seq_create_simple_port(m_pSeq, "midi_out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // A port that only our own client may connect to, so that no other program lists it.
    const int nNoticePort = snd_seq_create_simple_port(m_pSeq, "notices", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                       SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_nPort < 0 || nNoticePort < 0 || snd_midi_event_new(ENCODER_BUFFER_SIZE, &m_pEncoder) < 0 ||
        snd_seq_connect_from(m_pSeq, nNoticePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
      return {MidiReasonKind::ALSA_CLIENT_REFUSED, {}, {}};
    // From here on a removal is announced; until here the port must still be the one listed,
    // not gone, and not another device that has since taken its address.
    const std::optional<SeqOutput> now = QueryOutput(m_pSeq, target.nClient, target.nPort);
    if (!now || now->name != target.name)
      return {MidiReasonKind::ALSA_PORT_GONE, target.name, {}};
    if (snd_seq_connect_to(m_pSeq, m_nPort, target.nClient, target.nPort) < 0)
      return {MidiReasonKind::CONNECT_FAILED, target.name, {}};
    m_destination = {target.nClient, target.nPort};
    m_watch.emplace(SeqAddress{snd_seq_client_id(m_pSeq), m_nPort}, m_destination, target.name);
    return {};
  }

  // Reads what has been announced so far; true while nothing has been noticed that may lose
  // bytes.
  bool IsHealthy() {
    ReadNotices();
    return m_watch->GetFault() == SeqFault::NONE;
  }

  MidiResult Fail() {
    m_failureReason = m_watch->DescribeFault();
    return MidiResult::SEND_FAILED;
  }

  // Takes every announcement that has arrived, without waiting for one.
  void ReadNotices() {
    pollfd fds[MAX_POLL_DESCRIPTORS];
    const int nFds = snd_seq_poll_descriptors(m_pSeq, fds, MAX_POLL_DESCRIPTORS, POLLIN);
    for (;;) {
      if (snd_seq_event_input_pending(m_pSeq, 0) == 0 && !HasInput(fds, nFds))
        break;
      snd_seq_event_t* pEvent = nullptr;
      const int nResult = snd_seq_event_input(m_pSeq, &pEvent);
      if (nResult == -ENOSPC) {
        m_watch->OnNoticesLost();
        continue;
      }
      if (nResult < 0 || !pEvent)
        break;
      TakeNotice(*pEvent);
    }
    // Our connection goes first when the destination leaves; tell which of them it was.
    if (m_watch->GetFault() == SeqFault::CONNECTION_REMOVED)
      CheckDestination();
  }

  static bool HasInput(pollfd* fds, int nFds) {
    if (nFds <= 0 || poll(fds, static_cast<nfds_t>(nFds), 0) <= 0)
      return false;
    for (int i = 0; i < nFds; ++i)
      if (fds[i].revents & POLLIN)
        return true;
    return false;
  }

  void TakeNotice(const snd_seq_event_t& event) {
    switch (event.type) {
      case SND_SEQ_EVENT_CLIENT_EXIT:
        m_watch->OnClientExit(event.data.addr.client);
        break;
      case SND_SEQ_EVENT_PORT_EXIT:
        m_watch->OnPortExit({event.data.addr.client, event.data.addr.port});
        break;
      case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
        m_watch->OnUnsubscribed({event.data.connect.sender.client, event.data.connect.sender.port},
                                {event.data.connect.dest.client, event.data.connect.dest.port});
        break;
      default:
        break;
    }
  }

  // Asks the sequencer whether the destination and our connection to it are still there:
  // a refusal or a removed connection may come before the announcement of its cause.
  void CheckDestination() {
    if (!QueryOutput(m_pSeq, m_destination.nClient, m_destination.nPort)) {
      m_watch->OnPortExit(m_destination);
      return;
    }
    snd_seq_port_subscribe_t* pSubscription = nullptr;
    if (snd_seq_port_subscribe_malloc(&pSubscription) < 0)
      return;
    const snd_seq_addr_t sender{static_cast<unsigned char>(snd_seq_client_id(m_pSeq)),
                                static_cast<unsigned char>(m_nPort)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(m_destination.nClient),
                              static_cast<unsigned char>(m_destination.nPort)};
    snd_seq_port_subscribe_set_sender(pSubscription, &sender);
    snd_seq_port_subscribe_set_dest(pSubscription, &dest);
    if (snd_seq_get_port_subscription(m_pSeq, pSubscription) < 0)
      m_watch->OnUnsubscribed({sender.client, sender.port}, m_destination);
    snd_seq_port_subscribe_free(pSubscription);
  }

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
    if (!IsHealthy())
      return false;
    snd_seq_ev_set_source(&ev, m_nPort);
    snd_seq_ev_set_dest(&ev, m_destination.nClient, m_destination.nPort);
    snd_seq_ev_set_direct(&ev);
    const int nResult = snd_seq_event_output_direct(m_pSeq, &ev);
    if (nResult >= 0)
      return true;
    m_watch->OnEventRefused(snd_strerror(nResult));
    ReadNotices();
    CheckDestination();
    return false;
  }

  void Release() {
    m_writer.reset();
    m_watch.reset();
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
  SeqAddress m_destination{};
  std::optional<SeqOutputWatch> m_watch;
  snd_midi_event_t* m_pEncoder = nullptr;
  SteadyClock m_clock;
  std::optional<SeqPacedWriter> m_writer;
  MidiReason m_failureReason;
};

}  // namespace

std::unique_ptr<MidiBackend> CreateAlsaBackend() {
  return std::make_unique<AlsaBackend>();
}
