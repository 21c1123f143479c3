// pcscript FILE (or standard input): runs a script against the modelled PC in virtual time.
#include <fstream>
#include <iostream>

#include "host/script_runner.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: pcscript [SCRIPT]\n";
    return 2;
  }
  if (argc == 2) {
    std::ifstream file(argv[1]);
    if (!file) {
      std::cerr << "pcscript: cannot open " << argv[1] << "\n";
      return 2;
    }
    return host::RunScript(file, std::cout, std::cerr);
  }
  return host::RunScript(std::cin, std::cout, std::cerr);
}
