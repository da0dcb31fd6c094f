/*
 * Turns the command line into one action and an exit status. launcherMain sets the program folder
 * and root, then run chooses by the first word: a registered command, a built-in one, or else a
 * game start through playPath. A failure to find the program or prepare the start goes to stderr
 * and returns 2.
 */
#include "core/launcher_main.h"

#include <map>
#include <string>

#include "core/commands.h"
#include "core/files.h"
#include "core/help.h"
#include "core/json.h"
#include "core/play.h"

namespace {

// Command words that components register.
const std::map<std::string, int (*)(const Args&)>& commandTable() {
  static const std::map<std::string, int (*)(const Args&)> t = {{"icons", iconsCommand}, {"probe", probeCommand}};
  return t;
}

int playPath(const Args& args) {
  bool print = false;
  Args options;
  for (const auto& a : args) {
    // Both flags are removed wherever they stand: "--print a --direct b" leaves a and b.
    if (a == "--print")
      print = true;
    else if (a != "--direct")
      options.push_back(a);
  }
  auto argv = prepareStart(options, false, !print);
  if (!argv) {
    consoleWrite(stderr, "play: " + argv.error().in(consoleLanguage()) + "\n");
    return 2;
  }
  if (print) {
    std::string line;
    for (const auto& a : *argv) line += (line.empty() ? "" : " ") + a;
    consoleWrite(stdout, line + "\n");
    return 0;
  }
  return startGame(*argv, engineEnv(options));
}

}  // namespace

int run(const Args& args) {
  if (args.empty()) return serveCommandPages({}, "launcher", "#launcher");
  const std::string& cmd = args[0];
  Args rest(args.begin() + 1, args.end());
  // Looked up first, so a registered word wins over the same word below.
  if (auto it = commandTable().find(cmd); it != commandTable().end()) return it->second(rest);
  if (cmd == "-h" || cmd == "-?" || cmd == "/?" || cmd == "help" || cmd == "--help") return showHelp();
  if (cmd == "build") return buildCommand(rest);
  if (cmd == "serve") return serveCommand(rest);
  if (cmd == "editor") return serveCommandPages(rest, "editor", "#editor");
  if (cmd == "launcher") return serveCommandPages(rest, "launcher", "#launcher");
  // Passes args, not rest: the unmatched first word is itself a start option.
  return playPath(args);
}

int launcherMain(int argc, char** argv) {
  keepFreedHeap();
  // The root is fixed before any command runs: the folder above the build folder that holds
  // this program (in its "bin").
  auto prog = findProgram();
  if (!prog) {
    consoleWrite(stderr, "play: " + prog.error().what() + "\n");
    return 2;
  }
  setProgramDir(dirName(*prog));
  setLauncherRoot(rootOfProgram(*prog));
  // With argc 0 there is no program name to skip, and the range stays empty.
  return run(Args(argv + (argc > 0 ? 1 : 0), argv + argc));
}
