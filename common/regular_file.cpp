#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace toolkit {
namespace {

RegularFile Refused(std::string reason, bool missing = false, int number = 0) {
  RegularFile result;
  result.missing = missing;
  result.reason = std::move(reason);
  result.number = number;
  return result;
}

RegularFile RefusedBySystem(int number, bool missing = false) {
  return Refused(std::strerror(number), missing, number);
}

#ifndef _WIN32

std::string DescribeNotAFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe, not a file";
  return "not a regular file";
}

RegularFile RefusedNotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return RefusedBySystem(EISDIR);
  return Refused(DescribeNotAFile(mode));
}

// A path that leads through a file as if it were a folder names nothing either.
RegularFile RefusedByErrno(int number) {
  return RefusedBySystem(number, number == ENOENT || number == ENOTDIR);
}

#endif

}  // namespace

#ifdef _WIN32

RegularFile OpenRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return RefusedBySystem(missing ? ENOENT : EACCES, missing);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RefusedBySystem(EISDIR);
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RefusedBySystem(EACCES);
  // Only a file on a disk: a device name (CON, NUL, COM1...) opens a device.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Refused("not a regular file");
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return RefusedBySystem(EMFILE);
  }
  RegularFile result;
  result.file.reset(_fdopen(descriptor, "rb"));
  if (!result.file) {
    _close(descriptor);
    return RefusedBySystem(EMFILE);
  }
  return result;
}

#else

RegularFile OpenRegularFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return RefusedByErrno(errno);
  if (!S_ISREG(status.st_mode)) return RefusedNotAFile(status.st_mode);
  // Without waiting all the same, since the name may have been replaced in between.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return RefusedByErrno(errno);
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int number = errno;
    close(descriptor);
    return S_ISREG(status.st_mode) ? RefusedByErrno(number) : RefusedNotAFile(status.st_mode);
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags != -1) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  RegularFile result;
  result.file.reset(fdopen(descriptor, "rb"));
  if (!result.file) {
    const int number = errno;
    close(descriptor);
    return RefusedByErrno(number);
  }
  return result;
}

#endif

}  // namespace toolkit
