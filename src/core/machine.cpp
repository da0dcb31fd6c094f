/*
 * Holds the emulated machine's registers, memory and clock and brings them to a bare state. The
 * first machine_init allocates the arrays; later calls clear them in place, so pointers into M
 * stay good. ww_slow finishes the word writes that the inline ww passes on.
 */
#include "core/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/stackchk.h"
#include "game_image.h"

cpu_regs R;
uint8_t* M;
uint64_t T;
uint16_t LOADSEG = game_image::LOAD_SEG;

int vga_planar;
uint8_t (*vga_read8)(uint32_t);
void (*vga_write8)(uint32_t, uint8_t);

uint8_t* stk_dead;
uint32_t* stk_who;
uint32_t* stk_who_ret;
int stk_who_on;
int stk_any_dead;
uint16_t stk_cs, stk_ip;

static void* alloc_zero(size_t n) {
  void* p = std::calloc(n, 1);
  if (!p) {
    std::fprintf(stderr, "out of memory\n");
    std::exit(1);
  }
  return p;
}

void machine_init() {
  if (!M) {
    M = static_cast<uint8_t*>(alloc_zero(MEM_SIZE));
    stk_dead = static_cast<uint8_t*>(alloc_zero(MEM_SIZE));
    stk_seen = static_cast<uint8_t*>(alloc_zero(MEM_SIZE));
    // The writer maps are only touched under --stackchk; calloc leaves their pages untouched.
    stk_who = static_cast<uint32_t*>(alloc_zero(MEM_SIZE * sizeof(uint32_t)));
    stk_who_ret = static_cast<uint32_t*>(alloc_zero(MEM_SIZE * sizeof(uint32_t)));
  } else {
    std::memset(M, 0, MEM_SIZE);
    // The marks are cleared only if one was ever set, so this test has to come before stk_any_dead
    // is zeroed below.
    if (stk_any_dead) std::memset(stk_dead, 0, MEM_SIZE);
    std::memset(stk_seen, 0, MEM_SIZE);
  }
  R = cpu_regs{};
  T = 0;
  stk_any_dead = 0;
  bios_int_fn = nullptr;
  bios_stub_fn = nullptr;
  runtime_hooks = runtime_hook_set{};
}

void ww_slow(uint16_t seg, uint16_t off, uint16_t v) {
  uint32_t lo = lin_addr(seg, off);
  // The cast wraps the offset inside the segment: for 2000:FFFF the low byte goes to 2FFFFh and
  // the high byte to 20000h.
  uint32_t hi = lin_addr(seg, uint16_t(off + 1));
  if (off != 0xFFFF) {
    wb_lin(lo, uint8_t(v));
    wb_lin(hi, uint8_t(v >> 8));
    return;
  }
  // A word split across the segment's end is stored without touching the checker's marks.
  if (mem_watch) mem_watch_wrote(lo), mem_watch_wrote(hi);
  if (in_vga_window(lo)) vga_write8(lo, uint8_t(v)); else M[lo] = uint8_t(v);
  if (in_vga_window(hi)) vga_write8(hi, uint8_t(v >> 8)); else M[hi] = uint8_t(v >> 8);
}
