// What the wizard asks of the MIDI side, handed in by whoever runs it: the connection-check
// message (pages 5 and 6) and the transmission of the upgrade data (page 9). Tests pass
// recording fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct WizardServices {
    // Sends the check message once; reports nothing (the user reads the instrument's display).
    std::function<void()> sendCheckMessage;
    // Runs on page 9's worker thread: sends the upgrade data, reporting progress 0 to 100
    // through setProgress, and returns after the transmission and its end wait: nothing
    // when the data went out whole, otherwise why the MIDI output failed (plain ASCII).
    std::function<std::optional<std::string>(std::function<void(int)> setProgress)> runTransfer;
};
