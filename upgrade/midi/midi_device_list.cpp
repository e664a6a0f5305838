#include "midi_device_list.h"

#include <algorithm>
#include <string_view>

uint32_t g_nMidiOutDevice = MIDI_MAPPER;

std::vector<MidiDeviceEntry> BuildDeviceList(MidiOut& midiOut) {
  midiOut.RefreshOutputs();
  return ListDevices(midiOut);
}

std::vector<MidiDeviceEntry> ListDevices(const MidiOut& midiOut) {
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

namespace {

constexpr std::string_view ALSA_PREFIX = "ALSA: ";

// The sequencer port's own name in an ALSA entry: without the service, the client's name
// and the " (client:port)" at its end.
std::string_view GetAlsaPortName(std::string_view name) {
  name.remove_prefix(ALSA_PREFIX.size());
  if (const size_t nAddress = name.rfind(" ("); nAddress != std::string_view::npos)
    name = name.substr(0, nAddress);
  if (const size_t nClientEnd = name.rfind(": "); nClientEnd != std::string_view::npos)
    name.remove_prefix(nClientEnd + 2);
  return name;
}

}  // namespace

std::optional<MidiDeviceEntry> FindAlsaOutputOfSameDevice(const std::vector<MidiDeviceEntry>& list, uint32_t nDevice) {
  const auto chosen = nDevice == MIDI_MAPPER ? list.begin()
                                             : std::find_if(list.begin(), list.end(), [nDevice](const MidiDeviceEntry& e) {
                                                 return e.nDevice == nDevice;
                                               });
  if (chosen == list.end() || chosen->name.starts_with(ALSA_PREFIX))
    return std::nullopt;
  std::optional<MidiDeviceEntry> found;
  for (const MidiDeviceEntry& entry : list) {
    if (!entry.name.starts_with(ALSA_PREFIX))
      continue;
    const std::string_view portName = GetAlsaPortName(entry.name);
    const size_t nBefore = chosen->name.size() - std::min(chosen->name.size(), portName.size() + 1);
    if (portName.empty() || !chosen->name.ends_with(portName) || portName.size() >= chosen->name.size() ||
        std::string_view(" :)").find(chosen->name[nBefore]) == std::string_view::npos)
      continue;  // "MIDI 1" is no match for "Other MIDI 1" or "xMIDI 1"
    if (found)
      return std::nullopt;  // two devices of the same name: which one is meant cannot be told
    found = entry;
  }
  return found;
}
