// The market places beyond the game's ten: the film dealer's made tapes (made from the kit's bank
// 155, dumped, drawn, hit) and the auction's second page per seat, with the lots and bids a
// savegame holds beyond the count in force.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "rtl/heap.h"
#include "core/events.h"
#include "core/options.h"
#include "game/seats.h"
#include "game/market_extra.h"
#include "game/records.h"
#include "game/savegame.h"
#include "host/hr/hr.h"
#include "host/hr/ki_set.h"
#include "huffbank.h"
#include "ki_set.h"
#include "rtl/rtl.h"
#include "rules/option_hooks.h"
#include "rules/auction_lots.h"
#include "rules/film_offers.h"
#include "rules_fixture.h"
#include "stubs/routine_addrs.h"

using namespace rulesfix;

namespace {

// Pixels lie row by row without padding, so (x, y) is at y * w + x. Value 0 is transparent: the
// drawing tests skip it when they build their expected picture. at() does no range check.
struct Tape {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// A file that cannot be opened yields an empty string, not an error. The tests use this:
// make_dumped() returns "" when filmoffers_prepare() wrote no dump.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The dump's tapes in order.
std::vector<Tape> parse_dump(const std::string& text) {
  std::vector<Tape> tapes;
  std::istringstream in(text);
  std::string word;
  // Each record is the word "tape", its number, width and height, then w * h decimal pixel values.
  // The loop ends when no further word can be read.
  while (in >> word) {
    EXPECT_EQ(word, "tape");
    int k = 0;
    Tape t;
    in >> k >> t.w >> t.h;
    // Tapes count from 1 without gaps, so the tape with number k ends up at index k - 1.
    EXPECT_EQ(k, int(tapes.size()) + 1);
    for (int i = 0; i < t.w * t.h; ++i) {
      int v = 0;
      in >> v;
      // v starts at 0 for each pixel, so a dump that breaks off short pads the tape with zeros and
      // px still has w * h entries.
      t.px.push_back(uint8_t(v));
    }
    tapes.push_back(t);
  }
  return tapes;
}

// Both corners belong to the rectangle, so its width is x1 - x0 + 1.
struct Rect {
  int x0, y0, x1, y1;
};
// The rectangle is four signed words behind a far pointer, at byte offsets 0, 2, 4 and 6. The
// index is the offer number, so tape k is shelf(10 + k).
Rect shelf(uint16_t i) {
  const uint32_t r = filmshelf_rect_at(i);
  return {far_s16(r), far_s16(r, 2), far_s16(r, 4), far_s16(r, 6)};
}

// The cursor the mouse stand-in tests rectangles against; the rectangles asked, in order.
int cursor_x, cursor_y;
// These live at namespace scope because the planted routine is a plain function pointer and cannot
// capture anything.
std::vector<std::string> asked;
void plant_mouse() {
  native_plant(rt::mouse_in_rect.seg, rt::mouse_in_rect.off, +[] {
    stub_run<"wwww", 16>(+[](uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) -> uint16_t {
      // x0 goes through int16_t so that a left edge beyond the screen is noted as negative: the
      // word 0xFFFE reads as -2.
      asked.push_back(num(int16_t(x0)) + "," + num(y0) + "," + num(x1) + "," + num(y1));
      return uint16_t(cursor_x >= int16_t(x0) && cursor_x <= int16_t(x1) && cursor_y >= y0 && cursor_y <= y1);
    });
  }, 1);
}

// A bitmap of w x h pixels of colour 0 in the heap; its header's far pointer.
uint32_t make_bitmap(int w, int h) {
  // The pixel count is passed as 16 bits, so w * h must stay below 65536; the 320 x 120 screen
  // takes 38400.
  const uint32_t pix = mem_calloc(uint16_t(w * h), 1), hdr = mem_calloc(8, 1);
  // Word 0 of the header holds the width in units of eight pixels (320 gives 40), so w must be a
  // multiple of 8. Word 2 is the height, words 4 and 6 the pixels' offset and segment.
  far_set_word(hdr, 0, uint16_t(w / 8)), far_set_word(hdr, 2, uint16_t(h));
  far_set_word(hdr, 4, uint16_t(pix)), far_set_word(hdr, 6, uint16_t(pix >> 16));
  return hdr;
}
uint8_t pixel(uint32_t hdr, int x, int y) {
  const uint32_t pix = far_make(far_word(hdr, 6), far_word(hdr, 4));
  // Header word 0 times 8 turns the stored width back into the row length in pixels.
  return far_byte(pix, uint16_t(y * far_word(hdr) * 8 + x));
}

// Writes just the id and the days left; the record's other bytes keep what they had. An id of 0
// marks a place whose tape is gone.
void offer(uint16_t i, uint16_t id, uint8_t days_left) {
  far_set_word(rec_dealer_offer(i), 0, id);
  far_set_byte(rec_dealer_offer(i), offsetof(ds::dealer_offer_rec, days_left), days_left);
}

struct FilmTapes : Rules {
  kit::TempDir tmp{"filmtapes"};
  void SetUp() override {
    Rules::SetUp();
    rtl_heap_install();  // the kit's banks unpack into the game's heap
    // tapes_state is 0 before a try, 1 once the tapes are made and -1 after a failure. It outlives
    // a test, so it must return to 0 here or filmoffers_prepare() would do nothing.
    tapes_state = 0;
    offers(17);
    plant_mouse();
    asked.clear();
  }
  void TearDown() override {
    // The environment belongs to the process, so the variable would otherwise reach later tests
    // and make them write dumps too.
    unsetenv("FILMOFFERS_DUMP");
    // Both switches are put back before tables_offers_init(), so that the tables are set up from
    // the default again.
    film_offers_opt = -1, difftest_on = 0;
    tables_offers_init();
    tapes_state = 0;
    hr_shutdown();  // a test that turned the 4x renderer on leaves it off
    Rules::TearDown();
  }
  static void offers(int n) {
    // The option alone changes nothing in the tables; tables_offers_init() has to follow it.
    film_offers_opt = n;
    tables_offers_init();
  }
  // A packed bank unpacked by the game's own routine into the room's fourth slot.
  static void load_bank(const kit::Bytes& packed) {
    // The packed bytes must lie in the game's heap, since the unpacker takes a far pointer. It
    // leaves the unpacked bank in huff_bank, from where the pointer is copied into slot index 3.
    const uint32_t at = mem_calloc(uint16_t(packed.size()), 1);
    gfix::put_far(at, packed);
    huff_unpack_bank_alloc(at);
    dg_set_dword(ds::room_slots.at(3), uint32_t(dg_s32(ds::huff_bank)));
  }
  // The kit's tapes made, dumped to a file of this test; the dump's text.
  std::string make_dumped(const char* name) {
    const std::filesystem::path p = tmp.path / name;
    // The last argument replaces an earlier path, so each call has its own file.
    // filmoffers_prepare() must come after it and before slurp().
    setenv("FILMOFFERS_DUMP", p.c_str(), 1);
    filmoffers_prepare();
    return slurp(p);
  }
};

// Checks the made tapes against four things: their own second making, the committed golden, the
// direct entry filmoffers_tape() and the shelf rectangles.
TEST_F(FilmTapes, TheKitsBankGivesSevenTapesOnceAndTheDumpIsItsGolden) {
  load_bank(gfix::resource(kit::kDealerTapeBank));
  const std::string first = make_dumped("a.txt");
  ASSERT_EQ(tapes_state, 1);
  const std::vector<Tape> tapes = parse_dump(first);
  ASSERT_EQ(tapes.size(), 7u);
  // The tapes grow by one row each, from 37 rows for tape 1 to 43 for tape 7.
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(tapes[size_t(k - 1)].h, 36 + k) << "tape " << k;

  // Once per process: a second call makes and writes nothing.
  EXPECT_EQ(make_dumped("again.txt"), "");
  // Made afresh the tapes come out byte for byte the same, and as committed.
  tapes_state = 0;
  EXPECT_EQ(make_dumped("b.txt"), first);
  const std::filesystem::path gold = std::filesystem::path(ZORBEL_SOURCE_DIR) / "tests/engine/rules/golden/filmoffers_dump.txt";
  // With the variable set, the golden is rewritten from this run before the comparison, which then
  // passes by construction. The temporary stream closes at the end of the statement, so the read
  // below sees the whole file.
  if (std::getenv("ZORBEL_UPDATE_GOLDENS")) std::ofstream(gold, std::ios::binary) << first;
  EXPECT_EQ(slurp(gold), first) << "the made tapes differ from the golden";

  // The picture maker's own entry gives the dump's tapes.
  const std::vector<kit::Pic> pics = kit::test_dealer_tape_pics();
  // These are bare pointers into pics, which therefore has to stay alive and unchanged while
  // packed is in use.
  const uint8_t* packed[10];
  for (int p = 0; p < 10; ++p) packed[p] = pics[size_t(p)].pix.data();
  for (int k = 1; k <= 7; ++k) {
    // The buffer has room for 64 x 64 pixels, as the size is known only after the call.
    std::vector<uint8_t> out(64 * 64);
    int w = 0, h = 0;
    ASSERT_TRUE(filmoffers_tape(packed, k, out.data(), &w, &h));
    const Tape& t = tapes[size_t(k - 1)];
    EXPECT_EQ(w, t.w);
    EXPECT_EQ(h, t.h);
    // Cutting the buffer to w * h and comparing it whole works because the rows are packed at the
    // tape's own width, not at 64.
    out.resize(size_t(w * h));
    EXPECT_EQ(out, t.px) << "tape " << k;
  }
  uint8_t out[64 * 64];
  int w, h;
  // Tape numbers run from 1 to 7; the numbers just outside are refused.
  EXPECT_FALSE(filmoffers_tape(packed, 0, out, &w, &h));
  EXPECT_FALSE(filmoffers_tape(packed, 8, out, &w, &h));

  // Each tape stands left of the last, covering it up to its label, lower towards the left.
  // The foot lies 0.205 pixel lower per pixel left of x 81, the rectangle cut at row 112.
  int last_bottom = 0;
  for (int k = 1; k <= 7; ++k) {
    const Rect r = shelf(uint16_t(10 + k));
    const Tape& t = tapes[size_t(k - 1)];
    // x is the tape's left column before the cut, derived from the uncut right edge. The
    // rectangle's own x0 would not do, as it never goes below 4.
    const int x = r.x1 - t.w + 1, bottom = r.y0 + t.h - 1;
    EXPECT_EQ(r.x0, std::max(x, 4)) << k;
    // At x 81 the foot is on row 101. At x 41 it is 40 * 0.205 + 101 = 109.2, rounded to row 109.
    EXPECT_EQ(bottom, int(std::rint((81 - x) * 0.205 + 101))) << k;
    EXPECT_EQ(r.y1, std::min(bottom, 112)) << k;
    EXPECT_GT(bottom, last_bottom) << k;
    last_bottom = bottom;
    // Tape 1 has the game's offer 1 as its right neighbour. From tape 2 on it is the tape before,
    // so tape 3 (offer 13) is compared with shelf(12).
    const Rect right = k == 1 ? shelf(1) : shelf(uint16_t(9 + k));
    // The right edge falls inside the neighbour's columns: short of its right edge, yet not left
    // of its left edge, so no gap opens between the two.
    EXPECT_LT(r.x1, right.x1) << k;
    EXPECT_GE(r.x1, right.x0) << k;
  }
  EXPECT_EQ(shelf(17).y1, 112) << "the kit's last tape reaches below the shelf";
  // Rectangles beyond the offers in force are the game's places.
  offers(12);
  // The game's rectangles are 8 bytes apart. With 12 offers in force, 13 is beyond the count and
  // resolves to the game's data segment, while 12 still comes from rec_shelf().
  EXPECT_EQ(filmshelf_rect_at(13), far_make(DGROUP_SEG, uint16_t(0x32E + 8 * 13)));
  EXPECT_EQ(filmshelf_rect_at(12), rec_shelf(12));
}

TEST_F(FilmTapes, ABankUnlikeTheGamesGivesTheMessageAndNoTapes) {
  const std::string not_original = "--film-offers: resource 155 is not the original's, no more tapes\n";
  std::vector<kit::Pic> higher = kit::test_dealer_tape_pics();
  // pix must grow together with h, by one row of colour 60, so that the picture stays well formed
  // and its height is the sole difference.
  higher[3].h += 1, higher[3].pix.resize(size_t(higher[3].w * higher[3].h), 60);
  std::vector<kit::Pic> nine = kit::test_dealer_tape_pics();
  nine.pop_back();
  std::vector<kit::Pic> unlabelled = kit::test_dealer_tape_pics();
  // Colours 2 and 4 are the label's. Painting them over with 61 leaves the sizes right but no
  // label to find.
  for (uint8_t& v : unlabelled[0].pix)
    if (v == 2 || v == 4) v = 61;
  // An empty pics stands for no bank at all: the room slot is then set to 0 instead of being
  // loaded.
  struct Case {
    const char* what;
    std::vector<kit::Pic> pics;
  };
  for (const Case& c : {Case{"one wrong height", higher}, Case{"nine pictures", nine},
                        Case{"first tape without a label", unlabelled}, Case{"no bank", {}}}) {
    // Each case needs a fresh try, because the -1 left by the one before would stop
    // filmoffers_prepare() at once.
    tapes_state = 0;
    if (c.pics.empty())
      dg_set_dword(ds::room_slots.at(3), 0);
    else
      load_bank(kit::encode_bank(c.pics));
    testing::internal::CaptureStderr();
    EXPECT_EQ(make_dumped("never.txt"), "") << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_original) << c.what;
    EXPECT_EQ(tapes_state, -1) << c.what;
    // Never tried again; offers 11..17 are neither drawn nor hit.
    testing::internal::CaptureStderr();
    // The failed state holds: the second call returns silently, so the message appears once and
    // not on every visit.
    filmoffers_prepare();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    // All seven places get an offer, so an empty picture below cannot come from empty places.
    for (uint16_t i = 11; i <= 17; ++i) offer(i, i, 0);
    const uint32_t screen = make_bitmap(320, 120);
    filmoffers_draw(screen, 0, 0);
    for (int x = 0; x < 100; ++x)
      for (int y = 50; y < 114; ++y) ASSERT_EQ(pixel(screen, x, y), 0) << c.what << " " << x << "," << y;
    cursor_x = 40, cursor_y = 80;
    // Room 8 with mode 1 is where the hotspot answers when tapes exist, so the 0 expected here
    // comes from the failed tapes and not from the place.
    dg_set_word(ds::current_room, 8), dg_set_word(ds::room_mode, 1);
    EXPECT_EQ(filmoffer_at_cursor(), 0) << c.what;
    EXPECT_EQ(filmoffer_hotspot(), 0) << c.what;
    // No rectangle was even put to the mouse routine; both functions give up before that.
    EXPECT_TRUE(asked.empty()) << c.what;
  }
}

TEST_F(FilmTapes, TenOffersMakeDrawAndHitNothing) {
  uint16_t x, w, h;
  // SetUp() has put 17 offers in force, so this is the grown background. It spreads to the left
  // alone: 8 + 176 and the game's 72 + 112 both end at 184.
  filmoffers_shelf_bg(&x, &w, &h);
  EXPECT_EQ(std::vector<int>({x, w, h}), std::vector<int>({8, 176, 54}));
  // With a good bank at hand, a tapes_state still 0 shows that no try was made, rather than that
  // one failed.
  load_bank(gfix::resource(kit::kDealerTapeBank));
  for (int opt : {10, 17}) {
    difftest_on = opt == 17;  // under the differential tester the game's ten hold
    offers(opt);
    filmoffers_prepare();
    EXPECT_EQ(tapes_state, 0) << opt;
    filmoffers_shelf_bg(&x, &w, &h);
    EXPECT_EQ(std::vector<int>({x, w, h}), std::vector<int>({72, 112, 44})) << opt;
  }
}

TEST_F(FilmTapes, PresentTapesAreDrawnClippedAndHitLeftmostFirst) {
  load_bank(gfix::resource(kit::kDealerTapeBank));
  const std::string dump = make_dumped("d.txt");
  const std::vector<Tape> tapes = parse_dump(dump);
  ASSERT_EQ(tapes.size(), 7u);
  // Every offer starts out present, with ids 1011 to 1017 and three days left; the next two are
  // then taken out in different ways.
  for (uint16_t i = 11; i <= 17; ++i) offer(i, uint16_t(i + 1000), 3);
  offer(13, 0, 3);  // taken
  // 0x9C is -100 as a signed byte. The id stays in place, so the days alone have to keep the tape
  // from being drawn or hit.
  offer(15, 7, 0x9C);  // not on the counter
  const uint32_t screen = make_bitmap(320, 120);
  filmoffers_draw(screen, 0, 0);
  // Present offers in ascending order, each over its right neighbour; nothing below row 112 or left
  // of column 4.
  auto expected = [&](int ox, int oy, int w, int h) {
    std::vector<uint8_t> px(size_t(w * h));
    for (uint16_t i = 11; i <= 17; ++i) {
      if (i == 13 || i == 15) continue;
      const Rect r = shelf(i);
      const Tape& t = tapes[size_t(i - 11)];
      const int x0 = r.x1 - t.w + 1;
      for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
          const int sx = x0 + x - ox, sy = r.y0 + y - oy;
          // Transparent pixels leave what is beneath. The limits at row 112 and column 3 are in
          // shelf coordinates, and thus stay put when the origin moves; the remaining tests cut at
          // the target's edges.
          if (t.at(x, y) && r.y0 + y <= 112 && x0 + x > 3 && sx >= 0 && sy >= 0 && sx < w && sy < h)
            px[size_t(sy * w + sx)] = t.at(x, y);
        }
    }
    return px;
  };
  auto drawn = [](uint32_t bmp, int w, int h) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.push_back(pixel(bmp, x, y));
    return px;
  };
  EXPECT_EQ(drawn(screen, 320, 120), expected(0, 0, 320, 120));
  // Guards against both pictures being blank and so equal.
  EXPECT_NE(pixel(screen, shelf(17).x1, shelf(17).y1), 0);
  // This corner belongs to tape 13 alone: the tape on its left ends before this column, and the
  // foot of the one on its right lies higher.
  EXPECT_EQ(pixel(screen, shelf(13).x1, shelf(13).y1), 0) << "an absent tape leaves its place empty";
  // Into the dealer's frame at (16, 18) the same tapes land shifted.
  const uint32_t frame = make_bitmap(96, 96);
  filmoffers_draw(frame, 16, 18);
  EXPECT_EQ(drawn(frame, 96, 96), expected(16, 18, 96, 96));

  // The hit test asks from offer 17 down, passing the absent ones.
  auto rect_text = [](uint16_t i) {
    const Rect r = shelf(i);
    return num(r.x0) + "," + num(r.y0) + "," + num(r.x1) + "," + num(r.y1);
  };
  const Rect r17 = shelf(17), r12 = shelf(12), r13 = shelf(13);
  // The leftmost tape lies on top, so its corner is found with the first question and no other
  // rectangle is asked.
  cursor_x = r17.x1, cursor_y = r17.y1;
  EXPECT_EQ(filmoffer_at_cursor(), 17);
  EXPECT_EQ(asked, std::vector<std::string>{rect_text(17)});
  asked.clear(), cursor_x = r12.x1, cursor_y = r12.y1;
  EXPECT_EQ(filmoffer_at_cursor(), 12);
  // 15 and 13 are absent and not asked. The corner of 12 lies right of the right edges of 17, 16
  // and 14, so each of them is tried and missed first.
  EXPECT_EQ(asked, (std::vector<std::string>{rect_text(17), rect_text(16), rect_text(14), rect_text(12)}));
  cursor_x = r13.x1, cursor_y = r13.y1;
  EXPECT_EQ(filmoffer_at_cursor(), 0) << "the taken tape's place";
  // The hotspot: the grown row in the dealer's room in modes 1 and 5.
  dg_set_word(ds::current_room, 8);
  for (uint16_t mode : {1, 5, 2}) {
    dg_set_word(ds::room_mode, mode), asked.clear();
    cursor_x = 60, cursor_y = 80;
    // 24 is the answer for the whole row, whichever tape is under the cursor;
    // filmoffer_at_cursor() tells the tapes apart.
    EXPECT_EQ(filmoffer_hotspot(), mode != 2 ? 24 : 0) << mode;
    if (mode != 2) {
      // One rectangle covers the row, from the left edge of offer 17, not below column 4, to
      // column 80. The cursor at (60, 80) lies within it.
      EXPECT_EQ(asked, std::vector<std::string>{num(std::max(r17.x0, 4)) + ",61,80,97"});
    }
  }
  // The mode is right again here, so the 0 depends on the room alone.
  dg_set_word(ds::room_mode, 1), dg_set_word(ds::current_room, 9);
  EXPECT_EQ(filmoffer_hotspot(), 0);
}

