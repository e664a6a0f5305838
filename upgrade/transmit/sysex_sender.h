// The transmitter: walks the first track of the loaded upgrade data and sends each System
// Exclusive message to the chosen MIDI output when it is due, in pieces of at most 512 bytes
// taken in turn from sixteen send buffers. The song time follows the track's set-tempo and
// time-signature events. TransferThreadProc is the body of the wizard's transmission thread;
// the wizard hands it callbacks for the progress bar and for moving on, so nothing here
// knows about windows.
#pragma once

#include "midi/midi_out.h"
#include "transmit/transfer_clock.h"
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

// The song time before the track sets its own: 500000 µs per quarter note, 24 clocks per click.
constexpr uint32_t TRANSFER_START_TEMPO = 500000;
constexpr uint32_t TRANSFER_START_CLOCKS = 24;

// The song time of nTicks in milliseconds under the tempo and clocks in force. The whole tick
// count is scaled, so a later tempo or time signature moves every later event.
uint32_t GetDueMilliseconds(uint32_t nTicks, uint32_t nTempo, uint32_t nClocks);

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

// A System Exclusive event of the first track as the walk meets it.
struct TrackSysExEvent {
  uint32_t nEventPos = 0;  // where the event (its delta time) starts in track window 0
  uint32_t nDataPos = 0;   // where its data starts, after the status byte and the length
  uint32_t nLength = 0;    // data bytes, F7 included; the file leaves out the leading F0
  uint32_t nTicks = 0;     // the song position: every delta time so far
  uint32_t nDueMs = 0;     // when it is due, in milliseconds after the start of the walk
};

// How a walk of the first track ended.
enum class TrackWalkEnd {
  END_OF_TRACK,  // at its end-of-track event
  TRACK_END,     // the data ran out where the next event or its delta time should be
  BAD_EVENT,     // an event of no known size, one that runs past the track, or a meta event too short for its type
  STOPPED,       // the visitor asked to stop (the transmitter, when the output failed)
};

// The System Exclusive messages that a whole transfer sends, and their bytes (F0 included).
struct TrackSysExTotals {
  uint32_t nMessages = 0;
  uint64_t nBytes = 0;
};

struct TrackWalkResult {
  TrackWalkEnd end = TrackWalkEnd::TRACK_END;
  uint32_t nEventPos = 0;  // where the last event looked at starts (its delta time)
  uint8_t status = 0;      // that event's running status
  uint32_t nEndPos = 0;    // where the walk stopped: after the last event taken
};

// What the walk of the first track meets, in track order: the transmitter sends the System
// Exclusive events, a check only looks at them.
class CTrackVisitor {
public:
  virtual ~CTrackVisitor() = default;
  // False stops the walk there.
  virtual bool OnSysEx(const TrackSysExEvent& event) = 0;
  // A set-tempo event and the tempo taken from it (microseconds per quarter note).
  virtual void OnTempo(uint32_t /*nEventPos*/, uint32_t /*nTicks*/, uint32_t /*nTempo*/) {}
  // A time-signature event and its clocks per click; the walk keeps its clocks when they are 0.
  virtual void OnTimeSignature(uint32_t /*nEventPos*/, uint32_t /*nTicks*/, uint8_t /*clocks*/) {}
  // An event without a status byte of its own, read on the running status of the event before.
  virtual void OnRunningStatus(uint32_t /*nEventPos*/, uint8_t /*runningStatus*/) {}
  // After every event taken, with the position of the next one.
  virtual void OnEventDone(uint32_t /*nNextPos*/) {}
};

class CSysExSender : public CUpgradeData {
public:
  // Walks track 0 from its start as the transmission does, keeping the song time with the
  // track's tempo and time signature, and hands each event to visitor. Sends nothing.
  TrackWalkResult WalkFirstTrack(CTrackVisitor& visitor);

  // What a whole transfer of track 0 sends, for saying how far a stopped one got.
  TrackSysExTotals CountSysEx();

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

  // The send buffers are used in rotation. MidiOut::Send returns only once the output has
  // taken the bytes, so a buffer is never refilled while they are still needed.
  uint8_t m_buf[SEND_BUFFER_COUNT][SEND_BUFFER_SIZE] = {};
  int m_nNextBuffer = 0;
};

// The process-wide upgrade data that start-up loads and the transmission sends.
extern CSysExSender g_upgradeData;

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
