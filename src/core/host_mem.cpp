#include "core/host_mem.h"

#include "core/machine.h"

int dg_active;

uint8_t* host_addr(uint16_t seg, uint16_t off) { return M + lin_addr(seg, off); }

void state_export() {}
void state_reload() {}
