// The game's resource glue: the start-up of the resource table, the disk-access bracket, loading
// resources and packed picture banks into the game heap, the insert-disk wait and the sizes of a
// packed picture bank.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/dos.h"
#include "core/options.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "host/script.h"
#include "stubs/game_call.h"
#include "rtl/game_clock.h"
#include "rtl/heap.h"
#include "rtl/res_glue.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

uint32_t dg_ptr(uint16_t off) { return far_make(DGROUP_SEG, off); }
uint8_t* dg_host(uint16_t off) { return host_addr(DGROUP_SEG, off); }

int seat_index() { return seat_cur < 0 ? 0 : seat_cur; }
bool world_seat() { return seat_cur < 1; }

// A missing resource can only be answered by a click; where no input can ever come (headless
// without a script or past its last line, or a network game whose seats cannot stop for one
// player), the wait would be endless, so the run ends naming the resource.
bool prompt_unanswerable() {
  if (!mp_server.empty()) return true;
  if (!host_headless) return false;
  if (script_pos < script.size()) return false;
  for (const scripted_pointer& p : spt)
    if (p.button != 0) return false;
  return true;
}

// The prompt draws game text `text` into a bitmap over the room and waits in game frames, which
// present the room's bitmap under the cursor's: before the start-up has made them (a resource of the
// start missing), the prompt would draw and copy through null pointers.
bool prompt_drawable(uint16_t text) {
  return dg_far(ds::screen_bitmap) != 0 && dg_far(ds::cursor_buf_work) != 0 &&
         dg_far(ds::cursor_buf_old) != 0 && dg_far(ds::cursor_buf_new) != 0 &&
         dg_far(ds::game_texts.at(text)) != 0;
}

uint32_t heap_alloc(uint16_t bytes) { return rtl_malloc(bytes); }
void heap_free(uint32_t p) { rtl_free(off_of(p), seg_of(p)); }
void res_read_into(uint16_t res, uint32_t p, uint16_t at, uint16_t len) {
  res_read_part(res, host_addr(seg_of(p), off_of(p)), at, len, R.AX);
}