// With a picture set holding the made tape of offer 11 (picture 101), the tape's pixels land in the
// 4x cells as the set's picture; offer 12, which the set does not hold, stays flat blocks.
TEST_F(FilmTapes, MadeTapesShowTheSetsPictureInTheFourTimesCells) {
  load_bank(gfix::resource(kit::kDealerTapeBank));
  const std::vector<Tape> tapes = parse_dump(make_dumped("d.txt"));
  ASSERT_EQ(tapes.size(), 7u);
  const Tape& t = tapes[0];
  // Sixteen bytes for each tape pixel, a block of 4 x 4, in colour 200. Rows are 4 * w long, so
  // every fourth byte is the left column of some block.
  kit::Bytes big(size_t(16) * t.w * t.h, 200);
  for (size_t i = 0; i < big.size(); i += 4) big[i] = 0;  // each block's left column transparent
  kit::KiSet set;
  // The entry carries the tape's own pixels beside the large picture, taken from the dump so that
  // they agree with what is drawn.
  set.pics = {{155, 101, kit::Pic{t.w, t.h, kit::Bytes(t.px.begin(), t.px.end())}, big, {}}};
  const std::string path = (tmp.path / "tapes.ki").string();
  ASSERT_TRUE(kit::write_file(path, set.file()));
  ASSERT_EQ(hr_init(), 1);
  // The capture keeps what the loader prints out of the test's output; the text is dropped unread.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(hr_ki_load(path));
  testing::internal::GetCapturedStderr();
  offer(11, 1011, 3), offer(12, 1012, 3);
  for (uint16_t i = 13; i <= 17; ++i) offer(i, 0, 3);
  const uint32_t screen = make_bitmap(320, 120);
  filmoffers_draw(screen, 0, 0);
  const uint32_t pix = far_make(far_word(screen, 6), far_word(screen, 4));
  auto cell = [&](int x, int y) -> const hr_cell& {
    // Cells are indexed by the linear address of the game's pixel, so each byte of the bitmap has
    // its own cell. The offset is kept to 16 bits, like the far pointer it comes from.
    return hr_cells[lin_addr(uint16_t(pix >> 16), uint16_t(uint16_t(pix) + y * 320 + x))];
  };
  // Which offer's pixel ends at each place: ascending order, each over the one before.
  std::vector<int> owner(320 * 120, 0), at(320 * 120, 0);
  for (uint16_t i : {11, 12}) {
    const Rect r = shelf(i);
    const Tape& tp = tapes[size_t(i - 11)];
    const int x0 = r.x1 - tp.w + 1;
    for (int y = 0; y < tp.h; ++y)
      for (int x = 0; x < tp.w; ++x) {
        const int sx = x0 + x, sy = r.y0 + y;
        if (tp.at(x, y) && sy <= 112 && sx > 3 && sx < 320 && sy >= 0)
          owner[size_t(sy * 320 + sx)] = i, at[size_t(sy * 320 + sx)] = tp.at(x, y);
      }
  }
  int seen = 0;
  for (int sy = 0; sy < 120; ++sy)
    for (int sx = 0; sx < 320; ++sx) {
      const size_t k = size_t(sy * 320 + sx);
      if (!owner[k]) continue;
      const hr_cell& c = cell(sx, sy);
      // The game's own bitmap still holds the plain tape pixel, whatever the 4x cell shows.
      ASSERT_EQ(pixel(screen, sx, sy), at[k]) << sx << "," << sy;
      if (owner[k] == 11) {
        ASSERT_EQ(c.over_valid, 1) << sx << "," << sy;
        // The transparent column shows what lay under the tape: the empty bitmap's 0.
        for (int j = 0; j < 16; ++j) ASSERT_EQ(c.over[j], j % 4 ? 200 : 0) << sx << "," << sy << " " << j;
        ++seen;
      } else {
        // An overlay left behind by offer 11 would show through here, so drawing 12 over it must
        // leave the cell without one.
        ASSERT_EQ(c.over_valid, 0) << sx << "," << sy;
        ASSERT_EQ(c.base[5], at[k]);
      }
    }
  // Without this the loop would pass even if no pixel of offer 11 were visible.
  EXPECT_GT(seen, 100);
}

