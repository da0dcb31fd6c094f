/*
 * Keeps 16-colour display memory as four 64 KB planes and turns it into a 320x200 picture. A read
 * copies one byte of each plane into the latches; a later write mixes those latches with the new
 * byte under the register arrays. Code that must keep neighbouring pixels therefore reads an
 * address before writing it. Rendering changes neither planes nor registers, and the state lists
 * hand out pointers to the same live arrays.
 */
#include "core/vga.h"

#include <cstring>

#include "core/machine.h"
#include "core/ports.h"

uint8_t vga_planes[4 * 65536];
uint8_t latch[4];

// The engine's start points the window's entries here before any state is restored, so that
// restored state with planar mode on (seats, snapshots) reaches the planes too.
void vga_install() {
  vga_read8 = vga_plane_read8;
  vga_write8 = vga_plane_write8;
}

void vga_set_planar(int on) {
  vga_install();
  vga_planar = on ? 1 : 0;
  // Switching off ends here, leaving planes and registers as they were.
  if (!on) return;
  std::memset(vga_planes, 0, sizeof vga_planes);
  std::memset(vga_gc, 0, 16);
  // With a bit mask of 0, a mode 0 write would store only latch bits and lose the new byte.
  vga_gc[8] = 0xFF;
  vga_seq[2] = 0x0F;
  // 20 words make 40 bytes a row, at eight pixels a byte 320 pixels.
  vga_crtc[0x13] = 20;
  vga_crtc[0x0C] = 0;
  vga_crtc[0x0D] = 0;
  static const uint8_t pal[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::memcpy(vga_attr, pal, 16);
  vga_attr[0x10] = 0x01;
  vga_attr[0x12] = 0x0F;
  vga_attr[0x14] = 0x00;
}

uint8_t vga_plane_read8(uint32_t lin) {
  uint32_t o = lin & 0xFFFF;
  for (int p = 0; p < 4; ++p) latch[p] = vga_planes[p * 65536 + o];
  if (!(vga_gc[5] & 0x08)) return latch[vga_gc[4] & 3];
  // Colour compare: planes outside "don't care" do not take part.
  uint8_t res = 0xFF;
  // A result bit stays 1 where each plane taking part matches its compare bit; with no plane
  // taking part the answer is FFh.
  for (int p = 0; p < 4; ++p) {
    if (!(vga_gc[7] & (1 << p))) continue;
    uint8_t want = (vga_gc[2] & (1 << p)) ? 0xFF : 0x00;
    res &= static_cast<uint8_t>(~(latch[p] ^ want));
  }
  return res;
}

void vga_plane_write8(uint32_t lin, uint8_t v) {
  uint32_t o = lin & 0xFFFF;
  int n = vga_gc[3] & 7;
  uint8_t rot = n ? static_cast<uint8_t>((v >> n) | (v << (8 - n))) : v;
  int mode = vga_gc[5] & 3;
  int func = (vga_gc[3] >> 3) & 3;
  uint8_t mask = vga_gc[8];
  for (int p = 0; p < 4; ++p) {
    if (!(vga_seq[2] & (1 << p))) continue;
    uint8_t& dst = vga_planes[p * 65536 + o];
    uint8_t l = latch[p];
    uint8_t sr = (vga_gc[0] & (1 << p)) ? 0xFF : 0x00;
    if (mode == 1) {
      dst = l;
      continue;
    }
    if (mode == 3) {
      uint8_t f = mask & rot;
      dst = static_cast<uint8_t>((sr & f) | (l & ~f));
      continue;
    }
    uint8_t src;
    if (mode == 0)
      src = (vga_gc[1] & (1 << p)) ? sr : rot;
    else
      src = (rot & (1 << p)) ? 0xFF : 0x00;
    uint8_t r;
    switch (func) {
      case 1: r = src & l; break;
      case 2: r = src | l; break;
      case 3: r = src ^ l; break;
      default: r = src; break;
    }
    // Masked-out bits come from the latch, not from dst, so they hold whatever address was read
    // last.
    dst = static_cast<uint8_t>((mask & r) | (~mask & l));
  }
}

void vga_render_planar(uint8_t* out) {
  unsigned start = (vga_crtc[0x0C] << 8) | vga_crtc[0x0D];
  unsigned offset = vga_crtc[0x13] ? vga_crtc[0x13] : 20;
  for (int y = 0; y < 200; ++y) {
    unsigned row = start + ((offset * y) & 0x7FFF) * 2;
    for (int x = 0; x < 320; ++x) {
      unsigned a = (row + (x >> 3)) & 0xFFFF;
      int bit = 7 - (x & 7);
      unsigned c = 0;
      for (int p = 0; p < 4; ++p) c |= ((vga_planes[p * 65536 + a] >> bit) & 1) << p;
      uint8_t v = vga_attr[c & vga_attr[0x12] & 0x0F];
      uint8_t sel = vga_attr[0x14];
      out[y * 320 + x] = (vga_attr[0x10] & 0x80) ? static_cast<uint8_t>((sel << 4) | (v & 0x0F))
                                                  : static_cast<uint8_t>(((sel >> 2) << 6) | (v & 0x3F));
    }
  }
}

// The caller's array needs room for nine blocks, or eight without the planes.
static int vga_blocks(state_block* out, bool planes) {
  int n = 0;
  out[n++] = {&vga_planar, sizeof vga_planar};
  if (planes) out[n++] = {vga_planes, sizeof vga_planes};
  out[n++] = {latch, sizeof latch};
  out[n++] = {vga_seq, 8};
  out[n++] = {vga_gc, 16};
  out[n++] = {vga_crtc, 32};
  out[n++] = {vga_attr, 32};
  out[n++] = {&vga_attr_idx, 1};
  out[n++] = {&vga_attr_flip, 1};
  return n;
}

int vga_state_blocks(state_block* out) { return vga_blocks(out, true); }
int vga_seat_blocks(state_block* out) { return vga_blocks(out, false); }
