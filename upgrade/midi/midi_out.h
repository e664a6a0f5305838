// MidiOut: the MIDI output the wizard and the transmitter talk to. Outputs are listed by
// number with a readable name, one is opened by number, blocks of bytes are sent to it as
// they are (complete messages or one piece of a System Exclusive message), and Close()
// returns only after everything sent has left. An output that may have lost bytes says so:
// the next Send or Close fails, CheckOutput tells a caller that waits between sends at once,
// and GetFailureReason says why. An output whose service cannot see every loss says so too
// (GetUnconfirmedReason), so that its success is not taken for delivery. A reason is a kind
// with its details, never a sentence: the message catalogue words it in the user's language
// (DescribeMidiReason, midi_reason_text.h). The system's outputs (ALSA sequencer and JACK,
// WinMM on Windows) come from CreateSystemMidiOut(); tests pass a recording MidiOut of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The device number that means "the default output": it opens the first output listed.
// Windows' mmsystem.h names the same number with a macro of this name, which gives way here.
#ifdef MIDI_MAPPER
#undef MIDI_MAPPER
#endif
inline constexpr uint32_t MIDI_MAPPER = 0xFFFFFFFF;

enum class MidiResult {
  OK,
  NO_DEVICE,     // no output has this number (or, for MIDI_MAPPER, there is none at all)
  OPEN_FAILED,   // the MIDI service refused to open or connect the output
  BUSY,          // an output is already open on this object
  NOT_OPEN,      // Send without a successful Open
  SEND_FAILED,   // the MIDI service failed or went away while sending or closing
};

// Why an output failed, or why its success cannot be taken for delivery. Each kind is one
// text of the message catalogue, in this order from FIRST_MIDI_REASON_ID on; the texts name
// the port and the system's words where the kind has them.
enum class MidiReasonKind {
  NONE,
  // The ALSA sequencer.
  ALSA_SEQUENCER_UNAVAILABLE,  // the sequencer cannot be opened: detail
  ALSA_CLIENT_REFUSED,         // it refused to set up our client
  ALSA_PORT_GONE,              // the port is not there any more
  CONNECT_FAILED,              // cannot connect to the port (ALSA and JACK)
  ALSA_NOTICES_LOST,           // its notices overflowed, so a removal may have gone unnoticed
  ALSA_EVENT_REFUSED,          // it refused an event for the port: detail
  CONNECTION_REMOVED,          // the connection to the port was removed (ALSA and JACK)
  INTERFACE_REMOVED,           // the port's MIDI interface was unplugged or removed
  // JACK, on jackd or on PipeWire.
  JACK_NO_SERVER,              // no JACK server answers
  JACK_PORT_GONE,              // the port is not there any more
  JACK_CLIENT_REFUSED,         // the server refused to set up our client
  JACK_ACTIVATE_REFUSED,       // the server refused to run our client
  JACK_SERVER_STOPPED,
  PIPEWIRE_STOPPED,
  JACK_CLIENT_DROPPED,         // the server closed our client for being too slow
  PIPEWIRE_CLIENT_DROPPED,
  JACK_PORT_REMOVED,
  JACK_CYCLE_LOST,             // jackd lost a processing cycle
  JACK_STALLED,                // no processing cycle for half a second
  PIPEWIRE_STALLED,
  PIPEWIRE_UNCONFIRMED,        // PipeWire took the data over but cannot confirm delivery
  // The Windows multimedia MIDI outputs (WinMM).
  WINMM_OPEN_FAILED,           // the port cannot be opened: detail
  WINMM_UNFINISHED_AT_CLOSE,   // the port did not finish sending before it was closed
  WINMM_CLOSE_FAILED,          // the port failed when closed: detail
  WINMM_NO_ANSWER,             // the port no longer answers: detail
  WINMM_BLOCK_NOT_TAKEN,       // the port cannot take a block: detail
  WINMM_BLOCK_REFUSED,         // the port refused a block: detail
  WINMM_BLOCK_UNFINISHED,      // the port did not finish sending a block in time
  WINMM_NO_STATUS_BYTE,        // a message handed to the port does not start with a status byte
  WINMM_MESSAGE_CUT_SHORT,     // a message handed to the port is cut short
  WINMM_MESSAGE_REFUSED,       // the port refused a message: detail
  WINE_UNCONFIRMED,            // Wine's MIDI driver took the data over but cannot confirm delivery
};

struct MidiReason {
  MidiReasonKind kind = MidiReasonKind::NONE;
  std::string port;    // the port's name as its service gives it (UTF-8), where the kind names it
  std::string detail;  // the system's own words (UTF-8), where the kind has them
  bool operator==(const MidiReason&) const = default;
};

// What a block holds. The ALSA sequencer carries System Exclusive data as raw bytes but
// other messages as typed events, so it must be told which is which, never left to guess
// from a first byte.
enum class MidiBlockKind {
  SYSEX_PIECE,  // a whole System Exclusive message or one piece of it (F0 ..., middle, ... F7)
  MESSAGES,     // complete MIDI messages other than System Exclusive
};

class MidiOut {
public:
  virtual ~MidiOut() = default;

  // Asks the MIDI services for their outputs as they are now (an interface plugged in or a
  // server started after the program is then offered); CountOutputs, GetOutputName and Open
  // follow this list until the next refresh. Not while an output is open.
  virtual void RefreshOutputs() {}
  virtual uint32_t CountOutputs() const = 0;
  // The output's name, or nothing when it cannot be read (such an output is not offered).
  virtual std::optional<std::string> GetOutputName(uint32_t nDevice) const = 0;
  virtual MidiResult Open(uint32_t nDevice) = 0;
  // Hands one block over unchanged; may wait for room, never drops bytes. Fails once the
  // output has noticed anything that may have lost bytes since Open.
  virtual MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) = 0;
  // Waits until everything sent has left, then releases the output; fails when bytes may
  // have been lost on the way. Safe when not open.
  virtual MidiResult Close() = 0;
  // What the open output has noticed so far without sending anything: OK, or the failure
  // that the next Send would report. A transfer that waits between messages looks here so
  // that it stops at the first failure, not only at its next message.
  virtual MidiResult CheckOutput() { return MidiResult::OK; }
  // Why the last Open, Send, Close or CheckOutput failed; NONE when the service gave no more
  // than the result code. Kept until the next Open.
  virtual MidiReason GetFailureReason() const { return {}; }
  // NONE when a Close without failure means that everything sent reached the receiving
  // program. Otherwise who took the bytes over without being able to confirm that: PipeWire
  // tells no sender when a receiver misses its cycles. For the output opened last.
  virtual MidiReason GetUnconfirmedReason() const { return {}; }
};

// The outputs of this computer, listed at each RefreshOutputs (none before the first): the
// ALSA sequencer's MIDI ports (where /dev/snd/seq exists), then the JACK MIDI inputs of
// other clients (where a JACK server runs; none is ever started).
// On Windows: the system's multimedia MIDI outputs (WinMM).
std::unique_ptr<MidiOut> CreateSystemMidiOut();
