// The translated routines' common frame and the six pieces of the program's start-up code. The
// native start-up (startup.cpp) enters the argument vector and environ builders here too, so both
// paths charge one clock.
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/interp.h"
#include "core/startup.h"
#include "core/xlat.h"
#include "core/ds_map.h"

uint16_t xlat_enter(uint16_t rel_seg, uint16_t off) {
  clock_count_entry(uint16_t(LOADSEG + rel_seg), off);
  xlat_poll();
  return R.SP;
}

void xlat_poll() { native_poll(); }

void xlat_leave(uint16_t sp0, int far_ret, uint16_t pops, uint16_t rel_seg) {
  const uint16_t more = uint16_t(sp0 - R.SP);
  if (more >= 1 && more <= 0x7FFF) {
    // The RET would not go back to the caller: it pops whatever lies on top.
    computed_ret(far_ret, uint16_t(LOADSEG + rel_seg));
    return;
  }
  R.SP = uint16_t(R.SP + (far_ret ? 4 : 2) + pops);
}

void xlat_call(void (*fn)(), int far_call, uint16_t rel_seg, uint16_t ret_off) {
  if (far_call) xlat_push(uint16_t(LOADSEG + rel_seg));
  xlat_push(ret_off);
  fn();
}

namespace {


[[noreturn]] void abort_now() {
  f_0000_01AF();
  __builtin_unreachable();
}

}  // namespace

void f_0000_012F() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_012F);
  const uint16_t ds = R.DS;
  xlat_push(R.DS);
  static constexpr uint8_t vectors[4] = {0x00, 0x04, 0x05, 0x06};
  for (int i = 0; i < 4; ++i) {
    T += i ? 4 : 3;
    R.AX = uint16_t(0x3500 | vectors[i]);
    do_int(0x21);
    xlat_ww(ds, uint16_t(ds::rt_saved_vectors + 4 * i), R.BX);
    xlat_ww(ds, uint16_t(ds::rt_saved_vectors + 4 * i + 2), R.ES);
  }
  T += 7;
  R.AX = 0x2500;
  R.DS = LOADSEG;
  R.DX = 0x0125;
  do_int(0x21);
  T += 2;
  R.DS = xlat_pop();
  xlat_leave(sp0, 0, 0, 0x0000);
}

void f_0000_01A7() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_01A7);
  T += 3;
  R.AH() = 0x40;
  R.BX = 2;
  do_int(0x21);
  T += 1;
  xlat_leave(sp0, 0, 0, 0x0000);
}

void f_0000_01AF() {
  xlat_enter(rt::f_0000_01AF);
  // The frame's look at a return address it never uses (reaches the VGA in the planar window).
  (void)xlat_rw(R.SS, R.SP), (void)xlat_rw(R.SS, uint16_t(R.SP + 2));
  T += 5;
  R.CX = ds::rt_abort_message.count;
  R.DX = ds::rt_abort_message;
  R.AX = xlat_rw(LOADSEG, CS_DGROUP);
  R.DS = R.AX;
  xlat_call(f_0000_01A7, 0, 0x0000, 0x01BE);
  T += 3;
  R.AX = 3;
  xlat_push(R.AX);
  xlat_push(LOADSEG);
  xlat_push(CS_DGROUP);
  call_far(LOADSEG, 0x010D);
  // The DOS exit does not come back; should a stand-in return, the program still ends here.
  cpu_halt("the DOS exit returned to the abort");
}

