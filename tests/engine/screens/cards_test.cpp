// Tooltip cards: the year template, the film card's rows (years, topicality bar, live counters),
// the series card's next-episode repair, the ad cards' genre rules and deadlines, the production
// card's five lines, the hour card's last band, the item card's frame and the present numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "game/loop.h"
#include "game/records.h"
#include "cards_fixture.h"
#include "screens/cards.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;
using namespace cardfix;

int hour = 3;
// Signed here and passed on as a word; 0 stands for an hour with nothing booked.
int16_t programme = 0;
std::vector<uint16_t> band_colours;

void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}
void programme_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return uint16_t(programme); });
}
void band_standin() {
  // Only the fifth word, the colour, is kept. Each call adds one entry, so an entry's index is the
  // order in which the bands were drawn.
  stub_run<"wwwwwl", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t colour, uint32_t) {
    band_colours.push_back(colour);
  });
}

constexpr uint16_t kP = 1;
constexpr uint16_t kScripts = 0x5000;

struct Cards : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    // These globals keep their values between tests, so each test starts again at hour 3 with no
    // programme and an empty band list.
    hour = 3, programme = 0;
    band_colours.clear();
    plant_card_standins();
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::sched_program_at.seg, rt::sched_program_at.off, programme_standin, 1);
    plant_standin(rt::ui_band_to.seg, rt::ui_band_to.off, band_standin);
    dg_set_far(ds::screenplays_ptr, far_make(kScripts, 0));
    // The player and the room's owner are the same station, so the cards are shown as in the
    // player's own room.
    dg_set_word(ds::current_player, kP), dg_set_word(ds::room_owner, kP), dg_set_word(ds::current_room, 30), dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::game_day, 10), dg_set_word(ds::game_minute, 30);
    dg_set_word(ds::cursor_show_count, 1);
    // Clears the whole table first, so that a number for which card_text has nothing stays a null
    // pointer and not a leftover.
    for (int n = 0; n < 430; ++n) dg_set_dword(ds::game_texts.at(n), 0);
    for (int n = 0; n < 430; ++n) {
      if (const char* t = kit::card_text(n, false)) dg_set_far(ds::game_texts.at(n), heap_text(t));
    }
    // Names are found at a base plus the genre or name byte: film genre 3 is text 29, series genre
    // 2 is text 294, and a film's name byte 2 is text 320.
    texts({{26 + 1, "G1"}, {26 + 2, "G2"}, {26 + 3, "G3"}, {26 + 5, "G5"}, {292 + 2, "S2"}, {318 + 2, "NAME"}});
  }
  // Shows the card of a code at cell (2, 1) as the state machine does, from nothing shown.
  static void show(int code, int width = 0, int lines = 0) {
    // With code, refresh and erase at 0 no card counts as shown, so showing the same code twice in
    // a row still draws it again.
    dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_refresh, 0), dg_set_word(ds::tooltip_erase, 0);
    dg_set_word(ds::tooltip_room, dg_s16(ds::current_room)), dg_set_word(ds::tooltip_room_mode, dg_s16(ds::room_mode));
    // A width and line count of 0 leave the size to the card: the film card comes out at 17 by 12.
    // Codes such as 18000 are shown with the size given by the caller.
    dg_set_word(ds::tooltip_x, 2), dg_set_word(ds::tooltip_y, 1), dg_set_word(ds::tooltip_width, uint16_t(width)), dg_set_word(ds::tooltip_lines, uint16_t(lines));
    tooltip_show(uint16_t(code));
  }
  // The glyphs of card line i as the display shows them.
  static std::vector<uint8_t> line(int i) {
    std::vector<uint8_t> v;
    for (int x = 24; x < 16 + 8 * dg_s16(ds::tooltip_width); ++x)
      if (display(x, 12 + 8 * i) > 0xC0 && display(x, 12 + 8 * i) <= 0xD8) v.push_back(display(x, 12 + 8 * i));
    return v;
  }
  static uint32_t film(int f) { return rec_film(uint16_t(f)); }
};

