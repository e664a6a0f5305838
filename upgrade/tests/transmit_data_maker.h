// Builds upgrade data files for the transmitter's tests and for trying `upgrade --send`: the
// events of a first track, a MIDI file of type 0 around them, and a demo upgrade of a few
// hundred System Exclusive messages under our own manufacturer id 7D, with its schedule and
// a common.txt that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace transmit_data {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t DEMO_MANUFACTURER_ID = 0x7D;  // for non-commercial use

Bytes VarLen(uint32_t nValue);

// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);

// Track events. A System Exclusive event's data is what follows F0 in the file: the message
// body and its closing F7. Without its status byte an event relies on running status.
Bytes SysExEvent(uint32_t nDelta, const Bytes& data, bool bWithStatus = true);
Bytes TempoEvent(uint32_t nDelta, uint32_t nTempo, bool bWithStatus = true);
Bytes TimeSignatureEvent(uint32_t nDelta, uint8_t clocks);
Bytes NoteOnEvent(uint32_t nDelta);
Bytes EscapeEvent(uint32_t nDelta, const Bytes& data);  // F7: bytes sent as they are, by other players
Bytes EndOfTrackEvent(uint32_t nDelta);

// nLength bytes of System Exclusive data: manufacturer 7D, counting bytes below 80, F7 last.
Bytes SysExData(size_t nLength, uint32_t nSeed = 0);

// A MIDI file ("MThd", type 0, one track) whose track holds the given events.
Bytes MidiFile(const Bytes& trackEvents);

struct DemoMessage {
  uint32_t nDueMs;  // when it is due, in milliseconds from the start of the transmission
  Bytes bytes;      // the message as the instrument receives it, F0 to F7
};

struct DemoUpgrade {
  Bytes file;
  std::vector<DemoMessage> messages;
};

// nMessages System Exclusive messages, mostly short, every 50th nLongBytes long, with a few
// note and F7 events between them that are not sent. Their schedule (one tick is one
// millisecond) leaves each message nGapMs after the previous one has gone over a MIDI wire
// (3125 bytes a second), so a paced output sends each one when it is due.
DemoUpgrade MakeDemoUpgrade(int nMessages, size_t nLongBytes, uint32_t nGapMs);

// A common.txt for both languages that names the data file, a check message and time(end).
std::string MakeDemoConfig(const std::string& dataFileName, int nEndSeconds);

// Writes the bytes to the file; false when that fails.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace transmit_data
