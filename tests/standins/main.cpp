// qlm-dec-standins: the engine's own start with stand-ins at the game routines this build lacks.
// --standin-game (this engine's own option, taken off before the engine's) runs the stand-in game
// instead of the game's main routine.
#include <cstring>

#include "app/engine_main.h"
#include "standins.h"

int main(int argc, char** argv) {
  // The stand-ins go only where the build has no native: the dispatcher needs its rows to say so.
  routine_rows_install();
  standins_plant();
  standins_plant_intro_probe();
  int n = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--standin-game") == 0)
      standins_plant_game();
    else
      argv[n++] = argv[i];
  }
  argv[n] = nullptr;
  return engine_main(n, argv);
}
