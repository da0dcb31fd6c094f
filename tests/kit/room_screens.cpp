// The room screens' tables in the data image: the film dealer's shelf places, the carried case's
// rectangle of each kind and the newsroom's tables.
#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

void put_room_screen_tables(DataImage& d) {
  const uint16_t shelf[10][4] = {{81, 66, 97, 101},  {92, 65, 107, 99},  {99, 65, 117, 97},  {109, 64, 125, 96},
                                 {119, 63, 133, 94}, {126, 62, 141, 92}, {136, 61, 151, 90}, {142, 60, 159, 88},
                                 {151, 60, 166, 86}, {159, 60, 172, 85}};
  for (int n = 1; n <= 10; ++n)
    for (int i = 0; i < 4; ++i) d.set_u16(ds::dealer_shelf.at(n) + 2 * i, shelf[n - 1][i]);
  const int8_t cases[7][4] = {{2, 5, 15, 10}, {27, 3, 34, 12}, {27, 3, 35, 12}, {2, 7, 9, 12},
                              {30, 2, 37, 7}, {2, 8, 7, 12},   {2, 8, 7, 12}};
  for (int k = 1; k <= 7; ++k)
    for (int i = 0; i < 4; ++i) d.set_u8(ds::case_rects.at(k) + i, uint8_t(cases[k - 1][i]));
  // The newsroom: agency pictures at x 6, 27, 49; categories 1, 2, 3 in tile-box styles 5, 4, 7 (the
  // slots' table repeats them for 4..6); the default part order 0, 0, 0, 0, 0.
  const uint8_t agency_x[3] = {6, 27, 49};
  for (int k = 1; k <= 3; ++k) d.set_u8(ds::agency_picture_x.at(k), agency_x[k - 1]);
  const uint8_t styles[6] = {5, 4, 7, 5, 4, 7};
  for (int c = 1; c <= 6; ++c) d.set_u8(ds::news_slot_styles.at(c), styles[c - 1]);
  for (int i = 0; i < 5; ++i) d.set_u8(ds::news_part_order.at(i), 0);
  put_card_texts(d);
  put_decor_tables(d);
  put_anim_tables(d);
}

}  // namespace kit
