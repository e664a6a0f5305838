// MidiOut: the MIDI output the wizard and the transmitter talk to. Outputs are listed by
// number with a readable name, one is opened by number, blocks of bytes are sent to it as
// they are (a complete message or one piece of a System Exclusive message), and Close()
// returns only after everything sent has left. The system's outputs (ALSA sequencer and
// JACK) come from CreateSystemMidiOut(); tests pass a recording MidiOut of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The device number that means "the default output": it opens the first output listed.
inline constexpr uint32_t MIDI_MAPPER = 0xFFFFFFFF;

enum class MidiResult {
  OK,
  NO_DEVICE,     // no output has this number (or, for MIDI_MAPPER, there is none at all)
  OPEN_FAILED,   // the MIDI service refused to open or connect the output
  BUSY,          // an output is already open on this object
  NOT_OPEN,      // Send without a successful Open
  SEND_FAILED,   // the MIDI service failed or went away while sending or closing
};

class MidiOut {
public:
  virtual ~MidiOut() = default;

  virtual uint32_t CountOutputs() const = 0;
  // The output's name, or nothing when it cannot be read (such an output is not offered).
  virtual std::optional<std::string> GetOutputName(uint32_t nDevice) const = 0;
  virtual MidiResult Open(uint32_t nDevice) = 0;
  // Hands one block over unchanged; may wait for room, never drops bytes.
  virtual MidiResult Send(std::span<const uint8_t> block) = 0;
  // Waits until everything sent has left, then releases the output. Safe when not open.
  virtual MidiResult Close() = 0;
};

// The outputs of this computer, listed once when it is created: the ALSA sequencer's
// MIDI ports (where /dev/snd/seq exists), then the JACK MIDI inputs of other clients
// (where a JACK server runs; none is ever started).
std::unique_ptr<MidiOut> CreateSystemMidiOut();
