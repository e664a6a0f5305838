#include "app/command_line_scanner.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace {

struct ModeName {
  std::string_view name;
  CommandMode mode;
};

constexpr ModeName MODE_NAMES[] = {
    {"--help", CommandMode::HELP},           {"-h", CommandMode::HELP},
    {"--version", CommandMode::VERSION},     {"--list-ports", CommandMode::LIST_PORTS},
    {"--send", CommandMode::SEND},           {"--check", CommandMode::CHECK},
};

// The use that the first argument names; the wizard when it names none.
CommandMode FindMode(const std::vector<std::string>& args) {
  const auto* pFound = args.empty() ? std::end(MODE_NAMES)
                                    : std::find_if(std::begin(MODE_NAMES), std::end(MODE_NAMES),
                                                   [&](const ModeName& entry) { return entry.name == args[0]; });
  return pFound != std::end(MODE_NAMES) ? pFound->mode : CommandMode::WIZARD;
}

// Takes arg as the one images folder of a command line; the usage problem otherwise.
std::optional<std::string> TakeImagesFolder(const std::string& arg, std::optional<std::string>& imagesDir) {
  if (imagesDir)
    return "only one images folder can be given";
  if (arg.empty())
    return "the images folder's name is empty";
  imagesDir = arg;
  return std::nullopt;
}

std::optional<uint32_t> ParseDeviceNumber(const std::string& text) {
  uint32_t nValue = 0;
  const char* pEnd = text.data() + text.size();
  const auto [pStop, error] = std::from_chars(text.data(), pEnd, nValue);
  if (text.empty() || error != std::errc() || pStop != pEnd)
    return std::nullopt;
  return nValue;
}

// --port and the device number after it, at args[i]; i is left on the number.
std::optional<std::string> TakePort(const std::vector<std::string>& args, size_t& i, std::optional<uint32_t>& nPort) {
  if (nPort)
    return "--port is given twice";
  if (i + 1 == args.size())
    return "--port needs a device number";
  nPort = ParseDeviceNumber(args[++i]);
  if (!nPort)
    return "--port needs a device number, not \"" + args[i] + "\"";
  return std::nullopt;
}

// Qt's own options, which QApplication takes off the command line before the wizard looks for
// its images folder; Qt also takes them with two dashes. Some are followed by a value, some
// carry it after "=", two stand alone.
bool IsQtOption(std::string_view arg, bool& bTakesValue) {
  static constexpr std::string_view kWithValue[] = {
      "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
      "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet"};
  static constexpr std::string_view kWithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger=", "-dialogs=",
                                                     "-fontengine="};
  static constexpr std::string_view kAlone[] = {"-reverse", "-widgetcount"};
  if (arg.starts_with("--"))
    arg.remove_prefix(1);
  bTakesValue = std::find(std::begin(kWithValue), std::end(kWithValue), arg) != std::end(kWithValue);
  return bTakesValue || std::find(std::begin(kAlone), std::end(kAlone), arg) != std::end(kAlone) ||
         std::any_of(std::begin(kWithEquals), std::end(kWithEquals),
                     [arg](std::string_view prefix) { return arg.starts_with(prefix); });
}

}  // namespace

ScannedCommandLine ScanCommandLine(const std::vector<std::string>& args) {
  ScannedCommandLine line;
  line.mode = FindMode(args);
  // Help and the version look at nothing else; the list of outputs takes nothing.
  if (line.mode == CommandMode::HELP || line.mode == CommandMode::VERSION)
    return line;
  if (line.mode == CommandMode::LIST_PORTS) {
    if (args.size() > 1)
      line.problem = "--list-ports takes no arguments";
    return line;
  }

  bool bOptionsEnded = false;
  // The wizard is the use that no argument names.
  for (size_t i = line.mode == CommandMode::WIZARD ? 0 : 1; i < args.size() && !line.problem; ++i) {
    const std::string& arg = args[i];
    bool bTakesValue = false;
    if (arg == "--" && !bOptionsEnded)
      bOptionsEnded = true;
    else if (bOptionsEnded)
      line.problem = TakeImagesFolder(arg, line.imagesDir);
    else if (line.mode == CommandMode::SEND && arg == "--port")
      line.problem = TakePort(args, i, line.nPort);
    else if (line.mode == CommandMode::WIZARD && IsQtOption(arg, bTakesValue))
      i += bTakesValue ? 1 : 0;
    else if (arg.starts_with("-"))
      line.problem = "unknown option " + arg;
    else
      line.problem = TakeImagesFolder(arg, line.imagesDir);
  }
  return line;
}
