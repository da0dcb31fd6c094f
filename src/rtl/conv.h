// What every native of the compiler runtime shares: its variables at their data-segment offsets,
// the register-called huge-pointer and long-multiply routines, and the DOS error mapping.
//
// How other natives use it:
// - Runtime variables: the map's places through core/host_mem.h's readers, dg_s16(ds::rt_errno),
//   dg_set_word(ds::rt_dos_error, v), dg_far(ds::heap_top_block) ..., never a copy of their own.
// - Failures: return rtl_ioerror(code) with a DOS error code (positive, as the platform hooks
//   report it negated), or rtl_ioerror(uint16_t(-n)) to set error number n directly; it charges its
//   own cost and leaves AX = -1.
// - Far pointers are packed as segment << 16 | offset, like DX:AX.
// - rtl_pcmp / rtl_padd / rtl_pada / rtl_lxmul work on the registers as the game's routines do
//   (operands in DX:AX and CX:BX, flags and side registers left behind, own cost); the C++ forms
//   load the registers from their arguments first and hand back the result.
#pragma once
#include <cstdint>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"

// ---- runtime variables (the places are the map's) ----
constexpr uint16_t RT_ERROR_MAP_LEN = ds::rt_error_map.count;

constexpr int RT_HANDLES = 20;
constexpr int RT_EXIT_MAX = 32;
constexpr int RES_HANDLES_MAX = 10;

// Bits of a handle's open flags (and of open's access argument).
constexpr uint16_t RT_O_RDONLY = 0x0001, RT_O_WRONLY = 0x0002, RT_O_RDWR = 0x0004;
constexpr uint16_t RT_O_SHARE = 0x00F0;
constexpr uint16_t RT_O_CREAT = 0x0100;
constexpr uint16_t RT_O_TRUNC = 0x0200;  // also: end of file seen, once open (a text read met Ctrl-Z)
constexpr uint16_t RT_O_EXCL = 0x0400, RT_O_APPEND = 0x0800, RT_O_CHANGED = 0x1000;
constexpr uint16_t RT_O_DEVICE = 0x2000, RT_O_TEXT = 0x4000, RT_O_BINARY = 0x8000;

// ---- emulated memory by far pointer: core/far.h ----
inline uint32_t fp_lin(uint32_t p) { return (uint32_t(seg_of(p)) << 4) + off_of(p); }

// Even parity of a byte, as the processor's PF.
inline uint8_t rt_parity(uint32_t v) { return uint8_t(!__builtin_parity(v & 0xFF)); }

// ---- the register-called routines ----
// Huge-pointer comparison of a (DX:AX) with b (CX:BX): both normalised in the registers, the flags
// of the comparison set; -1, 0 or 1 for a below, equal to or above b.
int rtl_pcmp(uint32_t a, uint32_t b);
// Huge-pointer addition of a signed 32-bit value (CX:BX) to p (DX:AX): the normalised sum in DX:AX
// and returned.
uint32_t rtl_padd(uint32_t p, uint32_t value);
// The same on the far-pointer variable at var, which receives the sum; returns the new pointer.
uint32_t rtl_pada(uint32_t var, uint32_t value);
// Low 32 bits of a x b (DX:AX x CX:BX), in DX:AX and returned.
uint32_t rtl_lxmul(uint32_t a, uint32_t b);

// DOS error code (or a negated error number) to the runtime's error number; AX = -1, returns -1.
uint16_t rtl_ioerror(uint16_t code);
