#include "midi_device_list.h"

uint32_t g_nMidiOutDevice = MIDI_MAPPER;

std::vector<MidiDeviceEntry> BuildDeviceList(MidiOut& midiOut) {
  midiOut.RefreshOutputs();
  std::vector<MidiDeviceEntry> list;
  const uint32_t nCount = midiOut.CountOutputs();
  for (uint32_t nDevice = 0; nDevice < nCount; ++nDevice)
    if (std::optional<std::string> name = midiOut.GetOutputName(nDevice))
      list.push_back({nDevice, std::move(*name)});
  return list;
}

uint32_t GetChosenDevice(const std::vector<MidiDeviceEntry>& list, int nSelected) {
  if (nSelected < 0 || static_cast<size_t>(nSelected) >= list.size())
    return MIDI_MAPPER;
  return list[static_cast<size_t>(nSelected)].nDevice;
}
