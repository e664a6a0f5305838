// The MIDI outputs' reasons in words for the user, from the message catalogue: the wizard's
// boxes say them in the user's language, the command line in English.
#pragma once

#include "midi_out.h"

#include <cstdint>
#include <string>

// The reason in nLanguage as UTF-8, with its port's name and the system's words; empty for
// NONE.
std::string DescribeMidiReason(const MidiReason& reason, std::int16_t nLanguage);
