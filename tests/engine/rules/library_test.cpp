// Programmes handed to stations, the full-row warning, genre rows of ids, and the carried bag.
#include "rules_fixture.h"
#include "game/records.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Checks how programmes move between stations' genre rows, the carried bag and the auction lots
// and studios that count towards a full row. Each station has twelve rows of four ids, with series
// kept in row 11, and a separate count per row. Ids above 1000 stand for series, so 1012 is stored
// as 12 there. The helpers write ids and counts together, because the routines rely on both. Tests
// then compare ownership bytes, cash, the call log and the exact cost.
struct Library : Rules {
  void SetUp() override {
    Rules::SetUp();
    reset();
  }
  static void reset() {
    calls.clear();
    for (int p = 1; p <= 3; ++p)
      for (int g = 0; g < 12; ++g) {
        for (int i = 0; i < 4; ++i) dg_set_word(lib_entry(p, g, i), 0);
        dg_set_byte(lib_count(p, g), 0);
      }
    dg_set_word(ds::case_count, 0);
    // Eleven words are cleared for a bag that holds ten, since bag_remove also copies the word
    // after the last entry.
    for (int i = 0; i < 11; ++i) dg_set_word(uint16_t(ds::case_items.off + 2 * i), 0);
  }
  // Ids run from 100, so a full row ends in 103 and a test can tell whether that last entry was
  // overwritten. n may be at most 4.
  static void fill_row(int p, int g, int n) {
    for (int i = 0; i < n; ++i) dg_set_word(lib_entry(p, g, i), uint16_t(100 + i));
    dg_set_byte(lib_count(p, g), uint8_t(n));
  }
  static void fill_bag(std::initializer_list<uint16_t> ids) {
    int i = 0;
    for (uint16_t id : ids) dg_set_word(uint16_t(ds::case_items.off + 2 * i++), id);
    dg_set_word(ds::case_count, uint16_t(i));
  }
  static uint16_t bag(int i) { return dg_word(uint16_t(ds::case_items.off + 2 * i)); }
  static int32_t cash_of(int p) { return dg_s32(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash))); }
  static void set_cash(int p, int32_t v) { dg_set_dword(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash)), uint32_t(v)); }
};

TEST_F(Library, GiveToPlayer) {
  // Station 1 is the local player. Its programme goes to the row, then to the bag, and is lost if
  // both are full; the computer's station has no bag to fall back on.
  struct {
    const char* name;
    uint16_t station;
    uint8_t genre;
    int row_used, bag_used;
    const char* where;  // "row", "bag" or "lost"
  } rows[] = {
      {"own, free row", 1, 3, 2, 0, "row"},
      {"own, full row", 1, 3, 4, 5, "bag"},
      {"own, full row and bag", 1, 3, 4, 10, "lost"},
      {"computer, full row", 3, 3, 4, 0, "lost"},
      {"own, lost genre 8", 1, 8, 4, 10, "lost"},
  };
  for (const auto& r : rows) {
    reset();
    film(60)[0] = r.genre, film(60)[5] = 0, film(60)[6] = 0x21;
    fill_row(r.station, r.genre, r.row_used);
    for (int i = 0; i < r.bag_used; ++i) dg_set_word(uint16_t(ds::case_items.off + 2 * i), 7);
    dg_set_word(ds::case_count, uint16_t(r.bag_used));
    set_cash(r.station, 100000);
    const bool own = r.station == 1;
    EXPECT_EQ(cost([&] { prog_give_to_player(60, r.station, 30000); }), 191u + (own ? LEDGER_ADD : 0)) << r.name;
    // The price is paid even when the programme is lost: 100000 - 30000 = 70000.
    EXPECT_EQ(cash_of(r.station), 70000) << r.name;
    EXPECT_EQ(calls, own ? std::vector<std::string>{"ledger_add 1 30000"} : std::vector<std::string>{}) << r.name;
    const std::string where = r.where;
    EXPECT_EQ(film(60)[5], where == "lost" ? 0 : r.station) << r.name;
    // With two entries used the new id lands at index 2; with a full row index 3 must still hold
    // 103.
    EXPECT_EQ(dg_word(lib_entry(r.station, r.genre, r.row_used < 4 ? r.row_used : 3)), where == "row" ? 60 : 103) << r.name;
    EXPECT_EQ(dg_s16(ds::case_count), r.bag_used + (where == "bag")) << r.name;
    if (where == "bag") {
      EXPECT_EQ(bag(r.bag_used), 60);
    }
    // The genre 8 row loses bit 0x20, going from 0x21 to 0x01, although the programme found no
    // place.
    EXPECT_EQ(film(60)[6], r.genre == 8 ? 0x01 : 0x21) << r.name;
  }
}

