// The routine entries that count a clock entry. Generated with the native table; until that
// table exists no routine is listed.
#include "core/clock.h"

const uint32_t clock_entry_table[1] = {0};
const uint32_t clock_entry_count = 0;
