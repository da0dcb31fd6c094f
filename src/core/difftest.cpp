/*
 * Tests a routine by running it twice from one saved machine state, first interpreted as the
 * reference, then natively, and compares what each leaves behind. difftest_call drives this: it
 * takes a snapshot, runs the interpreter, keeps that result, rewinds, runs the native function,
 * compares, and rewinds again so the caller sees no effect. Runs that cannot finish are left
 * through siglongjmp, with one jump buffer per pass and a flag that says whether it may be used.
 * The snapshots, results and jump buffers are file-wide, so tests cannot nest. difftest_fuzz feeds
 * the same path with generated arguments.
 */
#include "core/difftest.h"

#include <execinfo.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/stackchk.h"
#include "core/vga.h"
#include "core/routine_tables.h"

int n_tests, n_fail, n_abort, n_undef;
int difftest_force;
int in_native;

namespace {

// Test history of one routine. tested and passed stop at 255 instead of wrapping; failed is set
// once and stays until difftest_reset.
struct row_state {
  uint8_t tested = 0;
  uint8_t failed = 0;
  uint8_t passed = 0;
};
// By routine key; planted test natives have no native_table row but are tested the same way.
std::map<uint32_t, row_state> rows;

// Snapshots, allocated on the first test.
uint8_t *snap0, *snapI, *snapD;
cpu_regs r0, rI;
uint64_t t0, tI;
long fpos[64];
// The blocks point at live device state and are collected once, so their addresses and lengths
// must stay fixed. dev0 holds their bytes back to back in the same order.
std::vector<state_block> dev;
std::vector<uint8_t> dev0;

const char* diff_tag = "DIFF";
const char* native_halt_msg;
char halt_text[300];

// abort_jb leaves the interpreted pass and native_jb the native one. Each may be jumped to only
// while the function that called sigsetjmp is still running, which is what the armed flags stand
// for.
sigjmp_buf abort_jb, native_jb;
volatile sig_atomic_t abort_armed, native_armed;
double ref_seconds;

// The subtraction is cut to 16 bits, so a segment below LOADSEG wraps to a high value instead of
// spilling into the rest of the key. Segment LOADSEG + 0x12 with offset 0x34 gives 0x00120034.
uint32_t key_of(uint16_t seg, uint16_t off) { return uint32_t(uint16_t(seg - LOADSEG)) << 16 | off; }

void gather_devices() {
  if (!dev.empty()) return;
  // Each list function fills this buffer from its start, so one module may supply at most 64
  // blocks.
  state_block b[64];
  for (int (*list)(state_block*) : {hw_state_blocks, vga_state_blocks, bios_state_blocks, dos_state_blocks,
                                    adlib_state_blocks}) {
    const int n = list(b);
    dev.insert(dev.end(), b, b + n);
  }
  size_t total = 0;
  for (const state_block& s : dev) total += s.len;
  dev0.resize(total);
}

void alloc_snapshots() {
  if (snap0) return;
  snap0 = static_cast<uint8_t*>(std::malloc(MEM_SIZE));
  snapI = static_cast<uint8_t*>(std::malloc(MEM_SIZE));
  snapD = static_cast<uint8_t*>(std::malloc(MEM_SIZE));
  if (!snap0 || !snapI || !snapD) {
    std::fputs("[difftest] out of memory\n", stderr);
    std::exit(1);
  }
}

// Device state into dev0 (save) or back out of it.
void copy_devices(bool save) {
  // Walks dev in the same order for both directions, because the running offset is the only link
  // between a block and its bytes in dev0.
  size_t at = 0;
  for (const state_block& s : dev) {
    if (save)
      std::memcpy(dev0.data() + at, s.p, s.len);
    else
      std::memcpy(s.p, dev0.data() + at, s.len);
    at += s.len;
  }
}

void take_snapshot() {
  std::memcpy(snap0, M, MEM_SIZE);
  std::memcpy(snapD, stk_dead, MEM_SIZE);
  copy_devices(true);
  r0 = R;
  t0 = T;
  dos_snapshot_pos(fpos, 64);
}

// Memory, registers, clock, file positions and devices as before the test (not the checker map).
void restore_machine() {
  // Leaves stk_dead as the last run made it; restore_all puts that map back as well and ends every
  // test.
  std::memcpy(M, snap0, MEM_SIZE);
  R = r0;
  T = t0;
  dos_restore_pos(fpos, 64);
  copy_devices(false);
}

void restore_all() {
  restore_machine();
  std::memcpy(stk_dead, snapD, MEM_SIZE);
}

// The conv_ row of a key, or -1.
int conv_row(uint32_t key) {
  // A binary search, so conv_keys must be sorted ascending; the returned index also selects the
  // entries of conv_ret and conv_nwords.
  const uint32_t* e = conv_keys + conv_count;
  const uint32_t* p = std::lower_bound(conv_keys, e, key);
  return p != e && *p == key ? int(p - conv_keys) : -1;
}

// Bit mask of the flags that count as results of the routine. The search needs native_table sorted
// by key; a key not in it, such as a planted one, yields 0 and so has no flags compared.
uint8_t retflags_of(uint32_t key) {
  for (uint32_t lo = 0, hi = native_count; lo < hi;) {
    const uint32_t mid = (lo + hi) / 2;
    if (native_table[mid].key == key) return native_retflags[mid];
    if (native_table[mid].key < key) lo = mid + 1; else hi = mid;
  }
  return 0;
}

std::vector<uint32_t> exact_keys;

void report(uint32_t key, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void report(uint32_t key, const char* fmt, ...) {
  char detail[200];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(detail, sizeof detail, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "%s f_%04X_%04X: %s\n", diff_tag, key >> 16, key & 0xFFFF, detail);
}

// Compares the native result (R, T, M) with the interpreted one; returns the number of findings.
int compare(uint32_t key, uint64_t native_entries, uint64_t entries_before) {
  int found = 0;
  auto reg = [&](const char* name, uint16_t native, uint16_t interp) {
    if (native == interp) return;
    report(key, "%s native=%04X interp=%04X", name, native, interp);
    ++found;
  };
  const int conv = conv_row(key);
  if (conv >= 0) {
    // For a routine with a conv_ row only the returned registers count: 16 or more compares AX, 32
    // also DX. BX, CX, ES and the flags are then not compared.
    if (conv_ret[conv] >= 16) reg("ax", R.AX, rI.AX);
    if (conv_ret[conv] == 32) reg("dx", R.DX, rI.DX);
  } else {
    reg("ax", R.AX, rI.AX);
    reg("bx", R.BX, rI.BX);
    reg("cx", R.CX, rI.CX);
    reg("dx", R.DX, rI.DX);
    reg("es", R.ES, rI.ES);
  }
  reg("si", R.SI, rI.SI);
  reg("di", R.DI, rI.DI);
  reg("bp", R.BP, rI.BP);
  reg("sp", R.SP, rI.SP);
  reg("ds", R.DS, rI.DS);
  reg("ss", R.SS, rI.SS);
  reg("df", R.DF, rI.DF);
  reg("ifl", R.IF, rI.IF);
  if (conv < 0) {
    // Only flags whose bit is set in the mask are compared: 0 for CF, 3 for ZF, 4 for SF, 5 for
    // OF. A mask of 0x09 checks CF and ZF alone.
    const uint8_t want = retflags_of(key);
    const struct {
      int bit;
      const char* name;
      uint8_t native, interp;
    } flags[] = {
        {0, "CF", R.CF, rI.CF}, {3, "ZF", R.zf(), rI.zf()}, {4, "SF", R.sf(), rI.sf()}, {5, "OF", R.OF, rI.OF}};
    for (const auto& f : flags) {
      if (!((want >> f.bit) & 1) || f.native == f.interp) continue;
      report(key, "%s native=%d interp=%d", f.name, f.native, f.interp);
      ++found;
    }
  }
  // Memory, except the stack below the interpreted run's SP (and the arguments it popped).
  const uint32_t below_lo = uint32_t(rI.SS) << 4;
  // The upper bound is exclusive. With SS=2000, SP=0FF0 and three argument words, differences from
  // 20000 up to 20FF5 are ignored, since stack below the final SP is leftover scratch.
  const uint32_t below_hi = below_lo + rI.SP + (conv >= 0 ? 2u * conv_nwords[conv] : 0u);
  int bytes = 0;
  for (uint32_t a = 0; a < MEM_SIZE;) {
    // Whole equal stretches at once.
    uint32_t run = std::min<uint32_t>(4096, MEM_SIZE - a);
    if (std::memcmp(M + a, snapI + a, run) == 0) {
      a += run;
      continue;
    }
    // Only a stretch that differs is walked byte by byte. The loop leaves a at the end of the
    // stretch, where the outer loop goes on.
    for (const uint32_t end = a + run; a < end; ++a) {
      if (M[a] == snapI[a] || (a >= below_lo && a < below_hi)) continue;
      // Prints the first eight differing bytes only, but counts them all, so the returned number
      // includes the unprinted ones.
      if (bytes < 8) report(key, "mem %05X native=%02X interp=%02X (was %02X)", a, M[a], snapI[a], snap0[a]);
      ++bytes;
    }
  }
  if (bytes > 8) report(key, "... %d bytes differ", bytes);
  found += bytes;
  // Time is compared only if clock_entries_n did not move during the native run, and only for
  // routines listed as exact. The printed values are relative to the common start time t0.
  if (difftest_time_exact(key) && native_entries == entries_before && T != tI) {
    report(key, "time native=%llu interp=%llu", (unsigned long long)(T - t0), (unsigned long long)(tI - t0));
    ++found;
  }
  return found;
}

void on_alarm(int) {
  // An alarm outside an armed native run is ignored, so one that fires during the interpreted pass
  // has no effect.
  if (!in_native || !native_armed) return;
  if (std::getenv("DIFFTEST_BT")) {
    void* frames[24];
    const int n = backtrace(frames, 24);
    backtrace_symbols_fd(frames, n, 2);
  }
  native_halt_msg = "native run took over 20x the reference time";
  siglongjmp(native_jb, 1);
}

void on_segv(int sig) {
  if (in_native && native_armed) {
    native_halt_msg = "native run crashed (SIGSEGV, e.g. runaway recursion)";
    siglongjmp(native_jb, 1);
  }
  // A fault outside a native run is not the tester's to absorb: with the default action back in
  // place, raising the signal again ends the process as an ordinary crash.
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_signals() {
  static bool done;
  if (done) return;
  done = true;
  // Runaway recursion uses up the normal stack, leaving no room for a handler there. The SIGSEGV
  // handler therefore gets its own stack, static because it must outlive this call.
  static std::vector<char> alt(1 << 16);
  stack_t ss{};
  ss.ss_sp = alt.data();
  ss.ss_size = alt.size();
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_handler = on_segv;
  // SA_ONSTACK selects the alternate stack. SA_NODEFER keeps SIGSEGV unblocked inside the handler,
  // so the raise in on_segv takes effect at once.
  sa.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigaction(SIGSEGV, &sa, nullptr);
}

// The native call; true when a halt, the alarm or a crash jumped back out of it.
bool run_native(native_fn fn) {
  // The nonzero second argument saves the signal mask, so siglongjmp out of a handler also
  // unblocks the signal being handled. Without that, a later alarm would stay blocked.
  if (sigsetjmp(native_jb, 1)) return true;
  native_armed = 1;
  fn();
  return false;
}

void halt_hook(const char* msg) { difftest_native_halt(msg); }
int call_hook_result;
void call_hook(uint16_t seg, uint16_t off, native_fn fn, int far_call) {
  call_hook_result = difftest_call(seg, off, fn, far_call);
}

}  // namespace

bool difftest_time_exact(uint32_t key) {
  // The sorted list is built on the first query and kept, from catalog entries of kind 'r' or 'x'.
  if (exact_keys.empty()) {
    for (uint32_t i = 0; i < routine_catalog_count; ++i) {
      const routine_entry& e = routine_catalog[i];
      // The start-up, the DOS exit and the abort never return: there is no time to compare.
      if ((e.kind == 'r' || e.kind == 'x') && e.key != 0x00000000 && e.key != 0x0000010D && e.key != 0x000001AF)
        exact_keys.push_back(e.key);
    }
    std::sort(exact_keys.begin(), exact_keys.end());
  }
  return std::binary_search(exact_keys.begin(), exact_keys.end(), key);
}

void difftest_install() {
  difftest_call_fn = call_hook;
  difftest_native_halt_fn = halt_hook;
  difftest_abort_fn = difftest_abort;
}

void difftest_enable() {
  static bool registered;
  // atexit would run the summary once per registration, so repeated calls register it only the
  // first time.
  if (!registered) std::atexit(difftest_summary);
  registered = true;
}

void difftest_native_halt(const char* msg) {
  if (!in_native || !native_armed) return;
  // The text is copied because cpu_halt passes a buffer from its own stack frame, which the jump
  // below abandons.
  std::snprintf(halt_text, sizeof halt_text, "%s", msg);
  native_halt_msg = halt_text;
  siglongjmp(native_jb, 1);
}

void difftest_abort(const char* reason) {
  (void)reason;
  // Returning lets cpu_halt go on to its normal fatal stop. The jump is made only during the
  // interpreted pass; a halt in the native pass goes through difftest_native_halt.
  if (!difftest_active || !abort_armed || in_native) return;
  siglongjmp(abort_jb, 1);
}

// Returns 0 on every path, so the call is still to be made for real: try_native goes on to
// interpret it from the restored state. Arguments and return address must already be on the stack.
// A call met while a test is running is not tested itself.
int difftest_call(uint16_t seg, uint16_t off, native_fn fn, int far_call) {
  if (!fn || difftest_active) return 0;
  const uint32_t key = key_of(seg, off);
  row_state& st = rows[key];
  // Without force a routine is tested at most four times, since the fifth call finds tested at 4,
  // and not again after its first failure.
  if (!difftest_force && (st.tested > 3 || st.failed)) return 0;
  if (st.tested < 255) st.tested += 1;
  alloc_snapshots();
  gather_devices();
  take_snapshot();
  const int saved_native = use_native;
  difftest_active = 1;
  diff_tag = "DIFF";

  // The reference: the interpreter runs the routine to its return.
  if (sigsetjmp(abort_jb, 1)) {
    // Reached by the jump from difftest_abort when the reference run could not finish. There is
    // nothing to compare with, so the machine is put back and tested is set to 4, which retires
    // the routine unless force is set. saved_native is still valid here because it does not change
    // after sigsetjmp.
    abort_armed = 0;
    difftest_budget = 0;
    restore_all();
    use_native = saved_native;
    n_abort += 1;
    st.tested = 4;
    difftest_active = 0;
    return 0;
  }
  abort_armed = 1;
  // With natives off, native_lookup finds nothing, so routines called from the reference run are
  // interpreted too.
  use_native = 0;
  difftest_port_seq = 0;
  stackchk_hits = 0;
  R.CS = seg;
  R.IP = off;
  difftest_budget = interp_insns + 30000000;
  clock_count_entry(seg, off);
  const auto start = std::chrono::steady_clock::now();
  interp_run(far_call);
  ref_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  abort_armed = 0;
  difftest_budget = 0;
  // Read now so that they describe the reference run alone.
  const bool undef = stackchk_hits > 0;
  const uint16_t hit_cs = stackchk_hit_cs, hit_ip = stackchk_hit_ip;
  rI = R;
  tI = T;
  std::memcpy(snapI, M, MEM_SIZE);
  // Rewinds to the common start, but keeps the stk_dead map as the reference run left it.
  restore_machine();

  // The native run from the same state, the status port answering from the same count.
  difftest_port_seq = 0;
  use_native = 1;
  R.CS = seg;
  const bool guard = difftest_force == 1;
  // The limit grows with the reference time: 0.5 seconds gives 20 * 0.5 + 5 = 15 seconds. Setting
  // it replaces the alarm already started by difftest_fuzz, as a process has only one.
  if (guard) alarm(unsigned(20 * ref_seconds + 5));
  in_native = 1;
  if (std::getenv("DIFFTEST_VERBOSE")) std::fprintf(stderr, "[test] f_%04X_%04X\n", key >> 16, key & 0xFFFF);
  const uint64_t entries_before = clock_entries_n;
  // A stub works on the host copy of the game data, so that copy is made active first; a
  // translated routine works on M directly.
  if (native_is_stub(seg, off)) state_activate();
  const bool halted = run_native(fn);
  native_armed = 0;
  if (guard) alarm(0);
  // Writes the host copy back to M before the comparison, which reads only M. It must come before
  // state_drop, and it runs after a halted native run too.
  state_export();
  state_drop();
  in_native = 0;
  use_native = saved_native;
  const uint64_t native_entries = clock_entries_n;

  if (undef) diff_tag = "UNDEF";
  if (halted) {
    report(key, "native run halted: %s", native_halt_msg);
    n_tests += 1;
    n_fail += 1;
    st.failed = 1;
  } else {
    const int found = compare(key, native_entries, entries_before);
    // When the reference run read an unwritten stack word, a difference proves nothing and goes to
    // n_undef rather than to tests or failures. If the results agree anyway, the test counts as a
    // normal pass.
    if (undef && found) {
      report(key, "differs, but the original read a never-written local at %04X:%04X (its result is stack garbage)",
             uint16_t(hit_cs - LOADSEG), hit_ip);
      n_undef += 1;
    } else {
      n_tests += 1;
      if (found) {
        n_fail += 1;
        st.failed = 1;
      } else if (st.passed < 255) {
        st.passed += 1;
      }
    }
  }
  diff_tag = "DIFF";
  // Throws away the native result, the devices' changes and the checker map's changes, whether the
  // test passed or failed.
  restore_all();
  difftest_active = 0;
  return 0;
}

void difftest_summary() {
  if (!difftest_on) return;
  int exercised = 0;
  FILE* cov = nullptr;
  if (const char* path = std::getenv("DIFFTEST_COVERAGE")) cov = std::fopen(path, "w");
  for (const auto& [key, st] : rows) {
    // A routine counts as exercised after at least one clean run, even if a later run failed.
    if (!st.passed) continue;
    ++exercised;
    if (cov) std::fprintf(cov, "%04X:%04X %d\n", key >> 16, key & 0xFFFF, st.passed);
  }
  if (cov) std::fclose(cov);
  std::fprintf(stderr, "[difftest] %d tests, %d failed, %d aborted; %d/%d functions exercised\n", n_tests, n_fail,
               n_abort, exercised, int(native_count));
  if (n_undef)
    std::fprintf(stderr,
                 "[difftest] %d differing results not counted: the original read a never-written local (UNDEF lines)\n",
                 n_undef);
  std::fflush(stderr);
}

int difftest_fuzz(const char* list, int reps) {
  FILE* f = std::fopen(list, "r");
  if (!f) {
    std::fprintf(stderr, "[fuzz] %s: %s\n", list, std::strerror(errno));
    return 0;
  }
  const int was_active = dg_active;
  // The pointer pool and the per-call copies are taken from emulated memory, so the host copy is
  // written out to it first.
  state_export();
  // Far pointers for pointer arguments: the data segment's own, then places inside it.
  std::vector<uint32_t> pool;
  const uint32_t code_lo = uint32_t(LOADSEG) << 4, code_hi = DGROUP_LIN;
  const uint32_t stack_lo = uint32_t(R.SS) << 4, stack_hi = stack_lo + 8192;
  for (uint32_t o = 0; o <= 42746 && pool.size() < 512; o += 2) {
    const uint16_t off = rw(DGROUP_SEG, uint16_t(o)), seg = rw(DGROUP_SEG, uint16_t(o + 2));
    // Each even offset is read as a possible offset:segment pair. Kept are segments from LOADSEG
    // to 9FFF other than the data segment, with offsets below F000; the next check drops targets
    // in program code or in the first 8 KB of the stack segment.
    if (seg < LOADSEG || seg > 0x9FFF || seg == DGROUP_SEG || off >= 0xF000) continue;
    const uint32_t lin = lin_addr(seg, off);
    if ((lin >= code_lo && lin < code_hi) || (lin >= stack_lo && lin < stack_hi)) continue;
    pool.push_back(uint32_t(seg) << 16 | off);
  }
  // Adds places in the data segment at 0100, 0500 and so on up to 9D00. They also ensure the pool
  // is not empty, which the modulo that picks from it relies on.
  for (uint32_t k = 0; k < 40 && pool.size() < 512; ++k) pool.push_back(uint32_t(DGROUP_SEG) << 16 | (0x0100 + 0x400 * k));
  install_signals();

  int functions = 0, calls = 0;
  auto failed_rows = [] {
    int n = 0;
    for (const auto& [k, st] : rows) n += st.failed;
    return n;
  };
  const int failed_before = failed_rows();
  char line[512], hints[400];
  while (std::fgets(line, sizeof line, f)) {
    unsigned seg = 0, off = 0, nwords = 0, mask = 0;
    hints[0] = 0;
    // The first four fields are required and the hints optional; lines that do not parse, such as
    // blank ones, are skipped. The width 399 leaves room for the terminator in hints.
    if (std::sscanf(line, "%x:%x %u %x %399s", &seg, &off, &nwords, &mask, hints) < 4) continue;
    const uint16_t abs_seg = uint16_t(LOADSEG + seg);
    native_fn fn = native_lookup_any(abs_seg, uint16_t(off));
    if (!fn) continue;
    ++functions;
    // Hints: per argument, "-" or up to 8 hex values joined by "/".
    std::vector<std::vector<uint16_t>> hint(15);
    int arg = 0;
    // Splits the hints in place. "-,1/2f" leaves word 0 without hints and gives word 1 the values
    // 1 and 0x2F. Positions count argument words, so a far pointer takes up two of them.
    for (char* p = hints; *p && arg < 15; ++arg) {
      char* end = std::strchr(p, ',');
      if (end) *end = 0;
      if (std::strcmp(p, "-") != 0)
        for (char* v = p; *v && hint[arg].size() < 8;) {
          char* stop = nullptr;
          hint[arg].push_back(uint16_t(std::strtoul(v, &stop, 16)));
          if (stop == v) break;
          v = *stop == '/' ? stop + 1 : stop;
        }
      if (!end) break;
      p = end + 1;
    }
    const bool any_hints = hints[0] != 0;
    const uint32_t key = uint32_t(off) | uint32_t(seg) << 16;
    for (int k = 0; k < reps; ++k) {
      // The seed depends only on the routine and the repetition, so a failing call comes up again
      // with the same random choices on the next run.
      uint32_t g = uint32_t(k) * 97u - key * 1640531535u;
      auto step = [&] { return g = g * 1103515245u + 12345u; };
      static constexpr uint16_t small[10] = {0, 1, 2, 3, 4, 5, 7, 10, 0xFFFF, 20};
      uint16_t words[16] = {};
      const unsigned n = std::min(nwords, 16u);
      for (unsigned l = 0; l < n; ++l) {
        step();
        if ((mask >> l) & 1) {
          // Bit l of the mask marks a far pointer starting at word l: offset in that word, segment
          // in the next, which is then skipped. With mask 1 and three words, words 0 and 1 form a
          // pointer and word 2 is a plain value. Dividing by 256 drops the generator's low bits,
          // which repeat with short periods.
          const uint32_t p = pool[(g / 256) % pool.size()];
          words[l] = uint16_t(p);
          if (l + 1 < 16) words[l + 1] = uint16_t(p >> 16);
          // Uses a hint about three times in four; the rest fall through to the small values, so
          // edge cases such as 0 and FFFF are still tried.
          ++l;
        } else if (any_hints && l < 15 && !hint[l].empty() && ((g >> 8) & 3) != 0) {
          step();
          words[l] = hint[l][(g / 256) % hint[l].size()];
        } else {
          step();
          words[l] = small[(g / 256) % 10];
        }
      }
      // One call from a snapshot, pushed as the program would push it.
      alloc_snapshots();
      // difftest_call restores only to the state it was given, with the arguments already pushed.
      // This outer copy is what removes those words from the stack again.
      std::vector<uint8_t> mem(M, M + MEM_SIZE);
      const cpu_regs regs = R;
      const uint64_t t = T;
      long pos[64];
      dos_snapshot_pos(pos, 64);
      // Pushed last to first, so the first argument lies nearest the return address, whose offset
      // FFFF is the marker that ends the interpreted run.
      for (int i = int(n) - 1; i >= 0; --i) push16(words[i]);
      push16(R.CS);
      push16(0xFFFF);
      difftest_force = 1;
      alarm(5);
      difftest_call(abs_seg, uint16_t(off), fn, 1);
      alarm(0);
      difftest_force = 0;
      std::memcpy(M, mem.data(), MEM_SIZE);
      R = regs;
      T = t;
      dos_restore_pos(pos, 64);
      ++calls;
    }
  }
  std::fclose(f);
  // Brings the host copy back into use and refreshes it from M, but only if it was active on
  // entry.
  if (was_active) {
    state_activate();
    state_reload();
  }
  char summary[128];
  const int len = std::snprintf(summary, sizeof summary, "[fuzz] %d functions, %d calls, %d new failures\n",
                                functions, calls, failed_rows() - failed_before);
  std::fputs(summary, stderr);
  return len;
}

int difftest_tested(uint32_t key) {
  auto it = rows.find(key);
  return it == rows.end() ? 0 : it->second.tested;
}
int difftest_passed(uint32_t key) {
  auto it = rows.find(key);
  return it == rows.end() ? 0 : it->second.passed;
}
bool difftest_failed(uint32_t key) {
  auto it = rows.find(key);
  return it != rows.end() && it->second.failed;
}

void difftest_reset() {
  // Only results and counters go; the snapshot buffers, the device list and the exact-time keys
  // are kept for the next test.
  rows.clear();
  n_tests = n_fail = n_abort = n_undef = 0;
  difftest_force = 0;
  in_native = 0;
  difftest_active = 0;
}
