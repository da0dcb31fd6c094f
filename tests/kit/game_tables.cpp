// The game's initialised tables in the test game's data image, at their places of the data-segment
// map: the values the start image holds before any resource is read.
#include <array>
#include <initializer_list>
#include <utility>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

using Cells = std::initializer_list<std::pair<int, int>>;  // (column, row) in the 4 x 4 box

struct Piece {
  uint8_t colour;
  std::array<Cells, 4> rot;
};

// The falling-blocks pieces 1 to 7, rotations 0 to 3.
const Piece kPieces[7] = {
    {1, {{{{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
          {{1, 1}, {1, 2}, {2, 1}, {2, 2}}}}},
    {2, {{{{1, 1}, {1, 2}, {2, 0}, {2, 1}}, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}, {{1, 1}, {1, 2}, {2, 0}, {2, 1}},
          {{0, 1}, {1, 1}, {1, 2}, {2, 2}}}}},
    {2, {{{{1, 0}, {1, 1}, {2, 1}, {2, 2}}, {{0, 2}, {1, 1}, {1, 2}, {2, 1}}, {{1, 0}, {1, 1}, {2, 1}, {2, 2}},
          {{0, 2}, {1, 1}, {1, 2}, {2, 1}}}}},
    {3, {{{{1, 1}, {2, 0}, {2, 1}, {2, 2}}, {{1, 1}, {2, 1}, {2, 2}, {3, 1}}, {{2, 0}, {2, 1}, {2, 2}, {3, 1}},
          {{1, 1}, {2, 0}, {2, 1}, {3, 1}}}}},
    {4, {{{{1, 0}, {2, 0}, {2, 1}, {2, 2}}, {{1, 1}, {1, 2}, {2, 1}, {3, 1}}, {{2, 0}, {2, 1}, {2, 2}, {3, 2}},
          {{1, 1}, {2, 1}, {3, 0}, {3, 1}}}}},
    {4, {{{{1, 2}, {2, 0}, {2, 1}, {2, 2}}, {{1, 1}, {2, 1}, {3, 1}, {3, 2}}, {{2, 0}, {2, 1}, {2, 2}, {3, 0}},
          {{1, 0}, {1, 1}, {2, 1}, {3, 1}}}}},
    {5, {{{{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
          {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}},
};

}  // namespace

void put_game_tables(DataImage& d) {
  d.set_u8(ds::computer_stations.at(0), 2);
  d.set_u8(ds::computer_stations.at(1), 3);
  const uint32_t min_audience[10] = {0, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 25000000, 50000000, 100000000};
  for (int i = 0; i < 10; ++i) d.set_u32(ds::ad_class_min_audience.at(i), min_audience[i]);
  d.set_u16(ds::status_minute_shown, 0xFFFF);
  d.set_u16(ds::room_minute_seen, 0xFFFF);
  const uint8_t points[7] = {10, 8, 8, 6, 6, 6, 4};
  for (int p = 1; p <= 7; ++p) {
    d.set_u8(ds::quaddle_points.at(p), points[p - 1]);
    const Piece& piece = kPieces[p - 1];
    for (int r = 0; r < 4; ++r)
      for (auto [col, row] : piece.rot[r]) d.set_u8(ds::quaddle_shapes.at(p) + 16 * r + 4 * col + row, piece.colour);
  }
  const uint8_t limits[6] = {15, 30, 40, 50, 60, 100};
  for (int i = 0; i < 6; ++i) {
    d.set_u8(ds::news_class_limits.at(i), limits[i]);
    d.set_u8(ds::news_class_limits_2.at(i), limits[i]);
  }
  const uint16_t prices[6] = {1000, 2000, 3000, 4000, 6000, 8000};
  for (int i = 0; i < 6; ++i) d.set_u16(ds::news_price_table.at(i), prices[i]);
  d.set_u16(ds::elevator_speed, 3);
  // The audience model: the disc a ground transmitter covers (cells lo..hi of 16 per row, both
  // bits of a cell set), the class values in their three copies, the transmitter price steps.
  const uint8_t disc[16][2] = {{5, 10}, {3, 12}, {2, 13}, {1, 14}, {1, 14}, {0, 15}, {0, 15}, {0, 15},
                               {0, 15}, {0, 15}, {0, 15}, {1, 14}, {1, 14}, {2, 13}, {3, 12}, {5, 10}};
  for (int r = 0; r < 16; ++r) {
    uint32_t bits = 0;
    for (int c = disc[r][0]; c <= disc[r][1]; ++c) bits |= 3u << (2 * (c & 7)) << (c < 8 ? 0 : 16);
    d.set_u32(ds::coverage_stamp_mask.at(r), bits);
  }
  const uint16_t classes[4] = {0, 1, 10, 100};
  for (int k = 0; k < 4; ++k) {
    d.set_u16(ds::population_per_class.at(k), classes[k]);
    d.set_u16(ds::population_per_class_2.at(k), classes[k]);
    d.set_u16(ds::population_per_class_3.at(k), classes[k]);
  }
  const uint32_t steps[4] = {50000, 100000, 250000, 500000};
  for (int k = 0; k < 4; ++k) d.set_u32(ds::tx_price_steps.at(k), steps[k]);
  // The news agencies' image levels, the award's image bonus per category, the millions templates.
  const uint16_t levels[3] = {5, 10, 15};
  for (int j = 0; j < 3; ++j) d.set_u16(ds::agency_min_image.at(j), levels[j]);
  const uint16_t bonus[4] = {2, 3, 4, 5};
  for (int c = 1; c <= 4; ++c) d.set_u16(ds::rudar_image_bonus.at(c), bonus[c - 1]);
  const char tenths[] = "#d,#d", hundredths[] = "#d,#+02d";
  for (size_t i = 0; i < sizeof tenths; ++i) d.set_u8(ds::millions_tenths.at(int(i)), uint8_t(tenths[i]));
  for (size_t i = 0; i < sizeof hundredths; ++i) d.set_u8(ds::millions_hundredths.at(int(i)), uint8_t(hundredths[i]));
  const char not_set[] = "<not set>";
  d.set_bytes(ds::actor_not_set, std::span(reinterpret_cast<const uint8_t*>(not_set), sizeof not_set));
  // The status line's time.
  const char time_template[] = "#02d:#02d";
  d.set_bytes(ds::status_time_template, std::span(reinterpret_cast<const uint8_t*>(time_template), sizeof time_template));
  // The screens' start values: the arrow keys' first step, the money line's template and the blank
  // viewers line.
  d.set_u16(ds::key_step, 2);
  const uint8_t money[5] = {'#', '_', '6', 'l', 0};
  d.set_bytes(ds::money_template, money);
  const uint8_t blank[2] = {' ', 0};
  d.set_bytes(ds::blank_text, blank);
  // The channel status window's templates.
  const std::pair<uint16_t, const char*> templates[] = {
      {ds::status_part_film, " "},
      {ds::status_film_tpl, "#s~#s#s"},
      {ds::status_part_series, " "},
      {ds::status_series_tpl, "#s~#s~#d.#s#s"},
      {ds::status_unknown_spots, "???"},
      {ds::status_viewers_tpl, "**** #5s ***** (#_2d%) ****"},
      {ds::status_viewers_tpl_small, "**** #6s **** (#_2d%) ****"},
  };
  for (const auto& [at, text] : templates)
    for (size_t i = 0; i == 0 || text[i - 1]; ++i) d.set_u8(at + i, uint8_t(text[i]));
  put_room_screen_tables(d);
  // The computer players' base shares of budget accounts 1..6.
  const uint8_t shares[6] = {5, 28, 14, 18, 35, 0};
  for (int k = 1; k <= 6; ++k) d.set_u8(ds::ai_base_share.at(k), shares[k - 1]);
  // Their offers for a transmitter the human sells: per cent of its price, drawn 1..4.
  const uint8_t bids[4] = {15, 30, 40, 45};
  for (int k = 1; k <= 4; ++k) d.set_u8(ds::ai_bid_share.at(k), bids[k - 1]);
  put_room_tables(d);
  put_trade_tables(d);
  put_room_tables_a(d);
  put_loop_tables(d);
}

void add_game_tables(TestGame& g) { put_game_tables(g.data); }

}  // namespace kit
