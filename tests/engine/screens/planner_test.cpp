// The programme planner: box styles by hour, minute and night, programme boxes over their hours,
// hour labels, titles, the ad cells' spot counts, the message marker; the title functions; the
// archive and contract popups.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/strings.h"
#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

int16_t hour = 1, round55 = 1, next_episode = 3;
std::vector<std::vector<uint16_t>> spot_asks, episode_asks;

void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}
void round55_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(round55); });
}
// The answer 42 matches none of the counts the tests expect from the planner's own reckoning, so a
// cell showing it must have asked here.
void ad_spot_standin() {
  stub_run<"ww", 16>(+[](uint16_t o, uint16_t s) -> uint16_t {
    spot_asks.push_back({o, s});
    return 42;
  });
}
// Asked with station, series and slot: a booking of 1004 in slot 5 arrives as {1, 4, 5}, the 1000
// already taken off.
void episode_at_standin() {
  stub_run<"www", 16>(+[](uint16_t p, uint16_t q, uint16_t s) -> uint16_t {
    episode_asks.push_back({p, q, s});
    return uint16_t(next_episode);
  });
}

constexpr uint16_t kP = 1;

struct PlannerFix : RoomScreens {
  // The base SetUp has to run first: it points films_ptr and series_ptr at kFilms and kSeries,
  // where the records below are written, and prepares the screen and the font.
  void SetUp() override {
    RoomScreens::SetUp();
    // Namespace variables outlive a test, so without this reset the last hour set and the logged
    // calls would leak into the next one. Hour 1 with minute 10 below is 18:10.
    hour = 1, round55 = 1, next_episode = 3;
    spot_asks.clear(), episode_asks.clear();
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::clock_hour_round55.seg, rt::clock_hour_round55.off, round55_standin, 1);
    native_plant(rt::ad_spot_number.seg, rt::ad_spot_number.off, ad_spot_standin, 1);
    native_plant(rt::series_episode_at.seg, rt::series_episode_at.off, episode_at_standin, 1);
    // The tests' bookings follow these lengths: film 5 takes its slot and two more marked 9999,
    // series 4 with its two blocks takes its slot and one more.
    film(5, 3), film(6, 1);
    wb(kSeries, uint16_t(sizeof(ds::series_rec) * 4 + offsetof(ds::series_rec, blocks)), 2);
    cache(ds::film_text_cache.at(0), 5, {"FILM"});
    cache(ds::film_text_cache.at(1), 6, {"SIX"});
    // Episode n's text is entry n + 1, behind the title at 0 and the description at 1: episode 2
    // is entry 3, EPTWO. Episode 1 is left empty.
    cache(ds::series_text_cache.at(0), 4, {"SER", "", "", "EPTWO", "EPTHREE"});  // title, description, episodes
    ad(3, "ADCO", 6), ad(7, "BRAND", 4);
    // A genre's name is text 26 plus the genre, so 28 serves genre 2 and 37 serves row 11, the
    // series row.
    texts({{284, "Z#s"}, {92, "NONE"}, {93, "S#s"}, {95, "KON"}, {26 + 2, "DRAMA"}, {37, "SERIAL"}});
    dg_set_word(ds::room_owner, kP), dg_set_word(ds::current_player, kP);
    dg_set_word(ds::planner_day_offset, 0);
    dg_set_word(ds::game_minute, 10), dg_set_word(ds::day_end_active, 0);
  }
  static void film(uint16_t f, int8_t blocks) {
    wb(kFilms, uint16_t(sizeof(ds::film_rec) * f + offsetof(ds::film_rec, blocks)), uint8_t(blocks));
  }
  static void ad(uint16_t a, const char* name, uint8_t spots) {
    dg_set_far(ds::ads.at(a), heap_text(name));
    dg_set_byte(uint16_t(ds::ads.at(a) + offsetof(ds::ad_rec, spots)), spots);
  }
  // Each schedule row is an array of words indexed by slot, hence 2 * s. Slots 1 to 7 are today's
  // hours from 18:00 to 00:00; with a day offset of 7, row r shows slot r + 7.
  static void slot(size_t row, int s, int v) {
    dg_set_word(uint16_t(ds::day_schedule.at(kP) + row + 2 * s), uint16_t(v));
  }
  static void programme(int s, int v) { slot(offsetof(ds::day_schedule_rec, programme), s, v); }
  static void ad_row(int s, int v) { slot(offsetof(ds::day_schedule_rec, ad), s, v); }
  // An entry takes 7 bytes and starts with the ad's number; i counts from 0. The contract count is
  // not touched here, so a test that depends on it must set it too.
  static void contract(int i, uint16_t ad, uint8_t sent) {
    const uint16_t at = uint16_t(ds::contract_slot.at(kP) + 7 * i);
    dg_set_word(at, ad);
    dg_set_byte(uint16_t(at + offsetof(ds::contract_rec, spots_aired)), sent);
  }
};

