// Small file systems for fault tests: a tmpfs of a given size mounted on a test's folder,
// which a test can fill up or make read-only. The mounts live in a mount namespace of the
// test process's own (children inherit it), so the machine's file systems are never touched.
// Running as root does not stop a write to a folder without write permission, but it does
// stop one to a read-only mount.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace stripwave::testing {

// Enters the private mount namespace once; gives why that is impossible, or "" when it worked.
inline const std::string& MountsUnavailable() {
  static const std::string reason = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("making / private: ") + std::strerror(errno);
    }
    return {};
  }();
  return reason;
}

class ScratchMount {
 public:
  // Mounts a tmpfs of size_bytes on folder (which must exist); check error() afterwards.
  ScratchMount(const std::filesystem::path& folder, std::size_t size_bytes) : folder_(folder) {
    if (!MountsUnavailable().empty()) {
      error_ = MountsUnavailable();
    } else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(size_bytes)).c_str()) != 0) {
      error_ = "mounting a tmpfs: " + std::string(std::strerror(errno));
    } else {
      mounted_ = true;
    }
  }
  ~ScratchMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  const std::string& error() const { return error_; }

  // From now on nothing in the folder can be created, changed or removed.
  bool MakeReadOnly() {
    return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path folder_;
  std::string error_;
  bool mounted_ = false;
};

}  // namespace stripwave::testing