// One step of the command-tail scanner (the registers as the program's own scanner uses them):
// AL the character of the previous step, AH nonzero while an argument is stored, CX the tail left,
// DS:SI the tail, ES:DI the argument text, BX the argument count, DX the bytes stored. Answers by
// the flags: CF end of tail, ZF a double quote, neither an ordinary character in AL. Only the
// translated scanner below runs it, so its memory goes straight to M like theirs.
void c0_argv_step() {
  if (R.AX != 0) {
    xlat_wb(R.ES, R.DI, R.AL());
    R.DI = uint16_t(R.DI + 1);
    R.DX = uint16_t(R.DX + 1);
    T += 4;
    if (R.AL() == 0) {
      R.BX = uint16_t(R.BX + 1);
      T += 3;
    } else {
      T += 2;
    }
    R.AH() = R.AL();
  } else {
    T += 2;
  }
  R.AL() = 0;
  R.CF = 1, R.OF = 0;
  R.set_zsp(1, 0, 1), R.set_af(0);
  if (R.CX == 0) {
    T += 4;
    return;
  }
  R.AL() = xlat_rb(R.DS, R.SI);
  R.SI = uint16_t(R.SI + 1);
  R.CX = uint16_t(R.CX - 1);
  T += 5;
  if (R.AL() == '"') {
    R.AL() = 0;
    R.set_zf(1), R.CF = 0;
    T += 3;
  } else {
    if (R.AL() == '\\') {
      T += 8;
      if (xlat_rb(R.DS, R.SI) == '"') {
        R.SI = uint16_t(R.SI + 1);
        R.CX = uint16_t(R.CX - 1);
        R.AL() = '"';
        T += 2;
      }
    } else {
      T += 6;
    }
    // The flags of testing SI.
    R.CF = 0, R.OF = 0, R.set_af(0);
    R.res_ = int16_t(R.SI);
    T += 1;
  }
  T += 1;
}

void f_0000_025F() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_025F);
  c0_argv_step();
  xlat_leave(sp0, 0, 0, 0x0000);
}

void f_0000_01D1() {
  xlat_enter(rt::f_0000_01D1);
  const uint16_t entry_off = xlat_rw(R.SS, R.SP), entry_seg = xlat_rw(R.SS, uint16_t(R.SP + 2));
  // 1: the return address and DS go to the code segment; the tail's length.
  xlat_ww(LOADSEG, CS_RET_OFF, xlat_pop());
  xlat_ww(LOADSEG, CS_RET_SEG, xlat_pop());
  xlat_ww(LOADSEG, CS_SAVED_DS, R.DS);
  R.DF = 0;
  R.ES = xlat_rw(R.DS, ds::rt_psp_seg);
  R.AH() = 0;
  R.AL() = xlat_rb(R.ES, 0x0080);
  R.SI = 0x0081;
  T += 8;
  // 2
  R.BP = R.ES;
  R.DX = 0x0081;
  R.BX = uint16_t(R.AX + 1);
  R.SI = uint16_t(xlat_rw(R.DS, ds::rt_env_len) + 2);
  R.CX = 1;
  alu8(7, xlat_rb(R.DS, ds::rt_dos_version), 2);
  T += 9;
  if (!(R.CF || R.zf())) {
    // 3: the program's name after the environment (DOS 3 and later).
    R.ES = xlat_rw(R.DS, ds::rt_env_seg);
    R.DI = R.SI;
    R.CL() = 0x7F;
    R.AL() = alu8(6, R.AL(), R.AL());
    T += 5;
    string_op_ex(0xAE, 0xF2, R.DS);
    T += 1;
    if (!R.zf()) abort_now();
    R.CL() = alu8(6, R.CL(), 0x7F);
    T += 1;
  }
  // 4: room for the name and the tail.
  R.SP = alu16(5, R.SP, 2);
  R.AX = alu16(0, R.BX, R.CX);
  R.AX = inc16(R.AX);
  R.AL() = alu8(4, R.AL(), 0xFE);
  R.DI = alu16(5, R.SP, R.AX);
  T += 8;
  if (R.CF) abort_now();
  // 5: the name, copied below.
  R.DS = xlat_rw(R.DS, ds::rt_env_seg);
  xlat_push(R.SS);
  R.ES = xlat_pop();
  R.SP = R.DI;
  xlat_push(R.CX);
  R.CX = dec16(R.CX);
  T += 8;
  string_op_ex(0xA4, 0xF3, R.DS);
  R.AL() = alu8(6, R.AL(), R.AL());
  string_op_ex(0xAA, 0, R.DS);
  T += 2;
  // 6: the tail.
  R.DS = R.BP;
  R.SI = 0x0081;
  R.CX = R.BX;
  R.AX = alu16(6, R.AX, R.AX);
  R.DX = 0;
  R.BX = 1;
  T += 6;
  // 7: split it; the scanner's answers: CF end of tail, ZF a double quote.
  for (;;) {
    T += 1;
    xlat_call(f_0000_025F, 0, 0x0000, 0x0246);
    T += 1;
    if (R.CF) break;
    T += 1;
    if (R.zf()) {
      bool ended = false;
      for (;;) {
        T += 1;
        xlat_call(f_0000_025F, 0, 0x0000, 0x024D);
        T += 1;
        if (R.CF) {
          ended = true;
          break;
        }
        T += 1;
        if (R.zf()) break;
      }
      if (ended) break;
      T += 1;
      continue;
    }
    // A space, a carriage return or a tab ends the argument (the compares' flags are dead: the
    // scanner sets all of them).
    const uint8_t c = R.AL();
    if (c == ' ') {
      T += 2;
    } else if (c == '\r') {
      T += 4;
    } else {
      T += 6;
      if (c != '\t') continue;
    }
    R.AL() = 0;
    T += 2;
  }
  // 8: argc and room for the array.
  R.CX = xlat_pop();
  R.CX = alu16(0, R.CX, R.DX);
  R.DS = xlat_rw(LOADSEG, CS_SAVED_DS);
  xlat_ww(R.DS, ds::rt_argc, R.BX);
  R.BX = shift16(4, R.BX, 1);
  R.BX = shift16(4, R.BX, 1);
  R.BX = alu16(0, R.BX, 4);
  R.SI = R.SP;
  R.BP = alu16(5, R.SP, R.BX);
  T += 11;
  if (R.CF) {
    T += 1;
    abort_now();
  }
  // 9: the far pointers, as long as the byte count lasts, and a null one.
  R.SP = R.BP;
  xlat_ww(R.DS, ds::rt_argv, R.BP);
  xlat_ww(R.DS, uint16_t(ds::rt_argv + 2), R.SS);
  T += 3;
  for (;;) {
    T += 1;
    if (R.CX == 0) break;
    xlat_ww(R.SS, R.BP, R.SI);
    xlat_ww(R.SS, uint16_t(R.BP + 2), R.SS);
    R.BP = alu16(0, R.BP, 4);
    R.DI = R.SI;
    T += 4;
    do {
      string_op_ex(0xAE, 0, R.DS);
      R.CX = uint16_t(R.CX - 1);
      T += 2;
    } while (R.CX != 0 && !R.zf());
    R.SI = R.DI;
    T += 3;
  }
  xlat_ww(R.SS, R.BP, 0);
  xlat_ww(R.SS, uint16_t(R.BP + 2), 0);
  T += 4;
  // 10: back to the saved address; the array stays on the stack.
  const uint16_t ret_off = xlat_rw(LOADSEG, CS_RET_OFF), ret_seg = xlat_rw(LOADSEG, CS_RET_SEG);
  if (ret_off != entry_off || ret_seg != entry_seg) call_far(ret_seg, ret_off);
}