TEST_F(Cards, YearTemplate) {
  const std::string long_text(200, 'a');
  struct Case {
    const char* tpl;
    int year;
    bool copied;
    std::string want;
  };
  // The year counts from 1900 and is read as a signed byte. From 100 on the text is copied and its
  // "19#" becomes "20#", so 105 gives 2005; 99 and 200 (-56) return the template itself. A copy is
  // made even where there is nothing to replace, and it holds at most 159 characters, so 200
  // letters come back as 159.
  const Case cases[] = {
      {"A 19#02d x", 105, true, "A 20#02d x"},
      {"A 19#02d x", 99, false, "A 19#02d x"},
      {"A 19#02d x", 200, false, "A 19#02d x"},
      {"no year", 150, true, "no year"},
      {"x19#d", 150, true, "x19#d"},  // too near the end to be a year's place
      {"x19#dd 19#", 150, true, "x20#dd 19#"},
      {long_text.c_str(), 101, true, std::string(159, 'a')},
      {"", 101, true, ""},
  };
  for (const Case& c : cases) {
    const uint32_t tpl = heap_text(c.tpl);
    const uint32_t got = card_year_template(tpl, uint8_t(c.year));
    // A different pointer is the only sign that a copy was made, which is what the caller has to
    // go by as well.
    EXPECT_EQ(got != tpl, c.copied) << c.tpl << " " << c.year;
    std::string s;
    for (uint16_t o = off_of(got); host_read8(seg_of(got), o); ++o) s += char(host_read8(seg_of(got), o));
    EXPECT_EQ(s, c.want) << c.year;
    // Only a copy is released. When the pointer is the template's own, the function made nothing
    // that the caller would have to give back.
    if (got != tpl) host_handle_release(got);
  }
}

TEST_F(Cards, FilmCardRows) {
  cells_on_marked();
  // Film 5: genre 1, name 2, direction 3, acting 4; its year and topicality by case.
  const uint32_t f = film(5);
  far_set_byte(f, offsetof(ds::film_rec, genre), 1);
  far_set_byte(f, offsetof(ds::film_rec, blocks), 2);
  // Byte 0 picks the name, text 318 + 2. Bytes 2 and 3 are shown times four: 3 gives "direction
  // 12" and 4 gives "acting 16". Byte 1 is the year, which each case sets.
  far_set_byte(f, offsetof(ds::film_rec, card), 2);
  far_set_byte(f, offsetof(ds::film_rec, card) + 2, 3);
  far_set_byte(f, offsetof(ds::film_rec, card) + 3, 4);
  struct Case {
    // The expected figures fit 40 * topicality / quality: 10 of 20 and 25 of 50 both give 20.
    // Quality 0 cannot be divided by, and topicality 5 then shows the full 40.
    int year, quality, topicality;
    const char* year_row;
    const char* bar_row;
  };
  // Year byte 200 reads as -56 and leaves the template alone (the row is checked up to the number).
  const Case cases[] = {
      {105, 0, 5, "NAME 2005", "Topical 40"},
      {99, 20, 10, "NAME 1999", "Topical 20"},
      {200, 50, 25, "NAME 19", "Topical 20"},
  };
  for (const Case& c : cases) {
    far_set_byte(f, offsetof(ds::film_rec, card) + 1, uint8_t(c.year));
    far_set_byte(f, offsetof(ds::film_rec, quality), uint8_t(c.quality));
    far_set_byte(f, offsetof(ds::film_rec, topicality), uint8_t(c.topicality));
    show(5);
    EXPECT_EQ(dg_s16(ds::tooltip_width), 17);
    EXPECT_EQ(dg_s16(ds::tooltip_lines), 12);
    // Only the start of the row is compared. The size test has to come first, because std::equal
    // walks the whole of want and would read past a shorter row.
    const std::vector<uint8_t> year = line(6), want = glyphs(c.year_row);
    EXPECT_TRUE(year.size() >= want.size() && std::equal(want.begin(), want.end(), year.begin())) << c.year;
    if (c.year < 200) {
      EXPECT_EQ(line(7), glyphs("direction 12 acting 16")) << c.year;
    }
    EXPECT_EQ(line(10), glyphs(c.bar_row)) << c.year;
    EXPECT_EQ(line(9), glyphs("2 h$ 1234")) << "blocks, and the price right-aligned";
  }
  // The display still holds the last case, year byte 200, so reordering the cases changes what
  // this golden shows.
  expect_display_goldens(0, 120, "screens_card_film");

  // The live film 29, three days ahead, with one repetition gone: "2/3".
  const uint32_t live = film(29);
  far_set_byte(live, offsetof(ds::film_rec, genre), 7);
  // The day is counted from game_day 10: 13 reads "In 3 days", and 11 below reads "tomorrow".
  far_set_word(live, offsetof(ds::film_rec, live_day), 13);
  // The counter holds the repetitions already gone, so 1 leaves 2 of 3.
  dg_set_word(ds::live29_counter, 1);
  show(29);
  EXPECT_EQ(line(10), glyphs("In 3 days 2/3"));
  far_set_word(live, offsetof(ds::film_rec, live_day), 11);
  show(29);
  EXPECT_EQ(line(10), glyphs("tomorrow at 17 2/3")) << "tomorrow, slot 1";
}

