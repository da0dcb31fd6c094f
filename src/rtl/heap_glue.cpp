// The game's heap glue: its calloc and free on the far heap, the free that clears the pointer it was
// handed, and bitmaps (an 8-byte header, then the rows) on the heap.
#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "rtl/heap.h"
#include "rtl/natives.h"

namespace {

uint32_t alloc_bitmap(const char* name, uint16_t width, uint16_t height) {
  native_prologue_a(name, 40);
  const int16_t w = int16_t(width);
  const uint16_t columns = uint16_t((w >> 3) + ((w & 7) ? 1 : 0));
  const uint16_t size = uint16_t((height * columns * 8 + 8) & 0xFFF8);
  const uint32_t block = rtl_malloc(size);
  // The game writes the header without looking; through a null pointer that would overwrite the
  // interrupt vectors.
  if (block == 0) cpu_halt("%s: the game heap has no room for %u bytes", name, unsigned(size));
  const uint16_t s = seg_of(block), o = off_of(block);
  host_write16(s, o, columns);
  host_write16(s, uint16_t(o + 2), height);
  host_write16(s, uint16_t(o + 4), uint16_t(o + 8));
  host_write16(s, uint16_t(o + 6), s);
  return block;
}

}  // namespace

uint32_t mem_calloc(uint16_t count, uint16_t size) {
  native_prologue_a("mem_calloc", 21);
  return rtl_farcalloc(count, size);
}

uint16_t mem_free(uint16_t off, uint16_t seg) {
  native_prologue_a("mem_free", 8);
  return rtl_farfree(uint32_t(seg) << 16 | off);
}

uint16_t mem_free_ptr(uint8_t* var) {
  native_prologue_a("mem_free_ptr", 12);
  const uint32_t p = uint32_t(var[0] | var[1] << 8 | var[2] << 16) | uint32_t(var[3]) << 24;
  const uint16_t r = mem_free(uint16_t(p), uint16_t(p >> 16));
  std::memset(var, 0, 4);
  return r;
}

uint32_t bitmap_alloc(uint16_t width, uint16_t height) { return alloc_bitmap("bitmap_alloc", width, height); }
uint32_t bitmap_alloc2(uint16_t width, uint16_t height) {
  return alloc_bitmap("bitmap_alloc2", width, height);
}
