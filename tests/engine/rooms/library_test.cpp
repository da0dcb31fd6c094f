// The archive: programmes taken off the shelf and out of the case, dropped back (the owner fixes on
// and off), full lists and a full case, the list counts with a full list's programme in the case
// shown as 5, the popup's rows (list 12 empty) and the series information cursor.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Drives clicks in the archive room and the genre count popup on a small made-up stock, then
// checks the memory they change and the calls they make. The routines in this table are recorded
// instead of run, and a few get a short action that updates the owner bytes or the case. A test
// fills the lists and the case, clicks with a chosen mode and hotspot, and reads the outcome from
// the data segment and the recorder. The popup is recorded when a click calls it, while a test
// that calls it directly reaches the real code.
constexpr rec::Routine kLibraryNeighbours[] = {
    {"library_check_can_sell", rt::library_check_can_sell.seg, rt::library_check_can_sell.off}, {"program_withdraw", rt::program_withdraw.seg, rt::program_withdraw.off},
    {"ui_draw_library_shelf", rt::ui_draw_library_shelf.seg, rt::ui_draw_library_shelf.off},  {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},
    {"bag_remove", rt::bag_remove.seg, rt::bag_remove.off},             {"ui_series_info", rt::ui_series_info.seg, rt::ui_series_info.off},
    {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},          {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
    {"drag_image_draw", rt::drag_image_draw.seg, rt::drag_image_draw.off},        {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},
    {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},         {"mem_free", rt::mem_free.seg, rt::mem_free.off},
    {"ui_genre_count_popup", rt::ui_genre_count_popup.seg, rt::ui_genre_count_popup.off},   {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},
    {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
};

using V = std::vector<std::string>;
using W = std::vector<uint16_t>;

// Ids below 1000 are films and index the 23-byte records directly; ids from 1000 are series and
// index the 57-byte records by id minus 1000. List 11 holds the bare series number, so its word 4
// is the same programme as 1004 in the case or in the drag.
struct Archive : RoomClicks {
  uint32_t films = 0, series = 0;
  bool can_sell = true;
  uint16_t saved_nseries = 0;
  void SetUp() override {
    RoomClicks::SetUp();
    also(kLibraryNeighbours);
    dg_set_word(ds::current_room, 4), dg_set_word(ds::room_owner, 1), dg_set_word(ds::current_player, 1);
    // Room for films 0 to 19 and series 0 to 7; a test that uses a higher id must enlarge these
    // blocks first.
    films = mem_calloc(uint16_t(23 * 20), 1), series = mem_calloc(uint16_t(57 * 8), 1);
    dg_set_dword(ds::films_ptr, films), dg_set_dword(ds::series_ptr, series);
    saved_nseries = g_nseries, g_nseries = 5;
    // One station's block is twelve lists of four words (96 bytes) followed by one count byte per
    // list, 108 bytes in all.
    for (int b = 0; b < 108; ++b) dg_set_byte(uint16_t(ds::library_lists.at(1) + b), 0);
    // Films 5, 6, 8, 9 of genre 3, film 7 of genre 2, all the station's.
    for (int f : {5, 6, 8, 9}) film(f, 3);
    film(7, 2);
    lib(3, {5, 6}), lib(11, {2, 4});
    dg_set_word(ds::case_count, 0), dg_set_word(ds::genre_counts_open, 0);
    r.act["library_check_can_sell"] = [this](const rec::Call&) { return can_sell ? 1u : 0u; };
    // Clearing the owner here is what gives the owner checks their meaning: a 1 found after the
    // click was written back by the click itself.
    r.act["program_withdraw"] = [this](const rec::Call& c) {
      owner_byte(c.w[0]) = 0;
      return 0u;
    };
    // Closes the gap as well as lowering the count, so the later places move down by one and the
    // case stays without holes.
    r.act["bag_remove"] = [](const rec::Call& c) {
      const int n = dg_s16(ds::case_count);
      for (int k = c.w[0]; k + 1 < n; ++k) dg_set_word(uint16_t(ds::case_items + 2 * k), dg_word(uint16_t(ds::case_items + 2 * k + 2)));
      dg_set_word(ds::case_count, uint16_t(n - 1));
      return 0u;
    };
    dg_set_far(ds::game_texts.at(29), heap_text("Cat3"));
    dg_set_far(ds::game_texts.at(100), heap_text("full: #s"));
  }
  void TearDown() override {
    // This global outlives the test, so without the restore later tests in the same process would
    // run with five series.
    g_nseries = saved_nseries;
    RoomClicks::TearDown();
  }
  // Sets the genre, which decides the list a dropped film goes to, and also makes station 1 the
  // owner.
  void film(int f, int genre) {
    far_set_byte(films, uint16_t(23 * f + offsetof(ds::film_rec, genre)), uint8_t(genre));
    far_set_byte(films, uint16_t(23 * f + offsetof(ds::film_rec, owner)), 1);
  }
  uint8_t& owner_byte(uint16_t id) {
    return id >= 1000 ? *far_host(series, uint16_t(57 * (id - 1000) + offsetof(ds::series_rec, owner)))
                      : *far_host(films, uint16_t(23 * id + offsetof(ds::film_rec, owner)));
  }
  // A list has room for four ids; a fifth would overwrite the first word of the next list. Words
  // past the new count keep their old values, so only the count byte says which places are filled.
  static void lib(int list, std::vector<uint16_t> ids) {
    for (size_t k = 0; k < ids.size(); ++k) dg_set_word(uint16_t(ds::library_lists.at(1) + 8 * list + 2 * k), ids[k]);
    dg_set_byte(uint16_t(ds::library_lists.at(1) + 96 + list), uint8_t(ids.size()));
  }
  static std::vector<uint16_t> shelf(int list) {
    std::vector<uint16_t> v;
    for (int k = 0; k < dg_byte(uint16_t(ds::library_lists.at(1) + 96 + list)); ++k)
      v.push_back(dg_word(uint16_t(ds::library_lists.at(1) + 8 * list + 2 * k)));
    return v;
  }
  static void carry(std::vector<uint16_t> ids) {
    for (size_t k = 0; k < ids.size(); ++k) dg_set_word(uint16_t(ds::case_items + 2 * k), ids[k]);
    dg_set_word(ds::case_count, uint16_t(ids.size()));
  }
  // Mode, hotspot and cursor are set before the clock is read, so the result is the time of the
  // room's handler alone. Earlier calls are dropped, and calls() afterwards shows this click only.
  uint64_t click(int mode, int hot, int x, int y = 60) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot)), at(x, y);
    r.calls.clear();
    const uint64_t t0 = T;
    room_library_click();
    return T - t0;
  }
  // Gives an empty vector when the call was not made, so a comparison fails cleanly instead of
  // reading through a null pointer.
  W args(const std::string& name, int n, int nth = 0) const {
    const rec::Call* c = r.find(name, nth);
    return c ? W(c->w, c->w + n) : W{};
  }
  static int16_t mode() { return dg_s16(ds::room_mode); }
};