TEST_F(Cards, SeriesCardRepairsTheNextEpisode) {
  const uint32_t rec = rec_series(4);
  far_set_byte(rec, offsetof(ds::series_rec, genre), 2);
  far_set_byte(rec, offsetof(ds::series_rec, episodes), 6);
  far_set_byte(rec, offsetof(ds::series_rec, blocks), 1);
  // Episode 0 is below the first one. Showing the card writes 1 back into the record, so drawing
  // this card changes game data and not only the display.
  far_set_word(rec, offsetof(ds::series_rec, next_episode), 0);
  show(1004);
  EXPECT_EQ(far_word(rec, offsetof(ds::series_rec, next_episode)), 1) << "kept";
  ASSERT_EQ(episode_asks.size(), 1u);
  // The single ask already carries the repaired number, so the repair has to come before the
  // episode's text is fetched. Code 1004 is series 4.
  EXPECT_EQ(episode_asks[0], (std::vector<uint16_t>{4, 1}));
  EXPECT_EQ(line(5), glyphs("S2"));
  EXPECT_EQ(line(8), glyphs("6 episodes of 1 h$ 1234"));
  EXPECT_EQ(line(9), glyphs("Episode 1: EP"));
}

// With the topicality bar and an episode text of four lines the series card has 14 rows, its
// window 18 x 15 cells. The planner's window buffer takes it within the bytes it asks for: the
// bitmap's 8-byte head and 144 x 120 pixels are 17288 bytes, the ask; the heap block around them
// (17296 bytes with its own head, 17297 in the size word with the in-use bit) adds nothing here.
TEST_F(Cards, TheSeriesCardOfFourteenRowsFitsThePlannersBuffer) {
  // A global that outlives the test, switched back off at the end. The checks up to there are
  // EXPECTs, so the cleanup runs even when one of them fails; an ASSERT would skip it.
  series_top_opt = 1;
  // The hook takes the planner's size of 14984 bytes and returns the one to ask for with the
  // option on.
  const uint16_t asked = game_loop_hooks.series_top_window_buf(14984);
  const uint32_t buf = mem_calloc(asked, 1);
  dg_set_far(ds::window_buffer, buf);
  // A long episode text is what stretches the card to 14 rows; a shorter one would not reach the
  // largest window.
  texts({{377, "#d episodes of #d h~Episode #d: #s and a long, long name of many, many more words"}});
  far_set_byte(rec_series(4), offsetof(ds::series_rec, episodes), 6);
  show(1004);
  EXPECT_EQ(dg_s16(ds::tooltip_lines), 14);
  EXPECT_EQ(dg_far(ds::popup_slots.at(0)), buf) << "drawn in the planner's buffer";
  // The bitmap's head starts with its width in columns of 8 pixels, then its height in pixel rows:
  // 18 columns are 144 pixels, and 14 rows plus one cell are 120.
  const uint32_t cols = far_word(buf, 0), height = far_word(buf, 2);
  EXPECT_EQ(cols, 18u);
  EXPECT_EQ(height, 120u);
  EXPECT_LE(8 + 8 * cols * height, asked);
  // The block's size word lies 8 bytes below the address mem_calloc returned: 17288 + 8 for the
  // head + 1 for the in-use bit.
  const uint32_t block = far_dword(far_make(seg_of(buf), uint16_t(off_of(buf) - 8)), 0);
  EXPECT_EQ(block, 17297u) << "the heap's block: its head and the bytes asked, in use";
  series_top_opt = 0;
  // The game's pointer is cleared before the block is freed, so window_buffer does not go on
  // naming released memory.
  dg_set_far(ds::window_buffer, 0);
  mem_free(off_of(buf), seg_of(buf));
}

