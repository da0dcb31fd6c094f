// The game's small utility modules: min and max, single bits of a word, bitmaps on the game heap and
// the memory a sprite bank takes once unpacked.
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "game/natives.h"

namespace {


uint32_t heap_alloc(uint16_t bytes) { return rtl_malloc(bytes); }
void heap_free(uint32_t p) { rtl_free(off_of(p), seg_of(p)); }
void res_read_into(uint16_t res, uint32_t p, uint16_t at, uint16_t len) {
  res_read_part(res, host_addr(seg_of(p), off_of(p)), at, len, R.AX);
}

uint32_t alloc_bitmap(const char* name, uint16_t width, uint16_t height) {
  native_prologue_a(name, 40);
  const int16_t w = int16_t(width);
  const uint16_t columns = uint16_t((w >> 3) + ((w & 7) ? 1 : 0));
  const uint16_t size = uint16_t((height * columns * 8 + 8) & 0xFFF8);
  const uint32_t block = heap_alloc(size);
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

void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

uint16_t util_min(uint16_t a, uint16_t b) {
  native_prologue_a("util_min", 11);
  return int16_t(a) < int16_t(b) ? a : b;
}

uint16_t util_max(uint16_t a, uint16_t b, uint16_t) {
  native_prologue_a("util_max", 11);
  return int16_t(a) <= int16_t(b) ? b : a;
}

uint32_t util_lmax(uint32_t a, uint32_t b) {
  native_prologue_a("util_lmax", 17);
  return int32_t(a) <= int32_t(b) ? b : a;
}

// Bit numbers are taken modulo 32 and the mask kept to 16 bits: 16 to 31 touch nothing.
void bit_set(uint8_t* word, uint16_t n) {
  native_prologue_a("bit_set", 13);
  const uint16_t mask = uint16_t(1u << (n & 31));
  put_word(word, uint16_t((word[0] | word[1] << 8) | mask));
}

void bit_clear(uint32_t word, uint16_t n) {
  native_prologue_a("bit_clear", 14);
  const uint16_t mask = uint16_t(1u << (n & 31));
  host_write16(seg_of(word), off_of(word), uint16_t(host_read16(seg_of(word), off_of(word)) & ~mask));
}

// AL is the bit; AH keeps the mask's high byte, as the game's routine leaves it.
uint16_t bit_test(uint16_t value, uint16_t n) {
  native_prologue_a("bit_test", 19);
  const uint16_t mask = uint16_t(1u << (n & 31));
  return uint16_t((mask & 0xFF00) | ((value & mask) ? 1 : 0));
}

uint32_t bitmap_alloc(uint16_t width, uint16_t height) { return alloc_bitmap("bitmap_alloc", width, height); }
uint32_t bitmap_alloc2(uint16_t width, uint16_t height) { return alloc_bitmap("bitmap_alloc2", width, height); }

uint16_t bank_mem_size(uint32_t bank) {
  native_prologue_a("bank_mem_size", 17);
  const uint16_t s = seg_of(bank), o = off_of(bank);
  uint16_t size = uint16_t(host_read16(s, o) * 8 + 2);
  // The count is read again on every pass, as the game's loop does.
  for (uint16_t i = 0; i != host_read16(s, o); ++i) {
    native_charge(23);
    native_poll();
    const uint16_t entry = uint16_t(o + 8 * i);
    const int16_t columns = int16_t(host_read16(s, uint16_t(entry + 2)));
    const int16_t height = int16_t(host_read16(s, uint16_t(entry + 4)));
    size = uint16_t(size + columns * height * 8);
  }
  return size;
}

void res_bank_sizes(uint16_t res, uint8_t* stored, uint8_t* unpacked, uint16_t) {
  native_prologue_a("res_bank_sizes", 73);
  uint32_t p = heap_alloc(1);
  res_read_into(res, p, 0, 1);
  const uint16_t n = host_read8(seg_of(p), off_of(p));
  heap_free(p);
  uint32_t q = heap_alloc(uint16_t(2 * n));
  res_read_into(res, q, 1, uint16_t(2 * n));
  uint16_t size = uint16_t(n * 8 + 2);
  for (uint16_t i = 0; i < n; ++i) {
    native_charge(31);
    native_poll();
    const uint16_t w = host_read8(seg_of(q), uint16_t(off_of(q) + 2 * i));
    const uint16_t h = host_read8(seg_of(q), uint16_t(off_of(q) + 2 * i + 1));
    size = uint16_t(size + h * ((w + 7) / 8) * 8);
  }
  put_word(unpacked, size);
  put_word(stored, res_exists(res, R.AX));
  heap_free(q);
}