// Withdrawing clears the owner in both settings; only with the fix does the programme still belong
// to station 1 while it is dragged. Films and series take the same path and both end in mode 3.
TEST_F(Archive, AProgrammeTakenOffTheShelfStaysTheOwnersOnlyWithTheCaseFix) {
  struct Case {
    uint64_t fixes;
    int list, x;
    uint16_t item;
    uint8_t owner;
  } cases[] = {{FIX_CASE_OWNER, 3, 170, 6, 1}, {0, 3, 170, 6, 0}, {FIX_CASE_OWNER, 11, 161, 1002, 1}, {0, 11, 161, 1002, 0}};
  for (const Case& c : cases) {
    lib(3, {5, 6}), lib(11, {2, 4});
    owner_byte(c.item) = 1;
    fix_mask = c.fixes;
    dg_set_word(ds::located_list, uint16_t(c.list));
    EXPECT_EQ(click(0, 32, c.x), 367u);
    EXPECT_EQ(calls(), (V{"library_check_can_sell", "program_withdraw", "ui_draw_library_shelf", "present_frame",
                          "ui_drag_begin", "drag_image_draw"}));
    // Places are 9 pixels wide from x 160: x 170 gives place 1, film 6 on list 3, and the drag
    // image starts at 169. On list 11, x 161 gives place 0, whose word 2 becomes item 1002.
    const uint16_t k = uint16_t((c.x - 160) / 9);
    EXPECT_EQ(args("library_check_can_sell", 2), (W{k, uint16_t(c.list)}));
    EXPECT_EQ(args("ui_drag_begin", 7), (W{16, 29, uint16_t(9 * k + 160), 48, 0, 0, 11}));
    EXPECT_EQ(dg_word(ds::drag_item), c.item);
    EXPECT_EQ(dg_word(ds::located_place), k);
    EXPECT_EQ(owner_byte(c.item), c.owner) << c.fixes << " " << c.item;
    EXPECT_EQ(mode(), 3);
  }
  // Past the count, an empty place, a programme that may not leave: nothing taken.
  dg_set_word(ds::located_list, 3);
  // x 178 is place 2, and list 3 holds two programmes, so the click ends before the selling check
  // is even asked.
  click(0, 32, 160 + 18);
  EXPECT_TRUE(calls().empty());
  can_sell = false;
  click(0, 32, 160);
  EXPECT_EQ(calls(), V{"library_check_can_sell"});
  EXPECT_EQ(mode(), 0);
  // No list shown.
  can_sell = true;
  dg_set_word(ds::located_list, 0);
  click(0, 32, 160);
  EXPECT_TRUE(calls().empty());
}