using PlannerScreen = PlannerFix;

// The expected styles are two choices added up: 1 for nothing booked and 2 for time gone by, so an
// empty past box is 3. Hour, programme and ad of one row turn grey at different minutes, which is
// why row 2 is tried at 3, 30 and 56.
TEST_F(PlannerScreen, GridStylesByHourMinuteAndNight) {
  programme(2, 5), programme(3, 9999), programme(4, 9999);  // a three-hour film from 19:00
  programme(5, 6);
  ad_row(2, 3), ad_row(5, 3);
  struct {
    int offset, h, minute, night;
    int hour1, prog1, ad1, hour2, prog2, ad2, prog5, prog6;
  } cases[] = {
      {0, 2, 30, 0, 2, 3, 3, 2, 2, 0, 0, 1},  // 19:30
      {0, 2, 56, 0, 2, 3, 3, 2, 2, 2, 0, 1},  // 19:56: row 2's ad has gone out
      {0, 2, 3, 0, 2, 3, 3, 2, 0, 0, 0, 1},   // 19:03: row 2's programme not yet begun
      {0, 2, 3, 1, 2, 3, 3, 2, 2, 0, 2, 3},   // the night word greys every programme
      {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},   // hour 0: before the evening
      {7, 5, 30, 1, 0, 1, 1, 0, 1, 1, 1, 1},  // tomorrow greys nothing (its slots are empty)
  };
  for (const auto& c : cases) {
    dg_set_word(ds::planner_day_offset, uint16_t(c.offset));
    hour = int16_t(c.h);
    dg_set_word(ds::game_minute, uint16_t(c.minute)), dg_set_word(ds::day_end_active, uint16_t(c.night));
    // Without the clearing, a box that is no longer drawn would keep the last case's style. On
    // 0xEE style_at gives -1, as 0xEE - 0x10 - 40 = 182 is no multiple of 9.
    bitmap(kScreen, 40, 200, 0xEE);
    ui_draw_planner_grid(kP);
    // Row r's boxes start at y 16r - 12, with the hour at x 40, the programme at 72 and the ad at
    // 216; y 68 and 84 are thus rows 5 and 6.
    const std::vector<int> got{style_at(40, 4),  style_at(72, 4),  style_at(216, 4), style_at(40, 20),
                               style_at(72, 20), style_at(216, 20), style_at(72, 68), style_at(72, 84)};
    const std::vector<int> want{c.hour1, c.prog1, c.ad1, c.hour2, c.prog2, c.ad2, c.prog5, c.prog6};
    EXPECT_EQ(got, want) << "offset " << c.offset << " hour " << c.h << ":" << c.minute << " night " << c.night;
  }
  // Today: the film's box runs from y 20 to 68 as one box; rows 3 and 4 draw no programme box.
  dg_set_word(ds::planner_day_offset, 0);
  hour = 1, dg_set_word(ds::day_end_active, 0);
  bitmap(kScreen, 40, 200, 0xEE);
  ui_draw_planner_grid(kP);
  // Tiles are 2 pixels high, so a box from 20 up to 68 has its last tile at 66. The column read is
  // 73 because a tile's top-left pixel is transparent.
  EXPECT_EQ(screen(73, 66), kBankBase + kStyleFirst + 6) << "the box's bottom-left tile";
  EXPECT_EQ(screen(73, 36), kBankBase + kStyleFirst + 3) << "its left side, no corner at row 3";
  EXPECT_EQ(screen(73, 52), kBankBase + kStyleFirst + 3);
  EXPECT_EQ(style_at(40, 36), 0) << "the hour boxes are drawn for every row";
}

