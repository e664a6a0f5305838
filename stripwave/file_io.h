// File access of stripwave: every operation's result is tested as soon as it returns, and a
// failure becomes a FileError that stops the run with the run-time error report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace stripwave {

struct FileError {
  int number;              // the system's error number; it becomes the exit status
  std::string action;      // "opening", "reading", "creating", "writing", "closing"
  std::string file_name;
};

// The one line that reports a failed file operation; it continues an unfinished progress line.
void ReportRuntimeError(std::ostream& out, const FileError& error);

// Reads at most buffer.size() bytes from the start of the file; gives how many were read.
struct ReadOutcome {
  std::size_t length = 0;
  std::optional<FileError> error;
};
ReadOutcome ReadFileStart(const std::string& file_name, std::span<std::uint8_t> buffer);

// A file created (or replaced) for writing; closed by Close, or on destruction after a failure.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // file_name is kept by reference for the error reports: it must outlive this object.
  [[nodiscard]] std::optional<FileError> Create(const std::string& file_name);
  [[nodiscard]] std::optional<FileError> Write(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::optional<FileError> Close();

 private:
  FileError ErrorOf(const char* action) const;

  std::FILE* file_ = nullptr;
  const std::string* file_name_ = nullptr;
};

// Creates (or replaces) a file holding exactly these bytes.
[[nodiscard]] std::optional<FileError> WriteWholeFile(const std::string& file_name,
                                                      std::span<const std::uint8_t> bytes);

}  // namespace stripwave