TEST_F(FilmTapes, SavedOffersBeyondTheCountGoBackToTheMarket) {
  struct Case {
    int16_t id;
    uint8_t days_left;
    bool film_back, series_back;
  };
  // Ids from 1001 are series, so 1002 is series 2. Zero days left still goes back, 0x9C (-100)
  // does not. The last three ids, 0 and one past each table's end, must touch nothing.
  for (const Case c : {Case{5, 2, true, false}, Case{1002, 0, false, true}, Case{5, 0x9C, false, false},
                       Case{0, 2, false, false}, Case{int16_t(g_nfilms + 1), 2, false, false},
                       Case{int16_t(1000 + g_nseries + 1), 2, false, false}}) {
    // Set anew for each case, since a flag set by one case would hide a failure in the next.
    film(5)[6] = 0, film(5)[5] = 2, series(2)[37] = 0, series(2)[36] = 3;
    // The record as saved: the id in bytes 0 and 1, low byte first, and the days left in byte 7.
    // Id 1002 is 0x3EA, stored as EA 03.
    const uint8_t rec[8] = {uint8_t(c.id), uint8_t(uint16_t(c.id) >> 8), 0, 0, 0, 0, 0, c.days_left};
    filmoffers_return_to_market(rec);
    EXPECT_EQ(film(5)[6], c.film_back ? 0x20 : 0) << c.id;
    EXPECT_EQ(series(2)[37], c.series_back ? 0x20 : 0) << c.id;
    EXPECT_EQ(film(5)[5], 2) << "the owner stays";
    EXPECT_EQ(series(2)[36], 3);
  }
}

