#include "transmit/sysex_sender.h"

#include "transmit/transfer_schedule.h"
#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

namespace {

constexpr uint8_t STATUS_SYSEX = 0xF0;

// Keeps the first failure with the output's reason for it; true when midiResult is OK.
bool KeepFirstFailure(TransferResult& result, MidiResult midiResult, const MidiOut& midiOut) {
  if (midiResult == MidiResult::OK)
    return true;
  if (result.output == MidiResult::OK) {
    result.output = midiResult;
    result.reason = midiOut.GetFailureReason();
  }
  return false;
}

bool IsStopRequested(const StopRequest& stopRequested) { return stopRequested && stopRequested(); }

// Sleeps until tDue in slices, looking at the output and at stopRequested between them; false,
// with the failure kept or bStopped set, when the output has failed or a stop was asked for
// meanwhile. The last sleep is always the one until tDue, and a stop asked for during it
// still keeps the message back.
bool WaitUntilDue(MidiOut& midiOut, TransferClock& clock, TransferClock::TimePoint tDue,
                  const StopRequest& stopRequested, TransferResult& result) {
  for (;;) {
    if (!KeepFirstFailure(result, midiOut.CheckOutput(), midiOut))
      return false;
    if (IsStopRequested(stopRequested)) {
      result.bStopped = true;
      return false;
    }
    const TransferClock::TimePoint tSliceEnd = clock.Now() + FAULT_CHECK_INTERVAL;
    if (tSliceEnd >= tDue)
      break;
    clock.SleepUntil(tSliceEnd);
  }
  clock.SleepUntil(tDue);
  result.bStopped = IsStopRequested(stopRequested);
  return !result.bStopped;
}

}  // namespace

// Sends each System Exclusive event when it is due and moves the progress bar after each
// event; stops the walk at the output's first failure, since nothing after it could be
// trusted to arrive either.
class CSysExSender::CTrackSender : public CTrackVisitor {
public:
  CTrackSender(CSysExSender& sender, MidiOut& midiOut, TransferClock& clock, const ProgressCallback& onProgress,
               const StopRequest& stopRequested, TransferResult& result)
      : m_sender(sender), m_midiOut(midiOut), m_clock(clock), m_onProgress(onProgress),
        m_stopRequested(stopRequested), m_result(result), m_tStart(clock.Now()),
        m_nTrackLength(sender.m_data.GetTrackWindow(TRANSFER_TRACK).nLength) {}

  bool OnSysEx(const TrackSysExEvent& event) override {
    // The schedule counts from one start time, so a late event does not delay the next.
    return WaitUntilDue(m_midiOut, m_clock, m_tStart + std::chrono::milliseconds(event.nDueMs), m_stopRequested,
                        m_result) &&
           m_sender.SendSysEx(m_midiOut, event, m_result);
  }

  // 100 waits for the output to close without a failure.
  void OnEventDone(uint32_t nNextPos) override {
    m_nProgress = GetTrackProgress(nNextPos, m_nTrackLength);
    m_onProgress(std::min(m_nProgress, 99));
  }

  bool ReachedTheEnd() const { return m_nProgress == 100; }

private:
  CSysExSender& m_sender;
  MidiOut& m_midiOut;
  TransferClock& m_clock;
  const ProgressCallback& m_onProgress;
  const StopRequest& m_stopRequested;
  TransferResult& m_result;
  const TransferClock::TimePoint m_tStart;
  const uint32_t m_nTrackLength;
  int m_nProgress = 0;
};

TransferResult CSysExSender::SendUpgradeData(MidiOut& midiOut, TransferClock& clock,
                                             const ProgressCallback& onProgress, const StopRequest& stopRequested) {
  TransferResult result;
  if (!KeepFirstFailure(result, midiOut.Open(g_nMidiOutDevice), midiOut))
    return result;

  m_nNextBuffer = 0;
  CTrackSender trackSender(*this, midiOut, clock, onProgress, stopRequested, result);
  // Running out of data where the next delta time should start ends the track as well as
  // its end-of-track event does; only a bad event or a failed output leaves part of it unsent.
  const TrackWalkEnd end = WalkTrack(m_data.GetTrack(TRANSFER_TRACK), trackSender).end;
  result.bWholeTrack = end != TrackWalkEnd::BAD_EVENT && end != TrackWalkEnd::STOPPED;

  if (KeepFirstFailure(result, midiOut.Close(), midiOut) && result.output == MidiResult::OK) {
    result.unconfirmed = midiOut.GetUnconfirmedReason();
    if (trackSender.ReachedTheEnd())
      onProgress(100);
  }
  return result;
}

TrackSysExTotals CSysExSender::CountSysEx() const {
  const TransferSchedule schedule = BuildTransferSchedule(m_data);
  return {static_cast<uint32_t>(schedule.messages.size()), schedule.nBytes};
}

bool CSysExSender::SendSysEx(MidiOut& midiOut, const TrackSysExEvent& event, TransferResult& result) {
  const uint8_t* pData = m_data.GetTrack(TRANSFER_TRACK).data() + event.nDataPos;
  uint32_t nRemaining = event.nLength;

  // The file leaves out the F0 that the instrument must receive; it leads the first piece.
  size_t nPiece = std::min<size_t>(nRemaining, SEND_BUFFER_SIZE - 1);
  m_buf[m_nNextBuffer][0] = STATUS_SYSEX;
  std::memcpy(&m_buf[m_nNextBuffer][1], pData, nPiece);
  pData += nPiece;
  nRemaining -= static_cast<uint32_t>(nPiece);
  if (!SendBuffer(midiOut, nPiece + 1, result))
    return false;

  while (nRemaining > 0) {
    nPiece = std::min<size_t>(nRemaining, SEND_BUFFER_SIZE);
    std::memcpy(m_buf[m_nNextBuffer], pData, nPiece);
    pData += nPiece;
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

bool WaitForEndTime(TransferClock& clock, TransferClock::TimePoint tEnd, const StopRequest& stopRequested) {
  const TransferClock::TimePoint tDue = tEnd + std::chrono::seconds(GetEndWaitSeconds());
  // In slices, so that a stop asked for meanwhile is seen within one of them.
  while (clock.Now() < tDue) {
    if (IsStopRequested(stopRequested))
      return false;
    clock.SleepUntil(std::min(tDue, clock.Now() + FAULT_CHECK_INTERVAL));
  }
  return !IsStopRequested(stopRequested);
}

TransferResult TransferThreadProc(CSysExSender& sender, MidiOut& midiOut, TransferClock& clock,
                                  const ProgressCallback& onProgress, const std::function<void()>& goToYesTarget,
                                  const StopRequest& stopRequested) {
  onProgress(0);
  const TransferResult result = sender.SendUpgradeData(midiOut, clock, onProgress, stopRequested);
  if (!result.bStopped && WaitForEndTime(clock, clock.Now(), stopRequested))
    goToYesTarget();
  return result;
}
