// The 4x renderer's entry points while it is not part of the build: off, so hr-pixel shows the
// plain picture enlarged and the AI-picture key does nothing. The renderer replaces this file.
#include <cstdint>

#include "host/display.h"
#include "host/host.h"

int hr_render(uint32_t*, const uint32_t*, uint8_t*) { return -1; }
int hr_ki_toggle() { return -1; }
bool host_hr_ready() { return false; }