// A picture of w x h in colour 60 with a label of colour 4 in columns lx0..lx1, rows ly0..ly1.
tape_pic plain(int w, int h, int lx0, int lx1, int ly0, int ly1) {
  // Clearing the whole picture first leaves everything outside w x h at 0.
  tape_pic p{};
  p.width = w, p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px[y][x] = x >= lx0 && x <= lx1 && y >= ly0 && y <= ly1 ? 4 : 60;
  return p;
}

TEST(FilmTapeMaker, LabelsAndTapesThatCannotBeMade) {
  struct Case {
    const char* what;
    tape_pic pic;
    bool found;
    int x0, x1, y0, y1;
  };
  tape_pic gap = plain(16, 30, 4, 10, 10, 20);
  gap.px[13][7] = 60;  // the run of label rows stops above row 13
  // Row 5 gets a label of its own over the same columns 4 to 10, mixing colours 2 and 4. Row 6 is
  // plain, so the box found is that one row.
  tape_pic first_row_differs = plain(16, 30, 4, 10, 10, 20);
  first_row_differs.px[5][4] = 2, first_row_differs.px[5][10] = 4;
  for (int x = 5; x < 10; ++x) first_row_differs.px[5][x] = 2;
  for (const Case& c : {Case{"plain label", plain(16, 30, 4, 10, 10, 20), true, 4, 10, 10, 20},
                        Case{"no label in the middle row", plain(16, 30, 4, 10, 2, 8), false, 0, 0, 0, 0},
                        Case{"a gap ends the run", gap, true, 4, 10, 10, 12},
                        Case{"an earlier label row starts it", first_row_differs, true, 4, 10, 5, 5},
                        Case{"no picture", tape_pic{}, false, 0, 0, 0, 0}}) {
    // The box is compared only where a label is expected; after a refusal its values carry no
    // meaning.
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    EXPECT_EQ(label_box(c.pic, &x0, &x1, &y0, &y1), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({c.x0, c.x1, c.y0, c.y1})) << c.what;
    }
  }
  // Rows 10 to 20 cross the middle of the 30 rows, which a label must do to be found.
  const tape_pic good = plain(16, 30, 9, 14, 10, 20);
  tape_pic out;
  int label_x = 0;
  ASSERT_TRUE(make_tape(good, good, 3, &out, &label_x));
  // Tape 3 is three rows higher than its base: 30 + 3.
  EXPECT_EQ(out.height, 33);
  EXPECT_EQ(label_x, 9);  // 9 x 18 / 16 rounds to 10
  struct Refusal {
    const char* what;
    tape_pic base, lend;
    int k;
  };
  // Each case breaks one condition. "Too high" would give 30 + 35 = 65 rows, one more than the 64
  // of the tape buffers; the lender's label in rows 2 to 5 misses the middle row.
  for (const Refusal& r : {Refusal{"too wide", plain(62, 30, 40, 50, 10, 20), good, 3},
                           Refusal{"too high", good, good, 35},
                           Refusal{"label at the left edge", plain(16, 30, 0, 14, 10, 20), good, 1},
                           Refusal{"lender without label", good, plain(16, 30, 9, 14, 2, 5), 1},
                           Refusal{"too wide with the lender's label", good, plain(64, 30, 1, 62, 10, 20), 1}})
    EXPECT_FALSE(make_tape(r.base, r.lend, r.k, &out, &label_x)) << r.what;
}

