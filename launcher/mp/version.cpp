// The network version text: the source commit the launcher was built from, else the first word of
// build/COMMIT.txt, else "unknown". Taken from the build, not the checkout, so that a launcher copied
// without its .git names the same version as the one it was built beside.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/server.h"
#include "mp/mpbase.h"

namespace mp {

std::string lobbyVersionText() {
  static const std::string v = [] {
    if (std::string b = buildRevision(); !b.empty()) return b;
    std::ifstream f(std::filesystem::path(launcherRoot()) / "build" / "COMMIT.txt");
    std::string w;
    if (f >> w) return w.substr(0, 12);
    return std::string("unknown");
  }();
  return v;
}

}  // namespace mp
