#include "file_io.h"

#include <cerrno>
#include <cstring>

namespace stripwave {
namespace {

// A stdio call may fail without setting errno (a short write, say); EIO stands in then,
// so that a failure never leaves the program with exit status 0.
int CurrentErrorNumber() { return errno != 0 ? errno : EIO; }

}  // namespace

void ReportRuntimeError(std::ostream& out, const FileError& error) {
  out << "Runtime error " << error.number << ": " << std::strerror(error.number) << " ("
      << error.action << " \"" << error.file_name << "\")\n";
  out.flush();
}

ReadOutcome ReadFileStart(const std::string& file_name, std::span<std::uint8_t> buffer) {
  ReadOutcome outcome;
  errno = 0;
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (file == nullptr) {
    outcome.error = FileError{CurrentErrorNumber(), "opening", file_name};
    return outcome;
  }
  errno = 0;
  outcome.length = std::fread(buffer.data(), 1, buffer.size(), file);
  if (std::ferror(file)) {
    outcome.error = FileError{CurrentErrorNumber(), "reading", file_name};
  }
  std::fclose(file);  // read-only: closing cannot lose data
  return outcome;
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

FileError OutputFile::ErrorOf(const char* action) const {
  return FileError{CurrentErrorNumber(), action, *file_name_};
}

std::optional<FileError> OutputFile::Create(const std::string& file_name) {
  file_name_ = &file_name;
  errno = 0;
  file_ = std::fopen(file_name.c_str(), "wb");
  if (file_ == nullptr) return ErrorOf("creating");
  return std::nullopt;
}

std::optional<FileError> OutputFile::Write(std::span<const std::uint8_t> bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return ErrorOf("writing");
  return std::nullopt;
}

std::optional<FileError> OutputFile::Close() {
  errno = 0;
  // Buffered bytes reach the disk only here, so a full disk may first show itself now.
  const int result = std::fclose(file_);
  file_ = nullptr;
  if (result != 0) return ErrorOf("writing");
  return std::nullopt;
}

std::optional<FileError> WriteWholeFile(const std::string& file_name,
                                        std::span<const std::uint8_t> bytes) {
  OutputFile file;
  if (auto error = file.Create(file_name)) return error;
  if (auto error = file.Write(bytes)) return error;
  return file.Close();
}

}  // namespace stripwave
