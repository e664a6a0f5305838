// upgrade: the firmware-upgrade wizard, and its command-line uses for scripts.
#include "midi/midi_command_line.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> status = RunMidiCommandLine(args, std::cout, std::cerr))
    return *status;
  std::cerr << "upgrade: the wizard is not built into this program yet; upgrade --help lists what it can do\n";
  return 2;
}
