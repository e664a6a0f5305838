#include "midi/sysex_sender.h"

#include "midi/midi_device_list.h"
#include "setup/upgrade_config.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

CSysExSender g_upgradeData;

namespace {

constexpr int TRACK = 0;  // only the first track is sent

constexpr uint8_t STATUS_SYSEX = 0xF0;
constexpr uint8_t STATUS_META = 0xFF;
constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr uint8_t META_SET_TEMPO = 0x51;
constexpr uint8_t META_TIME_SIGNATURE = 0x58;

constexpr uint32_t DEFAULT_TEMPO = 500000;  // microseconds per quarter note
constexpr uint32_t DEFAULT_CLOCKS = 24;     // MIDI clocks per metronome click

// The song time of nTicks in milliseconds. The whole tick count is scaled by the current
// tempo and clocks, so a later tempo or time signature moves every later event. The product
// needs 64 bits: ticks are 32 bits, the tempo 24.
uint32_t GetDueMilliseconds(uint32_t nTicks, uint32_t nTempo, uint32_t nClocks) {
  return static_cast<uint32_t>(uint64_t{nTicks} * nTempo / (uint64_t{nClocks} * 4000));
}

// Keeps the first failure with the output's words for it; true when midiResult is OK.
bool KeepFirstFailure(TransferResult& result, MidiResult midiResult, const MidiOut& midiOut) {
  if (midiResult == MidiResult::OK)
    return true;
  if (result.output == MidiResult::OK) {
    result.output = midiResult;
    result.reason = midiOut.GetFailureReason();
  }
  return false;
}

// Sleeps until tDue in slices, looking at the output between them; false, with the failure
// kept, when the output has failed meanwhile. The last sleep is always the one until tDue.
bool WaitUntilDue(MidiOut& midiOut, TransferClock& clock, TransferClock::TimePoint tDue, TransferResult& result) {
  for (;;) {
    if (!KeepFirstFailure(result, midiOut.CheckOutput(), midiOut))
      return false;
    const TransferClock::TimePoint tSliceEnd = clock.Now() + FAULT_CHECK_INTERVAL;
    if (tSliceEnd >= tDue)
      break;
    clock.SleepUntil(tSliceEnd);
  }
  clock.SleepUntil(tDue);
  return true;
}

// The bar's position after the event that ends at byte nPos of the track.
int GetTrackProgress(uint32_t nPos, uint32_t nTrackLength) {
  return static_cast<int>(uint64_t{nPos} * 100 / nTrackLength);
}

}  // namespace

