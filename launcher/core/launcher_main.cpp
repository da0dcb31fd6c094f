#include "core/launcher_main.h"

#include <cstdio>

#include "core/commands.h"

int launcherMain(int argc, char** argv) {
  Args rest(argv + (argc > 1 ? 2 : 1), argv + argc);
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "serve") return serveCommand(rest);
  if (cmd == "build") return buildCommand(rest);
  if (cmd == "icons") return iconsCommand(rest);
  std::printf("usage: launcher [launcher|editor|serve|build|probe|icons|help] [options]\n");
  return 0;
}
