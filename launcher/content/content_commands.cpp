#include "core/commands.h"

#include <cstdio>
#include <string>

#include "content/icon.h"

int buildCommand(const Args&) {
  std::fprintf(stderr, "Tarvisk: build is not available in this build\n");
  return 2;
}

int iconsCommand(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fputs("tarvisk icons DIR\n", stderr);
    return 2;
  }
  if (auto s = content::writeIcons(args[0]); !s) {
    std::string line = "icons: " + s.error().what() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  std::string line = args[0] + "\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

Result<std::string> buildPackFolder(const std::string&, const std::string& spec) {
  return fail("packs cannot be built in this build (" + spec + ")");
}
