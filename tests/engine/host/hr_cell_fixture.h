// A hand-made 4x cell for the tests of the cell rules and of the natives that carry cells.
#pragma once
#include <cstdint>

#include <vector>

#include "../devices/fixture.h"
#include "core/far.h"
#include "host/hr/hr.h"
#include "huffbank.h"

// A cell whose base is drawn where mask is set, in colour col, made for byte low.
inline hr_cell partial_cell(uint16_t mask, uint8_t col, uint16_t low) {
  hr_cell c{};
  for (int i = 0; i < 16; ++i) c.base[i] = mask >> i & 1 ? col : 0;
  c.base_mask = mask;
  c.low = low;
  return c;
}

// A picture bank written straight into memory at seg:0 (pictures after the header, each padded to
// whole 8-pixel units); its far address.
inline uint32_t bank_in_memory(uint16_t seg, const std::vector<kit::Pic>& pics) {
  uint16_t at = uint16_t(2 + 8 * pics.size());
  ww(seg, 0, uint16_t(pics.size()));
  for (size_t i = 0; i < pics.size(); ++i) {
    const kit::Pic& p = pics[i];
    const int units = (p.w + 7) / 8;
    ww(seg, uint16_t(2 + 8 * i), uint16_t(units));
    ww(seg, uint16_t(4 + 8 * i), uint16_t(p.h));
    ww(seg, uint16_t(6 + 8 * i), at);
    ww(seg, uint16_t(8 + 8 * i), seg);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < units * 8; ++x) wb(seg, uint16_t(at + y * units * 8 + x), x < p.w ? p.at(x, y) : 0);
    at = uint16_t(at + units * 8 * p.h);
  }
  return far_make(seg, 0);
}

// The cell of pixel (x, y) of picture i of a bank in memory.
inline hr_cell& bank_pic_cell(uint32_t bank, int i, int x, int y) {
  const uint16_t s = seg_of(bank), e = uint16_t(off_of(bank) + 2 + 8 * i);
  return hr_cells[lin_addr(rw(s, uint16_t(e + 6)), uint16_t(rw(s, uint16_t(e + 4)) + y * 8 * rw(s, e) + x))];
}
