#include "core/idle_skip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bios.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/vga.h"

int idle_skip_on = 1;
int idle_tainted;
uint64_t idle_rounds_skipped;
int mem_watch;
uint8_t mem_watch_dg_seen[kDgBlocks];
uint8_t mem_watch_seen[MEM_WATCH_BLOCKS];

namespace {

// M in blocks (machine.h): the blocks written during a watch, each as it was before its first write.
constexpr uint32_t PAGE_SHIFT = MEM_WATCH_SHIFT, PAGE = 1u << PAGE_SHIFT, PAGES = MEM_WATCH_BLOCKS;
uint8_t* before;  // PAGES * PAGE, each written block at its own index
uint32_t written_list[PAGES];
uint32_t written_n;

std::vector<state_block> native_state;
std::vector<uint64_t*> round_counters;
std::vector<uint64_t> counters0;  // as the watched round found them

// The round being watched: what it started from.
bool armed;
cpu_regs r0;
uint64_t logical0, offset0, entries0, io0, extra0, mouse_reads0;
// The devices' bytes as pieces of 8, 4, 2 and 1 bytes (most blocks are scalars: a library call to
// copy or compare each cost more than its bytes), the large blocks whole.
template <class W>
struct pieces {
  std::vector<const uint8_t*> at;
  std::vector<W> was;
  void clear() { at.clear(), was.clear(); }
  void add(const uint8_t* p) { at.push_back(p), was.push_back(0); }
  void take() {
    const uint8_t* const* a = at.data();
    W* w = was.data();
    for (size_t i = 0, n = at.size(); i < n; ++i) std::memcpy(&w[i], a[i], sizeof(W));
  }
  W diff() const {
    const uint8_t* const* a = at.data();
    const W* w = was.data();
    W d = 0;
    for (size_t i = 0, n = at.size(); i < n; ++i) {
      W v;
      std::memcpy(&v, a[i], sizeof(W));
      d |= W(v ^ w[i]);
    }
    return d;
  }
};
pieces<uint64_t> dev8;
pieces<uint32_t> dev4;
pieces<uint16_t> dev2;
pieces<uint8_t> dev1;
std::vector<state_block> dev_large;
bool devices_listed;
std::vector<uint8_t> dev_large_was;
constexpr size_t LARGE_BLOCK = 64;

void devices_take() {
  dev8.take(), dev4.take(), dev2.take(), dev1.take();
  uint8_t* to = dev_large_was.data();
  for (const state_block& s : dev_large) std::memcpy(to, s.p, s.len), to += s.len;
}

bool devices_unchanged() {
  if (dev8.diff() | dev4.diff() | dev2.diff() | dev1.diff()) return false;
  const uint8_t* was = dev_large_was.data();
  for (const state_block& s : dev_large) {
    if (std::memcmp(was, s.p, s.len) != 0) return false;
    was += s.len;
  }
  return true;
}
// Native code keeps the data segment and the big tables in host copies (host_mem.h): they are the
// game's memory as much as M, so they are compared too (listed anew each watch: rows come and go).
// The host buffers lent to the game, which their owners fill without a translated pointer, and the
// row table itself are taken at once; the tables of rows 0-11 only when the watch first writes into
// one or hands out a pointer into it (lazy). The data segment's copy goes by blocks (below).
struct copy {
  const uint8_t* p;
  size_t len;
  size_t at;  // in copies_was
  bool taken;
};
std::vector<copy> copies;
std::vector<uint8_t> copies_was;
size_t last_hit;

void take(copy& c) {
  std::memcpy(copies_was.data() + c.at, c.p, c.len);
  c.taken = true;
}

// The data segment's host copy: the blocks the watch wrote into, each as it was before (at its own
// place in dg_before), or all of them once a pointer into the copy was handed out (dg_whole).
constexpr uint32_t kDgBlock = 1u << kDgBlockShift;
uint8_t dg_before[DGROUP_SIZE];
uint16_t dg_list[kDgBlocks];
uint32_t dg_n;
bool dg_whole;

void dg_take(uint32_t b) {
  const uint32_t at = b << kDgBlockShift;
  std::memcpy(dg_before + at, g_dgroup + at, std::min(kDgBlock, DGROUP_SIZE - at));
  mem_watch_dg_seen[b] = 1;
  dg_list[dg_n++] = uint16_t(b);
}

// Every block not taken yet, in runs.
void dg_take_whole() {
  if (dg_whole) return;
  for (uint32_t b = 0; b < kDgBlocks;) {
    if (mem_watch_dg_seen[b]) {
      ++b;
      continue;
    }
    uint32_t e = b;
    while (e < kDgBlocks && !mem_watch_dg_seen[e]) mem_watch_dg_seen[e++] = 1;
    const uint32_t at = b << kDgBlockShift, end = std::min(e << kDgBlockShift, DGROUP_SIZE);
    std::memcpy(dg_before + at, g_dgroup + at, end - at);
    b = e;
  }
  dg_whole = true;
}

bool dg_unchanged() {
  if (dg_whole) return std::memcmp(dg_before, g_dgroup, DGROUP_SIZE) == 0;
  for (uint32_t i = 0; i < dg_n; ++i) {
    const uint32_t at = uint32_t(dg_list[i]) << kDgBlockShift;
    if (std::memcmp(dg_before + at, g_dgroup + at, std::min(kDgBlock, DGROUP_SIZE - at)) != 0) return false;
  }
  return true;
}
uint64_t last_step;  // the clock a watch added when last seen idle (0: unknown)
uint64_t declined_for;  // the event the rounds are not watched for (0: none)
constexpr int WATCH_ROUNDS = 2;
int watched_rounds;

// The device state the machine's snapshots hold, less the counters a round advances and the VGA
// planes (untouched while the window is not planar, which a watched round requires), and the state
// native code keeps outside the machine. Not the sound chip: it changes only through its ports,
// which spoil a watch, and at host steps, which no idle watch spans (their deadline is compared).
void list_devices() {
  std::vector<state_block> devices;
  state_block b[128];
  for (int (*list)(state_block*) : {hw_state_blocks, vga_state_blocks, bios_state_blocks, dos_state_blocks}) {
    const int n = list(b);
    for (int i = 0; i < n; ++i)
      if (b[i].p != &clock_entries_n && b[i].p != &clock_io_n && b[i].p != &clock_extra && b[i].p != vga_planes)
        devices.push_back(b[i]);
  }
  for (const state_block& s : native_state) devices.push_back(s);
  // Blocks that lie side by side in memory are one.
  std::sort(devices.begin(), devices.end(), [](const state_block& a, const state_block& b) { return a.p < b.p; });
  size_t kept = 0;
  for (const state_block& s : devices) {
    state_block& last = devices[kept > 0 ? kept - 1 : 0];
    const auto* p = static_cast<const uint8_t*>(s.p);
    const auto* end = static_cast<const uint8_t*>(last.p) + last.len;
    if (kept > 0 && p <= end)
      last.len = std::max(end, p + s.len) - static_cast<const uint8_t*>(last.p);
    else
      devices[kept++] = s;
  }
  devices.resize(kept);
  dev8.clear(), dev4.clear(), dev2.clear(), dev1.clear(), dev_large.clear();
  size_t large = 0;
  for (const state_block& s : devices) {
    const uint8_t* p = static_cast<const uint8_t*>(s.p);
    size_t n = s.len;
    if (n >= LARGE_BLOCK) {
      dev_large.push_back(s), large += n;
      continue;
    }
    for (; n >= 8; n -= 8, p += 8) dev8.add(p);
    if (n >= 4) dev4.add(p), n -= 4, p += 4;
    if (n >= 2) dev2.add(p), n -= 2, p += 2;
    if (n) dev1.add(p);
  }
  dev_large_was.resize(large);
  devices_listed = true;
}

// What a round must not meet to be watched: a seat other than the first, a checker, the tester,
// the planar window, a trace (whose lines the rounds gone over would not print).
bool eligible() {
  return idle_skip_on && logical_time && M && (seats_n == 0 || seat_cur == 0) && !difftest_on && !difftest_active &&
         !seat_frozen && !stk_any_dead && !stk_who_on && !vga_planar && !clock_trace && !trace_calls && !dos_trace &&
         !bios_trace && !watch_entry_lin;
}

void unwatch() {
  mem_watch = 0;
  for (uint32_t i = 0; i < written_n; ++i) mem_watch_seen[written_list[i]] = 0;
  written_n = 0;
  if (dg_whole)
    std::memset(mem_watch_dg_seen, 0, sizeof mem_watch_dg_seen);
  else
    for (uint32_t i = 0; i < dg_n; ++i) mem_watch_dg_seen[dg_list[i]] = 0;
  dg_n = 0;
  dg_whole = false;
}

void arm() {
  if (!before) {
    before = static_cast<uint8_t*>(std::malloc(size_t(PAGES) * PAGE));
    if (!before) return;
  }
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
  counters0.resize(round_counters.size());
  for (size_t i = 0; i < round_counters.size(); ++i) counters0[i] = *round_counters[i];
  devices_take();
  copies.clear();
  size_t total = 0;
  const auto add = [&](const void* p, size_t len) {
    copies.push_back({static_cast<const uint8_t*>(p), len, total, false});
    total += len;
  };
  add(&dg_active, sizeof dg_active);
  add(host_regions, sizeof host_regions);
  constexpr int LENT_ROW = 12;
  for (int i = 0; i < HOST_REGION_ROWS; ++i)
    if (host_regions[i].len && i < LENT_ROW) add(host_regions[i].p, host_regions[i].len);
  const size_t lazy = copies.size();
  for (int i = LENT_ROW; i < HOST_REGION_ROWS; ++i)
    if (host_regions[i].len) add(host_regions[i].p, host_regions[i].len);
  if (copies_was.size() < total) copies_was.resize(total);
  for (size_t i = 0; i < copies.size(); ++i)
    if (i < 2 || i >= lazy) take(copies[i]);
  last_hit = 0;
  unwatch();
  mem_watch = 1;
}

// Whether the watched round left everything but the clock as it found it.
bool round_was_idle() {
  if (idle_tainted || !eligible()) return false;
  if (!same_regs(R, r0)) return false;
  const uint64_t now = logical_T();
  if (now <= logical0 || T - now != offset0) return false;
  if (!devices_unchanged()) return false;
  for (const copy& c : copies)
    if (c.taken && std::memcmp(copies_was.data() + c.at, c.p, c.len) != 0) return false;
  if (!dg_unchanged()) return false;
  for (uint32_t i = 0; i < written_n; ++i) {
    const size_t at = size_t(written_list[i]) * PAGE, len = std::min<size_t>(PAGE, MEM_SIZE - at);
    if (std::memcmp(before + at, M + at, len) != 0) return false;
  }
  return true;
}

// The clock and the round counters of k more watches like the one just seen.
void repeat_watch(uint64_t k, const uint64_t d[4], uint64_t step) {
  clock_entries_n += k * d[0];
  clock_io_n += k * d[1];
  clock_extra += k * d[2];
  mouse_reads += k * d[3];
  for (size_t i = 0; i < round_counters.size(); ++i) *round_counters[i] += k * counters0[i];
  T += k * step;
  idle_rounds_skipped += k * WATCH_ROUNDS;
}

// The watches after an idle one are the same watch again as long as nothing comes due inside them
// that reaches the machine: every poll of a watch sees the clock at most at its end, so each whole
// watch that ends before the next timer tick or frame is gone over. A host step between them
// (sound handed on, the window's events queued, pacing) leaves the machine alone: it is made at the
// end of the watch whose polls would have met it.
void skip_rounds() {
  const uint64_t now = logical_T(), step = now - logical0;
  const uint64_t d[4] = {clock_entries_n - entries0, clock_io_n - io0, clock_extra - extra0,
                         mouse_reads - mouse_reads0};
  last_step = step;
  // From here on counters0 holds what one watch added to each round counter.
  for (size_t i = 0; i < round_counters.size(); ++i) counters0[i] = *round_counters[i] - counters0[i];
  const uint64_t machine_T = std::min(pit0_next_T, next_frame_T);
  if (machine_T <= now) return;
  const uint64_t n = (machine_T - 1 - now) / step;
  uint64_t done = 0;
  while (next_host_T < machine_T && next_host_T > now) {
    const uint64_t k = (next_host_T - now + step - 1) / step;  // the watch that meets it
    if (k > n) break;
    repeat_watch(k - done, d, step);
    done = k;
    runtime_events();
  }
  repeat_watch(n - done, d, step);
}

}  // namespace

