// The transmitter: walks the first track of the loaded upgrade data (WalkTrack) and sends
// each System Exclusive message to the chosen MIDI output when it is due, in pieces of at most 512 bytes
// taken in turn from sixteen send buffers. The song time follows the track's set-tempo and
// time-signature events. TransferThreadProc is the body of the wizard's transmission thread;
// the wizard hands it callbacks for the progress bar and for moving on, so nothing here
// knows about windows.
#pragma once

#include "midi/midi_out.h"
#include "transmit/transfer_clock.h"
#include "model/track_walker.h"
#include "model/upgrade_data.h"

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <functional>
#include <string>

constexpr int SEND_BUFFER_COUNT = 16;
constexpr std::size_t SEND_BUFFER_SIZE = 512;
// While it waits for the next message, the transmitter looks this often whether the output
// has noticed a failure, so that a transfer stops soon after it.
constexpr std::chrono::milliseconds FAULT_CHECK_INTERVAL{100};

// Receives the progress bar position, 0 to 100.
using ProgressCallback = std::function<void(int nPosition)>;
// Asked between two messages and while waiting: true when the user wants the transfer
// stopped (Ctrl-C, the wizard closed). An empty one never asks to stop.
using StopRequest = std::function<bool()>;

// How a transmission went: the command line reports it, and the wizard warns the user
// before asking about the instrument's display when the output failed.
struct TransferResult {
  MidiResult output = MidiResult::OK;  // the open's failure, or the first failure after it
  MidiReason reason;                   // the output's own reason for that failure, when it gave one
  bool bWholeTrack = false;            // the walk reached the end-of-track event or the track's end
  bool bStopped = false;               // stopped on request between two messages, before the track's end
  uint32_t nMessages = 0;              // System Exclusive messages sent whole
  uint64_t nBytes = 0;                 // bytes handed to the output
  // When the output closed without a failure but cannot confirm that everything reached the
  // receiving program: why (MidiOut::GetUnconfirmedReason). NONE otherwise.
  MidiReason unconfirmed;
};

// The System Exclusive messages that a whole transfer sends, and their bytes (F0 included).
struct TrackSysExTotals {
  uint32_t nMessages = 0;
  uint64_t nBytes = 0;
};

// Sends the loaded upgrade data that it holds, which must outlive it; the data is only read.
class CSysExSender {
public:
  explicit CSysExSender(const CUpgradeData& data) : m_data(data) {}
  CSysExSender(const CSysExSender&) = delete;
  CSysExSender& operator=(const CSysExSender&) = delete;

  // What a whole transfer of track 0 sends, for saying how far a stopped one got.
  TrackSysExTotals CountSysEx() const;

  // Sends track 0 to g_nMidiOutDevice, reporting the progress once per event, and returns
  // when the walk has ended and the output is closed. Each call starts again from the
  // beginning of the track. Nothing is sent when the output does not open, and nothing more
  // after the output's first failure. The progress reaches 100 only once the output has
  // closed without a failure: a bar at 100 never stands for bytes that may be missing.
  // When stopRequested says so, the transfer ends before the next message (bStopped): the
  // instrument then holds whole messages only, never a cut one.
  TransferResult SendUpgradeData(MidiOut& midiOut, TransferClock& clock, const ProgressCallback& onProgress,
                                 const StopRequest& stopRequested = {});

private:
  class CTrackSender;

  // Sends one System Exclusive event: F0 and its data, in pieces; false when the output failed.
  bool SendSysEx(MidiOut& midiOut, const TrackSysExEvent& event, TransferResult& result);
  // Hands nLength bytes of the next send buffer to the output and moves on to the buffer
  // after it; false when the output failed.
  bool SendBuffer(MidiOut& midiOut, std::size_t nLength, TransferResult& result);

  const CUpgradeData& m_data;
  // The send buffers are used in rotation. MidiOut::Send returns only once the output has
  // taken the bytes, so a buffer is never refilled while they are still needed.
  uint8_t m_buf[SEND_BUFFER_COUNT][SEND_BUFFER_SIZE] = {};
  int m_nNextBuffer = 0;
};

// Waits the configured end time (GetEndWaitSeconds) counted from tEnd, the end of the
// transmission, so that the instrument can finish writing before the wizard asks about it.
// False when stopRequested cut the wait short.
bool WaitForEndTime(TransferClock& clock, TransferClock::TimePoint tEnd, const StopRequest& stopRequested = {});

// The transmission thread of the wizard's sending page: progress 0, send the upgrade data,
// wait the end time, then goToYesTarget (which the wizard carries out on its own thread).
// A transfer stopped on request neither waits nor moves on: whoever stopped it decides.
TransferResult TransferThreadProc(CSysExSender& sender, MidiOut& midiOut, TransferClock& clock,
                                  const ProgressCallback& onProgress, const std::function<void()>& goToYesTarget,
                                  const StopRequest& stopRequested = {});
