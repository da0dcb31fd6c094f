// Stack checker: finds reads of stack-frame bytes that the program allocated (SUB SP, imm) but
// never wrote. The accessors in machine.h call into it; the interpreter marks frames.
#pragma once

#include <cstdint>

extern int stackchk_on;            // mark new frames dead (--stackchk, --difftest)
extern uint8_t* stk_seen;          // per linear address of a reading instruction: reported once
extern uint32_t stackchk_hits;     // dead reads during one differential test
extern uint16_t stackchk_hit_cs, stackchk_hit_ip;

// Marks SS:new_sp .. SS:old_sp-1 dead when the frame is 1..4095 bytes (called after SUB SP, imm).
void stackchk_mark(uint16_t old_sp, uint16_t new_sp);
