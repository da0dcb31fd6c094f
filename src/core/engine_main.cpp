/*
 * Answers --version with status 0; any command line without it gets the usage text and status 2.
 */
#include "core/engine_main.h"

#include <cstdio>
#include <cstring>

int engine_main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("qlm-dec 0.1\n");
      return 0;
    }
  }
  std::fprintf(stderr, "usage: qlm-dec [--game DIR] [--exe FILE] [options]\n");
  return 2;
}
