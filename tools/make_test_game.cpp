// Writes the test game folder (SOURCE1.RSC, SOURCE2.RSC, QLM_U.EXE) made by the test kit.
#include <cstdio>

#include "kit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-test-game DIR\n");
    return 2;
  }
  if (!kit::make_test_game(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
