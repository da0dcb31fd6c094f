/*
 * Picks the command that shows a URL and runs it as a separate process. openBrowser takes the
 * words from browserCommand, claims one of a few slots, spawns the command and leaves a detached
 * thread to wait for its end.
 */
#include "core/browser.h"

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/files.h"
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
    // With "firefox %s" the URL replaces the mark; without a mark it becomes the last argument.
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
  // The pages can ask for links and folders to be opened: a few openers at a time are plenty, and
  // a flood of requests must not become a flood of processes.
  static std::atomic<int> openers{0};
  constexpr int kMaxOpeners = 4;
  auto cmd = browserCommand(url);
  if (cmd.empty()) return;
  // fetch_add gives the count before this call, so a fifth opener sees 4 and has to give its claim
  // back.
  if (openers.fetch_add(1) >= kMaxOpeners) {
    openers--;
    consoleWrite(stderr, "launcher: not opened (" + std::to_string(kMaxOpeners) + " openers still run): " + url + "\n");
    return;
  }
  SpawnOptions opt;
  opt.newSession = true;
  opt.searchPath = true;
  auto pid = spawnProcess(cmd, currentEnv(), opt);
  if (!pid) {
    openers--;
    return;
  }
  // Waiting here reaps the child, so no zombie stays, and frees the slot only once the command has
  // ended.
  std::thread([p = *pid] {
    int st;
    while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
    }
    openers--;
  }).detach();
}
