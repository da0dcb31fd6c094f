// qlm-dec: the engine.
#include "app/engine_main.h"

int main(int argc, char** argv) { return engine_main(argc, argv); }
