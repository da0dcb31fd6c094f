// The far heap, its allocation routines and the break, on the heap's own structures in emulated
// memory. Pointer comparisons and sums go through the runtime's huge-pointer routines, which
// charge their own cost and leave their registers and flags, as the game's code did.
#include "rtl/heap.h"

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/plat.h"
#include "host/hr/hr.h"
#include "rtl/conv.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

// Doubles as the far pointer FFFF:FFFF that rtl_sbrk returns on failure; block_at_break turns it
// into 0, the value the block routines test for.
constexpr uint32_t SBRK_FAIL = 0xFFFFFFFF;
constexpr uint32_t SEAT_HEAP_BASE = 0xB0000;

// Returns the raw header word, in-use bit included: 0x41 is a 64-byte block in use. Code that uses
// it as a distance needs the bit clear.
uint32_t size_of(uint32_t b) { return far_far(b); }
void set_size(uint32_t b, uint32_t v) { far_set_far(b, 0, v); }
uint32_t below_of(uint32_t b) { return far_far(far_plus(b, 4)); }
void set_below(uint32_t b, uint32_t p) { far_set_far(far_plus(b, 4), 0, p); }
uint32_t ring_prev(uint32_t b) { return far_far(far_plus(b, 8)); }
void set_ring_prev(uint32_t b, uint32_t p) { far_set_far(far_plus(b, 8), 0, p); }
uint32_t ring_next(uint32_t b) { return far_far(far_plus(b, 12)); }
void set_ring_next(uint32_t b, uint32_t p) { far_set_far(far_plus(b, 12), 0, p); }
bool in_use(uint32_t b) { return size_of(b) & 1; }
// The data of a block: the offset plus 8, no carry into the segment.
uint32_t data_of(uint32_t b) { return far_plus(b, 8); }

// Leaves a far result in the emulated DX:AX as well as in the C++ return value, so both kinds of
// caller see the same pointer.
uint32_t set_dxax(uint32_t v) {
  R.DX = seg_of(v), R.AX = off_of(v);
  return v;
}
uint32_t dxax() { return uint32_t(R.DX) << 16 | R.AX; }

// A new block of s bytes at the break, or 0.
uint32_t block_at_break(uint32_t s) {
  const uint32_t p = rtl_sbrk(s);
  if (p == SBRK_FAIL) return 0;
  // s is a multiple of 16, so adding 1 only sets the in-use bit. The link to the block below is
  // left to the caller.
  set_size(p, s + 1);
  return p;
}

// A size that fits 16 bits takes the near form, which refuses products above 0xFFFF; larger ones
// need the far form. Both return zeroed memory.
uint32_t calloc_hook(uint32_t bytes) {
  return bytes <= 0xFFFF ? rtl_calloc(uint16_t(bytes), 1) : rtl_farcalloc(bytes, 1);
}
void free_hook(uint32_t p) { rtl_free(off_of(p), seg_of(p)); }

}  // namespace

void rtl_heap_install() {
  rtl_calloc_fn = calloc_hook;
  rtl_free_fn = free_hook;
}

// ---- block operations ----

uint32_t heap_allocate_partial_block(uint32_t f, uint32_t s) {
  // Cuts s bytes off the top end of free block f. f keeps its address and ring links, so the ring
  // needs no update. With f of 0x80 and s of 0x20, f shrinks to 0x60 and the new block starts at
  // f+0x60 with header 0x21.
  native_prologue_a("heap_allocate_partial_block", 57);
  set_size(f, size_of(f) - s);
  const uint32_t u = rtl_padd(f, size_of(f));
  set_size(u, s + 1);
  set_below(u, f);
  // The block above f must now name u as its lower neighbour. If f was the top block there is none
  // above, and u becomes the top.
  if (rtl_pcmp(f, dg_far(ds::heap_top_block)) != 0)
    set_below(rtl_padd(u, s), u);
  else
    dg_set_far(ds::heap_top_block, u);
  return set_dxax(data_of(u));
}

// Needs an existing top block, which becomes the new block's lower neighbour. On failure the
// heap's pointers stay as they were.
uint32_t heap_create_block(uint32_t s) {
  native_prologue_a("heap_create_block", 39);
  const uint32_t p = block_at_break(s);
  if (!p) return set_dxax(0);
  set_below(p, dg_far(ds::heap_top_block));
  dg_set_far(ds::heap_top_block, p);
  return set_dxax(data_of(p));
}

