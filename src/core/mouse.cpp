/*
 * Emulates the mouse driver between the host's input and the game. The host adds motion to a
 * pending sum and sets the button mask; mouse_read turns pending motion into a position kept
 * inside the current ranges. int33 decodes the game's register calls onto the same functions and
 * globals that direct callers use.
 */
#include "core/mouse.h"

#include <cstdio>

#include "core/bios.h"
#include "core/clock.h"
#include "core/machine.h"

int mouse_x = 320, mouse_y = 100, mouse_buttons = 0;
int mouse_minx = 0, mouse_maxx = 639, mouse_miny = 0, mouse_maxy = 199;
int mouse_mx = 8, mouse_my = 16;
int mouse_press_cnt[3], mouse_rel_cnt[3], mouse_press_x[3], mouse_press_y[3];
int mouse_visible = 0;
int pend_dx = 0, pend_dy = 0;
uint64_t mouse_reads = 0;

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
static void clamp_pos() {
  mouse_x = clampi(mouse_x, mouse_minx, mouse_maxx);
  mouse_y = clampi(mouse_y, mouse_miny, mouse_maxy);
}

void mouse_move_rel(int dx, int dy) {
  pend_dx += dx;
  pend_dy += dy;
}

// Compares the old and new masks bit by bit, so only a change counts and a held button adds
// nothing. Going from 1 to 3 adds one press for button 1 and leaves button 0 alone. A press also
// keeps the position at that moment.
void mouse_set_buttons(int bits) {
  for (int b = 0; b < 3; ++b) {
    bool was = mouse_buttons & (1 << b), now = bits & (1 << b);
    if (!was && now) {
      mouse_press_cnt[b]++;
      mouse_press_x[b] = mouse_x;
      mouse_press_y[b] = mouse_y;
    } else if (was && !now) {
      mouse_rel_cnt[b]++;
    }
  }
  mouse_buttons = bits;
}

void mouse_pending(int* dx, int* dy) {
  *dx = pend_dx;
  *dy = pend_dy;
}
bool mouse_pending_motion() { return pend_dx != 0 || pend_dy != 0; }

int mouse_reset(int* buttons) {
  mouse_visible = 0;
  mouse_minx = 0, mouse_maxx = 639, mouse_miny = 0, mouse_maxy = 199;
  mouse_x = 320, mouse_y = 100;
  if (buttons) *buttons = 2;
  return 1;
}

int mouse_read(int* x, int* y) {
  // At most 150 pending counts per read, each worth eight driver units: the game's
  // relative-mouse scheme (large range, read, re-centre) depends on these steps.
  int sx = clampi(pend_dx, -150, 150), sy = clampi(pend_dy, -150, 150);
  // Only the part used is taken off. With 200 pending, 150 moves x by 1200 and 50 waits for the
  // next read; clamp_pos then drops whatever lies beyond the range.
  pend_dx -= sx;
  pend_dy -= sy;
  mouse_x += sx * 8;
  mouse_y += sy * 8;
  clamp_pos();
  clock_add_extra(50);
  clock_sync();
  mouse_reads++;
  if (x) *x = mouse_x;
  if (y) *y = mouse_y;
  return mouse_buttons;
}

void mouse_set_pos(int x, int y) {
  // int33 passes unsigned registers, so the cast brings back the sign: FFFFh becomes -1, which the
  // default range then clamps to 0.
  mouse_x = static_cast<int16_t>(x);
  mouse_y = static_cast<int16_t>(y);
  clamp_pos();
}

// Takes the limits in either order, so 639 and 0 give the range 0 to 639. The position is clamped
// at once and never stays outside a new range.
static void set_range(int& lo, int& hi, int a, int b) {
  a = static_cast<int16_t>(a);
  b = static_cast<int16_t>(b);
  lo = a < b ? a : b;
  hi = a < b ? b : a;
  clamp_pos();
}
void mouse_range_x(int min, int max) { set_range(mouse_minx, mouse_maxx, min, max); }
void mouse_range_y(int min, int max) { set_range(mouse_miny, mouse_maxy, min, max); }

void mouse_set_ratio(int h, int v) {
  mouse_mx = static_cast<int16_t>(h);
  mouse_my = static_cast<int16_t>(v);
}

void int33() {
  switch (R.AX) {
    case 0x0000:
      mouse_reset(nullptr);
      // A reset gives the same answer as function 21h: driver present, two buttons.
      [[fallthrough]];
    case 0x0021:
      R.AX = 0xFFFF;
      R.BX = 2;
      break;
    case 0x0001: mouse_visible++; break;
    case 0x0002: mouse_visible--; break;
    case 0x0003: {
      int x, y;
      int b = mouse_read(&x, &y);
      R.BX = static_cast<uint16_t>(b);
      R.CX = static_cast<uint16_t>(x);
      R.DX = static_cast<uint16_t>(y);
      if (bios_trace) std::fprintf(stderr, "  int33/3 -> buttons=%d x=%d y=%d\n", b, x, y);
      break;
    }
    case 0x0004: mouse_set_pos(R.CX, R.DX); break;
    case 0x0005:
    case 0x0006: {
      // Only buttons 0..2 exist; a higher number reads as zero counts.
      int b = R.BX;
      // Must be read before AX is overwritten with the button mask.
      bool press = R.AX == 5;
      R.AX = static_cast<uint16_t>(mouse_buttons);
      if (b < 3) {
        int& cnt = press ? mouse_press_cnt[b] : mouse_rel_cnt[b];
        R.BX = static_cast<uint16_t>(cnt);
        // Reading clears the count, so the next query reports only what happened since this one.
        cnt = 0;
        // Only presses have a stored position; a release query gets the current one.
        R.CX = static_cast<uint16_t>(press ? mouse_press_x[b] : mouse_x);
        R.DX = static_cast<uint16_t>(press ? mouse_press_y[b] : mouse_y);
      } else {
        R.BX = 0;
        R.CX = static_cast<uint16_t>(mouse_x);
        R.DX = static_cast<uint16_t>(mouse_y);
      }
      mouse_reads++;
      break;
    }
    case 0x0007: mouse_range_x(R.CX, R.DX); break;
    case 0x0008: mouse_range_y(R.CX, R.DX); break;
    case 0x000B: R.CX = R.DX = 0; break;
    case 0x000F: mouse_set_ratio(R.CX, R.DX); break;
    case 0x001A:
    case 0x001D: break;
    case 0x0024:
      R.BX = 0x0626;
      R.CX = 0x0400;
      break;
    default: std::fprintf(stderr, "int33 unhandled AX=%04X\n", R.AX); break;
  }
}
