// The game program's start-up and exit path in native code: data segment, vectors, heap and stack,
// argument vector and environment, the game's main function through its stub at 0054:0005, then
// the exit functions and the DOS exit. Each step charges what the program's own start-up code
// costs, so that emulated time is the same natively and interpreted.
#pragma once

#include <cstdint>

// Words of the first code segment that the start-up code uses as variables: the data segment, and
// the return address and DS of the argument set-up.
constexpr uint16_t CS_DGROUP = 0x01C7, CS_RET_OFF = 0x01C9, CS_RET_SEG = 0x01CB, CS_SAVED_DS = 0x01CD;

// Natives behind the generated stubs (their rows: 0000:0000, 0000:010D, 0000:0125, 0000:0172,
// 0000:019F, 0000:01A6, 38C0:0008).
void rtl_startup();
void rtl_dos_exit(uint16_t status);  // never returns
void c0_divide_error();
void rtl_restorezero();
void c0_hook_fpu_clear();
void c0_hook_nothing();
void rtl_exit(uint16_t status);  // never returns

// Pieces of the start-up, callable on their own (tests).
void c0_write_stderr();  // CX bytes at DS:DX to handle 2; removes a near return address
[[noreturn]] void c0_abort();
// The argument vector and the environ array: the translated routines at 0000:01D1 and 0000:02CF,
// each entered with a far return address on the stack, which it removes.
void c0_setargv();
void c0_setenvp();
// One step of the command-tail scanner on the registers (AL, AH, CX, DS:SI, ES:DI, BX, DX); the
// answer is in the flags: CF end of tail, ZF a double quote, neither an ordinary character in AL.
void c0_argv_step();

