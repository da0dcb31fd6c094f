// The small game behind the string and savegame tests. The runtime routines below are weak: where
// the engine has its own, the engine's are used, and standins_active() tells whether the heap and
// resource routines are still these.
#include "game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bios.h"
#include "core/dos.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/ds_map.h"
#include "core/vga.h"
#include "rtl/conv.h"
#include "stubs/natives.h"

#define WEAK __attribute__((weak))

extern "C" uint32_t gfix_sb_mem_calloc(uint16_t count, uint16_t size);
extern "C" uint16_t gfix_sb_disk_access_begin(uint16_t ax);
extern "C" uint32_t gfix_sb_res_load_raw(uint16_t n, uint16_t ax);
extern "C" uint16_t gfix_sb_rtl_res_create(uint16_t n, uint16_t len);
extern "C" uint16_t gfix_sb_res_write(uint16_t n, uint8_t* buf, uint16_t len, uint16_t ax);

namespace gfix {

std::map<int, kit::Bytes> res;
int res_create_short = 0, res_write_short = 0;
uint32_t heap_next = 0;

namespace {
constexpr uint32_t kHeapStart = 0x80000;
uint32_t text_next = 0x4C00 * 16;

void write_index(int n) {
  uint32_t lin = uint32_t(kIndexSeg) * 16 + 8 * uint32_t(n);
  auto it = res.find(n);
  uint16_t size = it == res.end() ? 0 : uint16_t(it->second.size());
  M[lin + 2] = uint8_t(size);
  M[lin + 3] = uint8_t(size >> 8);
  M[lin + 4] = uint8_t(n);  // any offset; the files are not read through it
}

void put_table(uint16_t ds_ptr, uint16_t seg, const kit::Bytes& b) {
  std::memset(M + uint32_t(seg) * 16, 0, 0x10000);
  std::copy(b.begin(), b.end(), M + uint32_t(seg) * 16);
  dg_set_word(ds_ptr, 0);
  dg_set_word(uint16_t(ds_ptr + 2), seg);
}
}  // namespace

void set_resource(int n, const kit::Bytes& b) {
  res[n] = b;
  write_index(n);
}

kit::Bytes far_bytes(uint32_t p, uint32_t n) {
  kit::Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = host_read8(uint16_t(p >> 16), uint16_t(p + i));
  return b;
}
void put_far(uint32_t p, const kit::Bytes& b) {
  for (uint32_t i = 0; i < b.size(); ++i) host_write8(uint16_t(p >> 16), uint16_t(p + i), b[i]);
}
uint32_t far_text(const char* s) {
  uint32_t lin = text_next;
  size_t n = std::strlen(s) + 1;
  std::memcpy(M + lin, s, n);
  text_next += uint32_t((n + 15) & ~size_t(15));
  if (text_next >= 0x4F000) text_next = 0x4C00 * 16;
  return (lin >> 4) << 16 | (lin & 15);
}

void setup_game() {
  machine_init();
  bios_init(M);
  dos_init(".", "QLM_U.EXE");
  std::memset(M, 0, 0x80);  // the CPU's own vectors, which the tests never raise, read as a null text
  vga_set_planar(0);  // the heap below runs through the VGA window
  R.IF = 0;
  state_drop();
  kit::TestGame g = kit::build_test_game();
  std::memcpy(g_dgroup, g.data.bytes.data(), DGROUP_SIZE);
  dg_active = 1;
  heap_next = kHeapStart;
  // The engine's own heap from the same place, as the start-up leaves it.
  rt_set(RT_PSP_SEG, 0x01A0);
  rt_set_far(RT_HEAP_START, (kHeapStart >> 4) << 16);
  rt_set_far(RT_BREAK, (kHeapStart >> 4) << 16);
  rt_set_far(RT_HEAP_END, 0xE0000000u);
  rt_set(RT_DOS_BLOCK_KB, 0);
  res_create_short = res_write_short = 0;
  res.clear();
  std::memset(M + uint32_t(kIndexSeg) * 16, 0, 600 * 8);
  dg_set_word(ds::res_index, 0);
  dg_set_word(uint16_t(ds::res_index + 2), kIndexSeg);
  for (const kit::Rsc* f : {&g.source1, &g.source2})
    for (auto& [n, b] : f->res) set_resource(n, b);
  put_table(ds::films_ptr, kFilmsSeg, res[201]);
  put_table(ds::series_ptr, kSeriesSeg, res[202]);
  put_table(ds::screenplays_ptr, kScriptsSeg, res[203]);
  // The ads: the game's fifty in the data segment (their records from resource 204).
  const kit::Bytes& ads = res[204];
  for (size_t i = 0; i < 51 * 24 && i < ads.size(); ++i) g_dgroup[ds::ads + i] = ads[i];
  std::memset(M + 0xE8000, 0, 0x8000);
  std::memset(M + uint32_t(kNamesSeg) * 16, 0, 3 * 41);
  for (int p = 1; p <= 3; ++p) {
    dg_set_word(ds::player_record.at(p), uint16_t(41 * (p - 1)));
    dg_set_word(uint16_t(ds::player_record.at(p) + 2), kNamesSeg);
  }
  g_nfilms = 200;
  g_nseries = 50;
  g_nads = 50;
  g_nadoffers = g_nfilmoffers = g_nlots = 10;
}

bool standins_active() {
  // Through volatile: a compiler may take an alias and its target for two different functions.
  auto same = [](auto a, auto b) {
    void* volatile x = reinterpret_cast<void*>(a);
    void* volatile y = reinterpret_cast<void*>(b);
    return x == y;
  };
  return same(&mem_calloc, &gfix_sb_mem_calloc) && same(&disk_access_begin, &gfix_sb_disk_access_begin) &&
         same(&res_load_raw, &gfix_sb_res_load_raw) && same(&rtl_res_create, &gfix_sb_rtl_res_create) &&
         same(&res_write, &gfix_sb_res_write);
}

void teardown_game() {
  state_drop();
  std::memset(g_dgroup, 0, DGROUP_SIZE);
}

}  // namespace gfix

