// The stronger transmitter answer of the computer players (--ai-improve): an engine addition with
// no clock of its own, off while the differential tester runs.
#include "ai/ai.h"
#include "core/events.h"
#include "core/options.h"

bool ai_improve_on() { return ai_improve_opt > 0 && !difftest_on; }

// The answer's frame step and rebuild are not part of this build yet: with the option on the
// computer players act as without it.
void ai_improve_step(int) {}
void ai_improve_rebuild(int) {}
int ai_improve_wants(int) { return 0; }
int ai_improve_scan(int) { return 0; }
