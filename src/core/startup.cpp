#include "core/startup.h"

#include <utility>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/plat.h"
#include "core/xlat.h"
#include "core/ds_map.h"
#include "core/routine_addrs.h"
#include "core/routine_tables.h"

namespace {

// Data-segment places of the runtime's start-up.
constexpr uint16_t DG_HEAP_BASE_SEG = ds::rt_heap_start + 2, DG_BREAK_SEG = ds::rt_break + 2;
constexpr uint16_t DG_MEM_TOP = ds::rt_heap_end + 2;
constexpr uint8_t VECTORS[4] = {0x00, 0x04, 0x05, 0x06};
// Routines reached from here, segments relative to the load segment.
constexpr uint16_t EXIT_SEG = 0x38C0;

uint16_t cs_word(uint16_t off) { return rw(LOADSEG, off); }

// The start-up runs before the game's main function activates the host copy and the exit path
// after it: data-segment places go through host_addr either way.

// A near call into the first code segment at the offset held in a data-segment word; the hook
// routines remove the code segment pushed before the call as well.
void c0_hook(uint16_t dg_off, uint16_t ret_off) {
  push16(LOADSEG);
  push16(ret_off);
  call_near(LOADSEG, dg_word(dg_off));
}

void startup_scan_environment() {
  const uint16_t env = dg_word(ds::rt_env_seg);
  uint16_t di = dg_word(ds::rt_env_len), cx = 0x7FFF, count = di;
  native_charge(5);
  for (;;) {
    native_charge(2);
    if (rb(env, di) == '8' && rb(env, uint16_t(di + 1)) == '7' && rb(env, uint16_t(di + 2)) == '=') {
      const uint8_t answer = rb(env, uint16_t(di + 3)) & uint8_t(~0x20);
      dg_set_word(ds::rt_fpu, uint16_t(dg_word(ds::rt_fpu) + 1));
      native_charge(6);
      if (answer == 'Y') {
        dg_set_word(ds::rt_fpu, uint16_t(dg_word(ds::rt_fpu) + 1));
        native_charge(1);
      }
    }
    // repnz scasb over the string and its zero.
    native_charge(1);
    uint8_t b;
    do {
      if (cx == 0) break;
      b = rb(env, di);
      di = uint16_t(di + 1);
      cx = uint16_t(cx - 1);
      native_charge(1);
    } while (b != 0);
    native_charge(1);
    if (cx == 0) {
      native_charge(1);
      c0_abort();
    }
    count = uint16_t(count + 1);
    native_charge(3);
    if (rb(env, di) == 0) break;
  }
  dg_set_word(ds::rt_env_len, uint16_t(-(cx | 0x8000)));
  dg_set_word(ds::rt_env_size, uint16_t(((count << 2) + 16) & ~15u));
  native_charge(8);
}

}  // namespace

void c0_write_stderr() {
  native_charge(3);
  const uint32_t lin = lin_addr(R.DS, R.DX);
  // The messages are constant bytes of the data image, the same in M and in the host copy.
  if (lin + R.CX <= MEM_SIZE) plat_write(2, M + lin, R.CX);
  native_charge(1);
  R.SP = uint16_t(R.SP + 2);
}

namespace {

// The runtime's message exit: a message of the data segment to standard error, then the DOS exit
// with status 3, with the frames the program's own calls leave.
[[noreturn]] void message_exit3(uint16_t len, uint16_t msg, uint64_t cost) {
  R.CX = len;
  R.DX = msg;
  R.DS = cs_word(CS_DGROUP);
  native_charge(cost);
  push16(0x01BE);
  c0_write_stderr();
  R.AX = 3;
  push16(R.AX);
  push16(LOADSEG);
  push16(CS_DGROUP);
  native_charge(3);
  rtl_dos_exit(3);
  __builtin_unreachable();
}

}  // namespace

void c0_abort() {
  (void)rw(R.SS, R.SP), (void)rw(R.SS, uint16_t(R.SP + 2));
  message_exit3(ds::rt_abort_message.count, ds::rt_abort_message, 5);
}

void c0_divide_error() {
  native_prologue_b();
  message_exit3(ds::rt_divide_message.count, ds::rt_divide_message, 6);
}

void c0_hook_fpu_clear() {
  native_prologue_b();
  dg_set_word(ds::rt_fpu, 0);
  native_charge(2);
}

void c0_hook_nothing() {
  native_prologue_b();
  native_charge(1);
}

void rtl_restorezero() {
  native_prologue_b();
  const uint16_t ds = R.DS;
  for (int i = 0; i < 4; ++i) {
    native_charge(4);
    R.AX = uint16_t(0x2500 | VECTORS[i]);
    plat_setvect(VECTORS[i], dg_far(uint16_t(ds::rt_saved_vectors + 4 * i)));
    R.DS = ds;
    native_charge(1);
  }
  native_charge(1);
}

void rtl_dos_exit(uint16_t status) {
  native_prologue_b();
  R.DS = cs_word(CS_DGROUP);
  native_charge(3);
  push16(LOADSEG);
  push16(0x0117);
  rtl_restorezero();
  R.SP = uint16_t(R.SP + 4);
  native_charge(2);
  c0_hook(ds::rt_hook_exit, 0x011C);
  R.BP = R.SP;
  R.AX = uint16_t(0x4C00 | (status & 0xFF));
  native_charge(3);
  plat_exit(status & 0xFF);
}

