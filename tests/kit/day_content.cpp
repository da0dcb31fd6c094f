// The test game's content for the day cycle: the start trends, the news stories' kinds and the news
// templates in the start savegame, the live films, a news hour factor of 100 at most in every hour
// (a larger one wraps the news value's byte), actor pools of distinct actors, a class-3 block on the
// population map, and each station's transmitters.
#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

// Offsets of the data-segment blocks in the start savegame's image.
constexpr size_t kSaveTemplates = 33922, kSaveStories = 36826, kSaveTrends = 37173;

// The trends' genres with their factors (per cent above normal).
constexpr uint16_t kTrends[4][2] = {{3, 13}, {5, 15}, {1, 13}, {9, 10}};
// The kind (news category) of each story slot.
constexpr uint8_t kStoryKinds[7] = {1, 1, 2, 1, 3, 2, 1};

}  // namespace

void put_transmitter(Bytes& r, size_t p, size_t s, uint32_t price, uint32_t reach, uint16_t x, uint16_t y) {
  const size_t at = kSaveTransmitters + 462 * p + 14 * s;
  put_u32(r, at, price);
  put_u32(r, at + 4, reach);
  put_u16(r, at + 8, x);
  put_u16(r, at + 10, y);
}

void add_day_content(TestGame& g) {
  for (int i = 0; i < 4; ++i) {
    g.data.set_u16(ds::trend_table.at(i), kTrends[i][0]);
    g.data.set_u16(ds::trend_table.at(i) + 2, kTrends[i][1]);
  }
  Bytes& save = g.source1.res[43];
  for (size_t i = 0; i < 4; ++i) {
    put_u16(save, kSaveTrends + 4 * i, kTrends[i][0]);
    put_u16(save, kSaveTrends + 4 * i + 2, kTrends[i][1]);
  }
  // The templates as the content table has them, none in use; the stories all free.
  const Bytes& templates = g.source1.res[48];
  std::copy(templates.begin(), templates.end(), save.begin() + ptrdiff_t(kSaveTemplates));
  for (size_t i = 0; i < 7; ++i) save[kSaveStories + 21 * i + 20] = kStoryKinds[i];
  // Every station: a ground site for its start (slot 3) and a second one (slot 4); station 1 has
  // the west satellite too. The totals (slot 0) follow once the map is complete (add_tx_totals).
  for (size_t p = 1; p <= 3; ++p) {
    put_transmitter(save, p, 3, 40000, 1, uint16_t(20 + 40 * p), uint16_t(20 + 10 * p));
    put_transmitter(save, p, 4, 60000, 1, uint16_t(30 + 35 * p), uint16_t(60 + 5 * p));
  }
  put_transmitter(save, 1, 1, 200000, 1, 0, 0);
  // Films 29 and 138 are live shows (187 is one already), with the day and slot of their date in
  // the table and in the start savegame's film entries.
  Bytes& films = g.source1.res[201];
  for (size_t f : {29, 138}) {
    const uint16_t day = uint16_t(2 + f % 3), slot = uint16_t(1 + f % 5);
    films[23 * f] = 7;
    put_u16(films, 23 * f + 15, day);
    put_u16(films, 23 * f + 17, slot);
    put_u16(save, 18 * (f - 1) + 14, day);
    put_u16(save, 18 * (f - 1) + 16, slot);
  }
  // News hour factors 30..100.
  Bytes& init = g.source2.res[208];
  for (size_t h = 0; h < 8; ++h) init[h] = uint8_t(30 + 10 * h);
  // Actor pools 1..7 of 16 actors each (the block from byte 308): every actor a number of its own
  // and a fee, so that the day's fifteen offers find fifteen different actors; four skills of 10..69
  // and a portrait the shop's banks hold (1..15 in the first, 16 on as entry P - 15 of the fourth):
  // the shop draws the portrait of the actor it puts on the cursor.
  for (size_t c = 1; c <= 7; ++c)
    for (size_t k = 0; k < 16; ++k) {
      const size_t at = 308 + 192 * (c - 1) + 12 * k;
      put_u16(init, at, actor_number(c, k));
      put_u32(init, at + 2, uint32_t(5000 + 1000 * c + 100 * k));
      for (size_t s = 0; s < 4; ++s) init[at + 6 + s] = uint8_t(10 + (7 * c + 13 * k + 17 * s) % 60);
      put_u16(init, at + 10, uint16_t(actor_portrait(c, k)));
    }
  // The production shop's things 16..38, three levels each (from byte 1652, 16 bytes a thing from
  // thing 15): 1,000 a level and 100 a thing more.
  for (size_t u = 16; u <= 38; ++u)
    for (size_t o = 1; o <= 3; ++o) put_u32(init, 1652 + 16 * (u - 15) + 4 * o, uint32_t(1000 * o + 100 * (u - 16)));
}

void add_day_map(TestGame& g) {
  // A block of class-3 cells (both bits of every cell set) on the population map: 32 cells wide,
  // 16 rows.
  Bytes& map = g.source1.res[164];
  for (size_t y = 40; y < 56; ++y)
    for (size_t x = 10; x < 18; ++x) map[42 * y + x] = 0xFF;
}

}  // namespace kit