// The target list comes from the programme and not from the list on show: film 8 has genre 3 and
// lands on list 3 although located_list is 0. It goes behind the two films already there, at place
// 2.
TEST_F(Archive, ADropPutsTheProgrammeAtTheEndOfItsListOrIntoTheCase) {
  struct Case {
    uint64_t fixes;
    uint8_t owner;
  } cases[] = {{FIX_LIBRARY_OWNER, 1}, {0, 0}};
  for (const Case& c : cases) {
    lib(3, {6, 5});
    fix_mask = c.fixes;
    owner_byte(8) = 0;
    dg_set_word(ds::drag_item, 8), dg_set_word(ds::located_list, 0);
    EXPECT_EQ(click(3, 32, 200), 367u + 50);
    EXPECT_EQ(shelf(3), (W{6, 5, 8}));
    EXPECT_EQ(owner_byte(8), c.owner);
    EXPECT_EQ(calls(), (V{"ui_drag_end", "ui_draw_library_shelf", "present_frame"}));
    EXPECT_EQ(mode(), 0);
  }
  // A series back onto list 11.
  dg_set_word(ds::drag_item, 1003);
  // Mode 4, a drag that began in the case, drops in the same way as mode 3. Item 1003 is stored as
  // 3 because list 11 keeps series numbers without the 1000.
  click(4, 32, 200);
  EXPECT_EQ(shelf(11), (W{2, 4, 3}));
  // Into the case.
  carry({7});
  dg_set_word(ds::drag_item, 9);
  EXPECT_EQ(click(3, 33, 30), 367u + 15);
  EXPECT_EQ(dg_word(ds::case_count), 2);
  EXPECT_EQ(dg_word(uint16_t(ds::case_items + 2)), 9);
  EXPECT_EQ(calls(), (V{"ui_drag_end", "ui_draw_bag", "present_frame"}));
  EXPECT_EQ(args("ui_draw_bag", 2), (W{2, 1}));
  EXPECT_EQ(mode(), 0);
}

