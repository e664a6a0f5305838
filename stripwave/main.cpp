#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "encoder.h"
#include "interruption.h"

namespace {

// Everything stripwave says goes to standard output; when that fails (a full disk, a closed
// pipe) a saved list or log would be silently short, so the run reports it on standard error
// and fails as a failed file write does, with the error number, unless it failed already.
int FinishStandardOutput(int status) {
  const bool lost_earlier = std::cout.fail();
  // A failed write leaves its bytes in the stream's buffer: flushing them again gives the
  // reason afresh.
  std::cout.clear();
  errno = 0;
  std::cout.flush();
  if (!lost_earlier && std::cout) return status;
  const int error = std::cout ? 0 : errno;
  std::cerr << "stripwave: write error";
  if (error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << '\n';
  if (status != 0) return status;
  return error != 0 ? error : EIO;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::CatchInterruptions();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return FinishStandardOutput(stripwave::RunEncoder(args, std::cout));
}
