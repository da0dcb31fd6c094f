// qlm-dec-standins: the engine's own start with stand-ins at the game routines this build lacks.
#include "core/engine_main.h"
#include "standins.h"

int main(int argc, char** argv) {
  standins_plant();
  standins_plant_intro_probe();
  return engine_main(argc, argv);
}
