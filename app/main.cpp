// The program entry: everything happens in RunDuskwave (app/runner.h).
#include <iostream>
#include <string>
#include <vector>

#include "app/runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunDuskwave(args, std::cout, std::cerr);
}
