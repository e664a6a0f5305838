// Files that are written whole or not at all. The bytes go to a temporary file in the target's
// folder; only when every byte is written and flushed to the disk does the temporary file take
// the target's name, in one rename. A full disk, a write error or an interruption therefore
// leaves the earlier file as it was, and no cut-off file under the target's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace toolkit {

struct WriteFault {
  int number;          // the system's error number
  std::string action;  // "creating", "writing" or "renaming"
};

// A file being written in place of `target`. Nothing under the target's name changes before
// Commit; destroyed without a successful Commit, it removes its temporary file.
// A target that exists and is not a regular file (a device, a named pipe) is written straight
// into, since renaming over it would replace the device itself. A symbolic link is followed, so
// that the file it names is replaced and the link kept.
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();

  [[nodiscard]] std::optional<WriteFault> Create(const std::string& target);
  [[nodiscard]] std::optional<WriteFault> Write(std::span<const std::uint8_t> bytes);
  // Flushes the bytes to the disk and gives the file the target's name.
  [[nodiscard]] std::optional<WriteFault> Commit();

 private:
  void Discard();

  int descriptor_ = -1;
  std::string final_name_;      // the target, its symbolic links resolved
  std::string temporary_name_;  // empty when writing straight into a special file
};

// Creates or replaces `target` with exactly these bytes, whole or not at all.
[[nodiscard]] std::optional<WriteFault> WriteWholeFile(const std::string& target,
                                                       std::span<const std::uint8_t> bytes);

}  // namespace toolkit
