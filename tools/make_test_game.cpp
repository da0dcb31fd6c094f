// Writes the test game folder (SOURCE1.RSC, SOURCE2.RSC, QLM_U.EXE) made by the test kit.
#include <cstdio>

#include "kit.h"

int main(int argc, char** argv) {
  // An option-like argument is a mistake, not a folder to fill ("--help" would become one).
  if (argc != 2 || argv[1][0] == '-' || !argv[1][0]) {
    std::fprintf(stderr, "usage: make-test-game DIR (writes a small made-up game into the folder DIR)\n");
    return 2;
  }
  if (!kit::make_test_game(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
