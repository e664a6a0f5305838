#include "run_settings.h"

namespace stripwave {
namespace {

struct OptionWord {
  std::string_view word;
  void (*apply)(RunSettings&);
};

constexpr OptionWord kOptionWords[] = {
    {"44k", [](RunSettings& s) { s.sample_rate = 44100; }},
    {"32k", [](RunSettings& s) { s.sample_rate = 32000; }},
    {"8bit", [](RunSettings& s) { s.bytes_per_sample = 1; }},
    {"slower", [](RunSettings& s) { s.samples_per_cell = 8; }},
    {"slowest", [](RunSettings& s) { s.samples_per_cell = 12; }},
    {"longerpilot", [](RunSettings& s) { s.longerpilot = true; }},
    {"noemptytrail", [](RunSettings& s) { s.noemptytrail = true; }},
    {"iosilence", [](RunSettings& s) { s.iosilence = true; }},
    {"gimmebins", [](RunSettings& s) { s.gimmebins = true; }},
    {"gimmewavs", [](RunSettings& s) { s.gimmewavs = true; }},
    {"gimmelist", [](RunSettings& s) { s.gimmelist = true; }},
    {"nonumbers", [](RunSettings& s) { s.nonumbers = true; }},
};

// The questions are asked as every other program of the toolkit is asked them, so they are
// matched as typed, not as option words.
Question QuestionOf(std::string_view arg) {
  if (arg == "-h" || arg == "--help") return Question::kHelp;
  if (arg == "--version") return Question::kVersion;
  return Question::kNone;
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string_view StripExtension(std::string_view name) {
  const auto stop = name.find_last_of("\\/.");
  if (stop == std::string_view::npos || name[stop] != '.') return name;
  return name.substr(0, stop);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  RunSettings& settings = parsed.settings;
  for (const std::string& arg : args) {
    parsed.question = QuestionOf(arg);
    if (parsed.question != Question::kNone) return parsed;
    if (!arg.empty() && arg.front() == '-') {
      const std::string_view word = TrimSpaces(std::string_view(arg).substr(1));
      const OptionWord* match = nullptr;
      for (const OptionWord& option : kOptionWords) {
        if (option.word == word) match = &option;
      }
      if (match == nullptr) {
        parsed.stop_line = "/!\\ Unknown command line option \"" + arg + "\".";
        return parsed;
      }
      match->apply(settings);
    } else if (settings.source_name.empty()) {
      // An empty argument lands here too and leaves the name empty.
      settings.source_name = arg;
    } else {
      parsed.stop_line = "/!\\ Too many source files.";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace stripwave