uint32_t heap_create_first_block(uint32_t s) {
  native_prologue_a("heap_create_first_block", 37);
  const uint32_t p = block_at_break(s);
  if (!p) return set_dxax(0);
  dg_set_far(ds::heap_first_block, p);
  dg_set_far(ds::heap_top_block, p);
  return set_dxax(data_of(p));
}

// Links b in just after the rover, which does not move. The links overwrite the first 8 data bytes
// of the freed block. With one block in the ring, n equals r and the same four writes form a ring
// of two.
void heap_insert_free_block(uint32_t b) {
  native_prologue_a("heap_insert_free_block", 50);
  const uint32_t r = dg_far(ds::heap_free_rover);
  if (!r) {
    dg_set_far(ds::heap_free_rover, b);
    set_ring_prev(b, b);
    set_ring_next(b, b);
    return;
  }
  const uint32_t n = ring_next(r);
  set_ring_next(r, b);
  set_ring_prev(n, b);
  set_ring_next(b, n);
  set_ring_prev(b, r);
}

// Unlinks b and moves the rover to b's successor, even when the rover stood elsewhere. An emptied
// ring is marked by a zero rover, and the result is then simply what DX:AX hold.
uint32_t rtl_pull_free_block(uint32_t b) {
  native_prologue_b();
  const uint32_t next = ring_next(b);
  dg_set_far(ds::heap_free_rover, next);
  native_charge(11);
  if (rtl_pcmp(next, b) == 0) {
    // b was the ring's only block.
    dg_set_far(ds::heap_free_rover, 0);
    native_charge(7);
    return dxax();
  }
  const uint32_t prev = ring_prev(b);
  set_ring_prev(next, prev);
  set_ring_next(prev, next);
  set_dxax(next);
  R.BX = off_of(prev), R.ES = seg_of(prev);
  native_charge(18);
  return next;
}

// Both blocks must be free, adjacent and in the ring: lower grows over upper, and only upper is
// unlinked. The header of upper stays intact, so its size still finds the block above.
uint16_t heap_join_free_blocks(uint32_t lower, uint32_t upper) {
  native_prologue_a("heap_join_free_blocks", 40);
  set_size(lower, size_of(lower) + size_of(upper));
  if (rtl_pcmp(upper, dg_far(ds::heap_top_block)) != 0)
    set_below(rtl_padd(upper, size_of(upper)), lower);
  else
    dg_set_far(ds::heap_top_block, lower);
  R.AX = uint16_t(rtl_pull_free_block(upper));
  return R.AX;
}

uint16_t heap_free_last_block() {
  native_prologue_a("heap_free_last_block", 73);
  const uint32_t first = dg_far(ds::heap_first_block), top = dg_far(ds::heap_top_block);
  uint16_t r;
  if (rtl_pcmp(first, top) == 0) {
    // The only block goes: the break returns to its start and both pointers become 0, which sends
    // the next allocation through heap_create_first_block.
    r = rtl_brk(first);
    dg_set_far(ds::heap_first_block, 0);
    dg_set_far(ds::heap_top_block, 0);
  } else {
    const uint32_t p = below_of(top);
    if (in_use(p)) {
      r = rtl_brk(top);
      dg_set_far(ds::heap_top_block, p);
    } else {
      // The free block below goes back to the break as well.
      rtl_pull_free_block(p);
      // One step down is enough, because freeing merges neighbours and so no two free blocks
      // touch. The block below p, if there is one, is in use and becomes the top.
      if (rtl_pcmp(p, dg_far(ds::heap_first_block)) == 0) {
        dg_set_far(ds::heap_first_block, 0);
        dg_set_far(ds::heap_top_block, 0);
      } else {
        dg_set_far(ds::heap_top_block, below_of(p));
      }
      r = rtl_brk(p);
    }
  }
  R.AX = r;
  return r;
}

