// The channel status window's texts by minute, programme and ad word, its rank and viewers lines,
// the title fetch, the redraw rule, the money and day boxes, and the tooltip's window and bands.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/clock.h"
#include "screens_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

constexpr uint16_t kChannel = 2;
// Segments in the test's memory. The status bitmap starts at offset 0 of kStatus, its pixels 8
// bytes further on, after the header.
constexpr uint16_t kStatus = 0x5800, kFilms = 0x6000, kGlyphs = 0x4800;

int16_t hour = 0;
uint16_t millions_places = 0;
int shape_pushes = 0;
// One call of ui_band_to as it was made, the target's offset and segment joined into one far
// address. The defaulted comparison lets a test check a whole call at once.
struct Band {
  uint16_t col, y, w, h, colour;
  uint32_t target;
  bool operator==(const Band&) const = default;
};
std::vector<Band> bands;

// In each stub_run the string gives the arguments in order (w a word, l a long) and the number the
// width of the result in bits, 0 for none. Both must agree with the lambda's own signature.
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}
void pct_standin() {
  stub_run<"wl", 16>(+[](uint16_t, uint32_t) -> uint16_t { return 42; });
}
// Returns the same text for any number, so a test learns how the number was to be formatted from
// the places asked for, kept in millions_places.
void millions_standin() {
  stub_run<"lw", 32>(+[](uint32_t, uint16_t places) -> uint32_t {
    millions_places = places;
    return heap_text("M");
  });
}
void band_standin() {
  stub_run<"wwwwwww", 0>(+[](uint16_t col, uint16_t y, uint16_t w, uint16_t h, uint16_t colour, uint16_t off,
                             uint16_t seg) { bands.push_back({col, y, w, h, colour, far_make(seg, off)}); });
}
// Counts the pushes and hands out the count as the result: 1, then 2 and so on.
void shape_standin() {
  stub_run<"w", 16>(+[](uint16_t) -> uint16_t { return uint16_t(++shape_pushes); });
}
void money_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return 5000; });
}

