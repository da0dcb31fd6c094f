// The byte moves the bitmap natives share: bitmap headers, the opaque word copy, the transparent
// 8-pixel step and the fill, each carrying the 4x renderer's cells.
//
// Every byte goes where host_addr sends it (the data segment's host copy, a host region, else M
// with the planar VGA window), offsets wrapping inside their segment. A run that lies whole in one
// plain host buffer is moved through one pointer; anything else (a wrap, a boundary, the planar
// window) byte by byte through the accessors.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "host/hr/hr.h"

// What the AI-picture bookkeeping is told before a blit (source segment, offset, stride, width in
// pixels, rows, destination segment, offset, stride, transparent). Empty until rtl_pixels_install
// (the engine's start) sets it; a blit then tells no one.
inline void (*rtl_ki_draw)(uint16_t sseg, uint16_t soff, uint16_t sstride, uint16_t width, uint16_t rows,
                           uint16_t dseg, uint16_t doff, uint16_t dstride, int transparent);
inline void rtl_pixels_install() { rtl_ki_draw = hr_ki_draw; }

struct rtl_bitmap {
  uint16_t units, height, off, seg;  // width in 8-pixel units, rows, far pointer of the pixels
};
// n little-endian words from seg:off (offsets wrapping), through one pointer where they allow.
inline void rtl_read_words(uint16_t seg, uint16_t off, uint16_t* out, int n) {
  if (const uint8_t* p = host_span(seg, off, 2u * n)) {
    for (int k = 0; k < n; ++k) out[k] = uint16_t(p[2 * k] | p[2 * k + 1] << 8);
  } else {
    for (int k = 0; k < n; ++k) out[k] = host_read16(seg, uint16_t(off + 2 * k));
  }
}
inline rtl_bitmap rtl_bitmap_at(uint16_t seg, uint16_t off) {
  uint16_t w[4];
  rtl_read_words(seg, off, w, 4);
  return {w[0], w[1], w[2], w[3]};
}

// The opaque copy step: n words from s to d in ascending order, each word read whole before it
// is written (an overlapping copy behaves like a forward word copy); both offsets advance.
inline void rtl_copy_words(uint16_t sseg, uint16_t& soff, uint16_t dseg, uint16_t& doff, uint16_t n) {
  if (n == 0) return;
  const uint32_t bytes = 2u * n;
  if (hr_on)
    for (uint32_t i = 0; i < bytes; ++i) hr_copy(lin_addr(dseg, uint16_t(doff + i)), lin_addr(sseg, uint16_t(soff + i)));
  uint8_t* s = host_span(sseg, soff, bytes);
  uint8_t* d = s ? host_span(dseg, doff, bytes) : nullptr;
  if (s && d) {
    if (d <= s || d >= s + bytes) {
      std::memmove(d, s, bytes);  // no source byte is overwritten before it is read
    } else {
      for (uint32_t i = 0; i < bytes; i += 2) {
        uint8_t lo = s[i], hi = s[i + 1];
        d[i] = lo, d[i + 1] = hi;
      }
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t lo = host_read8(sseg, uint16_t(soff + 2 * i)), hi = host_read8(sseg, uint16_t(soff + 2 * i + 1));
      host_write8(dseg, uint16_t(doff + 2 * i), lo);
      host_write8(dseg, uint16_t(doff + 2 * i + 1), hi);
    }
  }
  soff = uint16_t(soff + bytes);
  doff = uint16_t(doff + bytes);
}

// The transparent 8-pixel step: the cell rule runs for every pixel (0 too) before its byte; only
// non-zero bytes are written. Returns the number written; last holds the last two source pixels.
inline unsigned rtl_copy8_transparent(uint16_t sseg, uint16_t& soff, uint16_t dseg, uint16_t& doff, uint16_t& last) {
  unsigned written = 0;
  uint8_t* s = host_span(sseg, soff, 8);
  uint8_t* d = s ? host_span(dseg, doff, 8) : nullptr;
  for (int i = 0; i < 8; i += 2) {
    uint8_t px[2];
    px[0] = s ? s[i] : host_read8(sseg, uint16_t(soff + i));
    px[1] = s ? s[i + 1] : host_read8(sseg, uint16_t(soff + i + 1));
    for (int k = 0; k < 2; ++k) {
      const uint16_t at = uint16_t(doff + i + k);
      if (hr_on) hr_tput(sseg, uint16_t(soff + i + k), dseg, at, px[k]);
      if (!px[k]) continue;
      ++written;
      if (d)
        d[i + k] = px[k];
      else
        host_write8(dseg, at, px[k]);
    }
    last = uint16_t(px[0] | px[1] << 8);
  }
  soff = uint16_t(soff + 8);
  doff = uint16_t(doff + 8);
  return written;
}

// n words of one colour in both bytes, from seg:off on; the cells become flat in it.
inline void rtl_fill_words(uint16_t seg, uint16_t off, uint16_t n, uint8_t colour) {
  if (n == 0) return;
  const uint32_t bytes = 2u * n;
  if (hr_on) hr_setmem(far_make(seg, off), bytes, colour);
  if (uint8_t* d = host_span(seg, off, bytes)) {
    std::memset(d, colour, bytes);
  } else {
    for (uint32_t i = 0; i < bytes; ++i) host_write8(seg, uint16_t(off + i), colour);
  }
}