uint16_t heap_free_inner_block(uint32_t b) {
  native_prologue_a("heap_free_inner_block", 69);
  // Clears the in-use bit, so b must be in use on entry. This has to come first, since the size is
  // next used as the distance to the block above.
  set_size(b, size_of(b) - 1);
  const uint32_t n = rtl_padd(b, size_of(b));
  const uint32_t p = below_of(b);
  // The first block's lower link is never written, so the second test sends that block to the ring
  // whatever the in_use read gave.
  if (in_use(p) || rtl_pcmp(b, dg_far(ds::heap_first_block)) == 0) {
    heap_insert_free_block(b);
  } else {
    // The free block below absorbs b.
    set_size(p, size_of(p) + size_of(b));
    set_below(n, p);
    b = p;
  }
  // b is not the top block, so n exists. With free neighbours on both sides, sizes 0x40, 0x30 and
  // 0x20 end as one free block of 0x90.
  if (in_use(n)) {
    R.AX = 1;
    return 1;
  }
  return heap_join_free_blocks(b, n);
}

uint16_t rtl_farfree(uint32_t q) {
  native_prologue_a("rtl_farfree", 29);
  state_block_freed(q);
  if (!q) {
    R.AX = 0;
    return 0;
  }
  const uint32_t b = rtl_padd(q, uint32_t(-8));
  // The top block is given back to the break; others join the free ring, so the ring holds only
  // blocks below the top.
  const uint16_t r = rtl_pcmp(b, dg_far(ds::heap_top_block)) == 0 ? heap_free_last_block() : heap_free_inner_block(b);
  R.AX = r;
  return r;
}

uint16_t rtl_free(uint16_t off, uint16_t seg) {
  native_prologue_a("rtl_free", 8);
  return rtl_farfree(far_make(seg, off));
}

// ---- allocation ----

uint32_t rtl_farmalloc(uint32_t n) {
  native_prologue_b();
  if (n == 0) {
    native_charge(12);
    return set_dxax(0);
  }
  native_charge(19);
  // Adds the 8-byte header and rounds up to 16: n = 8 gives 16, n = 9 gives 32, n = 100 gives 112.
  const uint32_t s = (n + 23) & ~15u;
  uint32_t result;
  if (!dg_far(ds::heap_first_block)) {
    native_charge(5);
    result = heap_create_first_block(s);
  } else {
    native_charge(8);
    const uint32_t rover = dg_far(ds::heap_free_rover);
    native_charge(1);
    if (!rover) {
      native_charge(6);
      result = heap_create_block(s);
    } else {
      // First fit over the ring from the rover.
      const uint32_t need = s + 48;
      uint32_t f = rover;
      for (;;) {
        native_poll();
        const uint32_t fs = size_of(f);
        if (fs >= need) {
          // The 32-bit comparison is costed as two 16-bit ones, so the charge depends on whether
          // the high words already decide it.
          native_charge((fs >> 16) != (need >> 16) ? 16 : 18);
          const uint32_t r = heap_allocate_partial_block(f, s);
          native_charge(5);
          return set_dxax(r);
        }
        native_charge((fs >> 16) < (need >> 16) ? 9 : 12);
        if (fs >= s) {
          // Close enough: handed out whole.
          native_charge(((fs >> 16) > (s >> 16) ? 6 : 8) + 4);
          // Must run before the caller can write the data, since the ring links lie there. The
          // block keeps its full size fs, so the surplus returns when it is freed.
          rtl_pull_free_block(f);
          set_size(f, fs + 1);
          R.BX = off_of(f);
          R.ES = R.CX = seg_of(f);
          native_charge(12);
          return set_dxax(data_of(f));
        }
        native_charge((fs >> 16) == (s >> 16) ? 8 : 5);
        f = ring_next(f);
        native_charge(9);
        // Back at the rover means that no free block fits, and the heap grows at the break
        // instead.
        if (f == dg_far(ds::heap_free_rover)) {
          native_charge(1 + 4);
          result = heap_create_block(s);
          break;
        }
        native_charge(2);
      }
    }
  }
  R.CX = uint16_t((n + 23) >> 16);
  native_charge(6);
  return set_dxax(result);
}

uint32_t rtl_malloc(uint16_t n) {
  native_prologue_b();
  native_charge(7);
  const uint32_t r = rtl_farmalloc(n);
  native_charge(4);
  return r;
}

