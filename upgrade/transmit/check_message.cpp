#include "transmit/check_message.h"

#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"

#include <algorithm>
#include <span>

bool IsCompleteSysEx(std::span<const uint8_t> message) {
  return message.size() > 2 && message.front() == 0xF0 && message.back() == 0xF7 &&
         std::all_of(message.begin() + 1, message.end() - 1, [](uint8_t byte) { return byte < 0x80; });
}

bool GetCheckMessage(const uint8_t*& pMessage, uint32_t& nLength) {
  pMessage = nullptr;
  nLength = 0;
  const std::vector<uint8_t>& message = g_config.check_message;
  if (!IsCompleteSysEx(message))
    return false;
  pMessage = message.data();
  nLength = static_cast<uint32_t>(message.size());
  return true;
}

void SendCheckMessage(MidiOut& midiOut) {
  const uint8_t* pMessage;
  uint32_t nLength;
  if (!GetCheckMessage(pMessage, nLength))
    return;
  if (midiOut.Open(g_nMidiOutDevice) != MidiResult::OK)
    return;
  midiOut.Send(std::span<const uint8_t>(pMessage, nLength), MidiBlockKind::SYSEX_PIECE);
  // Close returns only once the message has left, so the configured bytes stay untouched
  // until then.
  midiOut.Close();
}
