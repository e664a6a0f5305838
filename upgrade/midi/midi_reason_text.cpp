#include "midi_reason_text.h"

#include "model/message_catalogue.h"

static_assert(static_cast<int>(MidiReasonKind::WINE_UNCONFIRMED) == MIDI_REASON_COUNT,
              "the catalogue has one text for each kind of reason, in the same order");

std::string DescribeMidiReason(const MidiReason& reason, std::int16_t nLanguage) {
  if (reason.kind == MidiReasonKind::NONE)
    return {};
  const int nID = FIRST_MIDI_REASON_ID + static_cast<int>(reason.kind) - 1;
  // The texts name the port first and give the system's words last; a sequencer that cannot
  // be opened has no port to name yet.
  if (reason.kind == MidiReasonKind::ALSA_SEQUENCER_UNAVAILABLE)
    return GetMessageTextUtf8(nID, nLanguage, {reason.detail});
  return GetMessageTextUtf8(nID, nLanguage, {reason.port, reason.detail});
}
