// The data-segment and far-record accessors against named places and records' fields, one case per
// WIDTH_CASE. Case 0 uses each accessor at its own width (and a computed offset at any width) and
// compiles; every other case reads or writes one place or field at another width on its "want" line.
#include "core/far.h"
#include "core/host_mem.h"

uint32_t widths_fixture(int i) {
  uint32_t s = 0;
  const uint32_t rec = far_make(0x1000, uint16_t(i));
#if WIDTH_CASE == 0
  s += dg_byte(ds::text_empty) + uint8_t(dg_s8(ds::font_glyph_index));
  s += dg_word(ds::elevator_subfloor) + uint16_t(dg_s16(ds::world_idle));
  s += dg_dword(ds::bld_pictures) + dg_far(ds::figure_sprites) + uint32_t(dg_s32(ds::drag_image));
  s += dg_word(ds::bld_pictures + 2) + dg_byte(ds::clip_rect.at(i)) + dg_dword(ds::elevator_subfloor.at(i));
  dg_set_byte(ds::text_empty, 1);
  dg_set_word(ds::elevator_subfloor, 2);
  dg_set_dword(ds::bld_pictures, 3);
  dg_set_far(ds::figure_sprites, 4);
  s += far_byte(rec, REC_FIELD(ds::film_rec, genre)) + uint8_t(far_s8(rec, REC_FIELD(ds::film_rec, quality)));
  s += far_word(rec, REC_FIELD(ds::film_rec, live_day)) + far_dword(rec, REC_FIELD(ds::film_rec, price));
  s += far_far(rec, REC_FIELD(ds::ad_rec, name)) + far_byte(rec, REC_FIELD(ds::ad_rec, genre_rule).at(i));
  s += far_word(rec, ds::film_flags_word) + far_byte(rec, REC_FIELD(ds::film_rec, card) + 1);
  s += dg_word(REC_FIELD(ds::studio_rec, end_day).of(ds::studios.at(i)));
  s += dg_byte(REC_FIELD(ds::floor_rec, door_x).at(i).of(ds::floors.at(1)));
  s += dg_word(REC_FIELD(ds::news_item_rec, part[2].phrase).of(i));
  far_set_byte(rec, REC_FIELD(ds::film_rec, owner), 1);
  far_set_word(rec, REC_FIELD(ds::film_rec, jingle), 2);
  far_set_dword(rec, REC_FIELD(ds::film_rec, price), 3);
  dg_set_dword(REC_FIELD(ds::studio_rec, rent).of(ds::studios.at(i)), 4);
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
#elif WIDTH_CASE == 7
  s += far_word(rec, REC_FIELD(ds::film_rec, flags2));  // want
#elif WIDTH_CASE == 8
  far_set_word(rec, REC_FIELD(ds::film_rec, price), 0);  // want
#elif WIDTH_CASE == 9
  s += uint8_t(far_s8(rec, REC_FIELD(ds::film_rec, live_day)));  // want
#elif WIDTH_CASE == 10
  s += far_far(rec, REC_FIELD(ds::ad_rec, genre_rule).at(1));  // want
#elif WIDTH_CASE == 11
  s += dg_byte(REC_FIELD(ds::studio_rec, end_day).of(ds::studios.at(i)));  // want
#elif WIDTH_CASE == 12
  dg_set_word(REC_FIELD(ds::studio_rec, rent).of(ds::studios.at(i)), 0);  // want
#endif
  return s + uint32_t(i);
}
