// Stand-ins for the runtime's heap and file natives that the resource and text natives call, for builds that do not have them yet. Each is weak: where the
// engine has its own, the engine's is linked, and res_standins_active() tells the tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "stubs/natives.h"

#define STANDIN(name) __attribute__((weak, alias("gres_sb_" #name)))

std::vector<std::vector<uint8_t>> standin_files;
std::vector<uint32_t> standin_pos;
uint32_t standin_heap = 0x60000;

namespace {
constexpr uint16_t kFirstHandle = 5;
std::vector<uint8_t>* file_of(uint16_t h) {
  return h >= kFirstHandle && h - kFirstHandle < int(standin_files.size()) ? &standin_files[h - kFirstHandle] : nullptr;
}
}  // namespace

// Opens the files in order: the directory entries of later files win.
extern "C" uint16_t gres_sb_rtl_res_open_all() {
  native_prologue_a("rtl_res_open_all", 100);
  seat_res_depth++;
  const uint32_t idx = dg_far(0xA686);
  uint8_t* t = host_addr(uint16_t(idx >> 16), uint16_t(idx));
  std::memset(t, 0, 4800);
  standin_pos.assign(standin_files.size(), 0);
  for (size_t f = 0; f < standin_files.size(); ++f) {
    const auto& d = standin_files[f];
    for (size_t n = 0; n < 600; ++n) {
      const uint32_t off = d[6 * n] | d[6 * n + 1] << 8 | d[6 * n + 2] << 16 | uint32_t(d[6 * n + 3]) << 24;
      if (off == 0) continue;
      uint8_t* e = t + 8 * n;
      e[0] = uint8_t(kFirstHandle + f), e[1] = 0, e[2] = d[6 * n + 4], e[3] = d[6 * n + 5];
      std::memcpy(e + 4, &off, 4);
    }
    dg_set_word(uint16_t(0xA68E + 2 * f), uint16_t(kFirstHandle + f));
  }
  dg_set_word(0xA68C, uint16_t(standin_files.size()));
  dg_set_word(0xA68A, 1);
  seat_res_depth--;
  return 0;
}
uint16_t rtl_res_open_all() STANDIN(rtl_res_open_all);

extern "C" uint32_t gres_sb_rtl_malloc(uint16_t n) {
  const uint32_t lin = standin_heap;
  standin_heap += (n + 15u) & ~15u;
  std::memset(M + lin, 0, n);
  return uint32_t(lin >> 4) << 16;
}
uint32_t rtl_malloc(uint16_t) STANDIN(rtl_malloc);
extern "C" uint32_t gres_sb_rtl_farcalloc(uint32_t c, uint32_t s) { return gres_sb_rtl_malloc(uint16_t(c * s)); }
uint32_t rtl_farcalloc(uint32_t, uint32_t) STANDIN(rtl_farcalloc);
extern "C" uint16_t gres_sb_rtl_farfree(uint32_t) { return 0; }
uint16_t rtl_farfree(uint32_t) STANDIN(rtl_farfree);

extern "C" uint16_t gres_sb_rtl_close(uint16_t) {
  native_prologue_a("rtl_close", 7);
  return 0;
}
uint16_t rtl_close(uint16_t) STANDIN(rtl_close);
extern "C" uint32_t gres_sb_rtl_lseek(uint16_t h, uint32_t off, uint16_t) {
  native_prologue_a("rtl_lseek", 11);
  if (file_of(h)) standin_pos[h - kFirstHandle] = off;
  return off;
}
uint32_t rtl_lseek(uint16_t, uint32_t, uint16_t) STANDIN(rtl_lseek);
extern "C" uint16_t gres_sb_rtl_read(uint16_t h, uint8_t* buf, uint16_t n) {
  native_prologue_a("rtl_read", 13);
  auto* d = file_of(h);
  if (!d) return 0xFFFF;
  uint32_t& p = standin_pos[h - kFirstHandle];
  const uint32_t c = p >= d->size() ? 0 : std::min<uint32_t>(n, uint32_t(d->size() - p));
  std::memcpy(buf, d->data() + p, c);
  p += c;
  return uint16_t(c);
}
uint16_t rtl_read(uint16_t, uint8_t*, uint16_t) STANDIN(rtl_read);
extern "C" uint16_t gres_sb_rtl_write(uint16_t h, uint8_t* buf, uint16_t n) {
  native_prologue_a("rtl_write", 17);
  auto* d = file_of(h);
  if (!d) return 0xFFFF;
  uint32_t& p = standin_pos[h - kFirstHandle];
  if (p + n > d->size()) d->resize(p + n);
  std::memcpy(d->data() + p, buf, n);
  p += n;
  return n;
}
uint16_t rtl_write(uint16_t, uint8_t*, uint16_t) STANDIN(rtl_write);
extern "C" uint16_t gres_sb_rtl_strlen_w(uint16_t off, uint16_t seg) {
  uint16_t n = 0;
  while (host_read8(seg, uint16_t(off + n))) ++n;
  return n;
}
uint16_t rtl_strlen_w(uint16_t, uint16_t) STANDIN(rtl_strlen_w);

bool res_standins_active() {
  // Through volatile: a compiler may take an alias and its target for two different functions.
  auto same = [](auto a, auto b) {
    void* volatile x = reinterpret_cast<void*>(a);
    void* volatile y = reinterpret_cast<void*>(b);
    return x == y;
  };
  return same(&rtl_res_open_all, &gres_sb_rtl_res_open_all) && same(&rtl_farcalloc, &gres_sb_rtl_farcalloc) &&
         same(&rtl_read, &gres_sb_rtl_read) && same(&rtl_write, &gres_sb_rtl_write) &&
         same(&rtl_lseek, &gres_sb_rtl_lseek) && same(&rtl_malloc, &gres_sb_rtl_malloc);
}
