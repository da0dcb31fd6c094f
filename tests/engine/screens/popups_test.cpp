// The auction board (places, pending bids, single-lot redraw, the option's shift) and the series
// information popup (episode lines, bands, facts, close).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/records.h"
#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

std::vector<uint16_t> increments;
void increment_standin() {
  stub_run<"w", 32>(+[](uint16_t g) -> uint32_t {
    increments.push_back(g);
    return 5000;
  });
}
// The defaulted comparison lets a whole list of calls be checked at once, order included.
struct BandCall {
  uint16_t x, y, w, h, colour;
  bool operator==(const BandCall&) const = default;
};
std::vector<BandCall> bands;
void band_standin() {
  stub_run<"wwwww", 0>(+[](uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t c) { bands.push_back({x, y, w, h, c}); });
}

struct AuctionFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    increments.clear();
    native_plant(rt::auction_increment.seg, rt::auction_increment.off, increment_standin, 1);
    dg_set_far(ds::lot_marker_bank, bank(0x5000, 13, 1, 8, 0x90));
    cache(ds::film_text_cache.at(0), 5, {"FILM"});
    cache(ds::series_text_cache.at(0), 4, {"SER"});
    const char* names[] = {"P0", "P1", "P2", "P3"};
    for (int p = 0; p <= 3; ++p)
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, second_name)), heap_text(names[p]));
    dg_set_word(ds::current_player, 3);
    lot(1, 5, 20000, 2);
    lot(5, 1004, 30000, int8_t(1 - 100));  // station 3's pending bid over station 1's
  }
  // The record as the game reads it: programme at 0, the bid as low and high word at 2 and 4, the
  // bidder's byte at 6. A bid of 50000 still fits the low word, as that is unsigned.
  static void lot(int g, int16_t id, int32_t bid, int8_t bidder) {
    const uint32_t l = rec_lot(uint16_t(g));
    far_set_word(l, 0, uint16_t(id));
    far_set_word(l, 2, uint16_t(bid)), far_set_word(l, 4, uint16_t(uint32_t(bid) >> 16));
    far_set_byte(l, 6, uint8_t(bidder));
  }
};

using AuctionBoard = AuctionFix;

// Places are 19 pixels apart from y 12, so lot 5 is at 12 + 4 * 19 = 88, with text at 89 and 97.
// The bid shown is the next one: 20000 + 5000 for lot 1. Lot 5's bidder byte is 1 - 100 = -99,
// which marks a pending bid, so it shows 30000 + 2 * 5000 and the current player's name.
TEST_F(AuctionBoard, PlacesBidsAndClose) {
  cells_on_marked();
  ui_draw_auction_board(0);
  EXPECT_GE(dg_word(ds::auction_popup_slot), 1);
  EXPECT_EQ(style_at(16, 8), 0) << "the board";
  EXPECT_EQ(style_at(20, 12), 0) << "lot 1";
  EXPECT_EQ(screen(22, 13), 0x90 + 13) << "its marker";
  EXPECT_EQ(row_glyphs(38, 150, 13), glyphs("FILM"));
  EXPECT_EQ(row_glyphs(38, 150, 21), glyphs("{{25000 P2"));
  EXPECT_EQ(style_at(20, 31), 1) << "lot 2 without programme";
  EXPECT_TRUE(row_glyphs(38, 150, 32).empty());
  EXPECT_EQ(row_glyphs(38, 150, 89), glyphs("SER"));
  EXPECT_EQ(row_glyphs(38, 150, 97), glyphs("{{40000 P3")) << "the pending bid: twice the increment, the own station";
  EXPECT_EQ(style_at(162, 12), 1) << "the second column at x 162";
  EXPECT_EQ(increments, (std::vector<uint16_t>{1, 5, 5}));
  EXPECT_EQ(presents, 0);
  expect_screen_goldens("screens_auction_board");

  // Mode 105 redraws lot 5's place alone; mode 100 nothing.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 320; ++x) wb(kScreen, uint16_t(8 + y * 320 + x), 0x77);
  // Untouched places are checked by raw pixel because style_at would take 0x77 for a box of style
  // 7: 0x77 - 0x10 - 40 = 63, or 7 * 9.
  ui_draw_auction_board(100);
  EXPECT_EQ(screen(21, 88), 0x77);
  ui_draw_auction_board(105);
  EXPECT_EQ(style_at(20, 88), 0);
  EXPECT_EQ(screen(21, 12), 0x77) << "no frame, no other place";
  EXPECT_EQ(screen(17, 8), 0x77);

  ui_draw_auction_board(1);
  EXPECT_EQ(presents, 1);
}