using gfix::heap_next;

// ---- the runtime and resource routines the natives call ----

extern "C" uint32_t gfix_sb_mem_calloc(uint16_t count, uint16_t size) {
  uint32_t n = uint32_t(count) * size;
  if (n > 0x10000) return 0;
  if (heap_next + n > 0xE0000) heap_next = 0x80000;  // the tests' blocks are short-lived: start again
  uint32_t lin = heap_next;
  std::memset(M + lin, 0, n);
  heap_next = (heap_next + n + 31) & ~15u;
  return (lin >> 4) << 16;
}
uint32_t mem_calloc(uint16_t, uint16_t) __attribute__((weak, alias("gfix_sb_mem_calloc")));
WEAK uint16_t mem_free(uint16_t, uint16_t) { return 0; }

extern "C" uint16_t gfix_sb_disk_access_begin(uint16_t ax) { return ax; }
uint16_t disk_access_begin(uint16_t) __attribute__((weak, alias("gfix_sb_disk_access_begin")));
WEAK uint16_t disk_access_end(uint16_t ax) { return ax; }

extern "C" uint32_t gfix_sb_res_load_raw(uint16_t n, uint16_t) {
  auto it = gfix::res.find(n);
  if (it == gfix::res.end()) return 0;
  uint32_t p = mem_calloc(uint16_t(it->second.size()), 1);
  if (p) gfix::put_far(p, it->second);
  return p;
}
uint32_t res_load_raw(uint16_t, uint16_t) __attribute__((weak, alias("gfix_sb_res_load_raw")));
extern "C" uint16_t gfix_sb_rtl_res_create(uint16_t n, uint16_t len) {
  uint16_t made = uint16_t(len - std::min<int>(len, gfix::res_create_short));
  if (made == len) gfix::set_resource(n, kit::Bytes(len, 0));
  return made;
}
uint16_t rtl_res_create(uint16_t, uint16_t) __attribute__((weak, alias("gfix_sb_rtl_res_create")));
extern "C" uint16_t gfix_sb_res_write(uint16_t n, uint8_t* buf, uint16_t len, uint16_t) {
  kit::Bytes& r = gfix::res[n];
  uint16_t done = uint16_t(len - std::min<int>(len, gfix::res_write_short));
  if (r.size() < done) r.resize(done);
  std::copy(buf, buf + done, r.begin());
  gfix::set_resource(n, r);
  return done;
}
uint16_t res_write(uint16_t, uint8_t*, uint16_t, uint16_t) __attribute__((weak, alias("gfix_sb_res_write")));
WEAK void res_read_part(uint16_t n, uint8_t* buf, uint16_t off, uint16_t len, uint16_t) {
  const kit::Bytes& r = gfix::res[n];
  for (uint16_t i = 0; i < len; ++i) buf[i] = size_t(off) + i < r.size() ? r[off + i] : 0;
}

namespace {
uint8_t rd(uint16_t seg, uint16_t off) { return host_read8(seg, off); }
void wr(uint16_t seg, uint16_t off, uint8_t v) { host_write8(seg, off, v); }
}  // namespace

WEAK uint16_t rtl_strlen_w(uint16_t off, uint16_t seg) {
  uint16_t n = 0;
  while (rd(seg, uint16_t(off + n))) ++n;
  return n;
}
WEAK uint32_t rtl_strcpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg) {
  for (uint16_t i = 0;; ++i) {
    uint8_t c = rd(sseg, uint16_t(soff + i));
    wr(dseg, uint16_t(doff + i), c);
    if (!c) break;
  }
  return uint32_t(dseg) << 16 | doff;
}
WEAK uint32_t rtl_strncpy_w(uint16_t doff, uint16_t dseg, uint16_t soff, uint16_t sseg, uint16_t n) {
  bool ended = false;
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t c = ended ? 0 : rd(sseg, uint16_t(soff + i));
    if (!c) ended = true;
    wr(dseg, uint16_t(doff + i), c);
  }
  return uint32_t(dseg) << 16 | doff;
}
WEAK uint16_t rtl_atoi_w(uint16_t off, uint16_t seg) {
  int v = 0;
  for (uint8_t c; (c = rd(seg, off)) >= '0' && c <= '9'; ++off) v = v * 10 + (c - '0');
  return uint16_t(v);
}
namespace {
uint32_t put_number(int64_t v, uint16_t off, uint16_t seg) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  for (size_t i = 0; i <= std::strlen(buf); ++i) wr(seg, uint16_t(off + i), uint8_t(buf[i]));
  return uint32_t(seg) << 16 | off;
}
}  // namespace
WEAK uint32_t rtl_itoa_w(uint16_t v, uint16_t off, uint16_t seg, uint16_t) {
  return put_number(int16_t(v), off, seg);
}
WEAK uint32_t rtl_ltoa_w(uint32_t v, uint16_t off, uint16_t seg, uint16_t) {
  return put_number(int32_t(v), off, seg);
}
