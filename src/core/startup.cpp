#include "core/startup.h"

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/plat.h"

namespace {

// Data-segment places of the runtime's start-up (offsets in DGROUP).
constexpr uint16_t DG_DIV_MSG = 0x002F, DG_DIV_LEN = 14;
constexpr uint16_t DG_ABORT_MSG = 0x003D, DG_ABORT_LEN = 30;
constexpr uint16_t DG_SAVED_VECTORS = 0x005B;
constexpr uint16_t DG_ARGC = 0x006B, DG_ARGV = 0x006D, DG_ENVIRON = 0x0071;
constexpr uint16_t DG_ENV_LEN = 0x0075, DG_ENV_SEG = 0x0077, DG_ENV_SIZE = 0x0079;
constexpr uint16_t DG_PSP = 0x007B, DG_VERSION = 0x007D, DG_FPU = 0x0081, DG_TICKS = 0x0083;
constexpr uint16_t DG_HEAP_BASE_SEG = 0x0089, DG_BREAK_SEG = 0x008D, DG_MEM_TOP = 0x0091;
constexpr uint16_t DG_CLEANUP[3] = {0x1814, 0x1818, 0x181C};
constexpr uint16_t DG_STACK_SIZE = 0x1820, DG_EXIT_COUNT = 0x1822;
constexpr uint16_t DG_HOOK_START = 0x1964, DG_HOOK_EXIT = 0x1966, DG_HOOK_TICKS = 0x1968;
constexpr uint16_t DG_BSS = 0x196A, BSS_LEN = 36280;
constexpr uint16_t DG_EXIT_TABLE = 0xA6A2;
// Words of the first code segment that the start-up code uses as variables.
constexpr uint16_t CS_DGROUP = 0x01C7, CS_RET_OFF = 0x01C9, CS_RET_SEG = 0x01CB, CS_SAVED_DS = 0x01CD;
constexpr uint8_t VECTORS[4] = {0x00, 0x04, 0x05, 0x06};
// Routines reached from here, segments relative to the load segment.
constexpr uint16_t MAIN_SEG = 0x0054, MAIN_OFF = 0x0005;
constexpr uint16_t MALLOC_SEG = 0x38C6, MALLOC_OFF = 0x000A;
constexpr uint16_t EXIT_SEG = 0x38C0;

uint16_t cs_word(uint16_t off) { return rw(LOADSEG, off); }

// The start-up runs before the game's main function activates the host copy and the exit path
// after it: data-segment places go through host_addr either way.
uint16_t dgw(uint16_t off) { return dg_word(off); }
void dgw_set(uint16_t off, uint16_t v) { dg_set_word(off, v); }

// A near call into the first code segment at the offset held in a data-segment word; the hook
// routines remove the code segment pushed before the call as well.
void c0_hook(uint16_t dg_off, uint16_t ret_off) {
  push16(LOADSEG);
  push16(ret_off);
  call_near(LOADSEG, dgw(dg_off));
}

// The scanner entered by a near call from the argument builder.
void argv_step_call(uint16_t ret_off) {
  native_charge(1);
  push16(ret_off);
  c0_argv_step();
  R.SP = uint16_t(R.SP + 2);
  native_charge(1);
}

void startup_scan_environment() {
  const uint16_t env = dgw(DG_ENV_SEG);
  uint16_t di = dgw(DG_ENV_LEN), cx = 0x7FFF, count = di;
  native_charge(5);
  for (;;) {
    native_charge(2);
    if (rb(env, di) == '8' && rb(env, uint16_t(di + 1)) == '7' && rb(env, uint16_t(di + 2)) == '=') {
      const uint8_t answer = rb(env, uint16_t(di + 3)) & uint8_t(~0x20);
      dgw_set(DG_FPU, uint16_t(dgw(DG_FPU) + 1));
      native_charge(6);
      if (answer == 'Y') {
        dgw_set(DG_FPU, uint16_t(dgw(DG_FPU) + 1));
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
  dgw_set(DG_ENV_LEN, uint16_t(-(cx | 0x8000)));
  dgw_set(DG_ENV_SIZE, uint16_t(((count << 2) + 16) & ~15u));
  native_charge(8);
}

}  // namespace

// One step of the command-tail scanner (the registers as the program's own scanner uses them):
// AL the character of the previous step, AH nonzero while an argument is stored, CX the tail left,
// DS:SI the tail, ES:DI the argument text, BX the argument count, DX the bytes stored. Answers by
// the flags: CF end of tail, ZF a double quote, neither an ordinary character in AL.
void c0_argv_step() {
  if (R.AX != 0) {
    wb(R.ES, R.DI, R.AL());
    R.DI = uint16_t(R.DI + 1);
    R.DX = uint16_t(R.DX + 1);
    native_charge(4);
    if (R.AL() == 0) {
      R.BX = uint16_t(R.BX + 1);
      native_charge(3);
    } else {
      native_charge(2);
    }
    R.AH() = R.AL();
  } else {
    native_charge(2);
  }
  R.AL() = 0;
  R.CF = 1, R.ZF = 1, R.PF = 1, R.AF = 0, R.SF = 0, R.OF = 0;
  if (R.CX == 0) {
    native_charge(4);
    return;
  }
  R.AL() = rb(R.DS, R.SI);
  R.SI = uint16_t(R.SI + 1);
  R.CX = uint16_t(R.CX - 1);
  native_charge(5);
  if (R.AL() == '"') {
    R.AL() = 0;
    R.ZF = 1, R.CF = 0;
    native_charge(3);
  } else {
    if (R.AL() == '\\') {
      native_charge(8);
      if (rb(R.DS, R.SI) == '"') {
        R.SI = uint16_t(R.SI + 1);
        R.CX = uint16_t(R.CX - 1);
        R.AL() = '"';
        native_charge(2);
      }
    } else {
      native_charge(6);
    }
    // The flags of testing SI.
    R.CF = 0, R.OF = 0, R.AF = 0;
    R.ZF = R.SI == 0;
    R.SF = R.SI >> 15;
    R.PF = !__builtin_parity(R.SI & 0xFF);
    native_charge(1);
  }
  native_charge(1);
}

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
  message_exit3(DG_ABORT_LEN, DG_ABORT_MSG, 5);
}

void c0_divide_error() {
  native_prologue_b();
  message_exit3(DG_DIV_LEN, DG_DIV_MSG, 6);
}

void c0_hook_fpu_clear() {
  native_prologue_b();
  dgw_set(DG_FPU, 0);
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
    plat_setvect(VECTORS[i], dg_far(uint16_t(DG_SAVED_VECTORS + 4 * i)));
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
  c0_hook(DG_HOOK_EXIT, 0x011C);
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
    const uint16_t n = dgw(DG_EXIT_COUNT);
    dgw_set(DG_EXIT_COUNT, uint16_t(n - 1));
    native_charge(4);
    if (n == 0) break;
    const uint32_t fn = dg_far(uint16_t(DG_EXIT_TABLE + 4 * uint16_t(n - 1)));
    native_charge(4);
    call_far_addr(fn, 0);
    native_charge(1);
  }
  for (uint16_t at : DG_CLEANUP) {
    native_charge(1);
    call_far_addr(dg_far(at), 0);
  }
  push16(status);
  push16(uint16_t(LOADSEG + EXIT_SEG));
  push16(0x0033);
  native_charge(2);
  rtl_dos_exit(status);
}

void c0_setargv() {
  // 1: the caller's return address and DS are kept in the code segment.
  const uint16_t ret_off = pop16(), ret_seg = pop16();
  ww(LOADSEG, CS_RET_OFF, ret_off);
  ww(LOADSEG, CS_RET_SEG, ret_seg);
  ww(LOADSEG, CS_SAVED_DS, R.DS);
  R.DF = 0;
  const uint16_t psp = dgw(DG_PSP), env = dgw(DG_ENV_SEG);
  R.ES = psp;
  const uint8_t tail_len = rb(psp, 0x80);
  native_charge(8);
  // 2
  R.BP = psp;
  R.DX = 0x0081;
  R.BX = uint16_t(tail_len + 1);
  R.SI = uint16_t(dgw(DG_ENV_LEN) + 2);
  R.CX = 1;
  native_charge(9);
  // 3: the program's name follows the environment and a count (DOS 3 and later).
  if ((dgw(DG_VERSION) & 0xFF) > 2) {
    R.ES = env;
    R.DI = R.SI;
    native_charge(5);
    uint16_t left = 0x7F;
    bool found = false;
    while (left) {
      const uint8_t b = rb(R.ES, R.DI);
      R.DI = uint16_t(R.DI + 1);
      --left;
      native_charge(1);
      if (b == 0) {
        found = true;
        break;
      }
    }
    if (!found) {
      native_charge(1);
      c0_abort();
    }
    R.CX = uint16_t(0x7F - left);
    native_charge(2);
  }
  // 4: room for the name and the tail.
  R.SP = uint16_t(R.SP - 2);
  R.AX = uint16_t((R.BX + R.CX + 1) & 0xFFFE);
  native_charge(8);
  if (R.SP < R.AX) c0_abort();
  R.DI = uint16_t(R.SP - R.AX);
  // 5: copy the name.
  R.DS = env;
  R.ES = R.SS;
  R.SP = R.DI;
  push16(R.CX);
  native_charge(8);
  for (uint16_t i = 1; i < R.CX; ++i) {
    wb(R.ES, R.DI, rb(R.DS, R.SI));
    R.DI = uint16_t(R.DI + 1), R.SI = uint16_t(R.SI + 1);
    native_charge(1);
  }
  wb(R.ES, R.DI, 0);
  R.DI = uint16_t(R.DI + 1);
  native_charge(2);
  // 6: the tail.
  R.DS = psp;
  R.SI = 0x0081;
  R.CX = R.BX;
  R.AX = R.DX = 0;
  R.BX = 1;
  native_charge(6);
  // 7: split it.
  for (;;) {
    argv_step_call(0x0246);
    if (R.CF) break;
    if (R.ZF) {
      // A quoted stretch: everything up to the closing quote or the tail's end.
      bool ended = false;
      for (;;) {
        native_charge(1);
        argv_step_call(0x024D);
        if (R.CF) {
          ended = true;
          break;
        }
        if (R.ZF) break;
      }
      if (ended) break;
      continue;
    }
    const uint8_t c = R.AL();
    if (c == '\r') {
      native_charge(4);
    } else if (c == ' ') {
      native_charge(2);
    } else if (c == '\t') {
      native_charge(6);
    } else {
      native_charge(6);
      continue;
    }
    R.AL() = 0;
    native_charge(2);
  }
  // 8: argc and room for the array.
  const uint16_t bytes = uint16_t(pop16() + R.DX);
  R.DS = cs_word(CS_SAVED_DS);
  const uint16_t argc = R.BX;
  dgw_set(DG_ARGC, argc);
  R.BX = uint16_t(4 * argc + 4);
  R.SI = R.SP;
  native_charge(11);
  if (R.SP < R.BX) c0_abort();
  R.BP = uint16_t(R.SP - R.BX);
  // 9: the array of far pointers, a null one last.
  R.SP = R.BP;
  dgw_set(DG_ARGV, R.BP);
  dgw_set(uint16_t(DG_ARGV + 2), R.SS);
  native_charge(3);
  uint16_t left = bytes;
  for (uint16_t k = 0; k < argc; ++k) {
    native_charge(1);
    if (left == 0) break;
    ww(R.SS, R.BP, R.SI);
    ww(R.SS, uint16_t(R.BP + 2), R.SS);
    R.BP = uint16_t(R.BP + 4);
    native_charge(3 + 1);
    uint8_t b;
    do {
      b = rb(R.SS, R.SI);
      R.SI = uint16_t(R.SI + 1);
      --left;
      native_charge(2);
    } while (b != 0 && left != 0);
    native_charge(3);
  }
  ww(R.SS, R.BP, 0);
  ww(R.SS, uint16_t(R.BP + 2), 0);
  native_charge(4);
}

void c0_setenvp() {
  R.SP = uint16_t(R.SP + 4);  // the native caller's frame: nothing to go back to
  const uint16_t env = dgw(DG_ENV_SEG);
  R.ES = env;
  R.DI = 0;
  push16(R.ES);
  push16(dgw(DG_ENV_SIZE));
  push16(LOADSEG);
  push16(0x02DF);
  native_charge(5);
  call_far(uint16_t(LOADSEG + MALLOC_SEG), MALLOC_OFF);
  R.SP = uint16_t(R.SP + 2);
  R.ES = pop16();
  dgw_set(DG_ENVIRON, R.AX);
  dgw_set(uint16_t(DG_ENVIRON + 2), R.DX);
  push16(R.DS);
  R.DS = R.DX;
  native_charge(10);
  if (R.AX == 0 && R.DX == 0) c0_abort();
  R.BX = R.AX;
  R.AX = 0;
  R.CX = 0xFFFF;
  native_charge(11);
  for (;;) {
    native_poll();
    ww(R.DS, R.BX, R.DI);
    ww(R.DS, uint16_t(R.BX + 2), R.ES);
    R.BX = uint16_t(R.BX + 4);
    native_charge(4);
    uint8_t b;
    do {
      if (R.CX == 0) break;
      b = rb(R.ES, R.DI);
      R.DI = uint16_t(R.DI + 1);
      R.CX = uint16_t(R.CX - 1);
      native_charge(1);
    } while (b != 0);
    native_charge(2);
    if (rb(R.ES, R.DI) == 0 || R.CX == 0) break;
  }
  ww(R.DS, R.BX, 0);
  ww(R.DS, uint16_t(R.BX + 2), 0);
  R.DS = pop16();
  native_charge(4);
}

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
  dgw_set(DG_VERSION, version);
  dgw_set(DG_PSP, R.ES);
  dgw_set(DG_ENV_SEG, env);
  dgw_set(DG_MEM_TOP, top);
  dgw_set(DG_FPU, 0xFFFF);
  native_charge(8);
  // 2: save the four vectors, point the divide error at the program's handler.
  native_charge(1);
  native_charge(3);
  for (int i = 0; i < 4; ++i) {
    if (i) native_charge(4);
    const uint32_t v = plat_getvect(VECTORS[i]);
    dgw_set(uint16_t(DG_SAVED_VECTORS + 4 * i), uint16_t(v));
    dgw_set(uint16_t(DG_SAVED_VECTORS + 4 * i + 2), uint16_t(v >> 16));
  }
  native_charge(7);
  plat_setvect(0x00, uint32_t(LOADSEG) << 16 | 0x0125);
  R.DS = DGROUP_SEG;
  native_charge(2);
  // 3: the environment.
  startup_scan_environment();
  // 4: the stack above the data, the program's memory block cut to end above it.
  uint16_t size = dgw(DG_STACK_SIZE);
  native_charge(4);
  if (size < 512) {
    size = 512;
    dgw_set(DG_STACK_SIZE, size);
    native_charge(2);
  }
  const uint16_t paras = uint16_t((size >> 4) + 1);
  native_charge(4);
  if (uint16_t(top - R.SS) < paras) c0_abort();
  const uint16_t above = uint16_t(R.SS + paras);
  dgw_set(DG_HEAP_BASE_SEG, above);
  dgw_set(DG_BREAK_SEG, above);
  native_charge(8);
  uint16_t max = 0;
  plat_setblock(psp, uint16_t(above - psp), &max);
  R.SP = uint16_t(paras << 4);
  R.IF = 1;
  native_charge(6);
  // 5: the uninitialised data.
  R.ES = DGROUP_SEG;
  for (uint32_t i = 0; i < BSS_LEN; ++i) host_write8(DGROUP_SEG, uint16_t(DG_BSS + i), 0);
  native_charge(BSS_LEN + 2);
  // 6 and 7: the start-up hook, the argument vector and the environment array.
  native_charge(2);
  c0_hook(DG_HOOK_START, 0x00D3);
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
  dgw_set(DG_TICKS, R.DX);
  dgw_set(uint16_t(DG_TICKS + 2), R.CX);
  native_charge(3);
  c0_hook(DG_HOOK_TICKS, 0x00EE);
  // 9: main (argc, argv, environ), then exit with its result.
  push16(dgw(uint16_t(DG_ENVIRON + 2)));
  push16(dgw(DG_ENVIRON));
  push16(dgw(uint16_t(DG_ARGV + 2)));
  push16(dgw(DG_ARGV));
  push16(dgw(DG_ARGC));
  push16(LOADSEG);
  push16(0x0107);
  native_charge(7);
  call_far(uint16_t(LOADSEG + MAIN_SEG), MAIN_OFF);
  // 10
  push16(R.AX);
  push16(LOADSEG);
  push16(0x010D);
  native_charge(2);
  rtl_exit(R.AX);
}