void rtl_setmem(uint32_t p, uint16_t count) {
  hr_setmem(p, count, 0);
  const uint16_t seg = seg_of(p);
  uint16_t off = off_of(p);
  uint32_t c = count;
  // An odd start takes one byte first so that the rest goes in even words. Offset 3 with count 6
  // writes byte 3, words at 4 and 6, then byte 8. A count of 0 writes nothing.
  if (off & 1) {
    native_charge(12);
    if (c == 0) goto end;
    native_charge(1);
    host_write8(seg, off, 0);
    off = uint16_t(off + 1);
    c -= 1;
    native_charge(1);
  } else {
    native_charge(11);
  }
  native_charge(2);
  for (uint32_t i = 0; i < c / 2; ++i) {
    host_write8(seg, off, 0);
    host_write8(seg, uint16_t(off + 1), 0);
    off = uint16_t(off + 2);
  }
  native_charge(c / 2 + 1);
  if (c & 1) {
    host_write8(seg, off, 0);
    native_charge(1);
  }
end:
  R.ES = seg;
  R.CX = 0;
  R.AX = 0;
  R.DF = 0;
  native_charge(4);
}

uint32_t rtl_calloc(uint16_t count, uint16_t size) {
  native_prologue_b();
  native_charge(8);
  const uint32_t t = rtl_lxmul(count, size);
  // 256 * 256 is refused, while 255 * 257 = 65535 still passes. A product of 0 goes on to
  // rtl_farmalloc, which returns 0.
  if (t > 0xFFFF) {
    R.BX = R.ES = 0;
    native_charge(14 + 6);
    return set_dxax(0);
  }
  native_charge(9);
  native_poll();
  native_charge(7);
  const uint32_t p = rtl_farmalloc(t);
  R.CX = uint16_t(t);
  R.BX = off_of(p), R.ES = seg_of(p);
  if (p) {
    native_charge(18);
    rtl_setmem(p, uint16_t(t));
    native_charge(1);
  } else {
    native_charge(12);
  }
  native_charge(6);
  return set_dxax(p);
}

uint32_t rtl_farcalloc(uint32_t count, uint32_t size) {
  native_prologue_b();
  native_charge(9);
  uint32_t t = rtl_lxmul(count, size);
  native_charge(5);
  const uint32_t p = rtl_farmalloc(t);
  R.CX = uint16_t(t >> 16);
  if (!p) {
    native_charge(6);
  } else {
    native_charge(13);
    // Zeroed in pieces of at most 64,000 bytes, the pointer normalised after each.
    uint32_t q = p;
    while (t > 0) {
      native_poll();
      native_charge(t >= 65536 ? 11 : t <= 64000 ? 12 : 13);
      // rtl_setmem takes a 16-bit count and wraps inside the segment. A normalised offset is at
      // most 15, and 15 + 64000 stays below 65536.
      const uint32_t k = t < 64000 ? t : 64000;
      rtl_setmem(q, uint16_t(k));
      native_charge(6);
      native_poll();
      const uint32_t sum = uint32_t(off_of(q)) + k;
      R.CX = uint16_t(4 + 256 * (sum & 0xFF));
      // For 2000:0008 and k = 64000, sum is 0xFA08 and lin 0x2FA08, so q becomes 2FA0:0008. The
      // mask keeps the address within 20 bits.
      const uint32_t lin = ((uint32_t(seg_of(q)) << 4) + sum) & 0xFFFFF;
      q = far_make(uint16_t(lin >> 4), uint16_t(lin & 0xF));
      R.AX = off_of(q), R.DX = seg_of(q);
      native_charge(30 + (sum > 0xFFFF));
      t -= k;
    }
  }
  native_charge(7);
  return set_dxax(p);
}

// ---- the break ----

