#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace toolkit {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kBinary = O_BINARY;
int FlushToDisk(int descriptor) { return _commit(descriptor); }
int ProcessNumber() { return _getpid(); }
#else
constexpr int kBinary = 0;
int FlushToDisk(int descriptor) { return fsync(descriptor); }
int ProcessNumber() { return getpid(); }
#endif

// An error number for a call that failed without setting errno, so that a failure is never
// taken for success.
int CurrentErrorNumber() { return errno != 0 ? errno : EIO; }

// The file a write to `target` must end up in: a symbolic link is followed, so that the link
// survives and the file it names is replaced, as writing through the link would.
std::string ResolveLinks(const std::string& target) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
  const fs::path resolved = fs::weakly_canonical(target, error);
  return error ? target : resolved.string();
}

bool IsSpecialFile(const std::string& name) {
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status);
}

// A short name beside the target (a long target name must not make the temporary file's name
// too long), unique to this process and call.
std::string TemporaryNameBeside(const std::string& target, unsigned attempt) {
  const fs::path folder = fs::path(target).parent_path();
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, ".~%d-%llx-%u.part", ProcessNumber(),
                static_cast<unsigned long long>(tick) & 0xFFFFFFull, attempt);
  return (folder / leaf).string();
}

#ifndef _WIN32
// The replacement keeps the permissions of the file it replaces, as rewriting it in place would.
void KeepMode(int descriptor, const std::string& replaced) {
  struct stat status {};
  if (stat(replaced.c_str(), &status) == 0) fchmod(descriptor, status.st_mode & 07777);
}
#endif

int ReplaceWith(const std::string& temporary, const std::string& final_name) {
#ifdef _WIN32
  if (MoveFileExA(temporary.c_str(), final_name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
  return std::rename(temporary.c_str(), final_name.c_str()) == 0 ? 0 : CurrentErrorNumber();
#endif
}

}  // namespace

WholeFile::~WholeFile() { Discard(); }

void WholeFile::Discard() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_name_.empty()) std::remove(temporary_name_.c_str());
  temporary_name_.clear();
}

std::optional<WriteFault> WholeFile::Create(const std::string& target) {
  Discard();
  final_name_ = ResolveLinks(target);
  errno = 0;
  if (IsSpecialFile(final_name_)) {
    descriptor_ = open(final_name_.c_str(), O_WRONLY | kBinary);
    if (descriptor_ < 0) return WriteFault{CurrentErrorNumber(), "creating"};
    return std::nullopt;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryNameBeside(final_name_, attempt);
    errno = 0;
    descriptor_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, 0666);
    if (descriptor_ >= 0) {
      temporary_name_ = name;
#ifndef _WIN32
      KeepMode(descriptor_, final_name_);
#endif
      return std::nullopt;
    }
    if (errno != EEXIST) break;
  }
  return WriteFault{CurrentErrorNumber(), "creating"};
}

std::optional<WriteFault> WholeFile::Write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    errno = 0;
    const auto written = write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return WriteFault{CurrentErrorNumber(), "writing"};
    done += static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

std::optional<WriteFault> WholeFile::Commit() {
  errno = 0;
  // A special file (a terminal, a pipe) cannot be flushed to a disk; its bytes are out already.
  const bool flushed = temporary_name_.empty() || FlushToDisk(descriptor_) == 0;
  const int flush_error = CurrentErrorNumber();
  errno = 0;
  const bool closed = close(descriptor_) == 0;
  const int close_error = CurrentErrorNumber();
  descriptor_ = -1;
  if (!flushed || !closed) {
    Discard();
    return WriteFault{flushed ? close_error : flush_error, "writing"};
  }
  if (temporary_name_.empty()) return std::nullopt;
  if (const int error = ReplaceWith(temporary_name_, final_name_); error != 0) {
    Discard();
    return WriteFault{error, "renaming"};
  }
  temporary_name_.clear();
  return std::nullopt;
}

std::optional<WriteFault> WriteWholeFile(const std::string& target,
                                         std::span<const std::uint8_t> bytes) {
  WholeFile file;
  if (auto fault = file.Create(target)) return fault;
  if (auto fault = file.Write(bytes)) return fault;
  return file.Commit();
}

}  // namespace toolkit
