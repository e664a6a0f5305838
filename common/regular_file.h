// The one rule for every file a program reads: only a regular file is opened. A named pipe
// would make the program wait for a writer for ever, and opening a device may act on it, so
// both are refused with a reason of their own, before anything is read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace toolkit {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct RegularFile {
  FilePtr file;        // open for reading (binary) when the file could be opened
  bool missing = false;  // the name (or a folder on its way) does not exist
  std::string reason;  // why it was not opened, for the user; empty when it was
  int number = 0;      // the system's error number behind reason; 0 for a special file
};

// Opens path for reading if it is a regular file, without ever blocking. A folder gives the
// system's "Is a directory", a named pipe "a named pipe, not a file", any other special file
// "not a regular file".
RegularFile OpenRegularFile(const std::string& path);

}  // namespace toolkit
