// The x86 interpreter (8086 plus the 80186 additions the game's compiler used).
//
// How start-up uses it: after loading the program image call interp_init_polls(image size),
// set R to the entry state and call interp_run_forever(). Dispatch runs a routine with
// interp_call(seg, off, far) after pushing its return address. The arithmetic helpers
// (alu8/alu16, shifts, multiply/divide, get_flags/set_flags) are shared with translated routines.
#pragma once

#include <cstdint>

#include "core/machine.h"

extern uint64_t interp_insns;
extern uint64_t difftest_budget;
extern uint64_t trace_from, trace_to;  // TRACE_T window in T units (trace_from > trace_to: off)
extern uint64_t watch_entry_lin;       // WATCH_ENTRY linear address, 0 = off
extern int last_ret;
extern int after_sti;

// Poll points: offsets of the program image relative to LOADSEG * 16 (empty here: the
// interpreter then polls before every instruction).
extern const uint32_t poll_points[];
extern const uint32_t poll_count;
extern uint32_t image_lo, image_hi;
void interp_init_polls(uint32_t image_size);

void interp_step();
void interp_loop(int forever, int far_ret);
void interp_run(int far_ret);
void interp_call(uint16_t seg, uint16_t off, int far_ret);
[[noreturn]] void interp_run_forever();
void interp_int(uint8_t n);

// --- arithmetic and flags ---
uint16_t get_flags();
void set_flags(uint16_t f);
uint8_t alu8(int op, uint8_t a, uint8_t b);
uint16_t alu16(int op, uint16_t a, uint16_t b);
uint8_t inc8(uint8_t a);
uint8_t dec8(uint8_t a);
uint8_t neg8(uint8_t a);
uint16_t inc16(uint16_t a);
uint16_t dec16(uint16_t a);
uint16_t neg16(uint16_t a);
uint8_t shift8(int op, uint8_t v, uint8_t count);
uint16_t shift16(int op, uint16_t v, uint8_t count);
void mul8(uint8_t s);
void imul8(uint8_t s);
void div8(uint8_t s);
void idiv8(uint8_t s);
void mul16(uint16_t s);
void imul16(uint16_t s);
void div16(uint16_t s);
void idiv16(uint16_t s);
void daa();
void das();
void aaa();
void aas();
void aam(uint8_t base);
void aad(uint8_t base);
// One string instruction with its repetition; rep is 0, F2h or F3h.
void string_op_ex(uint8_t opcode, uint8_t rep, uint16_t src_seg);