void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Ends the run for a resource the prompt cannot bring: nothing has been written for it.
[[noreturn]] void res_give_up(const std::string& why) {
  std::fprintf(stderr, "[res] %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

bool seat_disk_busy_now() { return seat_disk_depth[0] > 0 || seat_room_depth[0] > 0; }

bool seat_res_busy() {
  return seat_res_depth != 0 || (dg_word(ds::res_open_flag) != 0 && dg_s16(ds::disk_idle) > 0);
}

uint16_t res_init() {
  native_prologue_a("res_init", 18);
  R.AX = res_init_2(dg_ptr(ds::disk_words));
  rtl_res_open_all();
  dg_set_word(ds::res_open_count, uint16_t(dg_word(ds::res_open_count) + 1));
  debug_nop();
  res_select_drive(dg_word(ds::disk_words + 2));
  return res_list_present(dg_ptr(ds::res_present_list));
}

uint16_t res_disk_mode() {
  native_prologue_a("res_disk_mode", 12);
  return res_exists(500, R.AX) == 0xFFFF ? 2 : 1;
}

uint16_t disk_access_begin(uint16_t ax) {
  seat_disk_depth[seat_index()] += 1;
  seat_busy_update();
  native_prologue_a("disk_access_begin", 6);
  const uint16_t idle = uint16_t(dg_word(ds::disk_idle) - 1);
  dg_set_word(ds::disk_idle, idle);
  if (idle != 0) return ax;
  if (world_seat()) ax = game_clock_stop(ax);
  return res_files_open(ax);
}

uint16_t disk_access_end(uint16_t ax) {
  int& depth = seat_disk_depth[seat_index()];
  if (depth > 0) depth -= 1;
  seat_busy_update();
  native_prologue_a("disk_access_end", 6);
  const uint16_t idle = dg_word(ds::disk_idle);
  dg_set_word(ds::disk_idle, uint16_t(idle + 1));
  if (idle != 0) return ax;
  res_files_close(ax);
  if (world_seat()) ax = game_clock_start();
  return ax;
}

uint16_t res_files_open(uint16_t ax) {
  native_prologue_a("res_files_open", 4);
  R.AX = ax;
  const uint16_t r = rtl_res_open_all();
  dg_set_word(ds::res_open_count, uint16_t(dg_word(ds::res_open_count) + 1));
  debug_nop();
  return r;
}

void res_files_close(uint16_t ax) {
  native_prologue_a("res_files_close", 5);
  res_flush();
  res_close_all(ax);
  dg_set_word(ds::res_open_count, uint16_t(dg_word(ds::res_open_count) - 1));
  debug_nop();
}

uint16_t res_query_wait(uint16_t id, uint8_t* unpacked_size, uint16_t flag) {
  native_prologue_a("res_query_wait", 14);
  const uint16_t text = int16_t(id) < 301 ? 287 : 429;
  int clicks = 0;
  for (;;) {
    loop_charge(41);
    uint8_t size[2] = {0, 0};
    res_bank_sizes(id, size, unpacked_size, flag);
    const uint16_t n = uint16_t(size[0] | size[1] << 8);
    if (n != 0xFFFF) {
      if (clicks)
        std::fprintf(stderr, "[res] resource %u is there after %d clicks on the prompt\n", id, clicks);
      return n;
    }
    // The run's log names what is missing and where: a whole-game script would otherwise lose its
    // clicks to the prompt without a word, and a player's log would not say why the game stopped.
    // An entry that is there but empty is a damaged file, which no disk can mend.
    const zorbel::RscFault fault = dos_rsc_resource_fault(id);
    const std::string& why = fault.why;
    if (fault.kind == zorbel::RscFault::damaged) res_give_up(why);
    if (clicks == 0) std::fprintf(stderr, "[res] %s\n", why.empty() ? "resource missing" : why.c_str());
    if (clicks == 1)
      std::fprintf(stderr, "[res] resource %u is still missing; the prompt waits for the next click\n", id);
    if (prompt_unanswerable() || !prompt_drawable(text))
      res_give_up("the game cannot go on without resource " + std::to_string(id));
    game_call(rt::ui_disk_prompt, 0, text);
    // The wait runs many identical rounds per frame, as the room loop does; under logical time they
    // are gone over in one step like the room loop's (run one by one, they made a scripted run
    // about 30 times slower while the prompt stood).
    do {
      idle_round();
      if (prompt_unanswerable()) res_give_up("the game cannot go on without resource " + std::to_string(id));
      loop_charge(8);
      game_call(rt::game_frame);
    } while (dg_word(ds::frame_click) == 0);
    idle_reset();
    game_call(rt::ui_disk_prompt, 1, 0);
    ++clicks;
    // The files may have been mended meanwhile: the retry reads their directories again.
    const uint16_t ax = R.AX;
    rtl_res_open_all();
    R.AX = ax;
  }
}

uint32_t res_load_raw(uint16_t id, uint16_t ax) {
  native_prologue_a("res_load_raw", 36);
  ax = disk_access_begin(ax);
  uint8_t unpacked[2];
  const uint16_t n = res_query_wait(id, unpacked, 0);
  const uint32_t p = mem_calloc(n, 1);
  // Without heap room the game reads the resource through the null pointer, over the interrupt
  // vectors; the callers that can refuse look at the 0 they get.
  if (p != 0 || n == 0) ax = res_read_raw(id, far_host(p), ax);
  disk_access_end(ax);
  return p;
}

uint16_t res_read_raw(uint16_t id, uint8_t* buf, uint16_t ax) {
  native_prologue_a("res_read_raw", 15);
  hr_res_read(id, buf);
  ax = disk_access_begin(ax);
  return disk_access_end(res_read(id, buf, ax));
}

namespace {

uint32_t load_bank(const char* name, uint16_t id, uint16_t flag) {
  native_prologue_a(name, 52);
  uint8_t u[2] = {0, 0};
  const uint16_t n = res_query_wait(id, u, flag);
  const uint16_t size = uint16_t(u[0] | u[1] << 8);
  const uint32_t out = mem_calloc(size, 1);
  const uint32_t packed = mem_calloc(n, 1);
  // The game reads and unpacks through whatever it got; a null pointer would overwrite the
  // interrupt vectors.
  if (out == 0 && size != 0) cpu_halt("%s: the game heap has no room for %u bytes", name, unsigned(size));
  if (packed == 0 && n != 0) cpu_halt("%s: the game heap has no room for %u bytes", name, unsigned(n));
  res_read_raw(id, far_host(packed), R.AX);
  huff_unpack_bank(packed, out, flag);
  mem_free(uint16_t(packed), uint16_t(packed >> 16));
  return out;
}

}  // namespace

uint32_t res_load0(uint16_t id) { return load_bank("res_load0", id, 0); }
uint32_t res_load(uint16_t id) { return load_bank("res_load", id, 1); }

void res_cache_packed(uint16_t id, uint16_t slot, uint16_t flag) {
  native_prologue_a("res_cache_packed", 34);
  const uint16_t at = uint16_t(ds::packed_banks + 6 * slot);
  res_query_wait(id, dg_host(uint16_t(at + 4)), flag);
  dg_set_far(at, res_load_raw(id, R.AX));
}

uint32_t res_cache_unpack(uint16_t slot, uint16_t flag) {
  native_prologue_a("res_cache_unpack", 37);
  const uint16_t at = uint16_t(ds::packed_banks + 6 * slot);
  const uint16_t size = dg_word(uint16_t(at + 4));
  const uint32_t p = mem_calloc(size, 1);
  if (p == 0 && size != 0)
    cpu_halt("res_cache_unpack: the game heap has no room for %u bytes", unsigned(size));
  huff_unpack_bank(dg_far(at), p, flag);
  return p;
}

void res_bank_sizes(uint16_t res, uint8_t* stored, uint8_t* unpacked, uint16_t) {
  native_prologue_a("res_bank_sizes", 73);
  uint32_t p = heap_alloc(1);
  res_read_into(res, p, 0, 1);
  const uint16_t n = host_read8(seg_of(p), off_of(p));
  heap_free(p);
  uint32_t q = heap_alloc(uint16_t(2 * n));
  res_read_into(res, q, 1, uint16_t(2 * n));
  uint16_t size = uint16_t(n * 8 + 2);
  for (uint16_t i = 0; i < n; ++i) {
    native_charge(31);
    native_poll();
    const uint16_t w = host_read8(seg_of(q), uint16_t(off_of(q) + 2 * i));
    const uint16_t h = host_read8(seg_of(q), uint16_t(off_of(q) + 2 * i + 1));
    size = uint16_t(size + h * ((w + 7) / 8) * 8);
  }
  put_word(unpacked, size);
  put_word(stored, res_exists(res, R.AX));
  heap_free(q);
}