TEST_F(Library, GiveSeriesAndToAnotherHuman) {
  set_cash(1, 0);
  // Series 1012 goes to row 11 as 12, its owner is kept in byte 36 instead of 5, and the ledger
  // entry is of kind 2 instead of 1.
  prog_give_to_player(1012, 1, 5000);
  EXPECT_EQ(dg_word(lib_entry(1, 11, 0)), 12);
  EXPECT_EQ(series(12)[36], 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 2 5000"}));
  calls.clear();
  with_second_human([] {
    prog_give_to_player(61, 2, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 1 0 in seat 1"}));
  });
}

TEST_F(Library, GenreRowFullCountsBidsAndProductions) {
  // Every lot and studio is emptied first, so only the bid and the production planted by a row are
  // counted.
  for (uint16_t i = 1; i <= 10; ++i) far_set_word(rec_lot(i), 0, 0), far_set_byte(rec_lot(i), 6, 0);
  for (int j = 1; j <= 12; ++j) dg_set_byte(uint16_t(ds::studios.at(j) + 3), 0);
  film(70)[0] = 4, film(71)[0] = 4, film(72)[0] = 4;
  // The warning comes when row entries, the station's bids and its productions make four, as in 2
  // + 1 + 1. A bidder stored as 1 - 100 = -99 is not counted and costs no second lookup.
  struct {
    const char* name;
    int row;
    int8_t bidder;
    bool produce;
    bool warns;
    int id_lookups;
  } rows[] = {
      {"three and a bid", 3, 1, false, true, 2},
      {"three and a pending own bid", 3, int8_t(1 - 100), false, false, 1},
      {"two, a bid and a production", 2, 1, true, true, 2},
      {"three, another's bid", 3, 2, false, false, 1},
  };
  for (const auto& r : rows) {
    fill_row(1, 4, r.row);
    far_set_word(rec_lot(5), 0, 71), far_set_byte(rec_lot(5), 6, uint8_t(r.bidder));
    dg_set_byte(uint16_t(ds::studios.at(2) + 3), uint8_t(r.produce ? 1 : 0));
    dg_set_word(ds::studios.at(2), 9);
    far_set_byte(rec_screenplay(9), 5, 0), far_set_word(rec_screenplay(9), 6, 72);
    calls.clear();
    // A marker value: a call that gives no warning must leave AX as it was.
    R.AX = 0x5555;
    // The genre argument is 0 here, yet row 4 is checked, because the genre comes from film 70's
    // own record.
    const uint64_t spent = cost([] { archive_genre_full(1, 70, 0); });
    EXPECT_EQ(spent, 49u + 22u * r.id_lookups + 35 * 10 + 68 * 12 + (r.warns ? UI_WARNING : 0)) << r.name;
    EXPECT_EQ(calls.size(), r.warns ? 1u : 0u) << r.name;
    if (!r.warns) {
      EXPECT_EQ(R.AX, 0x5555) << r.name;
    }
  }
  // A series studio counts for the series row until its first episode has been started.
  fill_row(1, 11, 3);
  // Three series in the row and this studio make four, enough for the warning.
  dg_set_byte(uint16_t(ds::studios.at(2) + 3), 1);
  far_set_byte(rec_screenplay(9), 5, 1);
  dg_set_byte(uint16_t(ds::studios.at(2) + 4), 1);
  calls.clear();
  archive_genre_full(1, 1005, 11);
  EXPECT_EQ(calls, (std::vector<std::string>{"ui_warning 88"}));
  dg_set_byte(uint16_t(ds::studios.at(2) + 4), 2);
  calls.clear();
  archive_genre_full(1, 1005, 11);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Library, IdGenre) {
  film(80)[0] = 3, film(81)[0] = uint8_t(-5), film(82)[0] = 0;
  struct {
    int16_t id, out_id, genre;
  } rows[] = {{80, 80, 3}, {81, 81, -5}, {82, 82, 0}, {1005, 5, 11}};
  for (const auto& r : rows) {
    // The id is rewritten in place, 1005 becoming 5. The 0xAA filler shows that both genre bytes
    // are written, so that -5 comes back sign-extended.
    uint8_t id[2] = {uint8_t(r.id), uint8_t(uint16_t(r.id) >> 8)}, g[2] = {0xAA, 0xAA};
    EXPECT_EQ(cost([&] { prog_id_genre(id, g); }), 22u);
    EXPECT_EQ(int16_t(id[0] | id[1] << 8), r.out_id);
    EXPECT_EQ(int16_t(g[0] | g[1] << 8), r.genre) << r.id;
  }
  // Through the stub: two far pointers into the data segment.
  dg_set_word(ds::bit_word, 81);
  // bit_word and image_delta merely serve as scratch words to point at.
  game_call(rt::prog_id_genre, ds::bit_word.off, DGROUP_SEG, ds::image_delta.off, DGROUP_SEG);
  EXPECT_EQ(dg_s16(ds::image_delta.off), -5);
}

TEST_F(Library, BagRemoveCopiesTheWordPastTheEnd) {
  fill_bag({11, 12, 13});
  dg_set_word(uint16_t(ds::case_items.off + 6), 99);  // the word after the last entry
  // The cost is 9 plus 18 for each word copied, which is the count minus the index: 3 - 0 = 3. The
  // words 12, 13 and 99 each move down one place.
  EXPECT_EQ(cost([] { bag_remove(0, 0); }), 9u + 18 * 3);
  EXPECT_EQ(bag(0), 12);
  EXPECT_EQ(bag(1), 13);
  EXPECT_EQ(bag(2), 99);
  EXPECT_EQ(dg_word(ds::case_count), 2);
  // The stub hands AX back as it found it.
  R.AX = 0x1234;
  game_call(rt::bag_remove, 1);
  EXPECT_EQ(bag(1), 99);
  EXPECT_EQ(dg_word(ds::case_count), 1);
}

TEST_F(Library, UnloadTheBag) {
  dg_set_word(ds::game_day, 6);
  film(90)[0] = 2, film(91)[0] = 5, film(29)[0] = 2;
  // Row 2 is full, which is why films 90 and 29 have to stay in the bag.
  fill_row(1, 2, 4);
  fill_bag({90, 91, 29, 1013});
  dg_set_word(ds::live29_counter, 0);
  // Removing an entry brings the next one to the same position, so the position must not advance
  // after a move or film 29 would be skipped.
  const uint64_t spent = cost([] { bag_unload_to_library(); });
  // 90 stays, 91 moves (position 1 again: 29, stays), 1013 moves.
  EXPECT_EQ(spent, 23u + 95 * 4 + (9 + 18 * 3) + 18 + (9 + 18));
  EXPECT_EQ(dg_word(ds::case_count), 2);
  EXPECT_EQ(bag(0), 90);
  EXPECT_EQ(bag(1), 29);
  EXPECT_EQ(dg_word(lib_entry(1, 5, 0)), 91);
  EXPECT_EQ(dg_word(lib_entry(1, 11, 0)), 13);
  EXPECT_EQ(film(90)[5], 1);
  EXPECT_EQ(series(13)[36], 1);
  // Film 29 got its date although it stayed in the bag.
  EXPECT_EQ(dg_s16(ds::live29_counter), 2);
  // The date is a 16-bit value at bytes 15 and 16, low byte first; with game_day 6 it becomes 9.
  EXPECT_EQ(film(29)[15] | film(29)[16] << 8, 9);
}

}  // namespace
