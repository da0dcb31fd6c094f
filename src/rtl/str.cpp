// The runtime's string, number and random-number routines: far strings walked byte by byte through
// the data-segment translation, with the registers and clock of the game's own routines.
#include "rtl/str.h"

#include "core/clock.h"
#include "rtl/conv.h"
#include "rtl/natives.h"

namespace {

// Offsets are 16-bit, so a string that runs past FFFFh continues at offset 0 of the same segment.
uint8_t str_at(uint16_t seg, uint16_t off) { return host_read8(seg, off); }

// Bytes from seg:off up to and including the first zero, at most limit of them.
uint32_t scan_to_zero(uint16_t seg, uint16_t off, uint32_t limit) {
  // The count includes the zero: "abc" gives 4. A result equal to limit does not tell whether a
  // zero was found, and limit 0 reads nothing.
  uint32_t n = 0;
  while (n < limit) {
    const uint8_t b = str_at(seg, uint16_t(off + n));
    ++n;
    if (b == 0) break;
  }
  return n;
}

// Copies upward one byte at a time, so a destination overlapping just above the source repeats
// bytes already written.
void copy_bytes(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) host_write8(dseg, uint16_t(doff + i), str_at(sseg, uint16_t(soff + i)));
}

// Next character of atoi's scan: a poll, the read, and its cost.
uint8_t scan_next(uint16_t seg, uint16_t& off, uint64_t cost) {
  native_poll();
  const uint8_t c = str_at(seg, off);
  off = uint16_t(off + 1);
  native_charge(cost);
  return c;
}

// Valid for 0 to 35, where 10 gives 'a' and 35 gives 'z'.
char digit_char(uint32_t d) { return char(d < 10 ? '0' + d : 'a' + d - 10); }

}  // namespace

uint16_t rtl_strlen_w(uint16_t off, uint16_t seg) {
  native_prologue_b();
  const uint32_t scanned = scan_to_zero(seg, off, 0xFFFF);
  native_charge(scanned + 17);
  // For "abc" scanned is 4, so AX is 3 and CX is FFFBh. With no zero in 65535 bytes the length
  // comes out as FFFEh.
  R.AX = uint16_t(scanned - 1);
  R.CX = uint16_t(0xFFFF - scanned);
  R.ES = seg;
  R.DF = 0;
  return R.AX;
}

uint32_t rtl_strncpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg, uint16_t n) {
  native_prologue_b();
  const uint32_t c = scan_to_zero(sseg, soff, n);
  copy_bytes(dseg, doff, sseg, soff, c);
  // Pads the rest of the n bytes with zeros: n = 5 and "ab" copy 3 bytes, then write 2 zeros. A
  // source of n or more characters leaves no terminator.
  for (uint32_t i = c; i < n; ++i) host_write8(dseg, uint16_t(doff + i), 0);
  native_charge(uint64_t(n) + c + 28);
  R.ES = dseg;
  R.CX = 0;
  R.BX = uint16_t(n - c);
  R.DF = 0;
  R.DX = dseg, R.AX = doff;
  return far_make(dseg, doff);
}

uint32_t rtl_strcpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg) {
  native_prologue_b();
  // The count covers the terminator, so copy_bytes writes it too.
  const uint32_t c = scan_to_zero(sseg, soff, 0xFFFF);
  copy_bytes(dseg, doff, sseg, soff, c);
  native_charge(2 * uint64_t(c) + 24);
  R.ES = dseg;
  R.CX = 0;
  R.DF = 0;
  R.DX = dseg, R.AX = doff;
  return far_make(dseg, doff);
}

uint16_t rtl_abs(uint16_t v) {
  native_prologue_b();
  const bool neg = int16_t(v) < 0;
  native_charge(neg ? 9 : 8);
  // 8000h has no positive counterpart in 16 bits and comes back unchanged.
  R.AX = neg ? uint16_t(-v) : v;
  return R.AX;
}

uint16_t rtl_atoi_w(uint16_t off, uint16_t seg) {
  native_prologue_b();
  native_charge(6);
  native_poll();
  native_charge(13);
  uint8_t c;
  for (;;) {
    c = scan_next(seg, off, 0);
    // The class table is indexed one byte past its start, so character 0 uses the second entry.
    const bool space = dg_byte(uint16_t(ds::rt_char_class + 1 + c)) & 1;
    native_charge(space ? 4 : 7);
    if (!space) break;
  }
  bool neg = false;
  if (c == '+' || c == '-') {
    if (c == '-') {
      neg = true;
      native_charge(3);
    }
    // Only one sign is taken; a second one stops the digit loops and the result is 0.
    c = scan_next(seg, off, 2);
  } else {
    native_charge(2);
  }
  uint32_t v = 0;
  bool wide = false;
  R.CX = 10;
  // 16-bit digits while the value fits, then 32-bit ones with the carry as the high word.
  while (!wide && c >= '0' && c <= '9') {
    // Cannot overflow 32 bits, since v is at most FFFFh here. In "65536" the last digit takes 6553
    // to 65536, which sets wide.
    const uint32_t next = v * 10 + (c - '0');
    if (next > 0xFFFF) {
      native_charge(9);
      wide = true;
    } else {
      native_charge(8);
    }
    v = next;
    c = scan_next(seg, off, 2);
  }
  while (wide && c >= '0' && c <= '9') {
    native_charge(6);
    const uint16_t low = uint16_t(v);
    // Further digits wrap modulo 2^32 with no overflow report.
    v = v * 10 + (c - '0');
    // The high word of low * 10, with both factors halved: low = 4000h gives 81920 >> 15 = 2.
    R.CX = uint16_t((uint32_t(low) * 5) >> 15);
    c = scan_next(seg, off, 10);
  }
  if (c > '9') {
    native_charge(wide ? 4 : 2);
    R.BX = c;
  } else {
    native_charge(wide ? 6 : 4);
    // The stopping character less '0' as a byte, so a terminating zero leaves D0h.
    R.BX = uint8_t(c - '0');
  }
  // Negates all 32 bits, so DX:AX holds the long value while the return is its low word: "70000"
  // returns 4464 with DX = 1.
  if (neg) v = 0u - v;
  native_charge(13 + (neg ? 3 : 0));
  R.AX = uint16_t(v);
  R.DX = uint16_t(v >> 16);
  return R.AX;
}

