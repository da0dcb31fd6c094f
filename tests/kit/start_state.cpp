// The local station's state at the start that no savegame holds: the credit it owes the boss (the
// daily interest and the money box read it).
#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

void add_start_credit(TestGame& g) { g.data.set_u32(ds::credit.off, kStartCredit); }

}  // namespace kit