TransferResult CSysExSender::SendUpgradeData(MidiOut& midiOut, TransferClock& clock,
                                             const ProgressCallback& onProgress) {
  TransferResult result;
  if (!KeepFirstFailure(result, midiOut.Open(g_nMidiOutDevice), midiOut))
    return result;

  const uint32_t nTrackLength = m_tracks[TRACK].nLength;
  const uint8_t* pTrack = m_pImage.get() + m_tracks[TRACK].nOffset;
  uint32_t nPos = TRACK_EVENTS_START;
  uint8_t runningStatus = 0;
  uint32_t nTicks = 0;
  uint32_t nTempo = DEFAULT_TEMPO;
  uint32_t nClocks = DEFAULT_CLOCKS;
  m_nNextBuffer = 0;
  m_nStatus = DATA_BUSY;
  const TransferClock::TimePoint tStart = clock.Now();
  bool bBadEvent = false;
  bool bOutputFailed = false;
  int nProgress = 0;

  while (m_nStatus == DATA_BUSY) {
    nTicks += ReadVarLen(nPos, TRACK);  // every event's delta time counts, sent or not
    if (m_nStatus != DATA_BUSY || nPos >= nTrackLength)
      break;
    // Running status carries over to every kind of event, meta and System Exclusive too.
    if (pTrack[nPos] & 0x80)
      runningStatus = ReadByte(nPos, TRACK);
    const uint32_t nNext = nPos + EventDataLength(runningStatus, nPos, TRACK);
    if (m_nStatus != DATA_BUSY) {
      bBadEvent = true;  // a status of no known size, or an event running past the track
      break;
    }

    // Meta and System Exclusive events are acted on; channel messages and F7 escapes are skipped.
    if (runningStatus == STATUS_META) {
      const uint8_t type = ReadByte(nPos, TRACK);
      if (type == META_END_OF_TRACK) {
        m_nStatus = DATA_OK;
      } else if (type == META_SET_TEMPO) {
        nPos += 1;  // length
        nTempo = ReadUInt24(nPos, TRACK);
      } else if (type == META_TIME_SIGNATURE) {
        nPos += 3;  // length, numerator, denominator
        // Clocks of 0 would leave no time base at all; the previous value stays.
        if (const uint8_t clocks = ReadByte(nPos, TRACK); clocks != 0)
          nClocks = clocks;
      }
    } else if (runningStatus == STATUS_SYSEX) {
      // The schedule counts from one start time, so a late event does not delay the next.
      const auto tDue = tStart + std::chrono::milliseconds(GetDueMilliseconds(nTicks, nTempo, nClocks));
      if (!WaitUntilDue(midiOut, clock, tDue, result) || !SendSysEx(midiOut, nPos, result)) {
        bOutputFailed = true;  // whatever follows could not be trusted to arrive either
        break;
      }
    }
    bBadEvent = m_nStatus == DATA_BAD_FORMAT;  // a meta event too short for its type

    nPos = nNext;
    // 100 waits for the output to close without a failure.
    nProgress = GetTrackProgress(nPos, nTrackLength);
    onProgress(std::min(nProgress, 99));
  }
  // Running out of data where the next delta time should start ends the track as well as
  // its end-of-track event does; only a bad event or a failed output leaves part of it unsent.
  result.bWholeTrack = !bBadEvent && !bOutputFailed;

  if (KeepFirstFailure(result, midiOut.Close(), midiOut) && result.output == MidiResult::OK && nProgress == 100)
    onProgress(100);
  return result;
}

bool CSysExSender::SendSysEx(MidiOut& midiOut, uint32_t& nPos, TransferResult& result) {
  uint32_t nRemaining = ReadVarLen(nPos, TRACK);  // the data after F0, F7 included
  const uint8_t* pTrack = m_pImage.get() + m_tracks[TRACK].nOffset;

  // The file leaves out the F0 that the instrument must receive; it leads the first piece.
  size_t nPiece = std::min<size_t>(nRemaining, SEND_BUFFER_SIZE - 1);
  m_buf[m_nNextBuffer][0] = STATUS_SYSEX;
  std::memcpy(&m_buf[m_nNextBuffer][1], pTrack + nPos, nPiece);
  nPos += static_cast<uint32_t>(nPiece);
  nRemaining -= static_cast<uint32_t>(nPiece);
  if (!SendBuffer(midiOut, nPiece + 1, result))
    return false;

  while (nRemaining > 0) {
    nPiece = std::min<size_t>(nRemaining, SEND_BUFFER_SIZE);
    std::memcpy(m_buf[m_nNextBuffer], pTrack + nPos, nPiece);
    nPos += static_cast<uint32_t>(nPiece);
    nRemaining -= static_cast<uint32_t>(nPiece);
    if (!SendBuffer(midiOut, nPiece, result))
      return false;
  }
  ++result.nMessages;
  return true;
}

bool CSysExSender::SendBuffer(MidiOut& midiOut, size_t nLength, TransferResult& result) {
  const MidiResult sent =
      midiOut.Send(std::span<const uint8_t>(m_buf[m_nNextBuffer], nLength), MidiBlockKind::SYSEX_PIECE);
  m_nNextBuffer = (m_nNextBuffer + 1) % SEND_BUFFER_COUNT;
  if (!KeepFirstFailure(result, sent, midiOut))
    return false;
  result.nBytes += nLength;
  return true;
}

void WaitForEndTime(TransferClock& clock, TransferClock::TimePoint tEnd) {
  clock.SleepUntil(tEnd + std::chrono::seconds(GetEndWaitSeconds()));
}

TransferResult TransferThreadProc(CSysExSender& sender, MidiOut& midiOut, TransferClock& clock,
                                  const ProgressCallback& onProgress, const std::function<void()>& goToYesTarget) {
  onProgress(0);
  const TransferResult result = sender.SendUpgradeData(midiOut, clock, onProgress);
  WaitForEndTime(clock, clock.Now());
  goToYesTarget();
  return result;
}
