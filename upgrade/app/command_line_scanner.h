// How upgrade reads its arguments, one rule for every use: the first argument chooses the use
// (--list-ports, --send, --check, --help or -h, --version; anything else opens the wizard),
// then come options until the first "--" and at most one images folder, which after "--" may
// start with "-". The wizard also lets Qt's own options through, which QApplication takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CommandMode { WIZARD, LIST_PORTS, SEND, CHECK, HELP, VERSION };

struct ScannedCommandLine {
  CommandMode mode = CommandMode::WIZARD;
  std::optional<std::string> imagesDir;
  std::optional<uint32_t> nPort;       // --send --port N
  std::optional<std::string> problem;  // what is wrong with the arguments; the scan stops there
};

// args are the arguments after the program name.
ScannedCommandLine ScanCommandLine(const std::vector<std::string>& args);
