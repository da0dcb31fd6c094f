/*
 * Byte reads and writes enter through port_in8 and port_out8, which tally the port and charge the
 * clock before a switch picks the register or chip. Ports without a case fall through to handlers
 * set by port_set_handler. The VGA registers are plain globals shared with other code, and several
 * need ordered access: an index before its data, and a DAC index before its three colour bytes.
 */
#include "core/ports.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/clock_fmod.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/pic.h"
#include "core/pit.h"

uint8_t vga_seq[8], seq_idx;
uint8_t vga_gc[16], gc_idx;
uint8_t vga_crtc[32], crtc_idx;
uint8_t vga_attr[32], vga_attr_idx, vga_attr_flip;
uint8_t vga_dac[768];
uint8_t dac_widx, dac_wsub, dac_ridx, dac_rsub;
int vga_mode = 3;
uint8_t port61, kbd_port60;
uint32_t difftest_port_seq;
uint32_t port_hist_out[65536], port_hist_in[65536];

static port_in_fn dev_in[65536];
static port_out_fn dev_out[65536];

// Replaces both directions at once; a null one reads FFh or drops the write. Ports with a case in
// the switches never reach these tables.
void port_set_handler(uint16_t port, port_in_fn in, port_out_fn out) {
  dev_in[port] = in;
  dev_out[port] = out;
}

// One port access for the clock. AdLib traffic while seat 0 loads from disk costs one unit of
// extra time instead, so that fast room changes do not move the game's time base.
static void port_account(uint16_t port) {
  idle_tainted = 1;
  if ((port == 0x388 || port == 0x389) && seat_disk_busy &&
      ((seats_humans && seat_cur == 0) || (!seats_humans && fast_rooms && !difftest_active && seat_cur <= 0))) {
    clock_add_extra(1);
    return;
  }
  clock_io_n += 1;
  clock_sync();
  if (clock_trace) clock_trace_line("I port %04X", port);
}

static uint8_t status_value() {
  if (difftest_active) {
    uint32_t s = difftest_port_seq++;
    // The low three bits of the count give a repeatable cycle: 0, 1, 0, 1, 9, 9, 9, 9.
    return (s & 4) ? 9 : uint8_t(s & 1);
  }
  double x = clock_fmod(double(T) / insns_per_us, 14268.0);
  // For example, x = 1272 leaves 0.8 after division by 31.78 and gives 1, while x = 1300 leaves
  // 28.8 and gives 0.
  uint8_t v = x < 1200.0 ? 9 : (clock_fmod(x, 31.78) < 6.0 ? 1 : 0);
  clock_add_extra(2);
  return v;
}

uint8_t vga_status_read() {
  // The reset makes the next write to 3C0h an index again, whatever came before.
  vga_attr_flip = 0;
  return status_value();
}

static uint8_t dac_read() {
  uint8_t v = vga_dac[dac_ridx * 3 + dac_rsub];
  if (++dac_rsub == 3) {
    // After the third byte the index moves on and wraps from 255 to 0, so the offset never passes
    // 767.
    dac_rsub = 0;
    dac_ridx = uint8_t(dac_ridx + 1);
  }
  return v;
}

static void dac_write(uint8_t v) {
  // Only six bits are kept: FFh is stored as 3Fh.
  vga_dac[dac_widx * 3 + dac_wsub] = v & 0x3F;
  if (++dac_wsub == 3) {
    dac_wsub = 0;
    dac_widx = uint8_t(dac_widx + 1);
  }
}

uint8_t port_in8(uint16_t port) {
  port_hist_in[port] += 1;
  port_account(port);
  switch (port) {
    case 0x20: case 0x21: return pic_read(port);
    case 0x40: case 0x41: case 0x42: return pit_read(port);
    case 0x60: return kbd_port60;
    // Bit 4 flips each time T advances by 1024; the stored port61 stays as written.
    case 0x61: return uint8_t(port61 ^ (((T >> 10) & 1) << 4));
    case 0x64: return 0x1C;
    case 0x3BA: case 0x3DA: return vga_status_read();
    case 0x3C4: return seq_idx;
    case 0x3C5: return vga_seq[seq_idx & 7];
    case 0x3C7: return 3;
    case 0x3C8: return dac_widx;
    case 0x3C9: return dac_read();
    case 0x3CC: return 0x63;
    case 0x3CE: return gc_idx;
    case 0x3CF: return vga_gc[gc_idx & 0x0F];
    case 0x3D4: return crtc_idx;
    case 0x3D5: return vga_crtc[crtc_idx & 0x1F];
    default: return dev_in[port] ? dev_in[port](port) : 0xFF;
  }
}

void port_out8(uint16_t port, uint8_t v) {
  port_hist_out[port] += 1;
  port_account(port);
  switch (port) {
    case 0x20: case 0x21: pic_write(port, v); return;
    case 0x40: case 0x41: case 0x42: case 0x43: pit_write(port, v); return;
    case 0x61: port61 = v; return;
    case 0x3C0:
      if (vga_attr_flip == 0) vga_attr_idx = v & 0x1F; else vga_attr[vga_attr_idx] = v;
      vga_attr_flip ^= 1;
      return;
    case 0x3C4: seq_idx = v; return;
    // The index is stored whole and masked only here, so it reads back unchanged yet cannot leave
    // the array.
    case 0x3C5: vga_seq[seq_idx & 7] = v; return;
    case 0x3C7: dac_ridx = v; dac_rsub = 0; return;
    case 0x3C8: dac_widx = v; dac_wsub = 0; return;
    case 0x3C9: dac_write(v); return;
    case 0x3CE: gc_idx = v; return;
    case 0x3CF: vga_gc[gc_idx & 0x0F] = v; return;
    case 0x3D4: crtc_idx = v; return;
    case 0x3D5: vga_crtc[crtc_idx & 0x1F] = v; return;
    default:
      if (dev_out[port]) dev_out[port](port, v);
      return;
  }
}

uint16_t port_in16(uint16_t port) {
  uint8_t lo = port_in8(port);
  uint8_t hi = port_in8(uint16_t(port + 1));
  return uint16_t(lo | (hi << 8));
}

void port_out16(uint16_t port, uint16_t v) {
  // Low byte first: writing 0F02h to 3C4h selects index 2, then puts 0Fh into it through 3C5h.
  port_out8(port, uint8_t(v));
  port_out8(uint16_t(port + 1), uint8_t(v >> 8));
}

void port_report() {
  if (!std::getenv("PORT_STATS")) return;
  for (uint32_t p = 0; p < 65536; ++p)
    if (port_hist_out[p] || port_hist_in[p])
      std::fprintf(stderr, "port %04X: out %u in %u\n", p, port_hist_out[p], port_hist_in[p]);
}

static const int port_report_init = [] { return std::atexit(port_report); }();
