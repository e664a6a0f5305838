#include <iostream>
#include <string>
#include <vector>

#include "encoder.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = stripwave::RunEncoder(args, std::cout);
  std::cout.flush();
  return status;
}