// A plain ad number counts on from the contract's sent spots: ad 3 with 2 sent reads 3, 4 and 5 of
// 6 down the rows. Thousands in front change the cell: 3007 is ad 7 with its count from
// ad_spot_number, 1007 shows dashes, and 2003 puts ad 3's name into text 284.
TEST_F(PlannerScreen, RowsLabelsTitlesAndAdCells) {
  cells_on_marked();
  // 18:10: nothing broadcast yet; ad 3 booked in rows 2, 4 and 6, two of its spots already sent.
  programme(2, 5), programme(3, 9999), programme(4, 9999);
  programme(5, 1004), programme(6, 9999), programme(7, 8000);
  ad_row(2, 3), ad_row(4, 3), ad_row(6, 3);
  ad_row(1, 3007), ad_row(5, 1007), ad_row(7, 2003);
  dg_set_word(ds::contract_count.at(kP), 2);
  contract(0, 7, 1), contract(1, 3, 2);
  ui_draw_planner_rows(kP);
  // Text line k of row r: the first lies one pixel below the box's top edge and the second 7
  // further down, so row 5 has them at y 69 and 76.
  auto line = [](int x0, int x1, int r, int k) { return row_glyphs(x0, x1, 16 * r - 11 + 7 * k); };
  EXPECT_EQ(line(42, 71, 1, 0), glyphs("18:00"));
  EXPECT_EQ(line(42, 71, 6, 0), glyphs("23:00"));
  EXPECT_EQ(line(42, 71, 7, 0), glyphs("00:00"));
  EXPECT_EQ(line(74, 215, 2, 0), glyphs("FILM"));
  EXPECT_TRUE(line(74, 215, 3, 0).empty()) << "the film's later hours have no title";
  EXPECT_EQ(line(74, 215, 5, 0), glyphs("SER:"));
  EXPECT_EQ(line(74, 215, 5, 1), glyphs("3:EPTHREE")) << "the episode series_episode_at gives";
  EXPECT_EQ(episode_asks, (std::vector<std::vector<uint16_t>>{{kP, 4, 5}}));
  EXPECT_EQ(line(74, 215, 7, 0), glyphs("Fehler aufgetreten!"));
  EXPECT_EQ(line(218, 282, 2, 1), glyphs("3/6"));
  EXPECT_EQ(line(218, 282, 4, 1), glyphs("4/6"));
  EXPECT_EQ(line(218, 282, 6, 1), glyphs("5/6"));
  EXPECT_EQ(line(218, 282, 2, 0), glyphs("ADCO"));
  EXPECT_EQ(line(218, 282, 1, 0), glyphs("BRAND"));
  EXPECT_EQ(line(218, 282, 1, 1), glyphs("42/4")) << "a counted spot: ad_spot_number";
  // Row 1 alone may ask; the plain bookings in rows 2, 4 and 6 are counted without the routine.
  EXPECT_EQ(spot_asks, (std::vector<std::vector<uint16_t>>{{kP, 1}}));
  EXPECT_EQ(line(218, 282, 5, 1), glyphs("---"));
  EXPECT_EQ(line(218, 282, 7, 0), glyphs("ZADCO")) << "game text 284 with the advertiser";
  EXPECT_TRUE(line(218, 282, 3, 0).empty());
  EXPECT_EQ(dg_word(ds::font_selector), 0);
  expect_screen_goldens("screens_planner_rows");

  // Hour 2 counted: the count starts there; a contract gone from the list counts from the ad's total.
  round55 = 2;
  // A count of 1 cuts off the entry for ad 3 at index 1, though its bytes are still there. The
  // base is then the ad's 6 spots instead of the 2 sent, so row 2 reads 6 + 1.
  dg_set_word(ds::contract_count.at(kP), 1);
  bitmap(kScreen, 40, 200, 0xEE);
  ui_draw_planner_rows(kP);
  EXPECT_EQ(line(218, 282, 2, 1), glyphs("7/6"));
  EXPECT_EQ(line(218, 282, 4, 1), glyphs("8/6"));
  // Starting at hour 5 leaves out rows 2 and 4, so row 6 becomes the first spot counted: 7, where
  // a start at hour 2 would give 9.
  round55 = 5;
  bitmap(kScreen, 40, 200, 0xEE);
  ui_draw_planner_rows(kP);
  EXPECT_EQ(line(218, 282, 6, 1), glyphs("7/6"));
}