uint32_t rtl_longtoa(uint32_t v, uint32_t s, uint16_t radix, bool is_signed) {
  native_prologue_b();
  R.BX = radix;
  native_charge(10);
  // Compared as signed, so a radix of 8000h or more is rejected like 0 and 1; an invalid radix
  // yields an empty string.
  const int16_t r = int16_t(radix);
  bool valid = false;
  uint16_t seg = seg_of(s), at = off_of(s);
  if (r <= 36) {
    native_charge(2);
    valid = r >= 2;
  }
  if (valid) {
    bool wide = false;  // taken straight to 32-bit digits
    if (int32_t(v) < 0) {
      native_charge(6);
      if (is_signed) {
        host_write8(seg, at, '-');
        at = uint16_t(at + 1);
        // 80000000h negates to itself, but the digits below are taken unsigned, so it still prints
        // as 2147483648.
        v = 0u - v;
        native_charge(5);
      } else {
        native_charge(2);
        wide = true;
      }
    } else {
      native_charge(4);
    }
    // Large enough for radix 2, which needs up to 32 digits.
    char digits[33];
    int n = 0;
    bool done = false;
    if (!wide) native_charge(2);
    if (wide || v >= 65536) {
      // Once the high word is below the radix, one more division leaves a quotient that fits 16
      // bits. 65536 in radix 10 skips this loop, yields digit 6 and leaves 6553 for the loop
      // after.
      while ((v >> 16) >= uint32_t(r)) {
        native_poll();
        digits[n++] = digit_char(v % uint32_t(r));
        v /= uint32_t(r);
        native_charge(9);
      }
      native_poll();
      digits[n++] = digit_char(v % uint32_t(r));
      v /= uint32_t(r);
      native_charge(10);
      done = v == 0;
    }
    if (!done) {
      uint32_t before;
      // Tests the value before the division, so 0 still produces one digit.
      do {
        native_poll();
        before = v;
        digits[n++] = digit_char(v % uint32_t(r));
        v /= uint32_t(r);
        native_charge(6);
      } while (before >= uint32_t(r));
    }
    native_charge(4);
    while (n > 0) {
      // Digits were stored lowest first and are written from the end.
      const char ch = digits[--n];
      native_poll();
      native_charge(ch <= '9' ? 6 : 5);
      host_write8(seg, at, uint8_t(ch));
      at = uint16_t(at + 1);
      native_charge(2);
    }
  }
  host_write8(seg, at, 0);
  if (valid) {
    R.CX = 0;
    R.DF = 0;
  }
  native_charge(11);
  // The start of the buffer, including any minus sign, not the advanced position.
  R.AX = off_of(s), R.DX = seg;
  return s;
}

uint32_t rtl_itoa_w(uint16_t value, uint16_t off, uint16_t seg, uint16_t radix) {
  native_prologue_b();
  native_charge(17 + (radix == 10));
  // Only radix 10 extends the sign: FFFFh gives "-1" in radix 10 but "ffff" in radix 16. The
  // zero-extended value is never negative, so passing is_signed as true adds no minus sign there.
  const uint32_t v = radix == 10 ? uint32_t(int32_t(int16_t(value))) : value;
  const uint32_t r = rtl_longtoa(v, far_make(seg, off), radix, true);
  native_charge(3);
  return r;
}

uint32_t rtl_ltoa_w(uint32_t value, uint16_t off, uint16_t seg, uint16_t radix) {
  native_prologue_b();
  native_charge(15 + (radix == 10));
  // Outside radix 10 a negative value prints as unsigned: -1 in radix 16 gives "ffffffff".
  const uint32_t r = rtl_longtoa(value, far_make(seg, off), radix, radix == 10);
  native_charge(3);
  return r;
}

uint16_t rtl_srand(uint16_t seed) {
  native_prologue_b();
  // The 16-bit seed fills the low word and the high word becomes 0.
  dg_set_dword(ds::rt_rand_seed, seed);
  R.AX = seed;
  R.DX = 0;
  native_charge(8);
  return seed;
}

uint16_t rtl_rand() {
  native_prologue_b();
  native_charge(5);
  native_poll();
  const uint32_t seed = dg_dword(ds::rt_rand_seed);
  const uint16_t lo = uint16_t(seed), hi = uint16_t(seed >> 16);
  // Wraps modulo 2^32, and the whole product is kept as the next seed. Seed 1 gives 015A4E36h, so
  // the result is 015Ah.
  const uint32_t s = seed * 0x015A4E35u + 1;
  dg_set_dword(ds::rt_rand_seed, s);
  R.DX = uint16_t(s >> 16);
  // Bits 16 to 30 of the new seed, giving 0 to 32767.
  R.AX = R.DX & 0x7FFF;
  R.BX = 0x4E35;
  // The sum of the two cross products without the carry from the low product, so it can differ
  // from the new high word in DX.
  R.CX = uint16_t(hi * 0x4E35u + lo * 0x015Au);
  // Uses the high word of the old seed: the first call after rtl_srand costs one less.
  native_charge(24 - (hi == 0));
  return R.AX;
}
