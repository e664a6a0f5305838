#include "app/midi_services.h"

#include "midi/check_message.h"
#include "midi/sysex_sender.h"
#include "midi/transfer_clock.h"

WizardServices CreateMidiServices(MidiOut& midiOut) {
    WizardServices services;
    services.sendCheckMessage = [&midiOut] { SendCheckMessage(midiOut); };
    services.runTransfer = [&midiOut](std::function<void(int)> setProgress) {
        SteadyTransferClock clock;
        // The page goes to its Yes target itself once this returns, on its own thread.
        TransferThreadProc(g_upgradeData, midiOut, clock, setProgress, [] {});
    };
    return services;
}
