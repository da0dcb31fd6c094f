// The game's resource glue: the start-up of the resource table, the disk-access bracket, loading
// resources and packed picture banks into the game heap, the insert-disk wait, the heap glue and
// the six sprite slots of the walking figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/dos.h"
#include "core/options.h"
#include "game/res.h"
#include "host/hr/hr.h"
#include "host/script.h"
#include "game/natives.h"


namespace {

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
  return dg_far(ds::screen_bitmap) != 0 && dg_far(ds::cursor_buf_work) != 0 && dg_far(ds::cursor_buf_old) != 0 &&
         dg_far(ds::cursor_buf_new) != 0 && dg_far(ds::game_texts.at(text)) != 0;
}

// Ends the run for a resource the prompt cannot bring: nothing has been written for it.
[[noreturn]] void res_give_up(const std::string& why) {
  std::fprintf(stderr, "[res] %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

bool seat_disk_busy_now() { return seat_disk_depth[0] > 0 || seat_room_depth[0] > 0; }

bool seat_res_busy() { return seat_res_depth != 0 || (dg_word(ds::res_open_flag) != 0 && dg_s16(ds::disk_idle) > 0); }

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
      if (clicks) std::fprintf(stderr, "[res] resource %u is there after %d clicks on the prompt\n", id, clicks);
      return n;
    }
    // The run's log names what is missing and where: a whole-game script would otherwise lose its
    // clicks to the prompt without a word, and a player's log would not say why the game stopped.
    // An entry that is there but empty is a damaged file, which no disk can mend.
    const zorbel::RscFault fault = dos_rsc_resource_fault(id);
    const std::string& why = fault.why;
    if (fault.kind == zorbel::RscFault::damaged) res_give_up(why);
    if (clicks == 0) std::fprintf(stderr, "[res] %s\n", why.empty() ? "resource missing" : why.c_str());
    if (clicks == 1) std::fprintf(stderr, "[res] resource %u is still missing; the prompt waits for the next click\n", id);
    if (prompt_unanswerable() || !prompt_drawable(text)) res_give_up("the game cannot go on without resource " + std::to_string(id));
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
  if (p == 0 && size != 0) cpu_halt("res_cache_unpack: the game heap has no room for %u bytes", unsigned(size));
  huff_unpack_bank(dg_far(at), p, flag);
  return p;
}

// ---- heap glue ----

uint32_t mem_calloc(uint16_t count, uint16_t size) {
  native_prologue_a("mem_calloc", 21);
  return rtl_farcalloc(count, size);
}

uint16_t mem_free(uint16_t off, uint16_t seg) {
  native_prologue_a("mem_free", 8);
  return rtl_farfree(uint32_t(seg) << 16 | off);
}

uint16_t mem_free_ptr(uint8_t* var) {
  native_prologue_a("mem_free_ptr", 12);
  const uint32_t p = uint32_t(var[0] | var[1] << 8 | var[2] << 16) | uint32_t(var[3]) << 24;
  const uint16_t r = mem_free(uint16_t(p), uint16_t(p >> 16));
  std::memset(var, 0, 4);
  return r;
}

uint32_t text_dup(uint16_t n) {
  native_prologue_a("text_dup", 35);
  const uint32_t p = mem_calloc(500, 1);
  const uint32_t t = dg_far(uint16_t(ds::game_texts + 4 * n));
  uint16_t len = rtl_strlen_w(uint16_t(t), uint16_t(t >> 16));
  // The block holds 500 bytes: a longer text is cut so that it stays inside and ends with a zero.
  if (len > 499) len = 499;
  far_memcpy(far_host(p), far_host(t), len);
  return p;
}

void sprite_bank_fixup(uint32_t bank) {
  native_prologue_a("sprite_bank_fixup", 29);
  const int16_t count = int16_t(far_word(bank));
  uint16_t data = uint16_t(uint16_t(bank) + 2 + 8 * count);
  for (int i = 1; i <= count; ++i) {
    loop_charge(17);
    const uint16_t e = uint16_t(2 + 8 * (i - 1));
    far_set_far(bank, uint16_t(e + 4), (bank & 0xFFFF0000u) | data);
    data = uint16_t(data + far_word(bank, e) * far_word(bank, uint16_t(e + 2)) * 8);
  }
}

uint16_t figure_sprite_stride(uint16_t w, uint16_t flag) {
  native_prologue_a("figure_sprite_stride", 41);
  uint16_t c = dg_word(ds::figure_size_a);
  if (flag != 0) c = uint16_t(c + dg_word(ds::figure_size_b));
  const int32_t prod = int32_t(int16_t(c)) * int16_t(w);
  return uint16_t(prod / 8);
}

void figure_load_sprite_slot(uint16_t set, uint16_t slot) {
  native_prologue_a("figure_load_sprite_slot", 65);
  const uint16_t stride = figure_sprite_stride(304, 1);
  const uint16_t at = uint16_t(ds::figure_slot_set + 2 * slot);
  if (dg_word(at) == set) return;
  const uint32_t base = dg_far(ds::figure_sprites);
  const uint32_t b = res_load(set);
  const uint16_t stride2 = figure_sprite_stride(304, 1);
  const uint16_t bytes = uint16_t(((stride2 * 5) & 0x7FFF) * 2);
  far_memcpy(far_host(far_plus(base, uint16_t(482 + slot * stride * 10))), far_host(far_plus(b, 82)), bytes);
  mem_free(uint16_t(b), uint16_t(b >> 16));
  dg_set_word(at, set);
}

void figures_load_sprites() {
  native_prologue_a("figures_load_sprites", 38);
  const int16_t own = dg_s16(ds::own_figure);
  for (int s = 0; s < 3; ++s) {
    loop_charge(26);
    uint16_t set = uint16_t(17 + s);
    if (own == s && dg_word(uint16_t(ds::figures + 30 * s + 26)) == 2) set = 24;
    figure_load_sprite_slot(set, uint16_t(s));
  }
  figure_load_sprite_slot(20, 3);
  figure_load_sprite_slot(21, 4);
  const int16_t kind = dg_s16(ds::npc_event_kind);
  if (kind == 1 || kind == 2)
    figure_load_sprite_slot(23, 5);
  else if (kind == 3 || kind == 4)
    figure_load_sprite_slot(22, 5);
}
