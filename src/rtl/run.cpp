/*
 * Resolves a span of emulated memory to one host buffer by testing the whole span against each
 * backing store, and leaves the run empty when no single store holds all of it.
 */
#include "rtl/run.h"

void rtl_run::open(uint16_t s, uint16_t o, uint32_t n) {
  seg = s, off = o, len = 0, p = nullptr;
  // With o = 0xFFF0 and n = 0x20, n becomes 0x10.
  if (n > 0x10000u - o) n = 0x10000u - o;
  if (n == 0) return;
  const uint32_t lin = lin_addr(s, o), end = lin + n;
  if (vga_planar && lin < 0xB0000 && end > 0xA0000) return;
  auto overlaps = [&](uint32_t a, uint32_t k) { return lin < a + k && a < end; };
  auto inside = [&](uint32_t a, uint32_t k) { return lin >= a && end <= a + k; };
  uint8_t* h = nullptr;
  // The same order as host_addr: the data segment's copy, then the host regions, then M.
  if (dg_active && overlaps(DGROUP_LIN, DGROUP_SIZE)) {
    // The timer bytes must keep going through the accessors, so a span touching even one stays
    // empty.
    if (!inside(DGROUP_LIN, DGROUP_SIZE) ||
        overlaps(DGROUP_LIN + DG_TIMER_FIRST, uint32_t(DG_TIMER_LAST - DG_TIMER_FIRST) + 1))
      return;
    h = g_dgroup + (lin - DGROUP_LIN);
  } else {
    for (const host_region& r : host_regions)
      if (r.len && overlaps(r.lin, r.len)) {
        if (!inside(r.lin, r.len)) return;
        h = r.p + (lin - r.lin);
        break;
      }
    if (!h) {
      if (end > MEM_SIZE) return;
      h = M + lin;
    }
  }
  p = h;
  len = n;
}