struct Status : Screens {
  void SetUp() override {
    Screens::SetUp();
    bands.clear();
    // These live outside the fixture, so what one test recorded would otherwise still be there in
    // the next.
    millions_places = 0, shape_pushes = 0, hour = 3;
    // Recording stand-ins even where the rules' natives exist: the tests look at what is asked.
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::viewers_to_pct.seg, rt::viewers_to_pct.off, pct_standin, 1);
    native_plant(rt::format_millions.seg, rt::format_millions.off, millions_standin, 1);
    plant_standin(rt::ui_band_to.seg, rt::ui_band_to.off, band_standin);
    plant_standin(rt::cursor_shape_push.seg, rt::cursor_shape_push.off, shape_standin);
    // The money shown is the stand-in's, also now that money_available has landed.
    native_plant(rt::money_available.seg, rt::money_available.off, money_standin, 1);
    // Picture k is filled with colour 0x60 + k, so a pixel tells which glyph was drawn: 0x62 at a
    // frame's first corner, 0x64 at its last.
    bank(kGlyphs, 9, 1, 8, 0x60);
    dg_set_far(ds::frame_glyphs_1, far_make(kGlyphs, 2));
    dg_set_far(ds::frame_glyphs, far_make(kGlyphs, 2));
    dg_set_word(ds::tv_channel, kChannel);
    dg_set_far(uint16_t(ds::player_record.at(kChannel) + offsetof(ds::player_rec, second_name)), heap_text("CHANNEL"));
    viewers(500000);
    // Game texts by their first letter: genres G, fixed texts D (404), E (405), H#d (406), S#d/#d
    // (407), U (408), V#d/#d (409), L (410), R (411), X (419).
    const std::pair<int, const char*> texts[] = {{26 + 3, "G"}, {292 + 2, "Q"}, {404, "D"},   {405, "E"},
                                                 {406, "H#d"},  {407, "S#d/#d"}, {408, "U"}, {409, "V#d/#d"},
                                                 {410, "L"},    {411, "R"},      {419, "X"}, {81, "N#d"},
                                                 {398, "#l/#l"}};
    for (const auto& [n, t] : texts) dg_set_far(ds::game_texts.at(n), heap_text(t));
    // Film 7: genre 3, two hours, age-rated; film 8: one hour.
    dg_set_far(ds::films_ptr, far_make(kFilms, 0));
    film(7, 3, 2, 8);
    film(8, 3, 1, 0);
    const char* title = "T";
    // Two bytes: the letter and its closing zero. The tests that call the drawing directly get
    // their title from here.
    for (int i = 0; i < 2; ++i) dg_set_byte(uint16_t(ds::programme_title + i), uint8_t(title[i]));
    // 17 cells of 8 pixels make the 136 columns that stars() scans.
    bitmap(kStatus, 17, 56, 0);
  }
  // Fills only the three fields named here; the rest of the film's record stays as the memory had
  // it. The blocks are the length in hours.
  static void film(uint16_t f, uint8_t genre, int8_t blocks, uint8_t flags2) {
    const uint16_t at = uint16_t(sizeof(ds::film_rec) * f);
    wb(kFilms, uint16_t(at + offsetof(ds::film_rec, genre)), genre);
    wb(kFilms, uint16_t(at + offsetof(ds::film_rec, blocks)), uint8_t(blocks));
    wb(kFilms, uint16_t(at + offsetof(ds::film_rec, flags2)), flags2);
  }
  // The count is a long at offset 2, written as two words, the low one first: 1234567 becomes
  // 54919 at +2 and 18 at +4.
  static void viewers(int32_t v) {
    dg_set_word(uint16_t(ds::hour_audience.at(kChannel) + 2), uint16_t(v));
    dg_set_word(uint16_t(ds::hour_audience.at(kChannel) + 4), uint16_t(uint32_t(v) >> 16));
  }
  // A row is 30 bytes, one word an hour. Row 0 holds the programmes, where 9999 continues the hour
  // before, and row 2 the ads. Ad word 1012 at row 2, hour 3 thus goes to byte 2 * 30 + 2 * 3 =
  // 66.
  static void schedule(int row, int h, uint16_t v) {
    dg_set_word(uint16_t(ds::day_schedule.at(kChannel) + 30 * row + 2 * h), v);
  }
  // The characters drawn from (x, top row) of the status bitmap, 6 pixels apart, by their glyphs.
  static bool text_at(int x, int y, const char* s) {
    // One pixel is compared for each character. An empty text passes without looking at the
    // bitmap, so a line that must be blank needs a pixel check of its own.
    for (int i = 0; s[i]; ++i)
      if (bpx(far_make(kStatus, 0), x + 6 * i, y) != glyph_colour(s[i])) return false;
    return true;
  }
  // Glyphs past the bitmap's right edge land on the next row.
  static int stars(int y) {
    int n = 0;
    for (int r = y; r <= y + 1; ++r)
      for (int x = 0; x < 136; ++x) n += bpx(far_make(kStatus, 0), x, r) == glyph_colour('*');
    // Counts pixels of the star's colour, on row y and on the one below for glyphs that ran over
    // the edge: x 140 would show at x 4 there.
    return n;
  }
};

