#include "core/browser.h"

#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "core/process.h"

namespace {
std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) j++;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}
}  // namespace

std::vector<std::string> browserCommand(const std::string& url) {
  const char* b = std::getenv("BROWSER");
  if (b && *b) {
    std::string entry(b);
    entry = entry.substr(0, entry.find(':'));
    if (entry.find("%s") != std::string::npos) {
      std::string r;
      for (size_t i = 0; i < entry.size(); i++) {
        if (entry.compare(i, 2, "%s") == 0) {
          r += url;
          i++;
        } else {
          r += entry[i];
        }
      }
      return fields(r);
    }
    auto cmd = fields(entry);
    cmd.push_back(url);
    return cmd;
  }
  return {"xdg-open", url};
}

void openBrowser(const std::string& url) {
  auto cmd = browserCommand(url);
  if (cmd.empty()) return;
  SpawnOptions opt;
  opt.newSession = true;
  opt.searchPath = true;
  auto pid = spawnProcess(cmd, currentEnv(), opt);
  if (!pid) return;
  std::thread([p = *pid] {
    int st;
    while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
