// Record layouts and record addresses that code computes from the map, against the game's own
// offsets (the map's own abutments and sizes are checked where it is defined).
#include <gtest/gtest.h>

#include "core/ds_map.h"
#include "game/records.h"
#include "data_fixture.h"

namespace {

// The got column follows the C++ declarations and the want column holds literal offsets. Widening,
// moving or padding a field ahead of a listed one changes got and fails its row, so the record has
// to fit the number.
TEST(DataSegmentMap, RecordFieldsSitWhereTheGameReadsThem) {
  struct row {
    size_t got, want;
  } rows[] = {
      {offsetof(ds::film_rec, price), 8},         {offsetof(ds::film_rec, live_slot), 17},
      {offsetof(ds::series_rec, critics), 53},    {offsetof(ds::screenplay_rec, block), 8},
      {offsetof(ds::ad_rec, fee), 16},            {offsetof(ds::news_topic_rec, phrase), 4},
      {offsetof(ds::news_template_rec, category), 13}, {offsetof(ds::player_rec, cash), 8},
      {offsetof(ds::contract_rec, deadline), 5},  {offsetof(ds::auction_lot_rec, nights), 8},
      {offsetof(ds::dealer_offer_rec, days_left), 7}, {offsetof(ds::studio_rec, after), 15},
      {offsetof(ds::floor_rec, owner), 70},       {offsetof(ds::figure_rec, elevator), 22},
      {offsetof(ds::player_message_rec, hour), 24}, {offsetof(ds::news_item_rec, price_class), 29},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

// The game's far pointers for records beyond its own counts: E800:(24i - 1224), EE30:(9l - 99) ...
TEST(DataSegmentMap, RecordsBeyondTheGamesCountsLieAtTheirLinearPlaces) {
  // The rows stand around the points where a table leaves the data segment: ad 50 still lies
  // there, while ad 51 opens segment E800h because 24 x 51 - 1224 = 0. Segment and offset are
  // compared as one value, so another spelling of the same linear address fails.
  struct row {
    uint32_t got, want;
  } rows[] = {
      {rec_ad(50), 0x3B8443FFu},  {rec_ad(51), 0xE8000000u}, {rec_ad(52), far_make(0xE800, 24 * 52 - 1224)},
      {rec_lot(10), 0x3B841B67u}, {rec_lot(11), 0xEE300000u}, {rec_lot(20), far_make(0xEE30, 9 * 20 - 99)},
      {rec_ad_offer(11), 0xEE000000u}, {rec_ad_offer(12), far_make(0xEE00, 7 * 12 - 77)},
      {rec_dealer_offer(10), far_make(DGROUP_SEG, 0x19ED + 80)}, {rec_dealer_offer(17), far_make(0xEE10, 8 * 17 - 88)},
      {rec_shelf(1), far_make(DGROUP_SEG, 0x336)}, {rec_shelf(11), 0xEE200000u},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << std::hex << r.want;
}

struct HeapRecords : gamefix::GameData {};

// The offset is cut to 16 bits and the segment stays: film 2900 gives 4080 + 23 x 2900 = 70780,
// which becomes 5244 (147Ch) in segment 5000h.
TEST_F(HeapRecords, HeapTablesWrapInsideTheirSegment) {
  dg_set_dword(ds::films_ptr, 0x50000FF0);
  EXPECT_EQ(rec_film(1), 0x50001007u);
  EXPECT_EQ(rec_film(2900), uint32_t(0x5000) << 16 | uint16_t(0x0FF0 + 23 * 2900));
  dg_set_dword(ds::series_ptr, 0x60000000);
  EXPECT_EQ(rec_series(7), 0x60000000u + 7 * 57);
}

}  // namespace
