// The AI-picture layer's entry points while no picture set can be loaded: shown nowhere, and the
// blits' drawing notes change nothing.
#include "host/hr/hr.h"

int hr_ki_toggle() { return -1; }
int hr_ki_state() { return 0; }
void hr_ki_draw(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int) {}
