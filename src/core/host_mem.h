// Where native code finds emulated memory: host_addr translates a segment and offset to a host
// address, and the state bracket moves the game's data between its host copy and emulated memory
// around calls into interpreted or translated code.
//
// For now the data segment has no host copy yet: host_addr points into M (linear address
// segment * 16 + offset, the offset already wrapped to 16 bits) and the bracket has nothing to move.
#pragma once

#include <cstdint>

// Set while the game's data segment lives in its host copy.
extern int dg_active;

uint8_t* host_addr(uint16_t seg, uint16_t off);

// Host copy -> M before emulated code runs; M -> host copy after it returns.
void state_export();
void state_reload();
