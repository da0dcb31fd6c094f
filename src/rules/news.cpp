// News lookups in the local station's inbox, the news agencies' image check, the genre rule of an
// ad, and amounts in millions as text.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/strings.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Answers questions about news, agencies and ads for the rest of the rules, and turns amounts into
// millions as text. The inbox lookups read the local station's list, so their results depend on
// which seat is loaded. The image check instead goes through the three stations and cancels
// subscriptions whose image demand is no longer met.
int16_t inbox_count() { return dg_s16(uint16_t(ds::news_inbox_count.at(local_station()))); }
int8_t inbox_category(int i) {
  return dg_s8(REC_FIELD(ds::news_item_rec, category).of(ds::news_inbox.at(local_station()) + 30 * i));
}

}  // namespace

uint16_t news_price(uint16_t k) {
  native_prologue_a("news_price", 10);
  return dg_word(uint16_t(ds::news_price_table.at(int8_t(k))));
}

uint16_t news_count_category(uint16_t c) {
  native_prologue_a("news_count_category", 13);
  uint16_t n = 0;
  for (int i = 0; i < inbox_count(); ++i) {
    loop_charge(22);
    if (int16_t(inbox_category(i)) == int16_t(c)) ++n;
  }
  return n;
}

uint16_t news_find_category(uint16_t c, uint16_t start) {
  native_prologue_a("news_find_category", 18);
  int16_t i = int16_t(start);
  for (;;) {
    // The search begins after start, so 0xFFFF starts at item 0, and passing a result back in
    // finds the next match.
    i = as_s16(i + 1);
    if (i >= inbox_count()) return 0xFFFF;
    loop_charge(20);
    if (uint8_t(inbox_category(i)) == uint8_t(c)) return uint16_t(i);
  }
}

// A subscription needs the station's image at its genre's level; a human is told when it goes.
void news_agency_image_check() {
  native_prologue_a("news_agency_image_check", 13);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(54);
    for (int j = 1; j <= 3; ++j) {
      loop_charge(40);
      const auto sub = player_field(p, REC_FIELD(ds::player_rec, subscription).at(j));
      const int16_t image = dg_s16(player_field(p, REC_FIELD(ds::player_rec, image)));
      // An image equal to the minimum keeps the subscription. Agencies count from 1 but the table
      // from 0.
      if (!dg_byte(sub) || image >= dg_s16(uint16_t(ds::agency_min_image.at(j - 1)))) continue;
      dg_set_byte(sub, 0);
      if (rules_seats.is_human(p)) msg_post(338, uint16_t(p), uint32_t(j), 0, 0, 0, 0);
    }
  }
}

uint16_t ad_target_group_ok(uint16_t ad, uint16_t genre) {
  native_prologue_a("ad_target_group_ok", 33);
  const uint32_t rec = rec_ad(ad);
  const int16_t g = int16_t(genre);
  for (int k = 0; k < 3; ++k) {
    loop_charge(13);
    const int8_t b = int8_t(far_byte(rec, uint16_t(REC_FIELD(ds::ad_rec, genre_rule) + k)));
    // A negative rule bars its genre outright, so these are checked before a positive one can
    // allow it.
    if (b < 0 && -b == g) return 0;
  }
  int r = 2;
  for (int k = 0; k < 3; ++k) {
    loop_charge(15);
    const int8_t b = int8_t(far_byte(rec, uint16_t(REC_FIELD(ds::ad_rec, genre_rule) + k)));
    // The first positive rule turns the list into a choice of allowed genres, and a match then
    // sets 1 for good. Rules 5, -3, 0 accept genre 5 and refuse 3 and 7; with -3, 0, 0 genre 7
    // passes because r stays 2.
    if (r == 2 && b > 0) r = 0;
    if (int16_t(b) == g) r = 1;
  }
  return r == 0 ? 0 : 1;
}

uint32_t format_millions(uint32_t amount, uint16_t mode) {
  native_prologue_a("format_millions", 127);
  // Mode 3 picks hundredths below a million and tenths from there on.
  if (mode == 3) mode = int32_t(amount) < 1000000 ? 2 : 1;
  if (mode != 1 && mode != 2) return 0;
  const int32_t step = mode == 1 ? 100000 : 10000;
  const int32_t e = int32_t(round_to(amount, uint32_t(step)));
  // Splitting the rounded value lets a carry reach the millions. In tenths 2300000 gives 2 and 3;
  // in hundredths 450000 gives 0 and 45.
  const uint16_t words[2] = {uint16_t(e / 1000000), uint16_t((e % 1000000) / step)};
  const uint16_t tpl = mode == 1 ? ds::millions_tenths.off : ds::millions_hundredths.off;
  return str_format_words(far_make(DGROUP_SEG, tpl), words, 2);
}
