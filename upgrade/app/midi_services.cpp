#include "app/midi_services.h"

#include "transmit/check_message.h"
#include "midi/midi_device_list.h"
#include "midi/midi_reason_text.h"
#include "transmit/sysex_sender.h"
#include "transmit/transfer_clock.h"
#include "transmit/transfer_priority.h"
#include "model/cp932.h"
#include "model/message_catalogue.h"
#include "model/upgrade_data.h"

#include <memory>

namespace {

// Words for a failure that the output did not describe itself, in the user's language (UTF-8).
std::string DescribeMidiResult(MidiResult result) {
    switch (result) {
        case MidiResult::NO_DEVICE: return Cp932ToUtf8(GetMessageText(MIDI_NO_OUTPUT_ID));
        case MidiResult::OPEN_FAILED: return Cp932ToUtf8(GetMessageText(MIDI_OPEN_FAILED_ID));
        case MidiResult::BUSY: return Cp932ToUtf8(GetMessageText(MIDI_ALREADY_OPEN_ID));
        case MidiResult::NOT_OPEN:
        case MidiResult::SEND_FAILED: return Cp932ToUtf8(GetMessageText(MIDI_SEND_FAILED_ID));
        case MidiResult::OK: break;
    }
    return std::string();
}

}  // namespace

WizardServices CreateMidiServices(MidiOut& midiOut) {
    WizardServices services;
    services.sendCheckMessage = [&midiOut] { SendCheckMessage(midiOut); };
    // One sender for every transmission of the run, so that its buffers are made once.
    auto pSender = std::make_shared<CSysExSender>(g_upgradeData);
    services.runTransfer = [&midiOut, pSender](std::function<void(int)> setProgress,
                                               std::function<bool()> stopRequested) {
        SteadyTransferClock clock;
        const CTransferPriority priority;
        // The page goes to its Yes target itself once this returns, on its own thread.
        const TransferResult result =
            TransferThreadProc(*pSender, midiOut, clock, setProgress, [] {}, stopRequested);
        TransferOutcome outcome;
        if (result.bStopped) {
            const TrackSysExTotals totals = pSender->CountSysEx();
            outcome.stopped = GetTransferStoppedText(result.nMessages, totals.nMessages, result.nBytes, totals.nBytes,
                                                     g_language);
        } else if (result.output != MidiResult::OK) {
            outcome.failure = result.reason.kind == MidiReasonKind::NONE ? DescribeMidiResult(result.output)
                                                                         : DescribeMidiReason(result.reason, g_language);
        } else if (result.unconfirmed.kind != MidiReasonKind::NONE) {
            outcome.unconfirmed = DescribeMidiReason(result.unconfirmed, g_language);
            // Page 4's list as it was shown: asking the services again could renumber it.
            if (const auto alsa = FindAlsaOutputOfSameDevice(ListDevices(midiOut), g_nMidiOutDevice))
                outcome.checkedOutput = alsa->name;
        }
        return outcome;
    };
    return services;
}
