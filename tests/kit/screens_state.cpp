// Slot 10 of the safe, the rooms' part: what the planner, the newsroom's inbox, the dealer's auction
// board and the shop's shopping lists draw on day 3. Station 1 owns films 2, 3 and 16 and series 2 and
// has today's and tomorrow's hours planned with its three contracts' ads; stations 2 and 3 have a
// film each on today's plan. Five lots stand on the board, three news of category 1 (the one station
// 1 takes) wait in its inbox, and its studio shoots screenplay 2 while screenplay 10 waits in the
// case, each with its shopping list.
#include <cstddef>
#include <initializer_list>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

// Places of the image: the records' entries, then the data-segment blocks in the savegame's order.
constexpr size_t kFilmEntry = 18, kSeriesEntries = 3600, kSeriesEntry = 41;
constexpr size_t kBlock79C6 = 25297, kLibrary = 27569, kSchedules = 28001, kScriptList = 29172,
                 kScriptCount = 29380, kInbox = 30412, kStudios = 34642, kLots = 34850, kInboxCount = 35114,
                 kShopping = 35176, kShoppingCount = 35476;

using sched = ds::day_schedule_rec;

void owned_film(Bytes& r, size_t f, uint8_t p) { r[kFilmEntry * (f - 1) + 3] = p; }
void owned_series(Bytes& r, size_t s, uint8_t p) { r[kSeriesEntries + kSeriesEntry * (s - 1) + 33] = p; }
// Station p's library list g (films of genre g, 11 series) holding ids.
void library(Bytes& r, size_t p, size_t g, std::initializer_list<uint16_t> ids) {
  const size_t at = kLibrary + sizeof(ds::library_rec) * p;
  size_t i = 0;
  for (uint16_t id : ids) put_u16(r, at + 8 * g + 2 * i++, id);
  r[at + offsetof(ds::library_rec, count) + g] = uint8_t(ids.size());
}
// Station p's plan: slot s's programme (9999 where the one before runs on), episode and ad.
void plan(Bytes& r, size_t p, size_t s, int programme, int episode = 0, int ad = 0) {
  const size_t at = kSchedules + sizeof(sched) * p + 2 * s;
  put_u16(r, at + offsetof(sched, programme), uint16_t(programme));
  put_u16(r, at + offsetof(sched, episode), uint16_t(episode));
  put_u16(r, at + offsetof(sched, ad), uint16_t(ad));
}
void lot(Bytes& r, size_t n, int programme, uint32_t bid, int bidder) {
  const size_t at = kLots + sizeof(ds::auction_lot_rec) * n;
  put_u16(r, at + offsetof(ds::auction_lot_rec, programme), uint16_t(programme));
  put_u32(r, at + offsetof(ds::auction_lot_rec, bid), bid);
  r[at + offsetof(ds::auction_lot_rec, bidder)] = uint8_t(bidder);
  r[at + offsetof(ds::auction_lot_rec, filled)] = 1;
  r[at + offsetof(ds::auction_lot_rec, nights)] = 3;
}
// Item i of station p's inbox: a news node with the topics and phrases of its two parts.
void news(Bytes& r, size_t p, size_t i, int node, int topic, int hour, int day, int price_class) {
  const size_t at = kInbox + 600 * p + sizeof(ds::news_item_rec) * i;
  using item = ds::news_item_rec;
  put_u16(r, at + offsetof(item, node), uint16_t(node));
  for (size_t q = 0; q < 2; ++q) {
    put_u16(r, at + 2 + 4 * q, uint16_t(topic + int(q)));
    put_u16(r, at + 4 + 4 * q, uint16_t(1 + q));
  }
  put_u16(r, at + offsetof(item, value), uint16_t(10 + i));
  put_u16(r, at + offsetof(item, hour), uint16_t(hour));
  put_u16(r, at + offsetof(item, day), uint16_t(day));
  r[at + offsetof(item, category)] = 1;
  r[at + offsetof(item, price_class)] = uint8_t(price_class);
}
void ds_word(Bytes& r, uint16_t at, uint16_t v) { put_u16(r, kBlock79C6 + (at - ds::planner_day_offset.off), v); }

}  // namespace

void add_screens_state(TestGame& g) {
  Bytes& r = g.source1.res.at(kScreensSlotRes);
  // Station 1's programmes; stations 2 and 3 own films 17 and 18 from the start.
  for (size_t f : {2, 3}) owned_film(r, f, 1);
  owned_series(r, 2, 1);
  library(r, 1, 2, {2});
  library(r, 1, 3, {3});
  library(r, 1, 6, {16});
  library(r, 1, 11, {2});
  library(r, 2, 7, {17});
  library(r, 3, 8, {18});
  // Today: film 2 (three hours) from 18:00, series 2's first two episodes, film 16 (two hours);
  // tomorrow: film 3 and the third episode. Ads of the three contracts (14, 24, 34).
  plan(r, 1, 1, 2, 0, 14), plan(r, 1, 2, 9999), plan(r, 1, 3, 9999, 0, 24);
  plan(r, 1, 4, 1002, 1), plan(r, 1, 5, 1002, 2, 34), plan(r, 1, 6, 16, 0, 14), plan(r, 1, 7, 9999);
  plan(r, 1, 8, 3, 0, 24), plan(r, 1, 9, 1002, 3);
  plan(r, 2, 1, 17), plan(r, 2, 2, 9999), plan(r, 2, 3, 9999);
  plan(r, 3, 2, 18);
  // The board: four films of the auction pool and a series, two lots with bids of other stations,
  // one with station 1's; places 3, 8, 9 and 10 empty.
  lot(r, 1, 121, 60000, 2);
  lot(r, 2, 122, 0, 0);
  lot(r, 4, 1005, 125000, 1);
  lot(r, 6, 123, 80000, 3);
  lot(r, 7, 124, 0, 0);
  // The inbox: three news of category 1, two of today, one of yesterday.
  news(r, 1, 0, 10, 3, 18, 3, 2);
  news(r, 1, 1, 15, 5, 20, 2, 0);
  news(r, 1, 2, 20, 9, 19, 3, 4);
  put_u16(r, kInboxCount + 2, 3);
  ds_word(r, ds::newsroom_category, 1);
  // Screenplay 2 in station 1's studio, screenplay 10 in its case; a shopping list for each, the
  // second chosen in the shop.
  using st = ds::studio_rec;
  const size_t studio = kStudios + sizeof(st) * 1;
  put_u16(r, studio + offsetof(st, screenplay), 2);
  r[studio + offsetof(st, episode)] = 1;
  r[studio + offsetof(st, lists_made)] = 1;
  put_u16(r, kScriptList + 50 + offsetof(ds::script_carried_rec, screenplay), 10);
  r[kScriptList + 50 + offsetof(ds::script_carried_rec, scenes)] = 10;
  put_u16(r, kScriptList + 50 + offsetof(ds::script_carried_rec, episode), 1);
  put_u16(r, kScriptCount + 2, 1);
  for (size_t i = 0; i < 2; ++i) {
    const size_t at = kShopping + 75 + sizeof(ds::shopping_list_rec) * i;
    put_u16(r, at + offsetof(ds::shopping_list_rec, screenplay), i == 0 ? 2 : 10);
    put_u16(r, at + offsetof(ds::shopping_list_rec, episode), 1);
  }
  put_u16(r, kShoppingCount + 2, 2);
  ds_word(r, ds::shop_list, 1);
}

}  // namespace kit