TEST_F(Status, SecondTextByMinuteAndProgramme) {
  schedule(0, 2, 7), schedule(0, 3, 9999);  // film 7 from hour 2, now in its second hour
  struct {
    int16_t minute;
    const char* line13;  // the first line at row 13
    const char* line21;  // and the second
  } cases[] = {{3, "D", ""}, {5, "G", "TH2"}, {54, "G", "TH2"}};
  for (const auto& c : cases) {
    // Cleared before each drawing, or letters left by the case before could satisfy the checks.
    bitmap(kStatus, 17, 56, 0);
    dg_set_word(ds::game_minute, uint16_t(c.minute));
    channel_status_draw(far_make(kStatus, 0));
    EXPECT_TRUE(text_at(8, 13, c.line13)) << c.minute;
    EXPECT_TRUE(text_at(8, 21, c.line21)) << c.minute;
    EXPECT_EQ(dg_word(ds::tooltip_row), 2) << "the start hour";
  }
  EXPECT_TRUE(text_at(64, 4, "X")) << "the age-rated film's mark";
  EXPECT_TRUE(text_at(8, 4, "CHANNEL"));
  EXPECT_EQ(dg_word(ds::tooltip_item), 7);

  // A one-hour film has a blank part and no mark.
  schedule(0, 3, 8);
  // The minute is still 54 from the last case, so the programme lines are drawn again, now for a
  // film that starts in hour 3 itself.
  bitmap(kStatus, 17, 56, 0);
  channel_status_draw(far_make(kStatus, 0));
  EXPECT_TRUE(text_at(8, 21, "T"));
  EXPECT_EQ(bpx(far_make(kStatus, 0), 14, 21), 0);
  EXPECT_EQ(bpx(far_make(kStatus, 0), 64, 4), 0) << "no mark";
}

TEST_F(Status, AdsAtTheEndOfTheHour) {
  // Ad 12: name "A", 9 spots; the channel's second contract slot holds it with 3 sent.
  dg_set_far(uint16_t(ds::ads.at(12) + offsetof(ds::ad_rec, name)), heap_text("A"));
  dg_set_byte(uint16_t(ds::ads.at(12) + offsetof(ds::ad_rec, spots)), 9);
  dg_set_word(ds::contract_count.at(kChannel), 2);
  // The slots lie one after the other. Ad 5 in the first makes the search go on to the second to
  // find ad 12.
  const uint16_t slot0 = ds::contract_slot.at(kChannel), slot1 = uint16_t(slot0 + sizeof(ds::contract_rec));
  dg_set_word(slot0, 5), dg_set_word(slot1, 12);
  dg_set_byte(uint16_t(slot1 + offsetof(ds::contract_rec, spots_aired)), 3);
  dg_set_word(ds::game_minute, 57);
  struct {
    uint16_t word;
    const char* third;
  } cases[] = {{1012, "S4/9"}, {3012, "V3/9"}, {2012, "U"}, {12, "???"}, {4012, ""}, {1013, ""}};
  // The word modulo 1000 is the ad and the thousands choose the third line. With 3 spots sent,
  // 1012 counts the coming one too (S4/9), while 3012 shows the 3 as they are (V3/9). Ad 13 is in
  // neither slot, so 1013 gets no count.
  for (const auto& c : cases) {
    bitmap(kStatus, 17, 56, 0);
    schedule(2, 3, c.word);
    // Ad 13 needs a name as well, so that the first line can be checked alike for each word.
    if (c.word % 1000 == 13) dg_set_far(uint16_t(ds::ads.at(13) + offsetof(ds::ad_rec, name)), heap_text("A"));
    channel_status_draw(far_make(kStatus, 0));
    EXPECT_TRUE(text_at(8, 13, "A")) << c.word;
    EXPECT_TRUE(text_at(8, 29, c.third)) << c.word;
    if (!*c.third) {
      EXPECT_EQ(bpx(far_make(kStatus, 0), 8, 29), 0) << c.word << ": no count";
    }
  }
  bitmap(kStatus, 17, 56, 0);
  schedule(2, 3, 0);
  channel_status_draw(far_make(kStatus, 0));
  EXPECT_TRUE(text_at(8, 13, "E")) << "no ad booked";
}

