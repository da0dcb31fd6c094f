// The AI-picture layer's entry points while no picture set can be loaded: shown nowhere, no
// picture found, and the blits' drawing notes change nothing.
#include "host/hr/hr.h"

int hr_ki_toggle() { return -1; }
int hr_ki_state() { return 0; }
bool hr_ki_palette(const uint32_t*, uint32_t*) { return false; }
const ki_entry* hr_ki_picture(uint16_t, uint16_t, const uint8_t*, int, int, int) { return nullptr; }
// Without a picture the pixel is a plain block of its value.
void hr_ki_px(const ki_entry*, int, int, uint16_t seg, uint16_t off, uint8_t v) { hr_flat_px(seg, off, v); }
void hr_ki_draw(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int) {}
