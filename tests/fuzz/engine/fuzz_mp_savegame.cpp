// A network savegame's savegame part comes from another player: it loads or is refused with the
// game unchanged.
#include "savegame_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::run(data, size, true); }