// A refused drop must not end the drag, or the programme would be in neither place: ui_drag_end is
// absent from the calls and the mode stays 3. Four programmes fill a list and ten fill the case.
TEST_F(Archive, FullListsAndAFullCaseKeepTheDragGoing) {
  lib(3, {5, 6, 8, 9}), lib(11, {1, 2, 3, 4});
  dg_set_word(ds::drag_item, 7), film(7, 3);
  click(3, 32, 200);
  EXPECT_EQ(calls(), (V{"ui_warning_str", "mem_free"}));
  const rec::Call* k = r.find("ui_warning_str");
  // The text can still be read after the click because mem_free is only recorded. Text 100 is the
  // pattern and text 29 the name of list 3.
  EXPECT_EQ(far_text(k->w[0], k->w[1]), "full: Cat3");
  EXPECT_EQ(dg_word(ds::located_list), 3);
  // The refused place equals the full count: places 0 to 3 are taken, so 4 is the first one past
  // the list.
  EXPECT_EQ(dg_word(ds::located_place), 4);
  EXPECT_EQ(mode(), 3);
  dg_set_word(ds::drag_item, 1005);
  click(4, 32, 200);
  EXPECT_EQ(args("ui_warning", 1), W{101});
  EXPECT_EQ(dg_word(ds::located_list), 11);
  carry({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  click(3, 33, 30);
  EXPECT_EQ(args("ui_warning", 1), W{102});
  EXPECT_EQ(mode(), 3);
  // Elsewhere: nothing.
  click(3, 0, 30);
  EXPECT_TRUE(calls().empty());
}

// Case places are also 9 pixels wide, from x 24: x 34 gives place 1, film 7. Its genre switches
// the shown list from 11 to 2, and the drag starts in mode 4, which sets it apart from one begun
// at the shelf.
TEST_F(Archive, AProgrammeTakenFromTheCaseShowsItsListAtOnce) {
  carry({1004, 7});
  dg_set_word(ds::located_list, 11);
  click(0, 33, 24 + 9 + 1);
  EXPECT_EQ(calls(), (V{"bag_remove", "ui_draw_library_shelf", "ui_draw_bag", "present_frame", "ui_drag_begin",
                        "drag_image_draw"}));
  EXPECT_EQ(args("bag_remove", 1), W{1});
  EXPECT_EQ(dg_word(ds::case_pick_index), 1);
  EXPECT_EQ(dg_word(ds::drag_item), 7);
  EXPECT_EQ(dg_word(ds::located_list), 2);
  EXPECT_EQ(dg_word(ds::case_count), 1);
  EXPECT_EQ(args("ui_drag_begin", 4), (W{16, 29, 33, 44}));
  EXPECT_EQ(mode(), 4);
  // With film 7 gone the case holds one programme, so place 1 is now past its end and the click
  // does nothing.
  click(0, 33, 24 + 9);
  EXPECT_TRUE(calls().empty());
}

// A count becomes 5 only if the list has its four programmes and the case holds one of that list.
// List 2 has three and stays at 3 despite film 7 in the case; list 5 is full but has none there
// and stays at 4.
TEST_F(Archive, TheCountsShowAFullListWithItsProgrammeInTheCaseAsFive) {
  lib(3, {5, 6, 8, 9}), lib(2, {7, 7, 7}), lib(11, {1, 2, 3, 4}), lib(5, {1, 1, 1, 1});
  carry({6, 7, 1001});
  r.act["popup_open"] = [](const rec::Call&) { return 0x4242u; };
  // Each list walks the case up to its first programme of that list.
  uint64_t t0 = T;
  EXPECT_EQ(ui_genre_count_popup(0, 0, 2, 9), 9);
  // The case holds a programme of list 3, then of list 2, then of list 11. List 3 stops after one
  // step, list 2 after two, list 11 after three, and lists 1 and 4 to 10 walk all three in vain:
  // 30 steps of 30 on top of 79 + 605, 1584 in all.
  EXPECT_EQ(T - t0, 79u + 11 * 55 + 30 * (3 + 2 + 1 + 7 * 3 + 3));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(ui_genre_count_popup(18, 1, 0, 0), 0x4242);
  const int want[12] = {0, 0, 3, 5, 0, 4, 0, 0, 0, 0, 0, 5};
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(dg_s16(ds::genre_counts.at(i)), want[i]) << i;
  EXPECT_EQ(args("popup_open", 4), (W{18, 1, 29, 12}));
  EXPECT_EQ(args("popup_open", 7)[6], 1);
  EXPECT_EQ(dg_word(ds::genre_count_popup), 0x4242);
  EXPECT_EQ(dg_word(ds::genre_counts_open), 1);
  // In a rival's archive the case counts for nothing.
  dg_set_word(ds::current_player, 2);
  r.calls.clear();
  ui_genre_count_popup(0, 0, 1, 7);
  EXPECT_EQ(dg_s16(ds::genre_counts.at(3)), 4);
  EXPECT_EQ(calls(), V{"popup_close"});
  // The popup closed is the one remembered from the opening, not the 7 passed in the call.
  EXPECT_EQ(args("popup_close", 1), W{0x4242});
  EXPECT_EQ(dg_word(ds::genre_counts_open), 0);
  // Without the case walk.
  r.calls.clear();
  t0 = T;
  ui_genre_count_popup(0, 0, 2, 9);
  EXPECT_EQ(T - t0, 79u + 11 * 55);
}

TEST_F(Archive, ThePopupsRowsChooseAListAndListTwelveIsEmpty) {
  dg_set_word(ds::genre_counts_open, 0);
  click(0, 34, 250, 20);
  EXPECT_EQ(args("ui_genre_count_popup", 3), (W{18, 1, 0}));
  EXPECT_EQ(mode(), 1);
  // Set by hand because the recorded popup does not touch the flag; once it is set, the same click
  // must not open a second popup.
  dg_set_word(ds::genre_counts_open, 1);
  click(0, 34, 250, 20);
  EXPECT_TRUE(calls().empty());
  // y 31 chooses list 3 and y 100 below chooses list 12, which fits rows of 8 pixels starting at y
  // 12: (31 - 12) / 8 + 1 = 3 and (100 - 12) / 8 + 1 = 12.
  click(1, 23, 150, 12 + 16 + 3);
  EXPECT_EQ(dg_word(ds::located_list), 3);
  EXPECT_EQ(calls(), (V{"ui_genre_count_popup", "ui_draw_library_shelf", "present_frame"}));
  EXPECT_EQ(args("ui_genre_count_popup", 3), (W{0, 0, 1}));
  EXPECT_EQ(dg_word(ds::genre_counts_open), 0);
  EXPECT_EQ(mode(), 0);
  click(1, 23, 150, 100);
  EXPECT_EQ(dg_word(ds::located_list), 12);
  // List 12's words are the count bytes: nothing is taken from it.
  lib(1, {1}), lib(2, {1, 2});
  click(0, 32, 160);
  EXPECT_TRUE(calls().empty());
}

// The information cursor can be picked up only while list 11 is shown. One successful click uses
// it up: the place under it gives the series, here word 4 at place 1, and the cursor goes back to
// 1.
TEST_F(Archive, TheSeriesCursorShowsASeriesOfTheListOnly) {
  dg_set_word(ds::located_list, 3);
  click(0, 31, 230, 10);
  EXPECT_TRUE(calls().empty());
  dg_set_word(ds::located_list, 11);
  click(0, 31, 230, 10);
  EXPECT_EQ(calls(), (V{"cursor_hide", "cursor_show"}));
  EXPECT_EQ(dg_word(ds::cursor_mode), 2);
  EXPECT_EQ(mode(), 2);
  click(2, 0, 160 + 9 + 2, 50);
  EXPECT_EQ(calls(), V{"ui_series_info"});
  EXPECT_EQ(args("ui_series_info", 1), W{0});
  EXPECT_EQ(dg_word(ds::archive_series_shown), 4);
  EXPECT_EQ(dg_word(ds::cursor_mode), 1);
  // Outside the row, an empty place, a word past the series table: nothing.
  dg_set_word(ds::archive_series_shown, 0);
  click(2, 0, 150, 50);
  click(2, 0, 160 + 18, 50);
  // Place 1 is filled but names series 9 while g_nseries is 5, so the number itself has to be
  // checked and not only the count.
  lib(11, {2, 9});
  click(2, 0, 160 + 9, 50);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(dg_word(ds::archive_series_shown), 0);
}

}  // namespace