TEST_F(PlannerScreen, WholeScreenTodayAndTomorrow) {
  cells_on_marked();
  programme(2, 5), programme(3, 9999), programme(4, 9999);
  // Slot 9 lies outside today's seven rows; it is booked now for the second half, where the offset
  // of 7 brings it to row 2.
  programme(9, 6), ad_row(9, 3);
  dg_set_byte(ds::msg_count, 1);
  hour = 2, dg_set_word(ds::game_minute, 30);
  ui_draw_planner(kP);
  EXPECT_EQ(screen(297, 93), kBankBase + 88) << "the message marker on the own station's planner";
  // Entry 11 is the selected look and entry 10 the plain one; the lower of the two takes entry 11
  // once the offset is 7.
  EXPECT_EQ(screen(13, 12), kBankBase + 11) << "today selected";
  EXPECT_EQ(screen(13, 30), kBankBase + 10);
  EXPECT_EQ(screen(13, 93), kBankBase + 33);
  EXPECT_EQ(screen(297, 8), kBankBase + 1) << "side column";
  EXPECT_EQ(screen(297, 93), kBankBase + 88);
  EXPECT_EQ(dg_word(ds::font_selector), 0);
  expect_screen_goldens("screens_planner_today");

  dg_set_word(ds::planner_day_offset, 7);
  // Only the owner word changes. The argument stays kP, so the rows still come from that station's
  // schedule.
  dg_set_word(ds::room_owner, 2);
  bitmap(kScreen, 40, 200, 0xEE);
  ui_draw_planner(kP);
  EXPECT_NE(screen(297, 93), kBankBase + 88) << "no marker on another station's planner";
  EXPECT_EQ(screen(13, 30), kBankBase + 11) << "tomorrow selected";
  EXPECT_EQ(row_glyphs(42, 71, 16 - 11), glyphs("18:00")) << "tomorrow's rows are labelled alike";
  EXPECT_EQ(row_glyphs(74, 215, 32 - 11), glyphs("SIX")) << "slot 9 in row 2";
  // Today, at hour 2 and minute 30, this hour box would be style 2; tomorrow has no hours gone by.
  EXPECT_EQ(style_at(40, 20), 0);
  expect_screen_goldens("screens_planner_tomorrow");
}

using PlannerTitles = PlannerFix;

TEST_F(PlannerTitles, SlotProgrammeAndArchiveTitles) {
  struct {
    int programme, episode;
    const char* want;
  } cases[] = {{0, 0, ""},
               {9999, 0, ""},
               {5, 0, "FILM"},
               {1004, 2, "SER:~2:EPTWO"},
               {1004, 0, "SER:~3:EPTHREE"},
               {2000, 0, "Fehler aufgetreten!"},
               {-4, 0, "Fehler aufgetreten!"}};
  for (const auto& c : cases) {
    programme(3, c.programme);
    slot(offsetof(ds::day_schedule_rec, episode), 3, c.episode);
    EXPECT_EQ(str(sched_slot_title(3, kP)), c.want) << c.programme;
  }
  EXPECT_EQ(str(program_title(0)), "NONE");
  EXPECT_EQ(str(program_title(6)), "SIX");
  EXPECT_EQ(str(program_title(1004)), "SSER") << "game text 93 with the series title";
  const uint16_t list = ds::library_lists.at(kP);
  // The list has 8 bytes, four words, for each genre row, with entries counted from 0: this is
  // entry 1 of row 11. It holds the bare series number 4, not 1004 as the schedule would.
  dg_set_word(uint16_t(list + 8 * 11 + 2), 4);
  dg_set_word(uint16_t(list + 8 * 2), 6);
  EXPECT_EQ(str(library_item_title(11, 1, kP)), "SSER") << "the series row adds 1000";
  EXPECT_EQ(str(library_item_title(2, 0, kP)), "SIX");
}

using PlannerPopups = PlannerFix;

