#include "jack/jack_cycle_logic.h"

#include <algorithm>

static_assert(std::atomic<JackFault>::is_always_lock_free);

JackServer IdentifyJackServer(std::string_view version) {
  return version.find("PipeWire") != std::string_view::npos ? JackServer::PIPEWIRE : JackServer::JACKD;
}

const char* GetJackServiceName(JackServer server) {
  return server == JackServer::PIPEWIRE ? "JACK (PipeWire)" : "JACK (jackd)";
}

MidiReason GetJackUnconfirmedReason(JackServer server) {
  if (server == JackServer::JACKD)
    return {};
  return {MidiReasonKind::PIPEWIRE_UNCONFIRMED, {}, {}};
}

JackFault GetShutdownFault(bool bClientDropped) {
  return bClientDropped ? JackFault::CLIENT_DROPPED : JackFault::SERVER_STOPPED;
}

void JackFaultLatch::Note(JackFault fault) {
  JackFault none = JackFault::NONE;
  m_fault.compare_exchange_strong(none, fault, std::memory_order_acq_rel);
}

MidiReason DescribeJackFault(JackFault fault, JackServer server, const std::string& target) {
  const bool bPipeWire = server == JackServer::PIPEWIRE;
  switch (fault) {
    case JackFault::SERVER_STOPPED:
      return {bPipeWire ? MidiReasonKind::PIPEWIRE_STOPPED : MidiReasonKind::JACK_SERVER_STOPPED, {}, {}};
    case JackFault::CLIENT_DROPPED:
      return {bPipeWire ? MidiReasonKind::PIPEWIRE_CLIENT_DROPPED : MidiReasonKind::JACK_CLIENT_DROPPED, {}, {}};
    case JackFault::CONNECTION_REMOVED:
      return {MidiReasonKind::CONNECTION_REMOVED, target, {}};
    case JackFault::PORT_REMOVED:
      return {MidiReasonKind::JACK_PORT_REMOVED, target, {}};
    case JackFault::CYCLE_LOST:
      // Only jackd reports lost cycles (see JackCycleWatch).
      return {MidiReasonKind::JACK_CYCLE_LOST, {}, {}};
    case JackFault::STALLED:
      return {bPipeWire ? MidiReasonKind::PIPEWIRE_STALLED : MidiReasonKind::JACK_STALLED, {}, {}};
    case JackFault::NONE:
      break;
  }
  return {};
}

bool IsJackStalled(uint64_t tNow, uint64_t tLastCycle) {
  return tNow - tLastCycle > JACK_STALL_LIMIT_US;
}

JackFault JackCycleWatch::OnCycle(const JackCycle& cycle) {
  const bool bNewGraph = cycle.nGraphChanges != m_nGraphChangesSeen || cycle.nFrames != m_nLastCycleFrames;
  m_nGraphChangesSeen = cycle.nGraphChanges;
  if (cycle.bDriverLate)
    ++m_nDriverLateCycles;
  const bool bFramesSkipped =
      !cycle.bDriverLate && !bNewGraph && cycle.nStartFrame != m_nLastCycleStart + m_nLastCycleFrames;
  const int64_t nLateClients = static_cast<int64_t>(cycle.nXrunNotices) - static_cast<int64_t>(m_nDriverLateCycles);
  JackFault fault = JackFault::NONE;
  if (cycle.bBytesWritten) {
    if (IsJackStalled(cycle.tStart, cycle.tLastCycle))
      fault = JackFault::STALLED;
    else if (m_server == JackServer::JACKD && (bFramesSkipped || nLateClients > m_nLateClientsBefore))
      fault = JackFault::CYCLE_LOST;
  } else {
    m_nLateClientsBefore = std::max(m_nLateClientsBefore, nLateClients);
  }
  m_nLastCycleStart = cycle.nStartFrame;
  m_nLastCycleFrames = cycle.nFrames;
  return fault;
}

void JackPeriodWriter::FollowSampleRate(uint32_t nRate) {
  if (nRate == m_nSampleRate || nRate == 0)
    return;
  m_tRateChanged += FramesToMicros(m_nFramesAtRate);
  m_nFramesAtRate = 0;
  m_nSampleRate = nRate;
}

uint64_t JackPeriodWriter::WritePeriod(JackPieceRing& ring, JackPortBuffer& buffer, uint32_t nFrames,
                                       uint64_t tCycle) {
  uint64_t nWritten = 0;
  uint32_t nOffset = 0;  // events must not go back in time within a period
  for (;;) {
    if (m_nPieceLeft == 0 && !StartPiece(ring, nFrames, tCycle, nOffset))
      break;
    const size_t nChunk = std::min(m_nPieceLeft, buffer.GetMaxEventSize());
    uint8_t* pData = nChunk > 0 ? buffer.Reserve(nOffset, nChunk) : nullptr;
    if (!pData)
      break;  // the port buffer is full; the rest of the piece waits for the next period
    ring.Read({pData, nChunk});
    m_nPieceLeft -= nChunk;
    m_pacer.AddSent(GetPacerMicros(nOffset), nChunk);
    nWritten += nChunk;
  }
  return nWritten;
}

bool JackPeriodWriter::StartPiece(JackPieceRing& ring, uint32_t nFrames, uint64_t tCycle, uint32_t& nOffset) {
  JackPieceHeader header{};
  const size_t nAvailable = ring.GetReadSpace();
  if (nAvailable < sizeof header)
    return false;
  ring.Peek({reinterpret_cast<uint8_t*>(&header), sizeof header});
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
  ring.Skip(sizeof header);
  m_nPieceLeft = header.nLength;
  nOffset = static_cast<uint32_t>(nAt);
  return true;
}

uint64_t JackPeriodWriter::GetPacerMicros(uint32_t nOffset) const {
  return m_tRateChanged + FramesToMicros(m_nFramesAtRate + nOffset);
}

uint64_t JackPeriodWriter::FramesToMicros(uint64_t nFrames) const {
  return nFrames * 1'000'000 / m_nSampleRate;
}

int64_t JackPeriodWriter::MicrosToFrames(uint64_t tMicros) const {
  return static_cast<int64_t>((tMicros * m_nSampleRate + 999'999) / 1'000'000);
}

int64_t JackPeriodWriter::SignedMicrosToFrames(int64_t tMicros) const {
  return tMicros < 0 ? -1 : MicrosToFrames(static_cast<uint64_t>(tMicros));
}
