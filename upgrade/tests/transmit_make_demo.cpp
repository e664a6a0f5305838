// transmit_make_demo FOLDER [MESSAGES]: writes a demo upgrade into FOLDER for trying
// `upgrade --send`: common.txt (both languages, time(end) 1 s) and upgrade.mid, a MIDI file
// of MESSAGES (default 250) System Exclusive messages under the non-commercial
// manufacturer id 7D, every 50th of them 2000 bytes long, spaced so that a MIDI wire keeps up.
#include "transmit_data_maker.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: transmit_make_demo FOLDER [MESSAGES]\n");
    return 2;
  }
  const int nMessages = argc == 3 ? std::atoi(argv[2]) : 250;
  if (nMessages < 1) {
    std::fprintf(stderr, "transmit_make_demo: MESSAGES must be a number from 1 up\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const transmit_data::DemoUpgrade demo = transmit_data::MakeDemoUpgrade(nMessages, 2000, 10);
  const std::string config = transmit_data::MakeDemoConfig("upgrade.mid", 1);
  if (error || !transmit_data::WriteFile((folder / "upgrade.mid").string(), demo.file) ||
      !transmit_data::WriteFile((folder / "common.txt").string(), {config.begin(), config.end()})) {
    std::fprintf(stderr, "transmit_make_demo: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%s: common.txt and upgrade.mid, %d messages over %.1f s\n", folder.c_str(), nMessages,
              demo.messages.back().nDueMs / 1000.0);
  return 0;
}