TEST_F(Cards, AdGenreRules) {
  struct Case {
    int8_t rule[3];
    const char* want;
  };
  // The first entry's sign picks the wording: negative numbers exclude, positive ones restrict. 12
  // names series genre 2, whose text is "S2". A zero ends the list, so {0, 2, 0} has no rule at
  // all and gives a single blank, though its second entry is set.
  const Case cases[] = {
      {{-3, -5, 0}, "Not: G3 and G5"},
      {{12, 0, 0}, "Only: S2"},
      {{1, 2, 3}, "Only: G1, G2 and G3"},
      {{0, 2, 0}, " "},
  };
  for (const Case& c : cases) {
    // The rules are signed bytes, so -3 is stored as 0xFD and has to be read back with its sign.
    for (int i = 0; i < 3; ++i)
      dg_set_byte(uint16_t(ds::ads.at(7) + offsetof(ds::ad_rec, genre_rule) + i), uint8_t(c.rule[i]));
    ad_audience_text(7);
    EXPECT_EQ(str(dg_far(ds::tooltip_text.at(0))), c.want);
  }
}

TEST_F(Cards, BookedAdDeadlines) {
  const uint16_t ad = ds::ads.at(7);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, spots)), 5);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, days)), 4);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, min_audience_class)), 2);
  const uint16_t contract = ds::contract_slot.at(kP);
  // The contract starts with the ad's number. The byte at 4 is taken from the ad's 5 spots, which
  // gives "3/5", and the word at 5 is the day it runs out.
  dg_set_word(contract, 7), dg_set_byte(uint16_t(contract + 4), 2);
  struct Case {
    int code, sel, days;
    const char* want;
  };
  // Code 4007 is ad 7 as booked, with its remaining spots and deadline; 3007 is the same ad on
  // offer, with its own terms. Selection -1 means that no contract is picked, whatever the record
  // holds.
  const Case cases[] = {
      {4007, 0, 0, "3/5 spots, today!"},
      {4007, 0, 1, "3/5 spots, tomorrow"},
      {4007, 0, 5, "3/5 spots, 5 days"},
      {4007, -1, 0, "No contract"},
      {3007, 0, 0, "5 spots in 4 days"},
  };
  for (const Case& c : cases) {
    // The deadline is an absolute day, so game_day 10 is added: 10 is today, 11 tomorrow and 15
    // reads "5 days".
    dg_set_word(uint16_t(contract + 5), uint16_t(10 + c.days));
    dg_set_word(ds::tooltip_sel, uint16_t(c.sel));
    show(c.code);
    EXPECT_EQ(line(7), glyphs(c.want)) << c.want;
  }
  // These two rows are read from the last case's card, 3007, so a new last case would change what
  // they check.
  EXPECT_EQ(line(4), glyphs("$ 0/$ 0")) << "the fee row";
  EXPECT_EQ(line(5), glyphs("250000 42%")) << "class 2's audience";
}