void mem_watch_wrote(uint32_t lin) {
  const uint32_t p = lin >> PAGE_SHIFT;
  if (p >= PAGES || mem_watch_seen[p]) return;
  const size_t at = size_t(p) * PAGE;
  std::memcpy(before + at, M + at, std::min<size_t>(PAGE, MEM_SIZE - at));
  mem_watch_seen[p] = 1;
  written_list[written_n++] = p;
}

void mem_watch_dg_wrote(uint32_t d) {
  if (armed && d < DGROUP_SIZE && !mem_watch_dg_seen[d >> kDgBlockShift]) dg_take(d >> kDgBlockShift);
}

void mem_watch_pointer(const uint8_t* p) {
  if (p >= M && p < M + MEM_SIZE)
    idle_tainted = 1;
  else
    mem_watch_host(p);
}

void mem_watch_host(const uint8_t* p) {
  if (!armed || !p) return;
  if (uintptr_t(p) - uintptr_t(g_dgroup) < DGROUP_SIZE) return dg_take_whole();
  if (last_hit < copies.size()) {
    const copy& c = copies[last_hit];
    if (c.taken && uintptr_t(p) - uintptr_t(c.p) < c.len) return;
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    copy& c = copies[i];
    if (uintptr_t(p) - uintptr_t(c.p) < c.len) {
      if (!c.taken) take(c);
      last_hit = i;
      return;
    }
  }
}

