// The choice of MIDI output: the list offered to the user, each entry tied to the device
// number it opens, and the chosen device number that every later open of the output uses.
#pragma once

#include "midi_out.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The chosen output; the MIDI mapper (the first output) until the user chooses.
extern uint32_t g_nMidiOutDevice;

struct MidiDeviceEntry {
  uint32_t nDevice;
  std::string name;
};

// One entry per output in device-number order, as the MIDI services have them now (the
// output's list is refreshed first); an output whose name cannot be read is left out.
std::vector<MidiDeviceEntry> BuildDeviceList(MidiOut& midiOut);
// The same of the output's list as it stands, without asking the services again (whose new
// numbering would no longer match a list already shown).
std::vector<MidiDeviceEntry> ListDevices(const MidiOut& midiOut);

// The device number of the selected entry, or the MIDI mapper when nothing is selected
// (nSelected negative or past the end).
uint32_t GetChosenDevice(const std::vector<MidiDeviceEntry>& list, int nSelected);

// The ALSA output of the same device as the list's output nDevice (the MIDI mapper: its first
// output), when that one reaches the device through a bridge of another service, such as a
// JACK port that PipeWire or a2jmidid makes of an ALSA port: the one ALSA output whose port
// name ends the other's name ("ALSA: USB MIDI 1 (24:0)" for "JACK (PipeWire): Midi-Bridge:
// USB MIDI:(playback_0) USB MIDI 1"). Nothing when no ALSA output, or more than one, fits.
std::optional<MidiDeviceEntry> FindAlsaOutputOfSameDevice(const std::vector<MidiDeviceEntry>& list, uint32_t nDevice);
