// The game's small utility modules: min and max, single bits of a word and the memory a sprite bank
// takes once unpacked (a packed bank's sizes are the runtime's, rtl/res_glue.cpp).
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "game/natives.h"

namespace {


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
