// The connection check: the short System Exclusive message of common.txt ("check message")
// that the instrument answers by showing a text on its display. The output is opened for
// each check and closed right after it.
#pragma once

#include "midi/midi_out.h"

#include <cstdint>
#include <span>

// Whether bytes are a complete System Exclusive message, the only check message ever sent:
// more than two bytes, F0 first, F7 last, every byte between them below 80.
bool IsCompleteSysEx(std::span<const uint8_t> message);

// The configured check message when it is a complete System Exclusive message. Both outputs
// are null and 0 first, and hold the configured bytes and their count on true.
bool GetCheckMessage(const uint8_t*& pMessage, uint32_t& nLength);

// Sends the check message once to g_nMidiOutDevice: open, send, close. Does nothing when
// the message is not valid or the output does not open; the user's answer about the
// instrument's display is the only failure signal.
void SendCheckMessage(MidiOut& midiOut);
