// The trade rooms' templates in the data image: the studio's estimate ("#s~#s") and the shop panel's
// list numbers ("#d" twice).
#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

void put_trade_tables(DataImage& d) {
  const char estimate[] = "#s~#s", number[] = "#d";
  static_assert(sizeof estimate == ds::estimate_tpl.count && sizeof number == ds::shop_list_number_tpl.count);
  for (size_t i = 0; i < sizeof estimate; ++i) d.set_u8(ds::estimate_tpl + i, uint8_t(estimate[i]));
  for (size_t i = 0; i < sizeof number; ++i) {
    d.set_u8(ds::shop_list_number_tpl + i, uint8_t(number[i]));
    d.set_u8(ds::shop_list_selected_tpl + i, uint8_t(number[i]));
  }
}

}  // namespace kit
