#include "alsa/alsa_seq_logic.h"

#include <algorithm>
#include <tuple>

std::vector<SeqOutput> BuildSeqOutputList(std::vector<SeqPortInfo> ports) {
  std::sort(ports.begin(), ports.end(), [](const SeqPortInfo& a, const SeqPortInfo& b) {
    return std::tie(a.nClient, a.nPort) < std::tie(b.nClient, b.nPort);
  });
  std::vector<SeqOutput> outputs;
  for (const SeqPortInfo& info : ports) {
    if (!info.bAcceptsMidi || !info.clientName || info.clientName->empty() ||
        info.portName.empty())
      continue;
    std::string name = info.portName.starts_with(*info.clientName) ? info.portName
                                                                    : *info.clientName + ": " + info.portName;
    name += " (" + std::to_string(info.nClient) + ":" + std::to_string(info.nPort) + ")";
    outputs.push_back({info.nClient, info.nPort, std::move(name)});
  }
  return outputs;
}

bool SeqPacedWriter::Send(std::span<const uint8_t> block, MidiBlockKind kind) {
  while (!block.empty()) {
    std::span<const uint8_t> piece = block.first(std::min(block.size(), WirePacer::MAX_PIECE));
    const uint64_t tReady = m_pacer.GetReadyTime(piece.size());
    if (m_clock.GetMicros() < tReady)
      m_clock.SleepUntil(tReady);
    if (!m_sink.WriteEvent(piece, kind))
      return false;
    m_pacer.AddSent(m_clock.GetMicros(), piece.size());
    block = block.subspan(piece.size());
  }
  return true;
}

void SeqPacedWriter::WaitUntilDrained() {
  const uint64_t tDrained = m_pacer.GetDrainedTime();
  if (m_clock.GetMicros() < tDrained)
    m_clock.SleepUntil(tDrained);
}

void SeqOutputWatch::OnClientExit(int nClient) {
  if (nClient == m_destination.nClient)
    Note(SeqFault::DESTINATION_GONE);
}

void SeqOutputWatch::OnPortExit(SeqAddress port) {
  if (port == m_destination)
    Note(SeqFault::DESTINATION_GONE);
}

void SeqOutputWatch::OnUnsubscribed(SeqAddress sender, SeqAddress dest) {
  if (sender == m_source && dest == m_destination)
    Note(SeqFault::CONNECTION_REMOVED);
}

void SeqOutputWatch::OnEventRefused(std::string reason) {
  if (m_fault < SeqFault::EVENT_REFUSED)
    m_refusal = std::move(reason);
  Note(SeqFault::EVENT_REFUSED);
}

void SeqOutputWatch::OnNoticesLost() {
  Note(SeqFault::NOTICES_LOST);
}

void SeqOutputWatch::Note(SeqFault fault) {
  m_fault = std::max(m_fault, fault);
}

MidiReason SeqOutputWatch::DescribeFault() const {
  switch (m_fault) {
    case SeqFault::NOTICES_LOST:
      return {MidiReasonKind::ALSA_NOTICES_LOST, m_destinationName, {}};
    case SeqFault::EVENT_REFUSED:
      return {MidiReasonKind::ALSA_EVENT_REFUSED, m_destinationName, m_refusal};
    case SeqFault::CONNECTION_REMOVED:
      return {MidiReasonKind::CONNECTION_REMOVED, m_destinationName, {}};
    case SeqFault::DESTINATION_GONE:
      return {MidiReasonKind::INTERFACE_REMOVED, m_destinationName, {}};
    case SeqFault::NONE:
      break;
  }
  return {};
}