uint16_t rtl_brk_set(uint32_t b) {
  if (seat_cur > 0) {
    // A seat's heap image: the break moves without DOS.
    dg_set_far(ds::rt_break, b);
    const uint32_t lin = fp_lin(b);
    // Keeps the highest break each seat has reached, as a distance from SEAT_HEAP_BASE; a falling
    // break leaves the peak alone.
    if (seat_cur < SEAT_HEAP_SLOTS && lin >= SEAT_HEAP_BASE && lin - SEAT_HEAP_BASE > seat_heap_peak[seat_cur])
      seat_heap_peak[seat_cur] = lin - SEAT_HEAP_BASE;
    R.BX = off_of(b), R.ES = seg_of(b);
    R.AX = 1;
    return 1;
  }
  native_poll();
  R.CL() = 6;
  const uint16_t psp = dg_word(ds::rt_psp_seg);
  // The size needed from the PSP in units of 64 paragraphs (1 KB), always going past the break's
  // segment: distances 0x1000 and 0x1005 both give 65.
  const uint16_t k = uint16_t((uint16_t(seg_of(b) - psp + 64) & 0xFFC0) >> 6);
  // The DOS block already has this size, so only the break moves and DOS is not called.
  if (k == dg_word(ds::rt_dos_block_kb)) {
    dg_set_far(ds::rt_break, b);
    R.BX = off_of(b), R.ES = seg_of(b);
    R.AX = 1;
    native_charge(19 + 4);
    return 1;
  }
  uint16_t m = uint16_t(k << 6);
  const uint16_t end_seg = seg_of(dg_far(ds::rt_heap_end));
  const bool limited = uint16_t(psp + m) > end_seg;
  // The rounding up may pass the heap's end, so the request is cut to it.
  if (limited) m = uint16_t(end_seg - psp);
  native_charge(limited ? 26 : 24);
  native_poll();
  native_charge(6);
  // DOS function 4Ah resizes a memory block: ES holds its segment and BX the new size in
  // paragraphs.
  R.AH() = 0x4A;
  R.BX = m;
  R.ES = psp;
  uint16_t max = 0;
  const int rc = plat_setblock(psp, m, &max);
  R.ES = psp;
  if (rc == 0) {
    // Taken from m, not k, because the request may have been cut.
    dg_set_word(ds::rt_dos_block_kb, uint16_t(m >> 6));
    dg_set_far(ds::rt_break, b);
    R.CX = uint16_t((m & 0xFF00) | 6);
    R.BX = off_of(b), R.ES = seg_of(b);
    R.AX = 1;
    native_charge(1 + 18 + 4);
    return 1;
  }
  // DOS cannot give that much: the heap's end comes down to what it can give.
  R.BX = max;
  native_charge(4);
  rtl_ioerror(uint16_t(rc < 0 ? -rc : rc));
  R.CX = m;
  const uint16_t top = uint16_t(psp + max);
  // The break itself stays put. Later requests above the lowered end fail the range tests in
  // rtl_brk and rtl_sbrk without reaching DOS.
  dg_set_far(ds::rt_heap_end, far_make(top, 0));
  R.DX = top;
  R.AX = 0;
  native_charge(18 + 4);
  return 0;
}

uint16_t rtl_brk(uint32_t b) {
  native_prologue_b();
  // Put back on every outcome, so a caller finds its DX unchanged.
  const uint16_t dx = R.DX;
  native_charge(7);
  // Stands for both range failures and a refused resize. The bounds are inclusive: a break exactly
  // at the heap's start or end is accepted.
  uint16_t r = 0xFFFF;
  if (rtl_pcmp(b, dg_far(ds::rt_heap_start)) < 0) {
    native_charge(1 + 4);
  } else {
    native_charge(6);
    if (rtl_pcmp(b, dg_far(ds::rt_heap_end)) > 0) {
      native_charge(1 + 4);
    } else {
      native_charge(4);
      const bool ok = rtl_brk_set(b);
      R.CF = R.OF = 0;
      R.set_af(0);
      R.set_zsp(1, 0, 1);
      if (ok) {
        r = 0;
        native_charge(6);
      } else {
        native_charge(2 + 4);
      }
    }
  }
  R.AX = r;
  R.DX = dx;
  return r;
}

uint32_t rtl_sbrk(uint32_t d) {
  native_prologue_b();
  native_charge(8);
  const uint32_t b = rtl_padd(dg_far(ds::rt_break), d);
  native_charge(7);
  if (rtl_pcmp(b, dg_far(ds::rt_heap_start)) < 0) {
    native_charge(7);
    return set_dxax(SBRK_FAIL);
  }
  native_charge(6);
  if (rtl_pcmp(b, dg_far(ds::rt_heap_end)) > 0) {
    native_charge(7);
    return set_dxax(SBRK_FAIL);
  }
  // Read before rtl_brk_set moves the break: the old break is the start of the room just gained,
  // and so the result.
  const uint32_t o = dg_far(ds::rt_break);
  R.BX = off_of(o), R.ES = seg_of(o);
  native_charge(7);
  const uint32_t r = rtl_brk_set(b) ? o : SBRK_FAIL;
  native_charge(8);
  return set_dxax(r);
}
