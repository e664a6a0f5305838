// The operations every MIDI service backend provides to the system MidiOut, which lists the
// outputs of all backends as one and hands each call to the backend that owns the output.
// Each backend lives in a file of its own; nothing of its service shows through here.
#pragma once

#include "midi_out.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

class MidiBackend {
public:
  virtual ~MidiBackend() = default;

  // Short name of the MIDI service, shown in front of each output name ("ALSA", "JACK (jackd)").
  virtual const char* GetServiceName() const = 0;
  // Asks the service for its outputs now; Open(i) later opens entry i of this list.
  // An empty list when the service is not there.
  virtual std::vector<std::string> ListOutputs() = 0;
  virtual MidiResult Open(size_t nIndex) = 0;
  virtual MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) = 0;
  virtual MidiResult Close() = 0;
  virtual MidiResult CheckOutput() = 0;
  virtual MidiReason GetFailureReason() const = 0;
  // See MidiOut::GetUnconfirmedReason.
  virtual MidiReason GetUnconfirmedReason() const { return {}; }
};

std::unique_ptr<MidiBackend> CreateAlsaBackend();
std::unique_ptr<MidiBackend> CreateJackBackend();
// Windows only: the system's multimedia MIDI outputs.
std::unique_ptr<MidiBackend> CreateWinmmBackend();

// The MidiOut over the given backends, outputs numbered in backend order and each
// backend's own order; the list is taken at each RefreshOutputs.
std::unique_ptr<MidiOut> CreateMidiOut(std::vector<std::unique_ptr<MidiBackend>> backends);
