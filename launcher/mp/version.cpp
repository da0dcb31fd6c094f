// The network version text: the checkout's short commit when git knows it, else the first word of
// build/COMMIT.txt, else "unknown". Worked out once per process.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mp/mpbase.h"
#include "core/text.h"

namespace mp {

std::string lobbyVersionText() {
  static const std::string v = [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path root = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    // build/bin/launcher: the root is two folders up from bin.
    if (root.filename() == "bin") root = root.parent_path().parent_path();
    std::string cmd = "git -C '" + root.string() + "' rev-parse --short=12 HEAD 2>/dev/null";
    if (root.string().find('\'') == std::string::npos) {
      if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 128> buf{};
        std::string out;
        while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
        int rc = ::pclose(p);
        out = std::string(trimText(out));
        if (rc == 0 && !out.empty()) return out;
      }
    }
    std::ifstream f(root / "build" / "COMMIT.txt");
    std::string w;
    if (f >> w) return w.substr(0, 12);
    return std::string("unknown");
  }();
  return v;
}

}  // namespace mp