// With twelve lots the board moves 16 pixels left and gets a tab at its right edge; the tab turns
// to the second page (lots 11 and 12), and the board opens again on its first.
TEST_F(AuctionBoard, MoreLotsShiftTheBoardAndItsTabTurnsThePage) {
  // The rows are sized to the counts here, so this comes before lots 11 and 12 are written.
  // TearDown puts the earlier counts back.
  offer_counts(10, 10, 12);
  lot(11, 1004, 50000, 2), lot(12, 0, 0, 0);
  // The text on the tab: the page it leads to.
  const auto tab_text = [] {
    // Looks down the tab for the first pixel row with glyphs, so the test does not depend on the
    // digit's exact height; an empty result means no text was found.
    for (int y = 8; y <= 56; ++y)
      if (!row_glyphs(289, 303, y).empty()) return row_glyphs(289, 303, y);
    return std::vector<uint8_t>{};
  };
  ui_draw_auction_board(0);
  EXPECT_EQ(dg_word(uint16_t(ds::popup_x.at(dg_word(ds::auction_popup_slot)))), 0) << "the popup from cell 0";
  EXPECT_EQ(style_at(0, 8), 0);
  EXPECT_EQ(style_at(4, 12), 0) << "place 1 at x 4";
  EXPECT_EQ(row_glyphs(22, 130, 13), glyphs("FILM")) << "lot 1 on the first page";
  EXPECT_EQ(style_at(288, 8), 0) << "the tab";
  EXPECT_EQ(tab_text(), glyphs("2"));

  // The click is judged by the cursor's position, and (295, 30) lies on the tab, whose corner is
  // at (288, 8). Mode 2 then redraws the open board with the page just chosen.
  dg_set_word(ds::cursor_x, 295), dg_set_word(ds::cursor_y, 30);
  ASSERT_TRUE(scr_offers.auction_tab_click());
  ui_draw_auction_board(2);
  EXPECT_EQ(row_glyphs(22, 130, 13), glyphs("SER")) << "place 1 shows lot 11";
  EXPECT_EQ(style_at(4, 31), 1) << "lot 12 without programme";
  EXPECT_EQ(style_at(4, 50), -1) << "a place past the last lot is left as the board";
  EXPECT_EQ(tab_text(), glyphs("1"));

  ui_draw_auction_board(1);
  ui_draw_auction_board(0);
  EXPECT_EQ(row_glyphs(22, 130, 13), glyphs("FILM")) << "opened again on the first page";
}

struct SeriesFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    bands.clear();
    plant_standin(rt::ui_band.seg, rt::ui_band.off, band_standin);
    const uint16_t at = uint16_t(sizeof(ds::series_rec) * 4);
    wb(kSeries, uint16_t(at + offsetof(ds::series_rec, genre)), 2);
    wb(kSeries, uint16_t(at + offsetof(ds::series_rec, episodes)), 7);
    wb(kSeries, uint16_t(at + offsetof(ds::series_rec, blocks)), 1);
    wb(kSeries, uint16_t(at + offsetof(ds::series_rec, critics)), 20);
    wb(kSeries, uint16_t(at + offsetof(ds::series_rec, press)), 13);
    // Ten episode texts against a count of 7 in the record: the popup has to stop at the count,
    // not at the last text.
    cache(ds::series_text_cache.at(0), 4, {"SER", "DESC", "EA", "EB", "EC", "ED", "EE", "EF", "EG", "EH", "EI", "EJ"});
    texts({{294, "KOMEDIE"}, {361, "#d/#s/#d/#d"}});
    dg_set_word(ds::archive_series_shown, 4);
  }
};

using SeriesPopup = SeriesFix;

TEST_F(SeriesPopup, EpisodesBandsFactsAndClose) {
  cells_on_marked();
  ui_series_info(0);
  EXPECT_GE(dg_word(ds::series_popup_slot), 1);
  // x and widths are in cells of 8 pixels, y and heights in pixels. The bands leave no gap: 18 +
  // 19 cells make the heading's 37, and on the right 56 + 16 + 17 rows make the left band's 89.
  EXPECT_EQ(bands, (std::vector<BandCall>{{1, 11, 37, 9, 3},
                                          {1, 20, 18, 89, 1},
                                          {19, 20, 19, 56, 2},
                                          {19, 76, 19, 16, 1},
                                          {19, 92, 19, 17, 2}}));
  EXPECT_EQ(row_glyphs(12, 150, 12), glyphs("SER:"));
  EXPECT_EQ(row_glyphs(12, 150, 20), glyphs("{1.EA"));
  // Episode lines are 8 pixels apart from y 20, so the seventh is at 20 + 6 * 8 = 68 and an eighth
  // would be at 76.
  EXPECT_EQ(row_glyphs(12, 150, 68), glyphs("{7.EG"));
  EXPECT_TRUE(row_glyphs(12, 150, 76).empty()) << "episodes 8 to 10 are not listed";
  EXPECT_EQ(row_glyphs(156, 310, 20), glyphs("DESC"));
  EXPECT_EQ(row_glyphs(156, 310, 76), glyphs("1/KOMEDIE/80/52")) << "critics and press times four";
  // Unlike the auction board, this popup presents on opening, so the close brings the count to 2.
  EXPECT_EQ(presents, 1);
  expect_screen_goldens("screens_series_popup");
  ui_series_info(1);
  EXPECT_EQ(presents, 2);
  ui_series_info(1);
  EXPECT_EQ(presents, 2) << "a second close does nothing";
}

}  // namespace
