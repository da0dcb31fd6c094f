#include "core/commands.h"

#include <cstdio>

int serveCommand(const Args&) {
  std::fprintf(stderr, "serve: not available in this build\n");
  return 2;
}