struct AuctionLots : Rules {
  void SetUp() override {
    Rules::SetUp();
    plant_mouse();
    asked.clear();
    // The pages are kept outside the fixture, so they are cleared on both sides of a test.
    auction_pages_clear();
    seat_cur = 0;
  }
  void TearDown() override {
    auction_lots_opt = -1, difftest_on = 0, seat_cur = 0;
    tables_offers_init();
    auction_pages_clear();
    Rules::TearDown();
  }
  static void lots(int n) {
    auction_lots_opt = n;
    tables_offers_init();
  }
  static std::string state() {
    // The buffer is zeroed, so the text is terminated as long as it stays below 64 bytes; the
    // cursor is also given the buffer's end.
    char buf[64] = {};
    text_cursor t{buf, buf + sizeof buf};
    auction_lots_state(&t);
    return buf;
  }
};

TEST_F(AuctionLots, TenLotsKeepTheBoardFifteenGiveASecondPage) {
  lots(10);
  EXPECT_FALSE(auction_tab_shown());
  EXPECT_EQ(auction_board_dx(), 0);
  // This point is inside the tab's rectangle, so the refused click is due to the ten lots and not
  // to the position.
  cursor_x = 295, cursor_y = 30;
  EXPECT_FALSE(auction_tab_click());
  for (uint16_t q = 1; q <= 10; ++q) EXPECT_EQ(auction_lot_at_place(q), q);
  lots(15);
  EXPECT_TRUE(auction_tab_shown());
  EXPECT_EQ(auction_board_dx(), -16);
  EXPECT_EQ(auction_lot_at_place(7), 7);
  EXPECT_TRUE(auction_tab_click());
  // One entry for two clicks: with ten lots the mouse was not asked at all.
  EXPECT_EQ(asked, std::vector<std::string>{"288,8,303,55"});
  // On the second page place q shows lot 10 + q, and 0 where that passes the count: place 5 is lot
  // 15, place 6 is empty.
  const uint16_t page1[10] = {11, 12, 13, 14, 15, 0, 0, 0, 0, 0};
  for (uint16_t q = 1; q <= 10; ++q) EXPECT_EQ(auction_lot_at_place(q), page1[q - 1]) << q;
  // One column left of the tab. The click must be refused and must leave the page as it is, which
  // the next line checks.
  cursor_x = 287;
  EXPECT_FALSE(auction_tab_click());
  EXPECT_EQ(auction_lot_at_place(1), 11);
}