// ---- the exit path's routines that exist only as code of the program ----

namespace {

// The music driver's interface segment (absolute) and its places.
constexpr uint16_t SND_SEG = 0x38CE;
constexpr uint16_t SND_LINKED = 0x0062, SND_SLOTS = 0x0083, SND_NO_DRIVER = 0x00C4, SND_UNLINK = 0x0164;

// 35F8:0376: a far call of the driver interface's unlink, then a far return.
void snd_exit_unlink() {
  native_prologue_b();
  native_charge(1);
  push16(uint16_t(LOADSEG + 0x35F8));
  push16(0x037B);
  if (native_lookup(SND_SEG, SND_UNLINK)) {
    call_far(SND_SEG, SND_UNLINK);
  } else {
    // No native unlink in this build: nothing to do unless a driver is linked, and then its
    // shutdown (slot 1) runs and every slot goes back to the no-driver routine.
    R.SP = uint16_t(R.SP + 4);
    if (rb(SND_SEG, SND_LINKED)) {
      wb(SND_SEG, SND_LINKED, 0);
      const uint16_t slot = SND_SLOTS + 5;
      call_far_addr(uint32_t(rw(SND_SEG, uint16_t(slot + 3))) << 16 | rw(SND_SEG, uint16_t(slot + 1)), 0);
      for (int k = 0; k < 13; ++k) {
        ww(SND_SEG, uint16_t(SND_SLOTS + 5 * k + 1), SND_NO_DRIVER);
        ww(SND_SEG, uint16_t(SND_SLOTS + 5 * k + 3), SND_SEG);
      }
    }
  }
  native_charge(1);
  R.SP = uint16_t(R.SP + 4);
}

// 3859:0001 and 38C0:0007: a lone far return. The keyboard module hooks no vector in this build
// (keys come through the BIOS), so its exit function has nothing to put back.
void exit_far_return() {
  native_prologue_b();
  native_charge(1);
  R.SP = uint16_t(R.SP + 4);
}

}  // namespace

void startup_exit_standins() {
  native_plant(0x35F8, 0x0376, snd_exit_unlink, 1);
  native_plant(0x3859, 0x0001, exit_far_return, 1);
  native_plant(0x38C0, 0x0007, exit_far_return, 1);
}
