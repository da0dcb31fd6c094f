// Keyboard, mouse and video set-up of the game's assembler library, and the runtime's atexit.
// Each native charges what the game's routine cost along its path; the devices are reached
// through the platform hooks only.
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/plat.h"
#include "rtl/conv.h"
#include "rtl/natives.h"

namespace {

// The mouse driver is kept at the middle of a 0..3200 range, so every read is a relative move.
constexpr int kMouseRange = 3200, kMouseMid = 1600;
constexpr uint16_t kVideoSeg = 0xA000;

// The game's key code for a BIOS key word (scan code high, ASCII low); 255 = ignored.
uint8_t key_code(uint16_t key) {
  const uint8_t ascii = uint8_t(key), scan = uint8_t(key >> 8);
  const uint16_t i = ascii ? uint16_t(ascii & 0x7F) : uint16_t((scan & 0x7F) + 130);
  return dg_byte(uint16_t(ds::rt_key_table + i));
}

// A detection whose answer is fixed here (MOV AX,v; RET): the game's charge for it.
uint16_t detected(uint16_t v) {
  native_prologue_b();
  R.AX = v;
  native_charge(2);
  return R.AX;
}

}  // namespace

uint16_t rtl_key_read() {
  native_prologue_b();
  const uint16_t ds = R.DS, bx = R.BX;
  R.DS = DGROUP_SEG;
  R.AH() = 1;
  native_charge(6);
  uint16_t key = 0;
  if (!plat_key_peek(&key)) {
    R.AX = 0xFFFF;
    native_charge(5);
  } else {
    R.AX = key;
    R.AH() = 0;
    native_charge(3);
    key = plat_key_read();
    R.AX = key;
    native_charge(2);
    R.AX = key_code(key);
    native_charge(uint8_t(key) ? 8 : 9);
    if (R.AX == 255) {
      R.AX = 0xFFFF;
      native_charge(4);
    } else {
      native_charge(3);
    }
  }
  R.DS = ds;
  R.BX = bx;
  return R.AX;
}

uint16_t rtl_mouse_read() {
  native_prologue_b();
  const uint16_t ds = R.DS, bx = R.BX, cx = R.CX, dx = R.DX;
  native_charge(8);
  int x = 0, y = 0;
  const int buttons = plat_mouse_read(&x, &y);
  dg_set_word(ds::rt_mouse_delta, uint16_t(uint16_t(x) / 8 - 200));
  dg_set_word(uint16_t(ds::rt_mouse_delta + 2), uint16_t(uint16_t(y) / 8 - 200));
  native_charge(15);
  plat_mouse_set_pos(kMouseMid, kMouseMid);
  R.AX = uint16_t(buttons);
  R.DS = ds, R.BX = bx, R.CX = cx, R.DX = dx;
  native_charge(6);
  return R.AX;
}

void rtl_wait_retrace() {
  if (seat_pass_fn) seat_pass_fn();
  // Only seat 0's picture is tied to the emulated frame; the others never wait.
  if (seat_cur >= 1) return;
  native_poll();
  native_charge(2);
  auto read = [] {
    native_poll();
    native_charge(1);
    R.AL() = uint8_t(plat_vga_status());
    native_charge(2);
    return (R.AL() & 8) != 0;
  };
  while (read()) {
  }
  while (!read()) {
  }
  native_charge(2);
}

uint16_t rtl_atexit(uint32_t fn) {
  native_prologue_b();
  native_charge(4);
  const uint16_t n = dg_word(ds::rt_exit_count);
  if (n >= RT_EXIT_MAX) {
    R.AX = 1;
    native_charge(4);
    return 1;
  }
  const uint16_t at = uint16_t(ds::rt_exit_table + 4 * n);
  dg_set_word(at, uint16_t(fn));
  dg_set_word(uint16_t(at + 2), uint16_t(fn >> 16));
  dg_set_word(ds::rt_exit_count, uint16_t(n + 1));
  R.DX = uint16_t(fn >> 16);
  R.BX = uint16_t(4 * n);
  R.AX = 0;
  native_charge(12);
  return 0;
}

uint16_t rtl_video_detect() { return detected(256); }

uint16_t rtl_video_mode13() {
  native_prologue_b();
  native_charge(2);
  const int mode = plat_video_mode();
  dg_set_byte(ds::rt_saved_video_mode, uint8_t(mode));
  R.BH() = 0;
  native_charge(10);
  plat_video_set_mode(0x13);
  R.AX = 0x13;
  native_charge(1);
  return R.AX;
}

uint16_t rtl_video_restore() {
  native_prologue_b();
  native_charge(6);
  plat_video_set_mode(dg_byte(ds::rt_saved_video_mode));
  R.AX = 0;
  native_charge(3);
  return 0;
}

uint16_t rtl_palette_set(uint32_t table) {
  native_prologue_b();
  native_charge(16);
  const uint16_t seg = uint16_t(table >> 16), off = uint16_t(table);
  const uint16_t n = host_read16(seg, off);
  // The entries are read as the BIOS would, wrapping inside the table's segment.
  std::vector<uint8_t> rgb(size_t(n) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = host_read8(seg, uint16_t(off + 2 + i));
  plat_palette_set(0, n, rgb.data());
  R.AX = 0x1012;
  native_charge(7);
  return R.AX;
}

uint16_t rtl_video_segs() {
  native_prologue_b();
  dg_set_word(ds::rt_video_seg, kVideoSeg);
  dg_set_word(uint16_t(ds::rt_video_seg + 2), kVideoSeg);
  R.AX = DGROUP_SEG;
  native_charge(16);
  return R.AX;
}

uint16_t rtl_kbd_detect() { return detected(1); }

void rtl_kbd_flush() {
  native_prologue_b();
  for (;;) {
    native_poll();
    R.AH() = 1;
    native_charge(2);
    uint16_t key = 0;
    if (!plat_key_peek(&key)) break;
    R.AX = key;
    R.AH() = 0;
    native_charge(3);
    R.AX = plat_key_read();
    native_charge(1);
  }
  native_charge(2);
}

uint16_t rtl_mouse_detect() {
  native_prologue_b();
  R.AX = 0;
  native_charge(2);
  int buttons = 0;
  const bool present = plat_mouse_reset(&buttons);
  R.BX = uint16_t(buttons);
  if (present) {
    R.AX = 1;
    native_charge(4);
  } else {
    R.AX = 0;
    native_charge(3);
  }
  return R.AX;
}

uint16_t rtl_mouse_setup() {
  native_prologue_b();
  native_charge(7);
  plat_mouse_range_x(0, kMouseRange);
  native_charge(4);
  plat_mouse_range_y(0, kMouseRange);
  native_charge(4);
  plat_mouse_ratio(3, 3);
  native_charge(4);
  plat_mouse_set_pos(kMouseMid, kMouseMid);
  dg_set_word(ds::rt_mouse_delta, 0);
  dg_set_word(uint16_t(ds::rt_mouse_delta + 2), 0);
  R.AX = DGROUP_SEG;
  native_charge(8);
  return R.AX;
}