TEST_F(AuctionLots, EachSeatTurnsItsOwnPageAndTheBoardOpensOnTheFirst) {
  lots(20);
  // Row 55 is the tab's last row and still counts as a hit.
  cursor_x = 300, cursor_y = 55;
  seat_cur = 1;
  EXPECT_TRUE(auction_tab_click());
  // The three numbers are the pages of slots 0, 1 and 2, with 0 for the first page and 1 for the
  // second.
  EXPECT_EQ(state(), "auction_page 0 1 0\n");
  seat_cur = 2;
  EXPECT_EQ(auction_lot_at_place(10), 10) << "the second seat's page is its own";
  // Every click flips the page, so three of them go 1, 0, 1 and end on the second.
  EXPECT_TRUE(auction_tab_click());
  EXPECT_TRUE(auction_tab_click());
  EXPECT_TRUE(auction_tab_click());
  seat_cur = 3;  // any other seat shares slot 0 with the single player
  EXPECT_TRUE(auction_tab_click());
  EXPECT_EQ(auction_lot_at_place(10), 20);
  EXPECT_EQ(state(), "auction_page 1 1 1\n");
  seat_cur = 1;
  // Resets the page of the current seat and leaves the other two slots as they are.
  auction_page_reset();
  EXPECT_EQ(state(), "auction_page 1 0 1\n");
}

