// The wizard's services backed by the real MIDI side: the check message of pages 5 and 6 and
// page 9's transmission of the loaded upgrade data (g_upgradeData), both through midiOut.
#pragma once

#include "midi/midi_out.h"
#include "wizard/wizard_services.h"

// midiOut must outlive the wizard. The transmission returns after the end wait, with the
// reason when the output failed; the page then warns the user and moves on by itself.
WizardServices CreateMidiServices(MidiOut& midiOut);
