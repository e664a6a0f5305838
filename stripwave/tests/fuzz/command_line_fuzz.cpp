// Fuzzes stripwave's command line: the input is an argument list (arguments separated by 00
// bytes, as they could never be inside one). Checks the parsed settings against what the
// options say, and TrimSpaces and StripExtension on every argument.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "run_settings.h"

namespace {

using stripwave::ParsedCommandLine;
using stripwave::RunSettings;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

constexpr std::string_view kOptionWords[] = {"44k",         "32k",          "8bit",      "slower",
                                             "slowest",     "longerpilot",  "noemptytrail",
                                             "iosilence",   "gimmebins",    "gimmewavs",
                                             "gimmelist",   "nonumbers"};

bool IsOptionWord(std::string_view word) {
  for (std::string_view known : kOptionWords) {
    if (known == word) return true;
  }
  return false;
}

std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  return args;
}

void CheckTrimSpaces(std::string_view text) {
  const std::string_view trimmed = stripwave::TrimSpaces(text);
  Require(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '),
          "TrimSpaces leaves no space at either end");
  if (!trimmed.empty()) {
    // The result is the text between the spaces: same bytes, same place.
    Require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
            "TrimSpaces gives a part of its text");
    for (const char* p = text.data(); p < trimmed.data(); ++p) Require(*p == ' ', "only spaces cut in front");
    for (const char* p = trimmed.data() + trimmed.size(); p < text.data() + text.size(); ++p) {
      Require(*p == ' ', "only spaces cut behind");
    }
  } else {
    Require(text.find_first_not_of(' ') == std::string_view::npos, "TrimSpaces empties only blank texts");
  }
}

void CheckStripExtension(std::string_view name) {
  const std::string_view stem = stripwave::StripExtension(name);
  Require(name.substr(0, stem.size()) == stem, "StripExtension keeps the front of the name");
  if (stem.size() == name.size()) {
    // Nothing cut: the last component has no dot.
    const auto stop = name.find_last_of("\\/.");
    Require(stop == std::string_view::npos || name[stop] != '.', "a last component with a dot loses it");
  } else {
    Require(name[stem.size()] == '.', "StripExtension cuts at a dot");
    Require(name.substr(stem.size() + 1).find_first_of("\\/.") == std::string_view::npos,
            "StripExtension cuts at the last dot of the last component");
  }
}

// The settings the options ask for, read independently of the parser: the last option of
// each field wins.
void CheckSettings(const std::vector<std::string>& args, const RunSettings& s) {
  RunSettings expected;
  for (const std::string& arg : args) {
    if (arg.empty() || arg.front() != '-') continue;
    const std::string_view word = stripwave::TrimSpaces(std::string_view(arg).substr(1));
    if (word == "44k") expected.sample_rate = 44100;
    if (word == "32k") expected.sample_rate = 32000;
    if (word == "8bit") expected.bytes_per_sample = 1;
    if (word == "slower") expected.samples_per_cell = 8;
    if (word == "slowest") expected.samples_per_cell = 12;
    expected.longerpilot |= word == "longerpilot";
    expected.noemptytrail |= word == "noemptytrail";
    expected.iosilence |= word == "iosilence";
    expected.gimmebins |= word == "gimmebins";
    expected.gimmewavs |= word == "gimmewavs";
    expected.gimmelist |= word == "gimmelist";
    expected.nonumbers |= word == "nonumbers";
  }
  Require(s.sample_rate == expected.sample_rate, "sample rate of the last rate option");
  Require(s.bytes_per_sample == expected.bytes_per_sample, "bytes per sample");
  Require(s.samples_per_cell == expected.samples_per_cell, "samples per cell of the last speed option");
  Require(s.longerpilot == expected.longerpilot && s.noemptytrail == expected.noemptytrail &&
              s.iosilence == expected.iosilence && s.gimmebins == expected.gimmebins &&
              s.gimmewavs == expected.gimmewavs && s.gimmelist == expected.gimmelist &&
              s.nonumbers == expected.nonumbers,
          "flags as the options say");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = SplitArguments(data, size);
  for (const std::string& arg : args) {
    CheckTrimSpaces(arg);
    CheckStripExtension(arg);
  }

  const ParsedCommandLine parsed = stripwave::ParseCommandLine(args);

  // Where the parser must stop, and why: the first argument that is an unknown option, or a
  // second source name; or a question (-h, --help, --version) that comes before either.
  std::string source;
  std::string stop_line;
  stripwave::Question question = stripwave::Question::kNone;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help" || arg == "--version") {
      question = arg == "--version" ? stripwave::Question::kVersion : stripwave::Question::kHelp;
      break;
    }
    if (!arg.empty() && arg.front() == '-') {
      if (!IsOptionWord(stripwave::TrimSpaces(std::string_view(arg).substr(1)))) {
        stop_line = "/!\\ Unknown command line option \"" + arg + "\".";
        break;
      }
    } else if (source.empty()) {
      source = arg;
    } else {
      stop_line = "/!\\ Too many source files.";
      break;
    }
  }
  Require(parsed.stop_line == stop_line, "the run stops exactly where an argument is wrong");
  Require(parsed.stopped() == !stop_line.empty(), "stopped() tells a stop line");
  Require(parsed.question == question, "the first question is answered unless a stop comes first");
  if (!parsed.stopped() && question == stripwave::Question::kNone) {
    Require(parsed.settings.source_name == source, "the source is the one non-option argument");
    CheckSettings(args, parsed.settings);
  }
  return 0;
}