// Mode 0 opens the popup at a position in cells of 8 pixels, mode 1 closes it. Place i has its box
// at y + 10i + 8 and its title 2 pixels lower.
TEST_F(PlannerPopups, ArchivePopupListsTheGenreAndCloses) {
  cells_on_marked();
  const uint16_t list = ds::library_lists.at(kP);
  dg_set_word(uint16_t(list + 8 * 2), 5), dg_set_word(uint16_t(list + 8 * 2 + 2), 6), dg_set_word(uint16_t(list + 8 * 2 + 4), 5);
  // The count bytes, one for each genre row, follow the twelve rows of 8 bytes, hence 96 plus the
  // genre.
  dg_set_byte(uint16_t(list + 96 + 2), 3);
  dg_set_word(ds::archive_genre_shown, 2);
  const int x = 8 * 19, y = 8 * 8;
  ui_library_genre_popup(19, 8, 0, kP);
  const uint16_t slot = dg_word(ds::archive_popup_slot);
  EXPECT_GE(slot, 1);
  EXPECT_EQ(row_glyphs(x, x + 160, y + 1), glyphs("DRAMA:"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(style_at(x + 4, y + 10 * i + 8), 0) << i;
  EXPECT_EQ(row_glyphs(x + 5, x + 150, y + 10), glyphs("FILM"));
  EXPECT_EQ(row_glyphs(x + 5, x + 150, y + 20), glyphs("SIX"));
  EXPECT_EQ(style_at(x + 4, y + 38), -1) << "the fourth place stays the popup's background";
  EXPECT_EQ(dg_word(ds::font_selector), 0);
  EXPECT_EQ(presents, 0) << "the caller presents";
  expect_screen_goldens("screens_planner_archive_popup");

  ui_library_genre_popup(19, 8, 1, kP);
  EXPECT_EQ(screen(x + 5, y + 10), 0xEE) << "the screen under the popup is back";
  EXPECT_EQ(presents, 1);

  // The series row through game text 93; an entry 0 ends the list whatever the count says.
  dg_set_word(uint16_t(list + 8 * 11), 4);
  dg_set_byte(uint16_t(list + 96 + 11), 4);
  dg_set_word(ds::archive_genre_shown, 11);
  ui_library_genre_popup(19, 8, 0, kP);
  EXPECT_EQ(row_glyphs(x, x + 160, y + 1), glyphs("SERIAL:"));
  EXPECT_EQ(row_glyphs(x + 5, x + 150, y + 10), glyphs("SSER"));
  EXPECT_EQ(style_at(x + 4, y + 18), -1);
  ui_library_genre_popup(19, 8, 1, kP);
  // The popup was closed just before, so anything mode 2 drew would stand out against the restored
  // 0xEE.
  ui_library_genre_popup(19, 8, 2, kP);
  EXPECT_EQ(screen(x + 5, y + 10), 0xEE) << "another mode draws nothing";
}

// Boxes lie 10 pixels apart from y + 10, which puts the tenth at y + 100. Contracts keep their own
// places and are not moved up: with index 1 empty, BRAND stays third and the gap is drawn in style
// 1.
TEST_F(PlannerPopups, ContractPopupShowsTenSlots) {
  cells_on_marked();
  contract(0, 3, 0), contract(2, 7, 0);
  const int x = 8 * 22, y = 8 * 1;
  ui_contract_popup(22, 1, 0, kP);
  EXPECT_GE(dg_word(ds::contract_popup_slot), 1);
  EXPECT_EQ(row_glyphs(x, x + 136, y + 1), glyphs("KON"));
  EXPECT_EQ(style_at(x + 4, y + 10), 0);
  EXPECT_EQ(style_at(x + 4, y + 20), 1) << "the empty slot between";
  EXPECT_EQ(style_at(x + 4, y + 30), 0);
  EXPECT_EQ(style_at(x + 4, y + 100), 1);
  EXPECT_EQ(row_glyphs(x + 5, x + 130, y + 11), glyphs("ADCO"));
  EXPECT_EQ(row_glyphs(x + 5, x + 130, y + 31), glyphs("BRAND"));
  EXPECT_TRUE(row_glyphs(x + 5, x + 130, y + 21).empty());
  expect_screen_goldens("screens_planner_contract_popup");
  ui_contract_popup(22, 1, 1, kP);
  EXPECT_EQ(screen(x + 5, y + 11), 0xEE);
  EXPECT_EQ(presents, 1);
}

}  // namespace
