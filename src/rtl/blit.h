// The game's graphics library in native code: bitmaps to and from the screen, fills, and opaque
// and transparent blits, sprites and glyphs between bitmaps. Widths and x are in 8-pixel units,
// shifts in pixels; all offset arithmetic wraps at 65,536 inside its segment.
//
// Record-taking natives get a far pointer (segment << 16 | offset) to a parameter record of u16
// fields; rtl_record reads them all at once (field k at offset 2k).
#pragma once
#include <cstdint>

#include "core/host_mem.h"

struct rtl_record {
  uint16_t f[11];
  rtl_record(uint32_t p, int n);  // n fields
  uint16_t operator[](int k) const { return f[k]; }
};

// Screen segment from the video set-up's word; x8 of the caller's x is left by the stubs.
void rtl_vga_put_bitmap_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y);
void rtl_vga_get_bitmap_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y);
void rtl_vga_put_rect(uint32_t rect_record);
void rtl_bitmap_fill_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour);
void rtl_bitmap_put(uint32_t bitmap_put_record);
void rtl_blit_opaque_aligned(uint32_t blit_record);
void rtl_blit_transparent_aligned(uint32_t blit_record);
void rtl_blit_opaque_shifted(uint32_t shifted_blit_record);
void rtl_blit_transparent_shifted(uint32_t shifted_blit_record);
void rtl_sprite_put(uint32_t sprite_record);
void rtl_glyph_put(uint32_t sprite_record);
