// The data-segment accessors against named places, one case per WIDTH_CASE. Case 0 uses each
// accessor at its own width (and a computed offset at any width) and compiles; every other case
// reads or writes one place at another width on its "want" line.
#include "core/host_mem.h"

uint32_t widths_fixture(int i) {
  uint32_t s = 0;
#if WIDTH_CASE == 0
  s += dg_byte(ds::text_empty) + uint8_t(dg_s8(ds::font_glyph_index));
  s += dg_word(ds::elevator_subfloor) + uint16_t(dg_s16(ds::world_idle));
  s += dg_dword(ds::bld_pictures) + dg_far(ds::figure_sprites) + uint32_t(dg_s32(ds::drag_image));
  s += dg_word(ds::bld_pictures + 2) + dg_byte(ds::clip_rect.at(i)) + dg_dword(ds::elevator_subfloor.at(i));
  dg_set_byte(ds::text_empty, 1);
  dg_set_word(ds::elevator_subfloor, 2);
  dg_set_dword(ds::bld_pictures, 3);
  dg_set_far(ds::figure_sprites, 4);
#elif WIDTH_CASE == 1
  s += dg_word(ds::bld_pictures);  // want
#elif WIDTH_CASE == 2
  dg_set_word(ds::text_empty, 0);  // want
#elif WIDTH_CASE == 3
  s += dg_far(ds::elevator_subfloor);  // want
#elif WIDTH_CASE == 4
  s += uint8_t(dg_s8(ds::world_idle));  // want
#elif WIDTH_CASE == 5
  dg_set_dword(ds::clip_rect, 0);  // want
#elif WIDTH_CASE == 6
  const ds::place& p = ds::elevator_subfloor;
  s += dg_word(p);  // want
#endif
  return s + uint32_t(i);
}
