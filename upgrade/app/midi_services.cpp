#include "app/midi_services.h"

#include "midi/check_message.h"
#include "midi/midi_device_list.h"
#include "midi/sysex_sender.h"
#include "midi/transfer_clock.h"
#include "midi/transfer_priority.h"

namespace {

// Words for a failure that the output did not describe itself.
std::string DescribeMidiResult(MidiResult result) {
    switch (result) {
        case MidiResult::NO_DEVICE: return "there is no MIDI output";
        case MidiResult::OPEN_FAILED: return "the MIDI output could not be opened";
        case MidiResult::BUSY: return "the MIDI output was already open";
        case MidiResult::NOT_OPEN:
        case MidiResult::SEND_FAILED: return "the MIDI output failed while sending";
        case MidiResult::OK: break;
    }
    return std::string();
}

}  // namespace

WizardServices CreateMidiServices(MidiOut& midiOut) {
    WizardServices services;
    services.sendCheckMessage = [&midiOut] { SendCheckMessage(midiOut); };
    services.runTransfer = [&midiOut](std::function<void(int)> setProgress) {
        SteadyTransferClock clock;
        const CTransferPriority priority;
        // The page goes to its Yes target itself once this returns, on its own thread.
        const TransferResult result = TransferThreadProc(g_upgradeData, midiOut, clock, setProgress, [] {});
        TransferOutcome outcome;
        if (result.output != MidiResult::OK) {
            outcome.failure = result.reason.empty() ? DescribeMidiResult(result.output) : result.reason;
        } else if (!result.unconfirmed.empty()) {
            outcome.bUnconfirmed = true;
            // Page 4's list as it was shown: asking the services again could renumber it.
            if (const auto alsa = FindAlsaOutputOfSameDevice(ListDevices(midiOut), g_nMidiOutDevice))
                outcome.checkedOutput = alsa->name;
        }
        return outcome;
    };
    return services;
}
