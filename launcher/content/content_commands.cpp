#include "core/commands.h"

#include <cstdio>

int buildCommand(const Args&) {
  std::fprintf(stderr, "Tarvisk: build is not available in this build\n");
  return 2;
}

int iconsCommand(const Args&) {
  std::fprintf(stderr, "Tarvisk: icons is not available in this build\n");
  return 2;
}

Result<std::string> buildPackFolder(const std::string&, const std::string& spec) {
  return fail("packs cannot be built in this build (" + spec + ")");
}
