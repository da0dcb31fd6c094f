// Calls and interrupts between emulated code and its stand-ins, the linear index over the
// generated routine tables, the fatal halt and the dispatch counters.
#include "core/dispatch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/routine_tables.h"

void (*bios_int_fn)(uint8_t n);
void (*bios_stub_fn)(uint8_t n);
int use_native = 1;
const native_row* native_table;
uint32_t native_count;
const native_row* src_native_table;
uint32_t src_native_count;
int trace_calls;
int exe_code_loaded = 1;
int interp_depth;
uint64_t calls_lifted, calls_interp_program, calls_interp_other;

namespace {

// The program window: linear offsets 0 .. 0x4FFFF above LOADSEG * 16.
constexpr uint32_t WINDOW = 0x50000;
// The game's data segment begins this many paragraphs above the load segment.
constexpr uint16_t CODE_PARAS = game_image::DATA_PARA;

struct planted_row {
  native_row row;
  int stub;
};
std::vector<planted_row> planted;

// One u16 per byte of the window: 0 none, 1..native_count a native_table row, then the
// src_native_table rows, then the planted ones.
uint16_t* lin_index;
// By the same numbers: whether the row's key is a native entry stub's (see native_is_stub).
std::vector<uint8_t> row_stub;

uint32_t key_offset(uint32_t key) { return (key >> 16) * 16 + (key & 0xFFFF); }

// The stub test by key: the generated stubs' keys, then the first planted row with the key.
int key_is_stub(uint32_t key) {
  if (std::binary_search(dec_keys, dec_keys + dec_count, key)) return 1;
  for (const planted_row& p : planted)
    if (p.row.key == key) return p.stub;
  return 0;
}

void build_index() {
  if (!lin_index) {
    lin_index = static_cast<uint16_t*>(std::calloc(WINDOW, sizeof(uint16_t)));
    if (!lin_index) {
      std::fputs("out of memory\n", stderr);
      std::exit(1);
    }
  } else {
    std::fill(lin_index, lin_index + WINDOW, uint16_t(0));
  }
  for (uint32_t i = 0; i < src_native_count; ++i) {
    uint32_t at = key_offset(src_native_table[i].key);
    if (at < WINDOW) lin_index[at] = uint16_t(native_count + i + 1);
  }
  // Last to first, so that of two keys with one linear address the lower row wins.
  for (uint32_t i = native_count; i-- > 0;) {
    uint32_t at = key_offset(native_table[i].key);
    if (at < WINDOW) lin_index[at] = uint16_t(i + 1);
  }
  for (size_t i = 0; i < planted.size(); ++i) {
    uint32_t at = key_offset(planted[i].row.key);
    if (at < WINDOW) lin_index[at] = uint16_t(native_count + src_native_count + i + 1);
  }
  row_stub.assign(native_count + src_native_count + planted.size() + 1, 0);
  for (uint32_t i = 0; i < native_count; ++i) row_stub[i + 1] = uint8_t(key_is_stub(native_table[i].key));
  for (uint32_t i = 0; i < src_native_count; ++i)
    row_stub[native_count + i + 1] = uint8_t(key_is_stub(src_native_table[i].key));
  for (size_t i = 0; i < planted.size(); ++i)
    row_stub[native_count + src_native_count + i + 1] = uint8_t(key_is_stub(planted[i].row.key));
}

bool index_ready;

uint8_t* kinds;
bool kinds_ready;

void build_kinds() {
  if (!kinds) {
    kinds = static_cast<uint8_t*>(std::calloc(kCallKindsSize, 1));
    if (!kinds) {
      std::fputs("out of memory\n", stderr);
      std::exit(1);
    }
  } else {
    std::fill(kinds, kinds + kCallKindsSize, uint8_t(0));
  }
  if (!index_ready) {
    build_index();
    index_ready = true;
  }
  const uint32_t base = uint32_t(LOADSEG) * 16;
  for (uint32_t rel = 0; rel < WINDOW && base + rel < kCallKindsSize; ++rel)
    kinds[base + rel] = uint8_t((lin_index[rel] ? kCallNative : 0) | (clock_map_has(rel) ? kCallEntry : 0));
  kinds_ready = true;
}

const native_row* row_at(uint16_t seg, uint16_t off) {
  uint32_t lin = lin_addr(seg, off), base = uint32_t(LOADSEG) * 16;
  if (lin < base || lin - base >= WINDOW) return nullptr;
  if (!index_ready) {
    build_index();
    index_ready = true;
  }
  uint32_t v = lin_index[lin - base];
  if (v == 0) return nullptr;
  if (v <= native_count) return &native_table[v - 1];
  v -= native_count;
  if (v <= src_native_count) return &src_native_table[v - 1];
  return &planted[v - src_native_count - 1].row;
}

uint32_t key_of(uint16_t seg, uint16_t off) { return uint32_t(uint16_t(seg - LOADSEG)) << 16 | off; }

}  // namespace

void dispatch_rows_set(const native_row* table, uint32_t count, const native_row* start, uint32_t start_count) {
  // The same rows again (a test's machine set-up, a second start) keep the index made over them.
  if (table == native_table && count == native_count && start == src_native_table && start_count == src_native_count)
    return;
  native_table = table, native_count = count;
  src_native_table = start, src_native_count = start_count;
  index_ready = false;
  kinds_ready = false;
}

const uint8_t* call_kinds() {
  if (!kinds_ready) build_kinds();
  return kinds;
}

void call_kinds_stale() { kinds_ready = false; }

native_fn native_lookup_any(uint16_t seg, uint16_t off) {
  const native_row* r = row_at(seg, off);
  return r ? r->fn : nullptr;
}

native_fn native_lookup(uint16_t seg, uint16_t off) { return use_native ? native_lookup_any(seg, off) : nullptr; }

