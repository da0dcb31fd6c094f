// Strings, numbers and random numbers of the compiler runtime. Far strings are given as offset and
// segment words, as the game pushes them; results as the game's routines leave them in AX / DX:AX.
#pragma once
#include <cstdint>

uint16_t rtl_strlen_w(uint16_t off, uint16_t seg);
// destination, source, limit: copies up to the limit, zero-filling behind a shorter source.
uint32_t rtl_strncpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg, uint16_t n);
uint32_t rtl_strcpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg);
uint16_t rtl_abs(uint16_t v);
// The 32-bit value is left in DX:AX; the low word is returned.
uint16_t rtl_atoi_w(uint16_t off, uint16_t seg);
uint32_t rtl_itoa_w(uint16_t value, uint16_t off, uint16_t seg, uint16_t radix);
uint32_t rtl_ltoa_w(uint32_t value, uint16_t off, uint16_t seg, uint16_t radix);
// The conversions' common worker: v in radix into the far string s, a '-' first for a negative v
// when is_signed; an empty string for a radix outside 2..36. Returns s.
uint32_t rtl_longtoa(uint32_t v, uint32_t s, uint16_t radix, bool is_signed);
uint16_t rtl_srand(uint16_t seed);
uint16_t rtl_rand();
