// launcher: the pages, the commands and the multiplayer services.
#include "core/launcher_main.h"

int main(int argc, char** argv) { return launcherMain(argc, argv); }