TEST_F(Status, RankBandsAndViewers) {
  dg_set_word(ds::game_minute, 30);
  schedule(0, 3, 8);
  struct {
    uint8_t rank;
    const char* shown;
  } ranks[] = {{0, "L"}, {2, "R"}, {1, ""}};
  for (const auto& r : ranks) {
    bitmap(kStatus, 17, 56, 0);
    // The table has one byte an hour, here that of hour 3.
    dg_set_byte(uint16_t(ds::hour_rank_table.at(kChannel) + 3), r.rank);
    channel_status_draw(far_make(kStatus, 0));
    if (*r.shown)
      EXPECT_TRUE(text_at(104, 4, r.shown));
    else
      EXPECT_EQ(bpx(far_make(kStatus, 0), 104, 4), 0);
  }
  EXPECT_EQ(dg_far(ds::popup_slots.at(0)), far_make(kStatus, 0));
  EXPECT_EQ(dg_word(ds::tooltip_width), 16);
  // The three drawings above all added to the list, so only its last three calls are compared.
  // They join without a gap: 3 + 9 = 12, 12 + 32 = 44, 44 + 9 = 53.
  ASSERT_GE(bands.size(), 3u);
  EXPECT_EQ(std::vector<Band>(bands.end() - 3, bands.end()),
            (std::vector<Band>{{0, 3, 16, 9, 3, far_make(kStatus, 0)}, {0, 12, 16, 32, 2, far_make(kStatus, 0)},
                               {0, 44, 16, 9, 1, far_make(kStatus, 0)}}));

  struct {
    int32_t viewers;
    uint16_t places;
    int stars;
  } lines[] = {{1234567, 1, 13}, {987654, 2, 12}};
  for (const auto& l : lines) {
    bitmap(kStatus, 17, 56, 0);
    viewers(l.viewers);
    channel_status_draw(far_make(kStatus, 0));
    EXPECT_EQ(millions_places, l.places) << l.viewers;
    EXPECT_EQ(stars(45), l.stars) << l.viewers;
  }
}

TEST_F(Status, WindowRedrawnWhenAsked) {
  cells_on_marked();
  dg_set_far(ds::status_window_bitmap, far_make(kStatus, 0));
  dg_set_word(ds::game_minute, 3);
  dg_set_word(ds::status_window_dirty, 1);
  dg_set_word(ds::tv_titles_stale, 1);
  status_window_draw();
  EXPECT_EQ(dg_word(ds::status_window_dirty), 0);
  EXPECT_EQ(dg_word(ds::tv_titles_stale), 0) << "the titles fetched (nothing outside minutes 5..54)";
  EXPECT_EQ(bpx(far_make(kStatus, 0), 0, 0), 0) << "the frame's transparent corner on the cleared bitmap";
  EXPECT_EQ(bpx(far_make(kStatus, 0), 1, 0), 0x62) << "the corner glyph";
  EXPECT_TRUE(text_at(8, 13, "D"));
  EXPECT_EQ(screen(65, 48), 0x62) << "drawn on the screen bitmap at (64, 48)";
  EXPECT_EQ(screen(64 + 8, 48 + 13), glyph_colour('D'));
  expect_screen_goldens("screens_status_window");

  // Not asked: the bitmap as it is, put on the screen again.
  wb(kStatus, 8 + 2, 0x99);
  status_window_draw();
  EXPECT_EQ(bpx(far_make(kStatus, 0), 2, 0), 0x99);
  EXPECT_EQ(screen(66, 48), 0x99);
}

TEST_F(Status, MoneyAndDayBoxes) {
  dg_set_dword(ds::credit, 300);
  money_box_show();
  // Cells (17, 9)..(25, 13): the text 4 pixels inside, its first line one line down.
  EXPECT_EQ(screen(17 * 8 + 4, 9 * 8 - 4 + 8), glyph_colour('5'));
  // Five characters, "5000/", stand before the credit, 6 pixels each.
  EXPECT_EQ(screen(17 * 8 + 4 + 6 * 5, 9 * 8 + 4), glyph_colour('3')) << "5000/300";
  dg_set_word(ds::game_day, 12);
  day_box_show();
  EXPECT_EQ(screen(16 * 8 + 4, 12 * 8 + 4), glyph_colour('N'));
  EXPECT_EQ(screen(16 * 8 + 4 + 6, 12 * 8 + 4), glyph_colour('1'));
}

