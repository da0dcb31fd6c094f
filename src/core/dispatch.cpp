// Calls and interrupts between emulated code and its stand-ins. The native table plugs in at
// native_lookup_any; without it every routine is interpreted.
#include "core/dispatch.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/interp.h"
#include "core/machine.h"

void (*bios_int_fn)(uint8_t n);
void (*bios_stub_fn)(uint8_t n);
int use_native = 1;
int trace_calls;
int exe_code_loaded = 1;
int interp_depth;
uint64_t calls_lifted, calls_interp_program, calls_interp_other;

native_fn native_lookup_any(uint16_t, uint16_t) { return nullptr; }

native_fn native_lookup(uint16_t seg, uint16_t off) {
  return use_native ? native_lookup_any(seg, off) : nullptr;
}

int try_native(uint16_t seg, uint16_t off, uint16_t ret_cs, uint16_t ret_ip, int) {
  if (native_fn fn = native_lookup(seg, off)) {
    R.CS = seg;
    fn();
    R.CS = ret_cs;
    R.IP = ret_ip;
    return 1;
  }
  clock_count_entry(seg, off);
  return 0;
}

void bios_call(uint8_t n) {
  if (bios_int_fn) {
    bios_int_fn(n);
    return;
  }
  std::fprintf(stderr, "unhandled interrupt %02X AX=%04X\n", n, R.AX);
}

// A stub reached with no BIOS installed returns as its IRET would.
void bios_stub(uint8_t n) {
  if (bios_stub_fn) {
    bios_stub_fn(n);
    return;
  }
  R.IP = pop16();
  R.CS = pop16();
  set_flags(pop16());
}

void call_any(uint16_t seg, uint16_t off, int far_call) {
  if (trace_calls)
    std::fprintf(stderr, "callf %04X:%04X (rel %04X) sp=%04X T=%llu\n", seg, off, uint16_t(seg - LOADSEG), R.SP,
                 (unsigned long long)T);
  if (native_fn fn = native_lookup(seg, off)) {
    uint16_t cs = R.CS;
    R.CS = seg;
    fn();
    R.CS = cs;
    return;
  }
  if (seg == 0 && off == 0) {
    uint16_t rip = rw(R.SS, R.SP), rcs = rw(R.SS, uint16_t(R.SP + 2));
    cpu_halt("far call to 0000:0000 from %04X:%04X (rel %04X)", rcs, rip, uint16_t(rcs - LOADSEG));
  }
  uint16_t cs = R.CS, ip = R.IP;
  if (seg == 0xF000) {
    R.CS = seg;
    R.IP = off;
    bios_stub(uint8_t(off));
  } else {
    if (seg >= LOADSEG && seg < uint16_t(LOADSEG + 0x39D4)) {
      if (!exe_code_loaded)
        cpu_halt("the original's machine code at %04X:%04X (rel %04X) is not in this build: run with --exe QLM_U.EXE",
                 seg, off, uint16_t(seg - LOADSEG));
      calls_interp_program += 1;
    } else {
      calls_interp_other += 1;
    }
    clock_count_entry(seg, off);
    interp_depth += 1;
    interp_call(seg, off, far_call);
    interp_depth -= 1;
  }
  R.CS = cs;
  R.IP = ip;
}

uint32_t call_far_addr(uint32_t addr, int n, const uint16_t* words) {
  for (int i = n - 1; i >= 0; --i) push16(words[i]);
  push16(R.CS);
  push16(0xFFFF);
  call_far(uint16_t(addr >> 16), uint16_t(addr));
  R.SP = uint16_t(R.SP + 2 * n);
  return (uint32_t(R.DX) << 16) | R.AX;
}

void do_int(uint8_t n) {
  uint16_t voff = rw(0, uint16_t(n * 4));
  uint16_t vseg = rw(0, uint16_t(n * 4 + 2));
  if (vseg == 0xF000) {
    bios_call(uint8_t(voff));
    return;
  }
  push16(get_flags());
  push16(R.CS);
  push16(0xFFFF);
  R.IF = 0;
  R.TF = 0;
  call_any(vseg, voff, 1);
}

void dump_state(const char* tag) {
  std::fprintf(stderr,
               "[%s] T=%llu AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X\n"
               "  CS=%04X(rel %04X) IP=%04X DS=%04X ES=%04X SS=%04X  C%d Z%d S%d O%d I%d D%d\n",
               tag, (unsigned long long)T, R.AX, R.BX, R.CX, R.DX, R.SI, R.DI, R.BP, R.SP, R.CS,
               uint16_t(R.CS - LOADSEG), R.IP, R.DS, R.ES, R.SS, R.CF, R.ZF, R.SF, R.OF, R.IF, R.DF);
}

void cpu_halt(const char* fmt, ...) {
  char msg[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "\n*** HALT: %s\n", msg);
  dump_state("halt");
  std::fflush(stderr);
  std::exit(3);
}