void idle_round() {
  // Another seat's rounds run between frames of the first seat's: they neither end nor start a
  // watch (the context switch around them spoils a watch that spans them).
  if (seats_n && seat_cur != 0) return;
  // The computer players take turns a frame each: the room loop repeats itself every second
  // round, so a watch spans two rounds.
  if (armed && ++watched_rounds < WATCH_ROUNDS) return;
  if (armed) {
    armed = false;
    const bool idle = round_was_idle();
    unwatch();
    // A watch that was not idle still tells how far the next one reaches.
    if (idle) skip_rounds();
  }
  if (!eligible()) return;
  // A round that will meet an event cannot be idle: not worth watching, nor are the rounds after it
  // until the event has passed. A step that still reaches the next event as well may be out of
  // date (the rounds grew shorter): it is forgotten, and the next round is watched.
  if (last_step && logical_T() + last_step >= next_event_T) {
    if (declined_for != next_event_T) {
      if (declined_for)
        last_step = 0, declined_for = 0;
      else
        declined_for = next_event_T;
    }
    return;
  }
  declined_for = 0;
  if (!devices_listed) list_devices();
  arm();
}

void idle_mem_written() {
  if (mem_watch) idle_tainted = 1;
}

void idle_watch_state(void* p, size_t len) {
  for (const state_block& s : native_state)
    if (s.p == p) return;
  native_state.push_back({p, len});
  devices_listed = false;
}

void idle_watch_counter(uint64_t* p) {
  for (uint64_t* c : round_counters)
    if (c == p) return;
  round_counters.push_back(p);
}

void idle_reset() {
  unwatch();
  armed = false;
  last_step = 0;
  declined_for = 0;
}