void f_0000_02CF() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_02CF);
  // 1: the array from the allocator.
  R.ES = xlat_rw(R.DS, ds::rt_env_seg);
  R.DI = alu16(6, R.DI, R.DI);
  xlat_push(R.ES);
  xlat_push(xlat_rw(R.DS, ds::rt_env_size));
  T += 5;
  xlat_push(LOADSEG);
  xlat_push(0x02DF);
  call_far(uint16_t(LOADSEG + 0x38C6), 0x000A);
  // 2
  R.SP = alu16(0, R.SP, 2);
  R.ES = xlat_pop();
  xlat_ww(R.DS, ds::rt_environ, R.AX);
  xlat_ww(R.DS, uint16_t(ds::rt_environ + 2), R.DX);
  xlat_push(R.DS);
  R.DS = R.DX;
  R.BX = R.AX;
  R.AX = alu16(1, R.AX, R.DX);
  if (R.zf()) {
    T += 10;
    abort_now();
  }
  R.AX = alu16(6, R.AX, R.AX);
  R.CX = 0xFFFF;
  T += 11;
  // 3: a far pointer per string.
  do {
    xlat_poll();
    xlat_ww(R.DS, R.BX, R.DI);
    xlat_ww(R.DS, uint16_t(R.BX + 2), R.ES);
    R.BX = alu16(0, R.BX, 4);
    T += 4;
    string_op_ex(0xAE, 0xF2, R.DS);
    alu8(7, xlat_rb(R.ES, R.DI), R.AL());
    T += 2;
  } while (!R.zf());
  // 4
  xlat_ww(R.DS, R.BX, R.AX);
  xlat_ww(R.DS, uint16_t(R.BX + 2), R.AX);
  R.DS = xlat_pop();
  T += 4;
  xlat_leave(sp0, 1, 0, 0x0000);
}
