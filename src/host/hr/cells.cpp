// The cell store and the rules that carry cells along with the bytes they picture.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/host_mem.h"
#include "host/hr/hr.h"

// Mirrors moves of picture bytes in the shared hr_cells array. hr_tput and hr_glyph_px settle the
// simple cases themselves and hand partly drawn cells to hr_compose. For banks, hr_res_read
// records a resource at its address, hr_bank_begin looks it up into cur_res, and hr_bank_done then
// relies on that value. The save and load functions carry cells out of the store and back, but not
// origin tags.
int hr_on = 0;
hr_cell* hr_cells = nullptr;
uint16_t* res_at = nullptr;
uint64_t* hr_org = nullptr;
uint16_t cur_res = 0;
int all_nearest = 0;

namespace {

// The byte the cell pictures now; read without the VGA (the rules must not touch its latches).
uint8_t byte_now(uint16_t seg, uint16_t off) { return *host_addr(seg, off); }

void clear_tag(uint32_t lin) {
  if (hr_org) hr_org[lin] = 0;
}

}  // namespace

void hr_compose(uint32_t lin, const hr_cell& src, uint8_t v, uint8_t c) {
  const hr_cell s = src;  // the source may be the destination itself
  hr_cell& d = hr_cells[lin];
  if (d.low != c) {
    // The destination cell no longer pictures its byte. A source whose base draws nothing leaves
    // it stale; otherwise it becomes a block of the current byte, so that old subpixels do not
    // show around the new ones.
    if (v == 0 && s.base_mask == 0) return;
    hr_make_flat(d, c);
  }
  // The overlay must start from what the base shows, or subpixels the source leaves open would
  // lose the destination's picture.
  if (s.over_valid && !d.over_valid) {
    std::memcpy(d.over, d.base, 16);
    d.over_mask = d.base_mask;
  }
  if (s.over_valid || d.over_valid) {
    const uint8_t* px = s.over_valid ? s.over : s.base;
    const uint16_t m = s.over_valid ? s.over_mask : s.base_mask;
    for (int i = 0; i < 16; ++i)
      if (m >> i & 1) d.over[i] = px[i];
    d.over_mask |= m;
    d.over_valid = 1;
  }
  for (int i = 0; i < 16; ++i)
    if (s.base_mask >> i & 1) d.base[i] = s.base[i];
  d.base_mask |= s.base_mask;
  // Value 0 leaves the destination byte alone, so the cell must go on matching c even when some
  // subpixels changed: v 0 over c 7 gives low 7, v 3 gives low 3.
  d.low = v ? v : c;
}

void hr_tput(uint16_t sseg, uint16_t soff, uint16_t dseg, uint16_t doff, uint8_t v) {
  if (!hr_on) return;
  const uint32_t sl = lin_addr(sseg, soff), dl = lin_addr(dseg, doff);
  const hr_cell& s = hr_cells[sl];
  if (v && hr_org) hr_org[dl] = hr_org[sl];
  // A matching low means the source cell is current. Fully drawn cells replace the destination,
  // empty ones change nothing, and the rest, such as a smoothed glyph edge of value 0 with some
  // subpixels drawn, are composed.
  if (s.low == v) {
    if (v && s.base_mask == 0xFFFF) {
      if (!s.over_valid || s.over_mask == 0xFFFF) {
        hr_cells[dl] = s;
        return;
      }
    } else if (!v && s.base_mask == 0 && (!s.over_valid || s.over_mask == 0)) {
      return;
    }
    hr_compose(dl, s, v, byte_now(dseg, doff));
  } else if (v) {
    // A stale source is copied as it is: its low differs from v, so the destination is stale too
    // once v is written there.
    hr_cells[dl] = s;
  }
}

void hr_flat_px(uint16_t seg, uint16_t off, uint8_t v) { hr_fill(lin_addr(seg, off), v); }

void hr_glyph_px(uint16_t gseg, uint16_t goff, uint16_t dseg, uint16_t doff, uint8_t v, uint8_t k) {
  if (!hr_on) return;
  hr_cell g = hr_cells[lin_addr(gseg, goff)];
  // k 0 keeps the glyph's own values. With v 1 and k 14 the result is 14, while v 0 stays 0 though
  // its drawn subpixels still take k.
  const uint8_t col = k && v ? k : v;
  const uint32_t dl = lin_addr(dseg, doff);
  if (g.low == v) {
    if (g.base_mask == 0) return;
    if (k)
      for (int i = 0; i < 16; ++i)
        if (g.base_mask >> i & 1) g.base[i] = k;
    g.low = col;
    if (v && g.base_mask == 0xFFFF)
      hr_cells[dl] = g;
    else
      hr_compose(dl, g, col, byte_now(dseg, doff));
  } else if (v) {
    hr_make_flat(hr_cells[dl], col);
  }
}

void hr_setmem(uint32_t far_ptr, uint32_t count, uint8_t v) {
  if (!hr_on) return;
  const uint16_t seg = uint16_t(far_ptr >> 16), off = uint16_t(far_ptr);
  for (uint32_t i = 0; i < count; ++i) hr_fill(lin_addr(seg, uint16_t(off + i)), v);
}

