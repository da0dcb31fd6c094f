#include "core/idle_skip.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/seats.h"
#include "core/vga.h"

#if defined(__SANITIZE_THREAD__)
#define IDLE_NO_WATCH 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define IDLE_NO_WATCH 1
#endif
#endif

int idle_skip_on = 0;
int idle_tainted;
uint64_t idle_rounds_skipped;

namespace {

// M's whole pages (the protected span) and the bytes of its first and last page that share
// their page with other data (copied and compared instead).
uint8_t* span_lo;
uint8_t* span_hi;
size_t page;
size_t span_pages;
uint8_t* saved;  // the first-written pages as they were, at their own index
std::vector<uint8_t> dirty;
std::vector<uint32_t> dirty_list;
size_t head_len, tail_len;
std::vector<uint8_t> head_was, tail_was;
struct sigaction old_segv;
bool ready;                      // handler installed, buffers allocated
volatile sig_atomic_t watching;  // pages of the span are read-only

// The round being watched: what it started from.
bool armed;
cpu_regs r0;
uint64_t logical0, offset0, entries0, io0, extra0, mouse_reads0;
std::vector<state_block> devices;
std::vector<uint8_t> devices_was;
// Native code keeps the data segment and the big tables in host copies (host_mem.h): they are the
// game's memory as much as M, so they are compared too (taken anew each round: rows come and go).
std::vector<state_block> copies;
std::vector<uint8_t> copies_was;
uint64_t last_step;  // the clock a watch added when last seen idle (0: unknown)
constexpr int WATCH_ROUNDS = 2;
int watched_rounds;

void on_segv(int sig, siginfo_t* si, void* uc) {
  uint8_t* a = static_cast<uint8_t*>(si->si_addr);
  if (watching && a >= span_lo && a < span_hi) {
    const size_t p = size_t(a - span_lo) / page;
    uint8_t* at = span_lo + p * page;
    if (!dirty[p]) {
      std::memcpy(saved + p * page, at, page);
      dirty[p] = 1;
      dirty_list.push_back(uint32_t(p));
    }
    mprotect(at, page, PROT_READ | PROT_WRITE);
    return;
  }
  // Not ours: whatever was there before handles it (the default ends the program at the retry).
  if (old_segv.sa_flags & SA_SIGINFO) {
    old_segv.sa_sigaction(sig, si, uc);
  } else if (old_segv.sa_handler == SIG_DFL || old_segv.sa_handler == SIG_IGN) {
    sigaction(SIGSEGV, &old_segv, nullptr);
  } else {
    old_segv.sa_handler(sig);
  }
}

bool set_up() {
  if (ready) return true;
  page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t lo = (uintptr_t(M) + page - 1) / page * page, hi = (uintptr_t(M) + MEM_SIZE) / page * page;
  if (hi <= lo) return false;
  span_lo = reinterpret_cast<uint8_t*>(lo);
  span_hi = reinterpret_cast<uint8_t*>(hi);
  span_pages = (hi - lo) / page;
  head_len = size_t(span_lo - M);
  tail_len = size_t(M + MEM_SIZE - span_hi);
  saved = static_cast<uint8_t*>(std::malloc(span_pages * page));
  if (!saved) return false;
  dirty.assign(span_pages, 0);
  dirty_list.reserve(span_pages);
  head_was.resize(head_len);
  tail_was.resize(tail_len);
  // The device state the machine's snapshots hold, less the counters a round advances and the
  // VGA planes (untouched while the window is not planar, which a watched round requires).
  state_block b[128];
  for (int (*list)(state_block*) : {hw_state_blocks, vga_state_blocks, bios_state_blocks, dos_state_blocks,
                                    adlib_state_blocks}) {
    const int n = list(b);
    for (int i = 0; i < n; ++i)
      if (b[i].p != &clock_entries_n && b[i].p != &clock_io_n && b[i].p != &clock_extra && b[i].p != vga_planes) devices.push_back(b[i]);
  }
  // The one piece of world state kept outside the machine (what a seat change carries too).
  devices.push_back({&ai_stale_range, sizeof ai_stale_range});
  size_t total = 0;
  for (const state_block& s : devices) total += s.len;
  devices_was.resize(total);
  struct sigaction sa {};
  sa.sa_sigaction = on_segv;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGSEGV, &sa, &old_segv) != 0) return false;
  ready = true;
  return true;
}

