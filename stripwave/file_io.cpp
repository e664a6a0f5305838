#include "file_io.h"

#include <cerrno>
#include <cstring>

namespace stripwave {
namespace {

// A stdio call may fail without setting errno (a short write, say); EIO stands in then,
// so that a failure never leaves the program with exit status 0.
int CurrentErrorNumber() { return errno != 0 ? errno : EIO; }

// A named pipe or a device has no error number of the system's; "Invalid argument" stands in,
// so that the exit status still tells a refused source from a run that succeeded.
constexpr int kNotAFileNumber = EINVAL;

}  // namespace

void ReportRuntimeError(std::ostream& out, const FileError& error) {
  const std::string reason = error.reason.empty() ? std::strerror(error.number) : error.reason;
  out << "Runtime error " << error.number << ": " << reason << " (" << error.action << " \""
      << error.file_name << "\")\n";
  out.flush();
}

SourceFile OpenSourceFile(const std::string& file_name) {
  toolkit::RegularFile opened = toolkit::OpenRegularFile(file_name);
  if (opened.file) return {std::move(opened.file), std::nullopt};
  const int number = opened.number != 0 ? opened.number : kNotAFileNumber;
  return {nullptr, FileError{number, "opening", file_name, opened.reason}};
}

ReadOutcome ReadFileStart(std::FILE* file, const std::string& file_name, std::span<std::uint8_t> buffer) {
  ReadOutcome outcome;
  errno = 0;
  outcome.length = std::fread(buffer.data(), 1, buffer.size(), file);
  if (std::ferror(file)) {
    outcome.error = FileError{CurrentErrorNumber(), "reading", file_name};
  }
  return outcome;
}

std::optional<FileError> OutputFile::ErrorOf(const std::optional<toolkit::WriteFault>& fault) const {
  if (!fault) return std::nullopt;
  return FileError{fault->number, fault->action, *file_name_};
}

std::optional<FileError> OutputFile::Create(const std::string& file_name) {
  file_name_ = &file_name;
  return ErrorOf(file_.Create(file_name));
}

std::optional<FileError> OutputFile::Write(std::span<const std::uint8_t> bytes) {
  return ErrorOf(file_.Write(bytes));
}

std::optional<FileError> OutputFile::Commit() { return ErrorOf(file_.Commit()); }

std::optional<FileError> WriteWholeFile(const std::string& file_name,
                                        std::span<const std::uint8_t> bytes) {
  if (auto fault = toolkit::WriteWholeFile(file_name, bytes)) {
    return FileError{fault->number, fault->action, file_name};
  }
  return std::nullopt;
}

}  // namespace stripwave
