// Prints what the transmitter sends for an images folder, as JSON: each message whole (its
// pieces joined) with the time it began to leave, in milliseconds after the start, sent by the
// program's own sender to a recording output on a clock that only moves when the sender waits.
// The web page's tests compare the page's transfer with it.
#include "midi/midi_device_list.h"
#include "model/images_folder_loader.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "transmit/sysex_sender.h"
#include "transmit_test_support.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: transmit_schedule_dump IMAGES_DIR\n";
    return 2;
  }
  SetLanguage(LANGUAGE_ENGLISH);
  CUpgradeData data;
  CImagesFolderLoader loader(argv[1], {});
  if (!loader.LoadConfigFile(GetLanguage(), g_config) || !loader.LoadDataFile(g_config, data)) {
    std::cerr << "transmit_schedule_dump: " << argv[1] << " does not load\n";
    return 1;
  }
  transmit_test::FakeClock clock;
  transmit_test::RecordingMidiOut out(clock);
  CSysExSender sender(data);
  sender.SendUpgradeData(out, clock, [](int) {});

  std::cout << "[";
  bool bFirst = true;
  for (const transmit_test::SentBlock& block : out.m_sent) {
    const bool bStarts = !block.bytes.empty() && block.bytes.front() == 0xF0;
    if (bStarts) std::cout << (bFirst ? "" : "\"},") << "\n{\"dueMs\":" << block.nMs << ",\"hex\":\"";
    bFirst = false;
    for (uint8_t byte : block.bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", byte);
      std::cout << hex;
    }
  }
  std::cout << (bFirst ? "" : "\"}") << "\n]\n";
  return 0;
}
