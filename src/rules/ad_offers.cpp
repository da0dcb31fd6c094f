/*
 * Lays out the ad agency's folders in two overlapping rows and turns a mouse point back into an
 * offer number. The drawing positions and the hit test hold the same geometry as separate numbers,
 * each row's hit area starting 5 pixels right of its first folder, so they must be changed
 * together.
 */
#include "rules/ad_offers.h"

#include <algorithm>

#include "core/events.h"
#include "core/options.h"
#include "rules/rules_data.h"
#include "stubs/game_call.h"

using namespace rules;

namespace {

constexpr uint16_t GAME_OFFERS = 10, FRONT_ROW = 13, ROOM_AD_AGENCY = 11, HOTSPOT_FOLDERS = 38;

bool present(uint16_t i) {
  const uint32_t o = rec_ad_offer(i);
  return far_word(o) != 0 && !(far_byte(o, REC_FIELD(ds::ad_offer_rec, byte2)) & 0x80);
}

bool mouse_in_rect(int x0, int y0, int x1, int y1) { return game_call(rt::mouse_in_rect, x0, y0, x1, y1) & 0xFFFF; }

}  // namespace

void adoffer_pos(int i, int16_t* x, int16_t* y) {
  if (i < 14)
    *x = int16_t(8 * i + 60), *y = 66;
  else
    *x = int16_t(8 * i + 36), *y = 43;
}

void adoffers_bg(uint16_t* x, uint16_t* width) {
  // Both strips end at 208; the wider one only starts 8 further left.
  const bool more = g_nadoffers > GAME_OFFERS;
  *x = more ? 64 : 72, *width = more ? 144 : 136;
}

uint16_t adoffer_at(int16_t x, int16_t y) {
  const int n = g_nadoffers;
  if (n <= GAME_OFFERS) return 0;
  uint16_t front = 0;
  if (x >= 73 && y >= 66 && y <= 96 && x <= 8 * std::min(n, int(FRONT_ROW)) + 69) {
    // The rows overlap at y 66 to 73, where a present front folder wins. With 17 offers, the point
    // (160, 70) gives front 87 / 8 + 1 = 11; if offer 11 is gone, the back row gives 7 / 8 + 14 =
    // 14.
    front = uint16_t((x - 73) / 8 + 1);
    if (present(front)) return front;
  }
  if (n >= 14 && x >= 153 && y >= 43 && y <= 73 && x <= 8 * n + 45) return uint16_t((x - 153) / 8 + 14);
  return front;
}

uint16_t adoffer_hotspot() {
  if (g_nadoffers <= GAME_OFFERS || dg_word(ds::current_room) != ROOM_AD_AGENCY) return 0;
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode != 1 && mode != 2) return 0;
  return mouse_in_rect(66, 62, 176, 106) || mouse_in_rect(146, 43, 184, 74) ? HOTSPOT_FOLDERS : 0;
}
