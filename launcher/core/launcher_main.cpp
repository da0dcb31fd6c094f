#include "core/launcher_main.h"

#include <cstdio>

int launcherMain(int, char**) {
  std::printf("usage: launcher [launcher|editor|serve|build|probe|icons|help] [options]\n");
  return 0;
}
