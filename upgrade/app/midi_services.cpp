#include "app/midi_services.h"

#include "midi/check_message.h"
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
    services.runTransfer = [&midiOut](std::function<void(int)> setProgress) -> std::optional<std::string> {
        SteadyTransferClock clock;
        const CTransferPriority priority;
        // The page goes to its Yes target itself once this returns, on its own thread.
        const TransferResult result = TransferThreadProc(g_upgradeData, midiOut, clock, setProgress, [] {});
        if (result.output == MidiResult::OK) return std::nullopt;
        return result.reason.empty() ? DescribeMidiResult(result.output) : result.reason;
    };
    return services;
}
