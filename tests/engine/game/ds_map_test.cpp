// Places of the data segment that other code computes from the map: checked at compile time.
#include <gtest/gtest.h>

#include "game/ds_map.h"
#include "game/records.h"
#include "data_fixture.h"

namespace {

// The last ad of the data segment and the first day schedule.
static_assert(ds::ads.at(50) == 0x43FF && ds::ads.at(51) == ds::day_schedule.off);
// Station 3's records end where the next table begins.
static_assert(ds::day_schedule.at(3) + ds::day_schedule.width - 1 == 0x457E);
static_assert(ds::contract_slot.at(3) + ds::contract_slot.width - 1 == 0x1C87);
static_assert(ds::news_inbox.end() - 1 == 0x4EDE && ds::news_slots.end() - 1 == 0x3F4A);
static_assert(ds::news_agency_list.end() - 1 == 0x3932 && ds::news_nodes.end() - 1 == 0x36DA);
static_assert(ds::news_templates.end() - 1 == 0x3D6A);
// 1-based tables: lot 10 is the last in the segment, offer slot 1 is past the base.
static_assert(ds::auction_lot.at(10) == 0x1B67 && ds::ad_offer.at(1) == 0x19A7);
static_assert(ds::dealer_shelf.at(1) == 0x336 && ds::door_index.at(1) == 0x8A60);
static_assert(ds::quaddle_points.at(1) == 0xD2C && ds::quaddle_shapes.at(1) == 0x39C);
// Aliases name the same bytes.
static_assert(ds::door_reached.off == ds::building_message.off && ds::world_idle.off == 0x12C);
static_assert(ds::figure_controller == 26 && ds::figure_step == 26);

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
  struct row {
    uint32_t got, want;
  } rows[] = {
      {rec_ad(50), 0x3B8443FFu},  {rec_ad(51), 0xE8000000u}, {rec_ad(52), rec_far(0xE800, 24 * 52 - 1224)},
      {rec_lot(10), 0x3B841B67u}, {rec_lot(11), 0xEE300000u}, {rec_lot(20), rec_far(0xEE30, 9 * 20 - 99)},
      {rec_ad_offer(11), 0xEE000000u}, {rec_ad_offer(12), rec_far(0xEE00, 7 * 12 - 77)},
      {rec_dealer_offer(10), rec_far(DGROUP_SEG, 0x19ED + 80)}, {rec_dealer_offer(17), rec_far(0xEE10, 8 * 17 - 88)},
      {rec_shelf(1), rec_far(DGROUP_SEG, 0x336)}, {rec_shelf(11), 0xEE200000u},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << std::hex << r.want;
}

struct HeapRecords : gamefix::GameData {};

TEST_F(HeapRecords, HeapTablesWrapInsideTheirSegment) {
  gamefix::put32(ds::films_ptr, 0x50000FF0);
  EXPECT_EQ(rec_film(1), 0x50001007u);
  EXPECT_EQ(rec_film(2900), uint32_t(0x5000) << 16 | uint16_t(0x0FF0 + 23 * 2900));
  gamefix::put32(ds::series_ptr, 0x60000000);
  EXPECT_EQ(rec_series(7), 0x60000000u + 7 * 57);
}

}  // namespace