void rtl_exit(uint16_t status) {
  native_prologue_b();
  native_charge(2);
  // The exit functions, last registered first; the count ends at -1.
  for (;;) {
    const uint16_t n = dg_word(ds::rt_exit_count);
    dg_set_word(ds::rt_exit_count, uint16_t(n - 1));
    native_charge(4);
    if (n == 0) break;
    const uint32_t fn = dg_far(uint16_t(ds::rt_exit_table + 4 * uint16_t(n - 1)));
    native_charge(4);
    call_far_addr(fn, 0);
    native_charge(1);
  }
  for (int k = 0; k < ds::rt_cleanup_ptrs.count; ++k) {
    const uint16_t at = ds::rt_cleanup_ptrs.at(k);
    native_charge(1);
    call_far_addr(dg_far(at), 0);
  }
  push16(status);
  push16(uint16_t(LOADSEG + EXIT_SEG));
  push16(0x0033);
  native_charge(2);
  rtl_dos_exit(status);
}

// The argument vector and the environ array are the program's own start-up routines at 0000:01D1
// and 0000:02CF; the start-up enters their translations as its far calls would, with the return
// address already pushed, so both paths charge the same clock.
void c0_setargv() { f_0000_01D1(); }
void c0_setenvp() { f_0000_02CF(); }

void rtl_startup() {
  native_prologue_b();
  // 1: the DOS version, the PSP's top of memory and environment, then DS = DGROUP.
  ww(LOADSEG, CS_DGROUP, DGROUP_SEG);
  native_charge(4);
  const uint16_t version = uint16_t(plat_dos_version());
  R.AX = version;
  const uint16_t psp = R.DS;
  const uint16_t top = rw(psp, 0x0002), env = rw(psp, 0x002C);
  R.DS = DGROUP_SEG;
  dg_set_word(ds::rt_dos_version, version);
  dg_set_word(ds::rt_psp_seg, R.ES);
  dg_set_word(ds::rt_env_seg, env);
  dg_set_word(DG_MEM_TOP, top);
  dg_set_word(ds::rt_fpu, 0xFFFF);
  native_charge(8);
  // 2: save the four vectors, point the divide error at the program's handler.
  native_charge(1);
  native_charge(3);
  for (int i = 0; i < 4; ++i) {
    if (i) native_charge(4);
    const uint32_t v = plat_getvect(VECTORS[i]);
    dg_set_word(uint16_t(ds::rt_saved_vectors + 4 * i), uint16_t(v));
    dg_set_word(uint16_t(ds::rt_saved_vectors + 4 * i + 2), uint16_t(v >> 16));
  }
  native_charge(7);
  plat_setvect(0x00, uint32_t(LOADSEG) << 16 | 0x0125);
  R.DS = DGROUP_SEG;
  native_charge(2);
  // 3: the environment.
  startup_scan_environment();
  // 4: the stack above the data, the program's memory block cut to end above it.
  uint16_t size = dg_word(ds::rt_stack_size);
  native_charge(4);
  if (size < 512) {
    size = 512;
    dg_set_word(ds::rt_stack_size, size);
    native_charge(2);
  }
  const uint16_t paras = uint16_t((size >> 4) + 1);
  native_charge(4);
  if (uint16_t(top - R.SS) < paras) c0_abort();
  const uint16_t above = uint16_t(R.SS + paras);
  dg_set_word(DG_HEAP_BASE_SEG, above);
  dg_set_word(DG_BREAK_SEG, above);
  native_charge(8);
  uint16_t max = 0;
  plat_setblock(psp, uint16_t(above - psp), &max);
  R.SP = uint16_t(paras << 4);
  R.IF = 1;
  native_charge(6);
  // 5: the uninitialised data.
  R.ES = DGROUP_SEG;
  for (uint32_t i = 0; i < ds::rt_bss.count; ++i) dg_set_byte(uint16_t(ds::rt_bss + i), 0);
  native_charge(ds::rt_bss.count + 2);
  // 6 and 7: the start-up hook, the argument vector and the environment array.
  native_charge(2);
  c0_hook(ds::rt_hook_start, 0x00D3);
  native_charge(2);
  push16(LOADSEG);
  push16(0x00D8);
  c0_setargv();
  native_charge(2);
  push16(LOADSEG);
  push16(0x00DD);
  c0_setenvp();
  // 8: the tick count at start, then the last hook.
  native_charge(2);
  int midnight = 0;
  const uint32_t ticks = plat_ticks(&midnight);
  R.AX = uint16_t(midnight & 0xFF);
  R.CX = uint16_t(ticks >> 16);
  R.DX = uint16_t(ticks);
  dg_set_dword(ds::rt_start_ticks, ticks);
  native_charge(3);
  c0_hook(ds::rt_hook_ticks, 0x00EE);
  // 9: main (argc, argv, environ), then exit with its result.
  const uint32_t environ_ptr = dg_far(ds::rt_environ), argv = dg_far(ds::rt_argv);
  push16(uint16_t(environ_ptr >> 16));
  push16(uint16_t(environ_ptr));
  push16(uint16_t(argv >> 16));
  push16(uint16_t(argv));
  push16(dg_word(ds::rt_argc));
  push16(LOADSEG);
  push16(0x0107);
  native_charge(7);
  call_far(uint16_t(LOADSEG + rt::game_main.seg), rt::game_main.off);
  // 10
  push16(R.AX);
  push16(LOADSEG);
  push16(0x010D);
  native_charge(2);
  rtl_exit(R.AX);
}
