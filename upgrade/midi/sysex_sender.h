// The transmitter: walks the first track of the loaded upgrade data and sends each System
// Exclusive message to the chosen MIDI output when it is due, in pieces of at most 512 bytes
// taken in turn from sixteen send buffers. The song time follows the track's set-tempo and
// time-signature events. TransferThreadProc is the body of the wizard's transmission thread;
// the wizard hands it callbacks for the progress bar and for moving on, so nothing here
// knows about windows.
#pragma once

#include "midi/midi_out.h"
#include "midi/transfer_clock.h"
#include "setup/upgrade_data.h"

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr int SEND_BUFFER_COUNT = 16;
constexpr std::size_t SEND_BUFFER_SIZE = 512;

// Receives the progress bar position, 0 to 100.
using ProgressCallback = std::function<void(int nPosition)>;

// How a transmission went. The wizard does not look at it (the user's answer about the
// instrument's display is its failure signal); the command line reports it.
struct TransferResult {
  MidiResult output = MidiResult::OK;  // the open's failure, or the first failure after it
  bool bWholeTrack = false;            // the walk reached the end-of-track event or the track's end
  uint32_t nMessages = 0;              // System Exclusive messages sent
  uint64_t nBytes = 0;                 // bytes sent
};

class CSysExSender : public CUpgradeData {
public:
  // Sends track 0 to g_nMidiOutDevice, reporting the progress once per event, and returns
  // when the walk has ended and the output is closed. Each call starts again from the
  // beginning of the track. Nothing is sent when the output does not open.
  TransferResult SendUpgradeData(MidiOut& midiOut, TransferClock& clock, const ProgressCallback& onProgress);

private:
  // Sends one System Exclusive event whose data (after its length) starts at nPos.
  void SendSysEx(MidiOut& midiOut, uint32_t& nPos, TransferResult& result);
  // Hands nLength bytes of the next send buffer to the output and moves on to the buffer after it.
  void SendBuffer(MidiOut& midiOut, std::size_t nLength, TransferResult& result);

  // The send buffers are used in rotation. MidiOut::Send returns only once the output has
  // taken the bytes, so a buffer is never refilled while they are still needed.
  uint8_t m_buf[SEND_BUFFER_COUNT][SEND_BUFFER_SIZE] = {};
  int m_nNextBuffer = 0;
};

// The process-wide upgrade data that start-up loads and the transmission sends.
extern CSysExSender g_upgradeData;

// Waits the configured end time (GetEndWaitSeconds) counted from tEnd, the end of the
// transmission, so that the instrument can finish writing before the wizard asks about it.
void WaitForEndTime(TransferClock& clock, TransferClock::TimePoint tEnd);

// The transmission thread of the wizard's sending page: progress 0, send the upgrade data,
// wait the end time, then goToYesTarget (which the wizard carries out on its own thread).
TransferResult TransferThreadProc(CSysExSender& sender, MidiOut& midiOut, TransferClock& clock,
                                  const ProgressCallback& onProgress, const std::function<void()>& goToYesTarget);