TEST_F(Status, TooltipWindowAndBand) {
  cells_on_marked();
  dg_set_word(ds::tooltip_x, 3), dg_set_word(ds::tooltip_y, 2), dg_set_word(ds::tooltip_width, 6), dg_set_word(ds::tooltip_lines, 2);
  const uint32_t text = heap_text("W");
  tooltip_text_window(off_of(text), seg_of(text));
  EXPECT_EQ(display(25, 16), 0x62) << "the frame's corner glyph at cell (3, 2)";
  EXPECT_EQ(display(24 + 4, 16 + 4), glyph_colour('W'));
  // The last cell is the origin plus width and lines: (3 + 6, 2 + 2). The pixel read is that
  // cell's lower right one.
  EXPECT_EQ(display(24 + 6 * 8 + 7, 16 + 2 * 8 + 7), 0x64) << "its last cell (9, 4)";
  expect_display_goldens(0, 48, "screens_message_window");
  dg_set_far(ds::popup_slots.at(0), far_make(kStatus, 0));
  tooltip_band(10, 4, 2);
  // The caller gives only row, height and colour; the width 6 is tooltip_width and the target is
  // popup slot 0.
  EXPECT_EQ(bands.back(), (Band{0, 10, 6, 4, 2, far_make(kStatus, 0)}));
}

TEST_F(Status, FetchTitlesOnlyInsideTheHour) {
  // A film is booked for this hour, so only the minute can keep the title from being fetched.
  schedule(0, 3, 7);
  dg_set_word(ds::game_minute, 55);
  dg_set_byte(ds::programme_title, 'Z');
  dg_set_word(ds::tv_titles_stale, 1);
  tvinfo_fetch_titles();
  EXPECT_EQ(dg_byte(ds::programme_title), 'Z');
  EXPECT_EQ(dg_word(ds::tv_titles_stale), 0);
  EXPECT_EQ(shape_pushes, 0);
}

}  // namespace

namespace {

// The charges: 182 for the fetch and 15 for each continued hour walked back; 26 for each contract
// slot looked at.
TEST_F(Status, Charges) {
  dg_set_word(ds::game_minute, 30);
  auto fetch = [] {
    const uint64_t t0 = T;
    tvinfo_fetch_titles();
    return T - t0;
  };
  schedule(0, 3, 0);
  EXPECT_EQ(fetch(), 182u);
  // From hour 3 back over hour 2 to the start in hour 1 are two steps: 182 + 30 = 212.
  schedule(0, 1, 0), schedule(0, 2, 9999), schedule(0, 3, 9999);
  EXPECT_EQ(fetch(), 182u + 2 * 15);

  dg_set_far(uint16_t(ds::ads.at(12) + offsetof(ds::ad_rec, name)), heap_text("A"));
  dg_set_word(ds::contract_count.at(kChannel), 2);
  dg_set_word(ds::game_minute, 57);
  // Hour 3 still held the 9999 of the walk above; 0 takes that programme out before the drawings
  // are timed.
  schedule(0, 3, 0), schedule(2, 3, 1012);
  const uint16_t slot0 = ds::contract_slot.at(kChannel), slot1 = uint16_t(slot0 + sizeof(ds::contract_rec));
  auto draw = [] {
    const uint64_t t0 = T;
    channel_status_draw(far_make(kStatus, 0));
    return T - t0;
  };
  dg_set_word(slot0, 12), dg_set_word(slot1, 5);
  const uint64_t first = draw();
  dg_set_word(slot0, 5), dg_set_word(slot1, 12);
  // The two drawings differ only in which slot holds ad 12, so the subtraction cancels the rest of
  // the cost and leaves one more slot looked at.
  EXPECT_EQ(draw() - first, 26u);
}

}  // namespace