TEST_F(Cards, ProductionListsFiveEpisodes) {
  // A series screenplay shot from episode 2 to 8: five lines, the last line the title again.
  const uint32_t sp = rec_screenplay(3);
  far_set_byte(sp, offsetof(ds::screenplay_rec, flags), 1);
  far_set_word(sp, offsetof(ds::screenplay_rec, target), 4);
  far_set_byte(rec_series(4), offsetof(ds::series_rec, episodes), 9);
  dg_set_word(ds::current_studio, 2);
  // Bytes 4 and 5 are the first and last episode being shot. 2 to 8 would be seven, but the card
  // has slots for five, so it stops at episode 6.
  dg_set_byte(uint16_t(ds::studios.at(2) + 4), 2);
  dg_set_byte(uint16_t(ds::studios.at(2) + 5), 8);
  // A marker value: writing more texts than the five slots hold would overwrite it, and 77 has to
  // survive the card.
  dg_set_word(ds::tooltip_hour, 77);
  show(9003);
  EXPECT_EQ(dg_s16(ds::tooltip_hour), 77) << "nothing written past the five slots";
  EXPECT_EQ(line(1), glyphs("Episodes 1 of 9"));
  EXPECT_EQ(line(3), glyphs("2. EP (---)"));
  EXPECT_EQ(line(4), glyphs("3. EP (ok)"));
  EXPECT_EQ(line(7), glyphs("6. EP (---)"));
  EXPECT_EQ(line(8), glyphs("TITLE"));
  // The card's texts belong to it only while it is being drawn; afterwards the slots must be null
  // again, so that the next card does not find old pointers.
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(dg_far(ds::tooltip_text.at(k)), 0u) << "freed";
}

TEST_F(Cards, HourCardLastBand) {
  // The ad row holds one word per hour, hence the step of 2 below, while the viewers are stored as
  // one dword per hour and step by 4.
  const uint16_t ads_row = uint16_t(ds::day_schedule.at(kP) + offsetof(ds::day_schedule_rec, ad));
  dg_set_byte(uint16_t(ds::ads.at(7) + offsetof(ds::ad_rec, min_audience_class)), 2);
  dg_set_word(ds::contract_count.at(kP), 1), dg_set_word(ds::contract_slot.at(kP), 7);
  struct Case {
    const char* what;
    int hour, minute, programme, ad, ok;
    int32_t viewers;
    uint16_t colour;
    const char* first_row;
  };
  // Colour 3 marks an ad in trouble: it does not fit, or the viewers stay under the 250000 that
  // class 2 asks for. So 300000 gives 1 and 100 gives 3. At minutes 2 and 57 the same 100 viewers
  // give 1, since the verdict is only passed in between.
  const Case cases[] = {
      {"hour 0, nothing booked", 0, 30, 0, 0, 1, 0, 1, "---"},
      {"minute 57: no minimum, band 1", 3, 57, 5, 7, 1, 100, 1, "Now 100 (42%)"},
      {"the ad fits and the audience is there", 3, 30, 5, 7, 1, 300000, 1, "Now 300000 (42%)"},
      {"too few viewers", 3, 30, 5, 7, 1, 100, 3, "Now 100 (42%)"},
      {"the ad does not fit", 3, 30, 5, 7, 0, 300000, 3, "Now 300000 (42%)"},
      {"before minute 5", 3, 2, 5, 7, 1, 100, 1, "---"},
  };
  for (const Case& c : cases) {
    hour = c.hour, programme = int16_t(c.programme), target_ok = uint16_t(c.ok);
    dg_set_word(ds::game_minute, uint16_t(c.minute));
    dg_set_word(uint16_t(ads_row + 2 * c.hour), uint16_t(c.ad));
    dg_set_dword(uint16_t(ds::programme_viewers_day.at(kP) + 4 * c.hour), uint32_t(c.viewers));
    // Cleared before each card, so that index 5 below is this card's sixth and last band.
    band_colours.clear();
    show(18000, 14, 6);
    // An ASSERT, because the next check indexes the vector and must not run on a shorter one.
    ASSERT_EQ(band_colours.size(), 6u) << c.what;
    EXPECT_EQ(band_colours[5], c.colour) << c.what;
    // The minimum audience is 0 without an ad and after minute 54, as at 57. Before minute 5 it is
    // already 250000, although the colour does not use it yet.
    EXPECT_EQ(dg_s32(ds::tooltip_share), c.minute > 54 || c.ad == 0 ? 0 : 250000) << c.what;
    EXPECT_EQ(line(1), glyphs(c.first_row)) << c.what;
  }
  // An ad that matches no contract: no minimum audience.
  dg_set_word(ds::contract_slot.at(kP), 8);
  // Ad 7 is still booked at hour 3 from the last case, so the missing contract is the only reason
  // left for the minimum to be 0.
  hour = 3, dg_set_word(ds::game_minute, 30);
  show(18000, 14, 6);
  EXPECT_EQ(dg_far(ds::tooltip_share), 0u);
}

