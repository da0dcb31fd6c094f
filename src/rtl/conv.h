// What every native of the compiler runtime shares: its variables at their data-segment offsets,
// the register-called huge-pointer and long-multiply routines, and the DOS error mapping.
//
// How other natives use it:
// - Runtime variables: dg_word(RT_ERRNO), dg_set_word(RT_DOS_ERROR, v), dg_far(HEAP_TOP_BLOCK) ... They
//   go through the data-segment translation (host_addr), never a copy of their own.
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

// ---- runtime variables (offsets in the game's data segment; the places are the map's) ----
constexpr uint16_t RT_PSP_SEG = ds::rt_psp_seg;          // u16: segment of the program's DOS block
constexpr uint16_t RT_ERRNO = ds::rt_errno;              // s16: error number of the last failed call
constexpr uint16_t RT_HEAP_START = ds::rt_heap_start;    // far: lowest break
constexpr uint16_t RT_BREAK = ds::rt_break;              // far: the current break
constexpr uint16_t RT_HEAP_END = ds::rt_heap_end;        // far: highest break; its segment bounds the DOS block
constexpr uint16_t RT_MOUSE_DELTA = ds::rt_mouse_delta;  // 2 x s16: last relative mouse movement, x then y
constexpr uint16_t RT_VIDEO_SEG = ds::rt_video_seg;      // 2 x u16: video segment words
constexpr uint16_t RT_SAVED_VIDEO_MODE = ds::rt_saved_video_mode;  // byte: BIOS mode before mode 13h
constexpr uint16_t RT_KEY_TABLE = ds::rt_key_table;      // 258 bytes: key code table, 255 = no key
constexpr uint16_t RT_RSC_PATTERN = ds::rt_rsc_pattern;  // "*.rsc" and its zero
constexpr uint16_t RT_DOS_ERROR = ds::rt_dos_error;      // s16: DOS error code of the last failure (-1: direct)
constexpr uint16_t RT_ERROR_MAP = ds::rt_error_map;      // 89 x s8: error number for each DOS error code
constexpr uint16_t RT_ERROR_MAP_LEN = ds::rt_error_map.count;
constexpr uint16_t RT_EXIT_COUNT = ds::rt_exit_count;    // u16: registered exit functions (0..32)
constexpr uint16_t HEAP_FIRST_BLOCK = ds::heap_first_block;  // far: first block of the far heap, 0 when empty
constexpr uint16_t HEAP_TOP_BLOCK = ds::heap_top_block;      // far: last (highest) block
constexpr uint16_t HEAP_FREE_ROVER = ds::heap_free_rover;    // far: entry into the free ring, 0 when none
constexpr uint16_t RT_DOS_BLOCK_KB = ds::rt_dos_block_kb;    // u16: DOS block size in 1 KB units
constexpr uint16_t RT_CHAR_CLASS = ds::rt_char_class;    // 257 bytes: entry c + 1 for c; bit 0 white space
constexpr uint16_t RT_FILE_FLAGS = ds::rt_file_flags;    // 20 x u16: open flags per DOS handle, 0xFFFF closed
constexpr uint16_t RT_DEFAULT_MODE = ds::rt_default_mode;  // u16: default text/binary bits of open
constexpr uint16_t RT_PERM_MASK = ds::rt_perm_mask;      // u16: mask of open's permission argument
constexpr uint16_t RT_RAND_SEED = ds::rt_rand_seed;      // u32: random generator state
constexpr uint16_t RES_INDEX_PTR = ds::res_index_ptr;    // far: the in-memory resource index (600 x 8)
constexpr uint16_t RES_OPEN_FLAG = ds::res_open_flag;    // u16: 1 while the resource files are open
constexpr uint16_t RES_FILE_COUNT = ds::res_file_count;  // u16: open resource files
constexpr uint16_t RES_HANDLES = ds::res_handles;        // 10 x u16: their DOS handles, in opening order
constexpr uint16_t RT_EXIT_TABLE = ds::rt_exit_table;    // 32 x far: registered exit functions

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

// ---- data-segment access ----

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
