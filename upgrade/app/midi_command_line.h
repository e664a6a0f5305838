// The uses of upgrade from a shell, for scripts and machines without a screen, beside the
// wizard: list the MIDI outputs, send the upgrade data of an images folder the way the
// wizard's sending page does, with the progress on one line, or check an images folder.
#pragma once

#include "midi/midi_out.h"
#include "transmit/transfer_clock.h"
#include "wizard/text_measure.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// args are the arguments after the program name. Gives the exit status when they ask for
// --list-ports, --send, --check, --help or --version (0 done, 1 failed with the reason on err,
// 2 wrong arguments, also for an option that upgrade does not know), and nothing when they ask
// for none of these: then the wizard opens on the images folder after an optional --.
// getTextMeasure gives --check the page font's measure, and is called only then.
using TextMeasureSource = std::function<const CTextMeasure&()>;
std::optional<int> RunMidiCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                      const TextMeasureSource& getTextMeasure);

// The same over the given MIDI outputs and clock; getMidiOut is called only when an output
// is needed, so --help never looks for MIDI services.
std::optional<int> RunMidiCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                      const std::function<MidiOut&()>& getMidiOut, TransferClock& clock,
                                      const TextMeasureSource& getTextMeasure);
