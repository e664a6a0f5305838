// stripread: recordings of song-card strips back into card images.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "interruption.h"

int main(int argc, char** argv) {
  toolkit::CatchInterruptions();
  const std::vector<std::string> args(argv + 1, argv + argc);
  int status = stripread::RunStripread(args, std::cout, std::cerr);
  // Lines that never reached their reader are a failure too (a full disk, a closed pipe).
  errno = 0;
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
    std::cerr << "stripread: write error: " << (errno != 0 ? std::strerror(errno) : "standard output failed") << '\n';
    if (status == 0) status = stripread::kExitNoImage;
  }
  return status;
}