bool hr_host_lin(const void* p, uint32_t* lin) {
  const auto* b = static_cast<const uint8_t*>(p);
  if (M && b >= M && b < M + MEM_SIZE) {
    *lin = uint32_t(b - M);
    return true;
  }
  if (b >= g_dgroup && b < g_dgroup + DGROUP_SIZE) {
    *lin = DGROUP_LIN + uint32_t(b - g_dgroup);
    return true;
  }
  for (const host_region& r : host_regions)
    if (r.len && b >= r.p && b < r.p + r.len) {
      *lin = r.lin + uint32_t(b - r.p);
      // A region may reach past the end of the store, so the address is checked before callers
      // index with it.
      return *lin < HR_CELL_COUNT;
    }
  return false;
}

void hr_memcpy(const void* dst, const void* src, size_t count) {
  if (!hr_on) return;
  const auto* d = static_cast<const uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < count; ++i) {
    uint32_t dl, sl;
    if (hr_host_lin(d + i, &dl) && hr_host_lin(s + i, &sl)) hr_copy(dl, sl);
  }
}

void hr_save(hr_cell** buf, uint32_t cap, uint16_t seg, uint16_t off, uint32_t count) {
  if (!hr_on) return;
  // The block is sized once, from the first cap, so later calls with the same buffer must not pass
  // a larger one. A failed allocation leaves it null, which hr_restore ignores.
  if (!*buf) *buf = static_cast<hr_cell*>(std::malloc(size_t(cap) * sizeof(hr_cell)));
  if (!*buf) return;
  const uint32_t n = count < cap ? count : cap;
  for (uint32_t i = 0; i < n; ++i) (*buf)[i] = hr_cells[lin_addr(seg, uint16_t(off + i))];
}

void hr_get(hr_cell* buf, uint16_t seg, uint16_t off, uint32_t count) {
  if (!hr_on || !buf) return;
  for (uint32_t i = 0; i < count; ++i) buf[i] = hr_cells[lin_addr(seg, uint16_t(off + i))];
}

void hr_restore(const hr_cell* buf, uint16_t seg, uint16_t off, uint32_t count) {
  if (!hr_on || !buf) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t lin = lin_addr(seg, uint16_t(off + i));
    hr_cells[lin] = buf[i];
    clear_tag(lin);
  }
}

void hr_res_read(uint16_t res, const void* data) {
  if (!hr_on) return;
  uint32_t lin;
  // The mark goes on the first byte alone, so hr_bank_begin needs a pointer to exactly that byte.
  if (hr_host_lin(data, &lin)) res_at[lin] = res;
}

void hr_bank_begin(uint32_t packed_far) {
  if (!hr_on) return;
  cur_res = res_at[lin_addr(uint16_t(packed_far >> 16), uint16_t(packed_far))];
}

void hr_bank_redo(uint16_t res, uint32_t bank_far) {
  if (!hr_on) return;
  const uint16_t keep = cur_res;
  cur_res = res;
  hr_bank_done(bank_far);
  cur_res = keep;
}

namespace {

struct seat_store {
  std::vector<hr_cell> cells;
  uint32_t n = 0;
};
seat_store seat_cells[3];

// The ranges a seat's cells travel with, in order: the screen, the seat heap, the seat buffers.
template <class F>
void seat_ranges(int seat, F&& fn) {
  fn(0xA0000u, 0x10000u);
  if (seat >= 1 && hr_seat_heap_peak)
    if (uint32_t peak = hr_seat_heap_peak(seat)) fn(0xB0000u, peak);
  if (!hr_seat_buf_range) return;
  for (int i = 0; i <= 4; ++i) {
    uint32_t lin = 0, len = 0;
    if (!hr_seat_buf_range(seat, i, &lin, &len) || len == 0) continue;
    if (uint64_t(lin) + len > HR_CELL_COUNT) continue;
    fn(lin, len);
  }
}

}  // namespace

void hr_seat_save(int seat) {
  if (!hr_on || seat < 0 || seat > 2) return;
  seat_store& st = seat_cells[seat];
  uint64_t total = 0;
  seat_ranges(seat, [&](uint32_t, uint32_t len) { total += len; });
  if (st.cells.size() < total) {
    // The old block is given up before the larger one is requested, and its cells are not copied
    // over. The extra 16,384 cells let the ranges grow a little without another allocation.
    st.cells.clear();
    st.cells.shrink_to_fit();
    try {
      st.cells.resize(size_t(total) + 16384);
    } catch (...) {
      st.n = 0;
      return;
    }
  }
  size_t at = 0;
  seat_ranges(seat, [&](uint32_t lin, uint32_t len) {
    std::memcpy(&st.cells[at], hr_cells + lin, size_t(len) * sizeof(hr_cell));
    at += len;
  });
  st.n = uint32_t(total);
}

void hr_seat_load(int seat) {
  if (!hr_on || seat < 0 || seat > 2) return;
  seat_store& st = seat_cells[seat];
  size_t at = 0;
  bool stop = false;
  seat_ranges(seat, [&](uint32_t lin, uint32_t len) {
    // The ranges are asked for afresh and must match those of the save, as cells are laid back by
    // position alone. The first range that exceeds the saved count ends the load; earlier ones
    // stay restored.
    if (stop || at + len > st.n) {
      stop = true;
      return;
    }
    std::memcpy(hr_cells + lin, &st.cells[at], size_t(len) * sizeof(hr_cell));
    at += len;
  });
}
