// The program points at which events and interrupts may be taken. The table is not available
// here; left empty, the interpreter polls before every instruction.
#include "core/interp.h"

const uint32_t poll_points[1] = {0};
const uint32_t poll_count = 0;
