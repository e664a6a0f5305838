// File access of stripwave: every operation's result is tested as soon as it returns, and a
// failure becomes a FileError that stops the run with the run-time error report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "regular_file.h"
#include "whole_file.h"

namespace stripwave {

struct FileError {
  int number;              // the system's error number; it becomes the exit status
  std::string action;      // "opening", "reading", "creating", "writing", "renaming"
  std::string file_name;
  std::string reason = {};  // empty: the system's text for number
};

// The one line that reports a failed file operation; it continues an unfinished progress line.
void ReportRuntimeError(std::ostream& out, const FileError& error);

// The source file open for reading, or why not. Only a regular file is opened: a named pipe
// would make the run wait for a writer for ever, and a device would be acted on.
struct SourceFile {
  toolkit::FilePtr file;
  std::optional<FileError> error;
};
SourceFile OpenSourceFile(const std::string& file_name);

// Reads at most buffer.size() bytes from the start of the open file; gives how many were read.
struct ReadOutcome {
  std::size_t length = 0;
  std::optional<FileError> error;
};
ReadOutcome ReadFileStart(std::FILE* file, const std::string& file_name, std::span<std::uint8_t> buffer);

// A file created (or replaced) whole or not at all: nothing under its name changes before
// Commit, and a file never committed leaves no trace, so a full disk, a write error or a
// stopped run never leaves a cut-off file or spoils the file it was to replace.
class OutputFile {
 public:
  // file_name is kept by reference for the error reports: it must outlive this object.
  [[nodiscard]] std::optional<FileError> Create(const std::string& file_name);
  [[nodiscard]] std::optional<FileError> Write(std::span<const std::uint8_t> bytes);
  // Gives the file its name once every byte is on the disk.
  [[nodiscard]] std::optional<FileError> Commit();

 private:
  std::optional<FileError> ErrorOf(const std::optional<toolkit::WriteFault>& fault) const;

  toolkit::WholeFile file_;
  const std::string* file_name_ = nullptr;
};

// Creates (or replaces) a file holding exactly these bytes, whole or not at all.
[[nodiscard]] std::optional<FileError> WriteWholeFile(const std::string& file_name,
                                                      std::span<const std::uint8_t> bytes);

}  // namespace stripwave