// What a round must not meet to be watched: another seat, a checker, the tester, the planar window.
bool eligible() {
#ifdef IDLE_NO_WATCH
  // The thread sanitizer holds signals back, and a write fault cannot wait.
  return false;
#endif
  return idle_skip_on && logical_time && M && seats_n == 0 && !difftest_on && !difftest_active && !seat_frozen &&
         !stk_any_dead && !stk_who_on && !vga_planar;
}

void unwatch() {
  if (!watching) return;
  watching = 0;
  mprotect(span_lo, size_t(span_hi - span_lo), PROT_READ | PROT_WRITE);
}

void arm() {
  armed = true;
  watched_rounds = 0;
  idle_tainted = 0;
  r0 = R;
  logical0 = logical_T();
  offset0 = T - logical0;
  entries0 = clock_entries_n;
  extra0 = clock_extra;
  io0 = clock_io_n;
  mouse_reads0 = mouse_reads;
  uint8_t* to = devices_was.data();
  for (const state_block& s : devices) std::memcpy(to, s.p, s.len), to += s.len;
  copies.clear();
  copies.push_back({&dg_active, sizeof dg_active});
  copies.push_back({host_regions, sizeof host_regions});
  copies.push_back({g_dgroup, DGROUP_SIZE});
  for (const host_region& r : host_regions)
    if (r.len) copies.push_back({r.p, r.len});
  size_t total = 0;
  for (const state_block& c : copies) total += c.len;
  copies_was.resize(total);
  to = copies_was.data();
  for (const state_block& c : copies) std::memcpy(to, c.p, c.len), to += c.len;
  std::memcpy(head_was.data(), M, head_len);
  std::memcpy(tail_was.data(), span_hi, tail_len);
  for (uint32_t p : dirty_list) dirty[p] = 0;
  dirty_list.clear();
  watching = 1;
  if (mprotect(span_lo, size_t(span_hi - span_lo), PROT_READ) != 0) {
    watching = 0;
    armed = false;
  }
}

// Whether the watched round left everything but the clock as it found it.
bool round_was_idle() {
  if (idle_tainted || !eligible()) return false;
  if (std::memcmp(&R, &r0, sizeof R) != 0) return false;
  const uint64_t now = logical_T();
  if (now <= logical0 || T - now != offset0) return false;
  const uint8_t* was = devices_was.data();
  for (const state_block& s : devices) {
    if (std::memcmp(was, s.p, s.len) != 0) return false;
    was += s.len;
  }
  was = copies_was.data();
  for (const state_block& c : copies) {
    if (std::memcmp(was, c.p, c.len) != 0) return false;
    was += c.len;
  }
  if (std::memcmp(head_was.data(), M, head_len) != 0 || std::memcmp(tail_was.data(), span_hi, tail_len) != 0)
    return false;
  for (uint32_t p : dirty_list)
    if (std::memcmp(saved + size_t(p) * page, span_lo + size_t(p) * page, page) != 0) return false;
  return true;
}

// The rounds after an idle one are the same round again as long as no event comes due inside
// them: every poll of a round sees the clock at most at its end, so each whole round that ends
// before the next event is gone over.

void skip_rounds() {
  const uint64_t now = logical_T(), step = now - logical0;
  last_step = step;
  if (next_event_T <= now) return;
  const uint64_t n = (next_event_T - 1 - now) / step;
  if (n == 0) return;
  clock_entries_n += n * (clock_entries_n - entries0);
  clock_io_n += n * (clock_io_n - io0);
  clock_extra += n * (clock_extra - extra0);
  mouse_reads += n * (mouse_reads - mouse_reads0);
  T += n * step;
  idle_rounds_skipped += n;
}

}  // namespace

void idle_round() {
  // The computer players take turns a frame each: the room loop repeats itself every second
  // round, so a watch spans two rounds.
  if (armed && ++watched_rounds < WATCH_ROUNDS) return;
  if (armed) {
    armed = false;
    unwatch();
    if (round_was_idle())
      skip_rounds();
    else
      last_step = 0;
  }
  if (!eligible()) return;
  // A round that will meet an event cannot be idle: not worth watching.
  if (last_step && logical_T() + last_step >= next_event_T) {
    last_step = 0;
    return;
  }
  if (set_up()) arm();
}

void idle_mem_written() {
  if (!watching) return;
  unwatch();
  idle_tainted = 1;
}

void idle_reset() {
  unwatch();
  armed = false;
  last_step = 0;
}
