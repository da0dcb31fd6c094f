// A hand-made 4x cell for the tests of the cell rules and of the natives that carry cells.
#pragma once
#include <cstdint>

#include "host/hr/hr.h"

// A cell whose base is drawn where mask is set, in colour col, made for byte low.
inline hr_cell partial_cell(uint16_t mask, uint8_t col, uint16_t low) {
  hr_cell c{};
  for (int i = 0; i < 16; ++i) c.base[i] = mask >> i & 1 ? col : 0;
  c.base_mask = mask;
  c.low = low;
  return c;
}