int native_is_stub(uint16_t seg, uint16_t off) {
  const uint32_t key = key_of(seg, off);
  // The usual question is about the row a lookup just found under this very key: its flag.
  uint32_t lin = lin_addr(seg, off), base = uint32_t(LOADSEG) * 16;
  if (index_ready && lin >= base && lin - base < WINDOW) {
    const uint32_t v = lin_index[lin - base];
    if (v != 0) {
      const native_row* r = v <= native_count                      ? &native_table[v - 1]
                            : v <= native_count + src_native_count ? &src_native_table[v - native_count - 1]
                                                                   : &planted[v - native_count - src_native_count - 1].row;
      if (r->key == key) return row_stub[v];
    }
  }
  return key_is_stub(key);
}

void native_plant(uint16_t rel_seg, uint16_t off, native_fn fn, int stub) {
  planted.push_back({{uint32_t(rel_seg) << 16 | off, 0, fn}, stub});
  index_ready = false;
  kinds_ready = false;
}

void native_unplant_all() {
  planted.clear();
  index_ready = false;
  kinds_ready = false;
}

void native_run_from_interp(uint16_t seg, uint16_t off, native_fn fn) {
  if (native_is_stub(seg, off)) {
    state_reload();
    fn();
    state_export();
  } else {
    fn();
  }
}

int try_native(uint16_t seg, uint16_t off, uint16_t ret_cs, uint16_t ret_ip, int far_call) {
  if (difftest_on && !difftest_active) {
    // The tester runs the routine both ways and puts the machine back; then it is interpreted.
    if (native_fn fn = native_lookup_any(seg, off); fn && difftest_call_fn) difftest_call_fn(seg, off, fn, far_call);
  } else if (native_fn fn = native_lookup(seg, off)) {
    R.CS = seg;
    native_run_from_interp(seg, off, fn);
    R.CS = ret_cs;
    R.IP = ret_ip;
    return 1;
  }
  // No prologue will count this entry: the interpreted routine counts it here.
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
    if (native_is_stub(seg, off)) {
      fn();
    } else {
      calls_lifted += 1;
      state_export();
      fn();
      state_reload();
    }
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
    if (seg >= LOADSEG && seg < uint16_t(LOADSEG + CODE_PARAS)) {
      if (!exe_code_loaded)
        cpu_halt("the original's machine code at %04X:%04X (rel %04X) is not in this build: run with --exe QLM_U.EXE",
                 seg, off, uint16_t(seg - LOADSEG));
      calls_interp_program += 1;
    } else {
      calls_interp_other += 1;
    }
    clock_count_entry(seg, off);
    state_export();
    interp_depth += 1;
    interp_call(seg, off, far_call);
    interp_depth -= 1;
    state_reload();
  }
  R.CS = cs;
  R.IP = ip;
}

uint32_t call_far_words(uint32_t addr, int n, const uint16_t* words) {
  for (int i = n - 1; i >= 0; --i) push16(words[i]);
  push16(R.CS);
  push16(0xFFFF);  // the marker: the routine's RETF ends the interpreted run here
  call_far(uint16_t(addr >> 16), uint16_t(addr));
  R.SP = uint16_t(R.SP + 2 * n);
  return (uint32_t(R.DX) << 16) | R.AX;
}

uint32_t call_far_addr(uint32_t addr, int n, ...) {
  // The game's routines take at most a few dozen words; more is a caller's error.
  if (n < 0 || n > 64) cpu_halt("call_far_addr: %d argument words", n);
  uint16_t words[64];
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) words[i] = uint16_t(va_arg(ap, int));
  va_end(ap);
  return call_far_words(addr, n, words);
}

void computed_ret(int far_call, uint16_t seg) {
  uint16_t off = pop16();
  if (far_call) seg = pop16();
  call_any(seg, off, far_call);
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

void native_entry_point() {
  if (!native_lookup(LOADSEG, 0) && exe_code_loaded) {
    // No native start-up in this build: the program's own start-up code runs.
    interp_run_forever();
  }
  R.CS = LOADSEG;
  call_far(LOADSEG, 0x0000);
}

void engine_stats() {
  std::fprintf(stderr, "[engine] calls into lifted code %llu, into the interpreter: program code %llu, other (driver) %llu\n",
               (unsigned long long)calls_lifted, (unsigned long long)calls_interp_program,
               (unsigned long long)calls_interp_other);
  std::fprintf(stderr, "[engine] idle room-loop rounds gone over %llu\n", (unsigned long long)idle_rounds_skipped);
}

void engine_stats_init() {
  if (std::getenv("ENGINE_STATS")) std::atexit(engine_stats);
}

void dump_state(const char* tag) {
  std::fprintf(stderr,
               "[%s] T=%llu AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X\n"
               "  CS=%04X(rel %04X) IP=%04X DS=%04X ES=%04X SS=%04X  C%d Z%d S%d O%d I%d D%d\n",
               tag, (unsigned long long)T, R.AX, R.BX, R.CX, R.DX, R.SI, R.DI, R.BP, R.SP, R.CS,
               uint16_t(R.CS - LOADSEG), R.IP, R.DS, R.ES, R.SS, R.CF, R.zf(), R.sf(), R.OF, R.IF, R.DF);
}

void cpu_halt(const char* fmt, ...) {
  char msg[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  // Under the differential tester a halt ends the test, not the engine.
  if (difftest_native_halt_fn) difftest_native_halt_fn(msg);
  if (difftest_active && difftest_abort_fn) difftest_abort_fn(msg);
  std::fprintf(stderr, "\n*** HALT: %s\n", msg);
  dump_state("halt");
  std::fflush(stderr);
  std::exit(3);
}
