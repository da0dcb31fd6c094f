// Composition of the screen's cells into the 4x picture, and any rectangle of memory at 4x.
#include "core/machine.h"
#include "host/host.h"
#include "host/hr/hr.h"

// Returns -1 when the renderer is off, otherwise the number of pixels it left out. Those have
// stale set to 1 and their 4x4 block in out4 is not written, so the caller has to fill it.
int hr_render(uint32_t* out4, const uint32_t* pal, uint8_t* stale) {
  if (!hr_on) return -1;
  int n = 0;
  // AI pictures shown: valid overlays instead of the base, in the set's colours when it has its own.
  const bool ki = hr_ki_state() != 0;
  uint32_t ki_pal[256];
  const uint32_t* opal = ki && hr_ki_palette(pal, ki_pal) ? ki_pal : pal;
  const hr_cell* cells = hr_cells + 0xA0000;
  const uint8_t* screen = M + 0xA0000;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int i = y * 320 + x;
      const hr_cell& c = cells[i];
      // Code that writes the byte without its cell is noticed here, and the outdated detail is not
      // shown.
      if (c.low != screen[i]) {
        stale[i] = 1;
        ++n;
        continue;
      }
      stale[i] = 0;
      // Pixel 5,2 starts at 2 * 4 * 1280 + 5 * 4 = 10260 in the 1280-wide picture.
      uint32_t* o = out4 + size_t(y) * 4 * 1280 + size_t(x) * 4;
      const bool over = ki && c.over_valid;
      const uint8_t* sub = over ? c.over : c.base;
      const uint32_t* p = over ? opal : pal;
      for (int r = 0; r < 4; ++r, o += 1280)
        for (int k = 0; k < 4; ++k) o[k] = p[sub[4 * r + k]];
    }
  return n;
}

// Unlike hr_render it leaves no gaps: a cell that no longer matches becomes a flat block of its
// byte's colour. An output of 0 marks transparency, from a clear mask bit or from byte 0.
int hr_picture_4x(uint16_t seg, uint16_t off, uint16_t stride, int width, int rows, uint32_t* out,
                  const uint32_t* pal) {
  if (!hr_on) return 0;
  const size_t ostride = size_t(width) * 4;
  const bool ki = hr_ki_state() != 0;
  uint32_t ki_pal[256];
  const uint32_t* opal = ki && hr_ki_palette(pal, ki_pal) ? ki_pal : pal;
  for (int y = 0; y < rows; ++y) {
    // Offsets are cut to 16 bits, so a picture wraps within its segment.
    const uint16_t row = uint16_t(off + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t lin = lin_addr(seg, uint16_t(row + x));
      const uint8_t f = M[lin];
      const hr_cell& c = hr_cells[lin];
      uint32_t* o = out + size_t(y) * 4 * ostride + size_t(x) * 4;
      for (int r = 0; r < 4; ++r, o += ostride)
        for (int k = 0; k < 4; ++k) {
          const int i = 4 * r + k;
          const bool over = ki && c.over_valid;
          if (c.low == f)
            o[k] = (over ? c.over_mask : c.base_mask) >> i & 1 ? (over ? opal[c.over[i]] : pal[c.base[i]]) : 0;
          else
            o[k] = f ? pal[f] : 0;
        }
    }
  }
  return 1;
}

bool host_hr_ready() { return hr_init() == 1; }
