// The settings of one stripwave run, and the command line that fills them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stripwave {

struct RunSettings {
  std::string source_name;                // empty: no source file
  std::uint32_t sample_rate = 48000;      // samples per second
  std::uint32_t bytes_per_sample = 2;     // 2: signed 16-bit, 1: unsigned 8-bit
  std::uint32_t samples_per_cell = 4;     // swipe speed: 4 normal, 8 slower, 12 slowest
  bool longerpilot = false;
  bool noemptytrail = false;
  bool iosilence = false;
  bool gimmelist = false;
  bool gimmebins = false;
  bool gimmewavs = false;
  bool nonumbers = false;
};

// What the run is asked for instead of its jobs: -h or --help, or --version.
enum class Question { kNone, kHelp, kVersion };

// Either the settings of the run, or the one line with which the run stops, or a question that
// it answers instead of running its jobs.
struct ParsedCommandLine {
  RunSettings settings;
  std::string stop_line;  // empty when the run goes on
  Question question = Question::kNone;

  bool stopped() const { return !stop_line.empty(); }
};

// Reads the arguments (without the program's name) in order, first to last; a question ends
// the reading as a stop does.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Removes leading and trailing space characters (code 32 only).
std::string_view TrimSpaces(std::string_view text);

// Drops the extension of the last path component; a dot in a folder name is no extension.
std::string_view StripExtension(std::string_view name);

}  // namespace stripwave