TEST_F(AuctionLots, TheTabIsABoxWithThePageItLeadsTo) {
  // Static because the planted functions cannot capture a local. It then survives a repeated run,
  // hence the clear().
  static std::vector<std::string> drawn;
  drawn.clear();
  native_plant(rt::ui_tile_box.seg, rt::ui_tile_box.off, +[] {
    stub_run<"wwwww", 0>(+[](uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t style) {
      drawn.push_back("box " + num(x0) + "," + num(y0) + "," + num(x1) + "," + num(y1) + " " + num(style));
    });
  }, 1);
  native_plant(rt::text_draw.seg, rt::text_draw.off, +[] {
    stub_run<"wwww", 0>(+[](uint16_t x, uint16_t y, uint16_t off, uint16_t seg) -> uint16_t {
      std::string s;
      // Reads the text through its far pointer and stops after eight characters, so an
      // unterminated string cannot run on.
      for (uint16_t i = 0; host_read8(seg, uint16_t(off + i)) != 0 && i < 8; ++i) s += char(host_read8(seg, uint16_t(off + i)));
      drawn.push_back("text " + num(x) + "," + num(y) + " " + s);
      return 0;
    });
  }, 1);
  lots(10);
  auction_tab_draw();
  EXPECT_TRUE(drawn.empty());
  // Eleven is the smallest count with a second page.
  lots(11);
  // The draw pushes arguments for the game's routines; SP must come back to the same value or the
  // stack would drift with each redraw.
  const uint16_t sp = R.SP;
  auction_tab_draw();
  cursor_x = 290, cursor_y = 10;
  auction_tab_click();
  auction_tab_draw();
  EXPECT_EQ(R.SP, sp);
  // The text names the page a click would lead to: 2 while the first is open, 1 after the click.
  // The box's right and bottom are one more than in the click rectangle.
  EXPECT_EQ(drawn, (std::vector<std::string>{"box 288,8,304,56 0", "text 292,28 2", "box 288,8,304,56 0",
                                             "text 292,28 1"}));
}

TEST_F(AuctionLots, SavedLotsBeyondTheCountGoBackWithTheComputersBids) {
  lots(10);
  const uint16_t account2 = uint16_t(ds::budget_plan.at(2) + 8), account1 = uint16_t(ds::budget_plan.at(1) + 8);
  dg_set_dword(account2, 1000), dg_set_dword(account1, 1000);
  // The accounts are not reset between cases, so the expected sums run on: 1000, then 1500 after
  // the first 500 given back, and 2000 after the last.
  struct Case {
    int16_t id;
    uint8_t bidder;
    int32_t account1, account2;
    bool film_back, series_back;
  };
  // Station 1 is the human here: its bid stays with the lot.
  for (const Case c : {Case{5, 2, 1000, 1500, true, false}, Case{1002, 1, 1000, 1500, false, true},
                       Case{5, 0x82, 1000, 1500, true, false}, Case{0, 2, 1000, 1500, false, false},
                       Case{1002, 2, 1000, 2000, false, true}}) {
    // Owner and flags are set again for each case. The film starts with 0x40 so that the check for
    // 0x60 shows the other flag surviving.
    film(5)[5] = 7, film(5)[6] = 0x40, series(2)[36] = 6, series(2)[37] = 0;
    // Id in bytes 0 and 1, bid in bytes 2 to 5 with the low byte first, bidder in byte 6. F4 01 is
    // 500. Bidder 0x82 and the empty lot with id 0 bring no money back.
    const uint8_t lot[9] = {uint8_t(c.id), uint8_t(uint16_t(c.id) >> 8), 0xF4, 1, 0, 0, c.bidder, 0, 0};
    auction_lot_return_to_market(lot);
    EXPECT_EQ(dg_s32(account1), c.account1) << c.id;
    EXPECT_EQ(dg_s32(account2), c.account2) << c.id;
    // Unlike an offer from the film dealer, a lot that goes back also loses its owner.
    EXPECT_EQ(film(5)[5], c.film_back ? 0 : 7) << c.id;
    EXPECT_EQ(film(5)[6], c.film_back ? 0x60 : 0x40) << c.id;
    EXPECT_EQ(series(2)[36], c.series_back ? 0 : 6) << c.id;
    EXPECT_EQ(series(2)[37], c.series_back ? 0x20 : 0) << c.id;
  }

  // Bid lists lose their entries above the count; a count above 11 is left alone.
  auto entry = [](int p, int k) { return uint16_t(ds::ai_bid_list.at(p) + 6 * k); };
  // With ten lots in force 14, 20 and 11 go, while 3 and 10 move up and keep their order and their
  // amounts 100 and 300.
  const uint16_t lots2[5] = {3, 14, 10, 20, 11};
  // A list has room for 11 entries of 6 bytes, the lot in a word and the amount in a dword.
  for (int k = 0; k < 11; ++k) dg_set_word(entry(2, k), 0), dg_set_dword(uint16_t(entry(2, k) + 2), 0);
  for (int k = 0; k < 5; ++k) dg_set_word(entry(2, k), lots2[k]), dg_set_dword(uint16_t(entry(2, k) + 2), uint32_t(100 * (k + 1)));
  dg_set_word(ds::ai_bid_count.at(2), 5);
  // A count of 12 exceeds the 11 entries there are, so the list is not walked and lot 15 stays.
  dg_set_word(entry(3, 0), 15), dg_set_word(ds::ai_bid_count.at(3), 12);
  dg_set_word(entry(1, 0), 12), dg_set_word(ds::ai_bid_count.at(1), 1);
  // Purchase plans: records with both marks and a lot above the count give their money back.
  auto plan = [](int p, int k) { return uint16_t(ds::ai_purchase_plan.at(p) + 11 * k); };
  // A plan record takes 11 bytes: the lot at 0, a word at 2, the first mark at 4, the amount at 6
  // and the second mark at 10.
  struct Plan {
    int k;
    uint16_t lot, mark4;
    uint8_t mark10;
    bool dropped;
  };
  // Record 6 has the marks 5 and 2, showing that any value but 0 counts. Records 1 and 2 each lack
  // one mark, and record 3 names lot 10, which is still in force.
  const Plan plans[] = {{0, 12, 1, 1, true}, {1, 12, 0, 1, false}, {2, 12, 1, 0, false}, {3, 10, 1, 1, false},
                        {6, 20, 5, 2, true}};
  for (const Plan& pl : plans) {
    dg_set_word(plan(3, pl.k), pl.lot), dg_set_word(uint16_t(plan(3, pl.k) + 2), 9), dg_set_word(uint16_t(plan(3, pl.k) + 4), pl.mark4);
    dg_set_dword(uint16_t(plan(3, pl.k) + 6), 250), dg_set_byte(uint16_t(plan(3, pl.k) + 10), uint8_t(pl.mark10));
  }
  const uint16_t account3 = uint16_t(ds::budget_plan.at(3) + 8);
  dg_set_dword(account3, 0);
  auction_lots_drop_ai_bids();
  EXPECT_EQ(dg_word(ds::ai_bid_count.at(2)), 2);
  EXPECT_EQ(dg_word(entry(2, 0)), 3);
  EXPECT_EQ(dg_s32(uint16_t(entry(2, 0) + 2)), 100);
  EXPECT_EQ(dg_word(entry(2, 1)), 10);
  EXPECT_EQ(dg_s32(uint16_t(entry(2, 1) + 2)), 300);
  // The places freed by moving the entries up are cleared and not left with old lots.
  for (int k = 2; k < 5; ++k) EXPECT_EQ(dg_word(entry(2, k)), 0) << k;
  EXPECT_EQ(dg_word(ds::ai_bid_count.at(3)), 12);
  EXPECT_EQ(dg_word(entry(3, 0)), 15);
  EXPECT_EQ(dg_word(ds::ai_bid_count.at(1)), 0);
  // Two records are dropped, 0 and 6, at 250 each.
  EXPECT_EQ(dg_s32(account3), 500);
  for (const Plan& pl : plans) {
    EXPECT_EQ(dg_word(plan(3, pl.k)), pl.dropped ? 0 : pl.lot) << pl.k;
    EXPECT_EQ(dg_word(uint16_t(plan(3, pl.k) + 2)), pl.dropped ? 0 : 9) << pl.k;
    EXPECT_EQ(dg_s32(uint16_t(plan(3, pl.k) + 6)), pl.dropped ? 0 : 250) << pl.k;
    EXPECT_EQ(dg_s8(uint16_t(plan(3, pl.k) + 10)), pl.dropped ? 0 : pl.mark10) << pl.k;
  }
}

