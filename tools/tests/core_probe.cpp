// A program made of the core alone (the libraries that every front end shares: the model and
// the transmitter of upgrade, the strip format, stripwave's encoder, stripread's decoder and
// heptapak's converter), calling into each, so that the test beside it can show which
// libraries the core brings along: the C and C++ runtime, and no window system, sound system
// or audio file library.
#include <iostream>
#include <sstream>

#include "converter.hpp"
#include "encoder.h"
#include "model/upgrade_data.h"
#include "strip_decoder.h"
#include "strip_format.h"
#include "transmit/sysex_sender.h"

int main() {
  std::ostringstream library;
  const int nEncoderStatus = stripwave::RunEncoder({"-gimmelist"}, library);
  const CUpgradeData data;
  const CSysExSender sender(data);
  const TrackSysExTotals totals = sender.CountSysEx();
  const std::vector<stripread::Swipe> swipes = stripread::DecodeSamples(nullptr, 0, 48000.0);
  std::cout << "encoder " << nEncoderStatus << ", library " << library.str().size() << " bytes, pilot "
            << strip_format::PilotLength(false) << " bytes, 0x80 in " << heptapak::EncodeUnit(0x80).size
            << " bytes, " << swipes.size() << " swipes, " << totals.nMessages << " messages\n";
  return nEncoderStatus;
}
