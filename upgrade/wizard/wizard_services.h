// What the wizard asks of the MIDI side, handed in by whoever runs it: the connection-check
// message (pages 5 and 6) and the transmission of the upgrade data (page 9). Tests pass
// recording fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>

// How page 9's transmission ended, for what the page tells the user before page 10.
struct TransferOutcome {
    std::optional<std::string> failure;  // why the MIDI output failed (UTF-8); nothing when it did not
    std::optional<std::string> unconfirmed;  // why delivery cannot be confirmed (UTF-8), when the data was
                                             // taken over whole by a service that cannot confirm it
    std::string checkedOutput;  // then the output of the same device checked end to end (UTF-8), or empty
    // When the user stopped it before its last message: how far it got and what to do (UTF-8).
    std::optional<std::string> stopped;
};

struct WizardServices {
    // Sends the check message once; reports nothing (the user reads the instrument's display).
    std::function<void()> sendCheckMessage;
    // Runs on page 9's worker thread: sends the upgrade data, reporting progress 0 to 100
    // through setProgress, and returns after the transmission and its end wait, or as soon as
    // stopRequested says so (between two messages, or during the end wait).
    std::function<TransferOutcome(std::function<void(int)> setProgress, std::function<bool()> stopRequested)>
        runTransfer;
};
