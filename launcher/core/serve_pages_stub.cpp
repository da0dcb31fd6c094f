// Stand-in until the local server lands: it defines serveCommandPages, and this file goes then.
#include "core/commands.h"
#include "core/files.h"

int serveCommandPages(const Args&, const std::string& cmdName, const std::string&) {
  consoleWrite(stderr, "launcher: the " + cmdName + " pages are not available in this build\n");
  return 1;
}