// A network savegame of 20 lots (it carries no rules) loaded into a game of 10 through the
// savegame's hooks.
TEST_F(AuctionLots, ASaveOfTwentyLotsLoadedIntoTenGivesTheRestBack) {
  // Must come before the write and the load, since both run through the hooks it installs.
  rules_options_install();
  lots(20);
  auto put_lot = [](uint16_t l, uint16_t id, int32_t bid, uint8_t bidder) {
    far_set_word(rec_lot(l), 0, id);
    far_set_word(rec_lot(l), 2, uint16_t(bid)), far_set_word(rec_lot(l), 4, uint16_t(uint32_t(bid) >> 16));
    far_set_byte(rec_lot(l), 6, bidder);
  };
  put_lot(12, 5, 700, 2);
  // Station 1 is the human, so series 3 goes back to the market but these 300 are paid to nobody.
  put_lot(15, 1003, 300, 1);
  put_lot(4, 6, 100, 3);
  film(5)[5] = 4, film(5)[6] = 0, film(6)[5] = 4, series(3)[36] = 5, series(3)[37] = 0;
  const uint16_t account2 = uint16_t(ds::budget_plan.at(2) + 8);
  dg_set_dword(account2, 50);
  // Station 2 has bids on lot 4 and lot 12; after the load the one on lot 12 must be gone.
  dg_set_word(uint16_t(ds::ai_bid_list.at(2)), 4), dg_set_word(uint16_t(ds::ai_bid_list.at(2) + 6), 12);
  dg_set_word(ds::ai_bid_count.at(2), 2);
  static uint8_t image[0xFFFF];
  const uint32_t len = mp_savegame_write(image, sizeof image);
  ASSERT_GT(len, 0u);
  // The count drops between writing and loading, so the image holds lots the running game has no
  // place for.
  lots(10);
  mp_load_buf = image, mp_load_len = len;
  game_load(210, 0);
  // Cleared at once so that no later load takes this image for its source.
  mp_load_buf = nullptr, mp_load_len = 0;
  EXPECT_EQ(film(5)[5], 0);
  EXPECT_EQ(film(5)[6], 0x20);
  EXPECT_EQ(series(3)[36], 0);
  EXPECT_EQ(series(3)[37], 0x20);
  EXPECT_EQ(film(6)[5], 4) << "a lot within the count stays";
  EXPECT_EQ(far_word(rec_lot(4)), 6);
  // 50 from before plus the 700 bid on lot 12.
  EXPECT_EQ(dg_s32(account2), 750) << "the computer's bid back, the human's not";
  EXPECT_EQ(dg_word(ds::ai_bid_count.at(2)), 1);
  EXPECT_EQ(dg_word(ds::ai_bid_list.at(2)), 4);
  for (uint16_t l = 11; l <= 20; ++l) EXPECT_EQ(far_word(rec_lot(l)), 0) << l;
}

TEST_F(AuctionLots, NightBidsClearEveryNonEmptyList) {
  for (int p = 0; p <= 3; ++p) {
    // Fills all 66 bytes of each list with a pattern of its own, so that bytes left alone can be
    // told from cleared ones.
    for (int b = 0; b < 66; ++b) dg_set_byte(uint16_t(ds::ai_bid_list.at(p) + b), uint8_t(p + 1));
    dg_set_word(ds::ai_bid_count.at(p), uint16_t(p == 2 ? 0 : p + 1));
  }
  auction_lots_night_bids();
  for (int p = 0; p <= 3; ++p) {
    EXPECT_EQ(dg_word(ds::ai_bid_count.at(p)), 0) << p;
    // The last byte is cleared even where the count was 1, so the whole list is wiped and not just
    // its used entries. List 2 has count 0 and keeps its pattern.
    EXPECT_EQ(dg_byte(uint16_t(ds::ai_bid_list.at(p) + 65)), p == 2 ? 3 : 0) << p;
  }
}

}  // namespace
