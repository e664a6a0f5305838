// One run of stripwave: banner, command line, then the jobs in their fixed order
// (list the library, extract it, render the source file, render the library).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"

namespace stripwave {

// Exit status of a run that stops on one of its "/!\" lines, so that scripts can tell.
constexpr int kStoppedStatus = 1;

// The card image of a source file: its first bytes, up to 2048. Empty when the file was empty
// (the "too small" line is printed then) or could not be read (error is set then).
struct SourceImage {
  std::span<const std::uint8_t> image;
  std::optional<FileError> error;
};

// Prints the "Loading" line and the size warnings around opening the source file and reading
// it into buffer.
SourceImage LoadSourceImage(const std::string& source_name, std::span<std::uint8_t> buffer,
                            std::ostream& out);

// Runs stripwave with these arguments (without the program's name); gives the exit status.
int RunEncoder(const std::vector<std::string>& args, std::ostream& out);

}  // namespace stripwave
