// The game's resource table: 600 entries of {u16 DOS handle, u16 size, u32 offset} behind the far
// pointer at DS 0xA686, and single resources read and written whole or in part through it. An
// access while the files are closed opens them around itself.
#include <algorithm>

#include "core/clock.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "rtl/res_glue.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

uint32_t entry(uint16_t n) { return far_plus(dg_far(ds::res_index), uint16_t(8 * n)); }

// Opens the files when they are closed; true when the caller must close them again.
bool open_around(uint16_t ax) {
  if (dg_word(ds::res_open_flag) != 0) return false;
  R.AX = ax;
  rtl_res_open_all();
  return true;
}

// Seeks the entry's handle to its offset plus within; ES holds the table's segment as the game's
// routine leaves it.
uint16_t seek_entry(uint16_t n, uint16_t within) {
  R.ES = uint16_t(dg_far(ds::res_index) >> 16);
  const uint16_t h = res_entry_handle(n);
  rtl_lseek(h, res_entry_offset(n) + within, 0);
  return h;
}

// A write never runs past the resource's own length into the file's following data; a count cut
// to nothing writes nothing (a DOS write of 0 bytes would cut the file there).
uint16_t write_limit(uint16_t n, uint16_t within, uint16_t count) {
  const uint16_t size = res_entry_size(n);
  return within >= size ? 0 : std::min<uint16_t>(count, uint16_t(size - within));
}

}  // namespace

uint16_t res_entry_handle(uint16_t n) { return far_word(entry(n), 0); }
uint16_t res_entry_size(uint16_t n) { return far_word(entry(n), 2); }
uint32_t res_entry_offset(uint16_t n) { return far_far(entry(n), 4); }

uint16_t res_init_2(uint32_t rec) {
  native_prologue_a("res_init_2", 17);
  far_set_word(rec, 0, 1);
  far_set_word(rec, 2, 0);
  dg_set_word(ds::res_open_flag, 0);
  dg_set_word(ds::res_file_count, 0);
  dg_set_far(ds::res_index, rtl_malloc(4800));
  return 0;
}

void res_select_drive(uint16_t) { native_prologue_a("res_select_drive", 5); }

void res_flush() { native_prologue_a("res_flush", 4); }

void res_close_all(uint16_t ax) {
  native_prologue_a("res_close_all", 10);
  seat_res_depth += 1;
  uint16_t last = ax;
  for (uint16_t i = 1; i <= dg_word(ds::res_file_count); ++i) {
    loop_charge(9);
    R.AX = last;
    last = rtl_close(dg_word(uint16_t(ds::res_handles + 2 * (i - 1))));
  }
  dg_set_word(ds::res_open_flag, 0);
  dg_set_word(ds::res_file_count, 0);
  seat_res_depth -= 1;
}

uint16_t res_list_present(uint32_t list) {
  native_prologue_a("res_list_present", 14);
  uint16_t count = 0;
  for (uint16_t n = 0; n < 600; ++n) {
    loop_charge(18);
    if (res_entry_size(n) != 0) {
      count += 1;
      far_set_word(list, uint16_t(2 * count), n);
    }
  }
  far_set_word(list, 0, count);
  return 0;
}

uint16_t res_exists(uint16_t n, uint16_t ax) {
  native_prologue_a("res_exists", 36);
  const bool opened = open_around(ax);
  const uint16_t size = res_entry_size(n);
  const uint16_t r = size == 0 ? 0xFFFF : size;
  if (opened) res_close_all(r);
  return r;
}

uint16_t res_read(uint16_t n, uint8_t* buf, uint16_t ax) {
  native_prologue_a("res_read", 64);
  const bool opened = open_around(ax);
  const uint16_t h = seek_entry(n, 0);
  const uint16_t r = rtl_read(h, buf, res_entry_size(n));
  if (opened) res_close_all(r);
  return r;
}

uint16_t res_write(uint16_t n, uint8_t* buf, uint16_t count, uint16_t ax) {
  native_prologue_a("res_write", 58);
  const bool opened = open_around(ax);
  const uint16_t h = seek_entry(n, 0);
  const uint16_t c = write_limit(n, 0, count);
  const uint16_t r = c ? rtl_write(h, buf, c) : 0;
  if (opened) res_close_all(r);
  return r;
}

void res_read_part(uint16_t n, uint8_t* buf, uint16_t within, uint16_t count, uint16_t ax) {
  native_prologue_a("res_read_part", 64);
  const bool opened = open_around(ax);
  const uint16_t h = seek_entry(n, within);
  const uint16_t r = rtl_read(h, buf, count);
  if (opened) res_close_all(r);
}

void res_write_part(uint16_t n, uint16_t buf_off, uint16_t buf_seg, uint16_t within, uint16_t count,
                    uint16_t ax) {
  native_prologue_a("res_write_part", 64);
  const bool opened = open_around(ax);
  const uint16_t h = seek_entry(n, within);
  const uint16_t c = write_limit(n, within, count);
  const uint16_t r = c ? rtl_write(h, host_addr(buf_seg, buf_off), c) : 0;
  if (opened) res_close_all(r);
}