TEST_F(Cards, ItemFrameAndPresents) {
  // Screenplay 3's list place 1 of part 1 holds item kind 16, bought twice.
  const uint32_t sp = rec_screenplay(3);
  far_set_byte(sp, 35 - 26 + 3, 16);
  far_set_byte(sp, 35 - 25, 2);
  // The item card finds its record through these two words, the screenplay and the part; the code
  // 12001 adds only the list place, 1.
  dg_set_word(ds::tooltip_script.at(0), 3), dg_set_word(ds::tooltip_script.at(1), 1);
  dg_set_far(ds::room_slots.at(1), big_bank(0x5C00, 4, 1, 2, 0x40));
  dg_set_far(ds::room_slots.at(2), big_bank(0x5D00, 20, 1, 2, 0x60));
  dg_set_word(ds::tooltip_sel, 2);
  show(12001, 13, 7);
  EXPECT_EQ(dg_s16(ds::tooltip_episode), 1);
  // The bank's entry k is drawn in colour 0x60 + k, so the pixel names the frame that was picked.
  EXPECT_EQ(display(16 + 39 + 1, 8 + 4), 0x60 + 10) << "frame 10 for quality 2";
  dg_set_word(ds::tooltip_sel, 5);
  show(12001, 13, 7);
  EXPECT_EQ(dg_s16(ds::tooltip_episode), 1) << "another quality keeps the frame";
  EXPECT_EQ(display(16 + 39 + 1, 8 + 4), 0x60 + 10);

  // Presents 105 and 5 are the same present.
  dg_set_word(ds::present_table.at(5), 40), dg_set_dword(uint16_t(ds::present_table.at(5) + 2), 900);
  texts({{40, "GIFT"}});
  show(16105, 9, 5);
  // 105 is brought down to 5 before it is stored, which is why both codes end up with the same
  // number here.
  EXPECT_EQ(dg_s16(ds::tooltip_hour), 5);
  // Taken before the second card is shown, which draws over the same place; comparing the two
  // pictures covers text, price and frame at once.
  const std::vector<uint8_t> first = display_rgb(0, 100);
  show(16005, 9, 5);
  EXPECT_EQ(dg_s16(ds::tooltip_hour), 5);
  EXPECT_EQ(display_rgb(0, 100), first);
}

TEST_F(Cards, TransmitterCodesBeyondTheSatellites) {
  show(2000, 0, 0);
  // The three asks go to different routines that share one log, so this counts them together.
  EXPECT_EQ(transmitter_asks.size(), 3u) << "new reach, reach, fee";
  EXPECT_EQ(dg_s16(ds::tooltip_lines), 4);
  transmitter_asks.clear();
  // Satellite cards start after 2500, as 2501 does, but 2700 is past the last one: nothing may be
  // asked and the line count must stay 0.
  show(2700, 0, 0);
  EXPECT_TRUE(transmitter_asks.empty());
  EXPECT_EQ(dg_s16(ds::tooltip_lines), 0) << "no card";
}

// Every card kind from nothing shown on a cleared display, side by side at 1x and at 4x: the film,
// series, screenplay, production, episode and both result cards; the site, slot and satellite
// cards, both ad cards, the channel, role, item, actor, present, money and hour cards.
TEST_F(Cards, KindGoldens) {
  native_plant(rt::money_available.seg, rt::money_available.off, +[] { stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return 1234567; }); }, 1);
  // The records the cards read: film 5, series 4 and its screenplay 3, ad 7 under contract, the
  // shop's screenplay with a role and an item, present 5, slot 3 and satellite 1 of the station.
  const uint32_t f = film(5);
  far_set_byte(f, offsetof(ds::film_rec, genre), 1), far_set_byte(f, offsetof(ds::film_rec, blocks), 2);
  far_set_byte(f, offsetof(ds::film_rec, card) + 1, 95), far_set_byte(f, offsetof(ds::film_rec, quality), 30);
  const uint32_t se = rec_series(4);
  far_set_byte(se, offsetof(ds::series_rec, genre), 2), far_set_byte(se, offsetof(ds::series_rec, episodes), 9);
  far_set_byte(se, offsetof(ds::series_rec, blocks), 1);
  const uint32_t sp = rec_screenplay(3);
  far_set_byte(sp, offsetof(ds::screenplay_rec, flags), 1), far_set_word(sp, offsetof(ds::screenplay_rec, target), 4);
  far_set_byte(sp, 35 - 26, 1), far_set_byte(sp, 35 - 26 + 3, 16), far_set_byte(sp, 35 - 25, 2);
  dg_set_word(ds::tooltip_script.at(0), 3), dg_set_word(ds::tooltip_script.at(1), 1);
  dg_set_word(ds::current_studio, 2);
  dg_set_byte(uint16_t(ds::studios.at(2) + 4), 2), dg_set_byte(uint16_t(ds::studios.at(2) + 5), 4);
  const uint16_t ad = ds::ads.at(7);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, spots)), 5);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, days)), 4);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, min_audience_class)), 2);
  dg_set_byte(uint16_t(ad + offsetof(ds::ad_rec, genre_rule)), 1);
  dg_set_word(ds::contract_count.at(kP), 1), dg_set_word(ds::contract_slot.at(kP), 7);
  // Two spots are taken off the ad's five, and day 11 is one after game_day 10, so the booked card
  // reads "tomorrow".
  dg_set_byte(uint16_t(ds::contract_slot.at(kP) + 4), 2), dg_set_word(uint16_t(ds::contract_slot.at(kP) + 5), 11);
  dg_set_far(ds::room_slots.at(1), big_bank(0x5C00, 4, 1, 2, 0x40));
  dg_set_far(ds::room_slots.at(2), big_bank(0x5D00, 20, 1, 2, 0x60));
  dg_set_far(ds::room_slots.at(3), big_bank(0x5E00, 4, 1, 2, 0x70));
  dg_set_word(ds::present_table.at(5), 40), dg_set_dword(uint16_t(ds::present_table.at(5) + 2), 900);
  texts({{40, "GIFT"}});
  // Transmitter slots are 14 bytes each, so slot 3 starts 42 bytes into the station's list.
  const uint16_t slot3 = uint16_t(ds::transmitter_slot.at(kP) + 14 * 3);
  dg_set_dword(uint16_t(slot3 + offsetof(ds::transmitter_rec, reach)), 40), dg_set_dword(uint16_t(slot3 + offsetof(ds::transmitter_rec, price)), 5000);
  dg_set_dword(ds::satellite_viewers.at(0), 300), dg_set_dword(ds::half_sum_west, 120);
  // Some cards read this state instead of a record. It is set once, and a card may overwrite it,
  // as presents do with tooltip_hour, so the order of the kinds can affect a later picture.
  dg_set_dword(ds::tooltip_viewers, 2500000), dg_set_word(ds::tooltip_hour, 20), dg_set_word(ds::tooltip_episode, 2);
  hour = 3, programme = 5;
  dg_set_word(uint16_t(ds::day_schedule.at(kP) + offsetof(ds::day_schedule_rec, ad) + 2 * 3), 7);
  // Hour 3 again: 12 is 4 * 3 in the viewers' dwords, as 2 * 3 is in the ad row's words above.
  dg_set_dword(uint16_t(ds::programme_viewers_day.at(kP) + 12), 300000);
  dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 60), dg_set_word(ds::shown_station, kP);

  struct Kind {
    int code, width, lines, sel;
  };
  // A kind's index fixes its cell in both goldens, so inserting one in the middle moves those
  // after it. The 19 kinds need (19 + 3) / 4 = 5 rows, and the last cell stays black.
  const Kind kinds[] = {
      {5, 0, 0, 0},         {1004, 0, 0, 0},  {6003, 0, 0, 0},    {9003, 0, 0, 0},   {10041, 0, 0, 0},
      {14005, 0, 0, 0},     {15004, 0, 0, 0}, {2000, 0, 0, 0},    {2003, 0, 0, 0},   {2501, 0, 0, 0},
      {3007, 0, 0, 0},      {4007, 0, 0, 0},  {7000, 0, 7, 0},    {11001, 15, 7, 0}, {12001, 13, 7, 2},
      {13000, 0, 0, 0},     {16005, 9, 5, 0}, {17000, 9, 5, 0},   {18000, 14, 6, 0},
  };
  // Each card's place, x 8..183 and rows 0..127, into a grid four cards wide.
  constexpr int kW = 176, kH = 128, kCols = 4, kRows = (std::size(kinds) + kCols - 1) / kCols;
  // The 1x grid is 704 x 640 pixels of three bytes; at 4x both sides grow fourfold, hence 16 times
  // the bytes.
  std::vector<uint8_t> grid(size_t(kW * kCols) * kH * kRows * 3, 0), grid4(grid.size() * 16, 0);
  uint32_t pal[256];
  for (int c = 0; c < 256; ++c) {
    std::vector<uint8_t> rgb;
    put_rgb(rgb, uint8_t(c));
    // Packed as 0xRRGGBB. The 1x copy and the 4x picture use this same table, so their colours
    // agree.
    pal[c] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  std::vector<uint32_t> argb(size_t(kW) * 4 * kH * 4);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& k = kinds[i];
    // Clears the 320 x 200 display; otherwise a smaller card would keep the edges of a larger one
    // before it inside its crop.
    for (int p = 0; p < 64000; ++p) wb(kDisplay, uint16_t(p), 0);
    hr_shutdown();
    cells_on_marked();
    dg_set_word(ds::tooltip_sel, uint16_t(k.sel));
    show(k.code, k.width, k.lines);
    // A code without a card leaves the line count at 0, as 2700 does; without this check it would
    // only show up as an empty cell in the golden.
    EXPECT_GT(dg_s16(ds::tooltip_lines), 0) << k.code;
    // Kind 5, for example, goes to column 1 of row 1, at pixel (176, 128).
    const int gx = int(i % kCols) * kW, gy = int(i / kCols) * kH;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The crop starts at x 8 while the card starts at x 16, so 8 pixels left of it and 8 above
        // it are in the picture too.
        const uint8_t c = display(8 + x, y);
        const size_t at = (size_t(gy + y) * kW * kCols + size_t(gx + x)) * 3;
        grid[at] = uint8_t(pal[c] >> 16), grid[at + 1] = uint8_t(pal[c] >> 8), grid[at + 2] = uint8_t(pal[c]);
      }
    // 8 is the display offset of the crop's first pixel and 320 the row length. Stopping on
    // failure matters because argb would otherwise still hold the card before.
    ASSERT_TRUE(hr_picture_4x(kDisplay, 8, 320, kW, kH, argb.data(), pal)) << k.code;
    for (int y = 0; y < 4 * kH; ++y)
      for (int x = 0; x < 4 * kW; ++x) {
        const uint32_t v = argb[size_t(y) * 4 * kW + size_t(x)];
        // The same place as in the 1x grid with each coordinate times four, so kind 5 starts at
        // (704, 512).
        const size_t at = (size_t(4 * gy + y) * 4 * kW * kCols + size_t(4 * gx + x)) * 3;
        grid4[at] = uint8_t(v >> 16), grid4[at + 1] = uint8_t(v >> 8), grid4[at + 2] = uint8_t(v);
      }
  }
  expect_golden(grid, kW * kCols, kH * kRows, "screens_card_kinds.png");
  expect_golden(grid4, 4 * kW * kCols, 4 * kH * kRows, "screens_card_kinds_4x.png");
}

}  // namespace
