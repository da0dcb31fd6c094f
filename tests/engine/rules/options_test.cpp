// The engine functions of the options and fixes that have no game routine: the production-time
// texts, the project sign and ad fit.
#include <cstring>
#include <string>

#include "rtl/heap.h"
#include "core/events.h"
#include "core/options.h"
#include "core/ports.h"
#include "game/seats.h"
#include "huffbank.h"
#include "game/records.h"
#include "game/savegame.h"
#include "rules/ad_offers.h"
#include "rules/adfit.h"
#include "rules/cast_fit.h"
#include "rules/production_time.h"
#include "rules/series_top.h"
#include "rules/sign.h"
#include "rules/speed4.h"
#include "rules_fixture.h"
#include "stubs/routine_addrs.h"

using namespace rulesfix;

namespace {

// A zeroed place of n bytes in emulated memory; its far pointer.
uint32_t far_block(size_t n) {
  // The string of x characters only reserves the room; the zeros are written over it next.
  const uint32_t p = gfix::far_text(std::string(n, 'x').c_str());
  gfix::put_far(p, kit::Bytes(n, 0));
  return p;
}

// A 320 x 200 screen bitmap of colour 0 in the heap, its header's far pointer in the screen word.
void make_screen() {
  const uint32_t pix = mem_calloc(64000, 1);
  const uint32_t hdr = far_block(8);
  // The header holds the width in units of 8 pixels (40 x 8 = 320), the height, and at offset 4
  // the far pointer to the pixels, low byte first.
  gfix::put_far(hdr, kit::Bytes{40, 0, 200, 0, uint8_t(pix), uint8_t(pix >> 8), uint8_t(pix >> 16), uint8_t(pix >> 24)});
  dg_set_dword(ds::screen_bitmap, uint32_t(int32_t(hdr)));
}

std::string far_string(uint32_t p) {
  std::string s;
  // The limit of 1000 ends the loop when a text has no terminator.
  for (uint16_t i = 0; far_byte(p, i) != 0 && i < 1000; ++i) s += char(far_byte(p, i));
  return s;
}

// Gives each test a studio 4 rented by station 1 that is running and ends on day 11 at hour 9,
// with day 10 as the current day. The remembered door studio is kept per seat, so it is reset on
// both sides of a test.
struct ProdTime : Rules {
  void SetUp() override {
    Rules::SetUp();
    prodtime_reset();
    seat_cur = 0;
    dg_set_word(ds::game_day, 10);
    studio(4, 1, 11, 9, 1);
  }
  void TearDown() override {
    prodtime_reset();
    seat_cur = 0;
    Rules::TearDown();
  }
  static uint16_t field(int b, size_t f) { return uint16_t(ds::studios.at(b) + f); }
  static void studio(int b, int renter, uint16_t day, int16_t hour, uint8_t running) {
    dg_set_byte(field(b, offsetof(ds::studio_rec, renter)), uint8_t(renter));
    dg_set_word(field(b, offsetof(ds::studio_rec, end_day)), day);
    dg_set_word(field(b, offsetof(ds::studio_rec, end_hour)), uint16_t(hour));
    dg_set_byte(field(b, offsetof(ds::studio_rec, running)), uint8_t(running));
  }
  static std::string word(int b, int lang) {
    // Language 1 selects English and 0 German; the word is set before day_word runs because that
    // is where it reads the language.
    dg_set_word(ds::text_language, uint16_t(lang));
    char out[32];
    day_word(out, uint16_t(b));
    return out;
  }
};

TEST_F(ProdTime, DayWordsInBothLanguages) {
  struct Case {
    uint16_t day;
    const char *en, *de;
  };
  // Today is day 10, so 11 is tomorrow and 13 is three days off; a day already past, such as 7,
  // still reads as today. The German literal is split after \x81 because the letters b and e would
  // otherwise be taken as more hex digits.
  for (const Case c : {Case{10, "today", "heute"}, Case{7, "today", "heute"}, Case{11, "tomorrow", "morgen"},
                       Case{12, "the day after tomorrow", "\x81" "bermorgen"}, Case{13, "in 3 days", "in 3 Tagen"}}) {
    studio(4, 1, c.day, 20, 1);
    EXPECT_EQ(word(4, 1), c.en) << c.day;
    EXPECT_EQ(word(4, 0), c.de) << c.day;
  }
}

TEST_F(ProdTime, EndTextFillsTheGamesTemplate) {
  const uint32_t buf = far_block(1000);
  dg_set_dword(ds::game_texts.at(242), uint32_t(int32_t(gfix::far_text("Done #s at #d:00 (#s, #d)."))));
  dg_set_word(ds::text_language, 1);
  prodtime_end_text(buf, 4);  // tomorrow, hour 9 shown as 17; only the first marks are replaced
  EXPECT_EQ(far_string(buf), "Done tomorrow at 17:00 (#s, #d).");
  // An end day of 0 stands for a show that is shot but not yet aired; the fixed sentence then
  // replaces the template altogether.
  studio(4, 1, 0, 20, 1);
  prodtime_end_text(buf, 4);
  EXPECT_EQ(far_string(buf), "The show is shot, the studio is freed after it has aired.");
  dg_set_word(ds::text_language, 0);
  prodtime_end_text(buf, 4);
  EXPECT_EQ(far_string(buf), "Die Show ist abgedreht, das Studio wird nach ihrer Sendung frei.");
  // A long template stops at 216 characters.
  studio(4, 1, 14, 22, 1);
  // The mark sits behind 300 letters, past the limit, so the result holds letters alone and no
  // piece of the day word.
  dg_set_dword(ds::game_texts.at(242), uint32_t(int32_t(gfix::far_text((std::string(300, 'a') + "#s").c_str()))));
  prodtime_end_text(buf, 4);
  EXPECT_EQ(far_string(buf), std::string(216, 'a'));
}

TEST_F(ProdTime, KitTemplateCarriesBothMarks) {
  // Reads the text the fixture loaded, not one planted here: without both marks prodtime_end_text
  // would have nowhere to put the day and the hour.
  const std::string t = far_string(dg_far(ds::game_texts.at(242)));
  EXPECT_NE(t.find("#s"), std::string::npos) << t;
  EXPECT_NE(t.find("#d"), std::string::npos) << t;
}

TEST_F(ProdTime, DoorTextOnlyForTheOwnRunningStudio) {
  // The own figure refused at door 3 of floor 2, which leads to studio 4.
  const uint16_t fig = ds::figures.at(1);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 2);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_door)), 3);
  // The studio is found through the floor's table, indexed by the door number, so door 3 of floor
  // 2 gives 4.
  dg_set_byte(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, studio) + 3), 4);
  prodtime_door_check(1);
  char state[64];
  text_cursor t{state, state + sizeof state};
  prodtime_state(&t);
  // The state line has one number per seat; only seat 0 has met a studio door, so the others stay
  // 0.
  EXPECT_STREQ(state, "door_studio 4 0 0\n");

  const uint32_t buf = far_block(1000);
  struct Case {
    int renter;
    uint16_t day;
    uint8_t running;
    int lang;
    const char* text;
  };
  for (const Case c : {Case{1, 11, 1, 1, "Filming here! Done tomorrow at 17:00."},
                       Case{1, 13, 1, 0, "Hier wird gedreht! Fertig in 3 Tagen um 17:00 Uhr."},
                       Case{1, 0, 1, 1, "All shot! The show must air first."},
                       Case{1, 0, 1, 0, "Abgedreht! Die Show muss erst gesendet werden."},
                       Case{2, 11, 1, 1, "Filming in this studio at the moment!"},  // a rival's studio
                       Case{1, 11, 0, 1, "Filming in this studio at the moment!"},  // nothing running
                       Case{2, 11, 1, 0, "the game's text"}}) {
    // The door check is not repeated: the remembered studio number stays 4 while its record
    // changes, so the text must be built from the record as it is at that moment.
    studio(4, c.renter, c.day, 9, c.running);
    dg_set_word(ds::text_language, uint16_t(c.lang));
    // The buffer gets the game's text anew for each case; otherwise the last case, where it must
    // stay untouched, would show the sentence of the case before.
    gfix::put_far(buf, kit::Bytes{'t', 'h', 'e', ' ', 'g', 'a', 'm', 'e', '\'', 's', ' ', 't', 'e', 'x', 't', 0});
    prodtime_door_text(buf);
    EXPECT_EQ(far_string(buf), c.text) << c.renter << " " << c.day << " " << c.lang;
  }
}

// Builds sprite banks by hand and checks which of them tarvisk_sign paints over. The selection and
// the tester flag are globals outside the emulated memory, so TearDown puts them back for the
// tests that follow.
struct TarviskSign : Rules {
  void SetUp() override {
    Rules::SetUp();
    rtl_heap_install();  // the start-up's bank unpacks into the game's heap
  }
  void TearDown() override {
    fix_spec = nullptr;
    difftest_on = 0;
    Rules::TearDown();
  }
  // A bank of one picture of w8 columns of 8 pixels and h rows, every pixel 0x77.
  static uint32_t bank(uint16_t count, uint16_t w8, uint16_t h) {
    // 528 bytes are 48 x 11 pixels and equally 88 x 6, which lets both accepted sizes share one
    // block.
    const uint32_t pix = far_block(528);
    gfix::put_far(pix, kit::Bytes(528, 0x77));
    const uint32_t b = far_block(16);
    // The bank starts with the count, the width in eights and the height as words; the far pointer
    // to the pixels follows at offset 6, where pixels() reads it.
    gfix::put_far(b, kit::Bytes{uint8_t(count), 0, uint8_t(w8), 0, uint8_t(h), 0, uint8_t(pix), uint8_t(pix >> 8),
                                uint8_t(pix >> 16), uint8_t(pix >> 24)});
    return b;
  }
  static kit::Bytes pixels(uint32_t b) { return gfix::far_bytes(far_far(b, 6), 528); }
};

TEST_F(TarviskSign, AnySelectionPaintsNoneLeavesThePicture) {
  struct Case {
    const char* spec;
    int difftest;
    uint16_t count, w8, h;
    bool painted;
  };
  // Painting needs a selection, the tester off, at least one picture and a size of 6 x 11 or 11 x
  // 6 units. Each of the later cases breaks just one of these conditions.
  for (const Case c : {Case{"all", 0, 1, 6, 11, true}, Case{"title-cache", 0, 1, 11, 6, true},
                       Case{nullptr, 0, 1, 6, 11, false}, Case{"all", 1, 1, 6, 11, false},
                       Case{"all", 0, 0, 6, 11, false}, Case{"all", 0, 1, 6, 10, false}, Case{"all", 0, 1, 5, 11, false}}) {
    SCOPED_TRACE(std::string(c.spec ? c.spec : "none") + " " + std::to_string(c.w8) + "x" + std::to_string(c.h));
    fix_spec = c.spec, difftest_on = c.difftest;
    const uint32_t b = bank(c.count, c.w8, c.h);
    tarvisk_sign(b);
    const kit::Bytes p = pixels(b);
    if (!c.painted) {
      // The size is checked before any write, so a refused bank keeps every byte.
      EXPECT_EQ(p, kit::Bytes(528, 0x77));
      continue;
    }
    // Indexes are row x 48 + column, also for the 11 x 6 bank: the same 528 bytes are laid out
    // alike in both.
    EXPECT_EQ(p[0], 25);            // the frame (B)
    EXPECT_EQ(p[48 * 1 + 1], 20);   // the ground (C)
    EXPECT_EQ(p[48 * 1 + 2], 31);   // the top of the T (K)
    EXPECT_EQ(p[48 * 2 + 3], 26);   // its shadow (D)
    EXPECT_EQ(p[48 * 10 + 45], 6);  // the box's shadow (E)
    EXPECT_EQ(p[48 * 10 + 0], 0);   // '.'
    for (int r = 0; r < 11; ++r) EXPECT_EQ(p[size_t(48 * r + 46)], 0x77) << r;  // columns 46, 47 stay
  }
  tarvisk_sign(0);  // no bank: nothing
}

// The test game's bank 16 as the start-up loads it: a selection paints its first picture, none
// leaves the picture the bank holds.
TEST_F(TarviskSign, TheStartUpsBankSixteen) {
  const kit::Pic first = kit::test_sprite_pics()[0];
  ASSERT_EQ(first.w, 48);
  ASSERT_EQ(first.h, 11);
  for (const char* spec : {"video-connection", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(spec ? spec : "none");
    fix_spec = spec;
    // The bank is loaded again for each selection, since painting changes its pixels in place and
    // the second pass expects the original picture.
    const uint32_t b = game_call(rt::res_load, 16);  // res_load
    ASSERT_NE(b, 0u);
    tarvisk_sign(b);
    const kit::Bytes p = pixels(b);
    if (spec) {
      EXPECT_EQ(p[0], 25);  // the frame
      EXPECT_NE(p, first.pix);
    } else {
      EXPECT_EQ(p, first.pix);
    }
  }
}

// These are globals because the planted routine is a lambda without captures and can reach nothing
// local to a test.
std::vector<uint16_t> draws, salts;

// Replaces the game's random routine by a scripted one, so that a test decides which station and
// which ad are drawn. Every ad starts out taken and every station in play with no reach and no
// shares; a test then frees and fills just what it needs.
struct AdFit : Rules {
  void SetUp() override {
    Rules::SetUp();
    draws.clear(), salts.clear();
    native_plant(rt::random_n.seg, rt::random_n.off, +[] {
      stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
        salts.push_back(salt);
        // An empty script answers 1, and a scripted value above n is cut to n, so a draw stays
        // within the range asked for if the script holds no 0.
        const uint16_t d = draws.empty() ? 1 : draws.front();
        if (!draws.empty()) draws.erase(draws.begin());
        return d > n ? n : d;
      });
    }, 1);
    for (int p = 1; p <= 3; ++p) {
      dg_set_byte(player_field(p, offsetof(ds::player_rec, out_of_play)), 0);
      for (int i = 0; i < 15; ++i) dg_set_word(uint16_t(ds::programme_share_yesterday.at(p) + 2 * i), 0);
      dg_set_dword(uint16_t(ds::transmitter_slot.at(p) + offsetof(ds::transmitter_rec, reach)), 0);
    }
    // Every ad taken, but for the ones a test frees.
    for (uint16_t a = 1; a <= g_nads; ++a) far_set_byte(rec_ad(a), offsetof(ds::ad_rec, holder), 1);
  }
  void TearDown() override {
    ad_fit_opt = -1;
    difftest_on = 0;
    Rules::TearDown();
  }
  static uint16_t player_field(int p, size_t f) { return uint16_t(ds::player_record.at(p) + f); }
  static void free_ad(uint16_t a, int cls) {
    const uint32_t r = rec_ad(a);
    far_set_byte(r, offsetof(ds::ad_rec, holder), 0);
    far_set_byte(r, offsetof(ds::ad_rec, min_audience_class), uint8_t(cls));
    // The ad gets a fee and, if it has none, a name pointer that is merely non-zero; it is not the
    // address of a text and must not be read as one.
    far_set_far(r, offsetof(ds::ad_rec, fee), 1000);
    if (far_far(r, offsetof(ds::ad_rec, name)) == 0) far_set_far(r, offsetof(ds::ad_rec, name), 0x12340000);
  }
};

TEST_F(AdFit, OnlyWithTheOptionAndWithoutTheTester) {
  ad_fit_opt = 1;
  EXPECT_TRUE(adfit_on());
  // The tester flag wins over the option, so compared runs keep the game's own choice.
  difftest_on = 1;
  EXPECT_FALSE(adfit_on());
  difftest_on = 0, ad_fit_opt = 0;
  EXPECT_FALSE(adfit_on());
}

TEST_F(AdFit, PicksByTheStationsAudience) {
  // The game's class minimums.
  const int32_t mins[10] = {0, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 25000000, 50000000, 100000000};
  // The table is indexed from 0 while classes count from 1: class 7 asks for 10000000 and class 8
  // for 25000000, the two that lie between 8131200 and 40656000.
  for (int k = 0; k < 10; ++k) dg_set_dword(ds::ad_class_min_audience.at(k), uint32_t(mins[k]));
  free_ad(3, 1), free_ad(5, 6), free_ad(7, 7), free_ad(9, 9);
  // Station 2: reach 10000, best share 150: h = 24640000 x 150 x 11 / 8 / 125 = 40656000, lo 8131200:
  // classes 7 and 8 fit; ads 7 (class 7) only.
  dg_set_dword(uint16_t(ds::transmitter_slot.at(2) + offsetof(ds::transmitter_rec, reach)), 10000);
  // The offset 2 + 2 x 13 is the last of the 15 share words cleared in SetUp, so the best share
  // must be sought up to the end.
  dg_set_word(uint16_t(ds::programme_share_yesterday.at(2) + 2 + 2 * 13), 150);
  draws = {2, 1};
  EXPECT_EQ(adfit_pick(3), 7);
  // The first draw picks the station with the caller's salt 3, the second the ad with 3 + 256 =
  // 259; the order of the two is part of the check.
  EXPECT_EQ(salts, (std::vector<uint16_t>{3, 259}));
  // Station 1 reaches nobody: class 1 fits (h 0), ad 3.
  draws = {1, 1}, salts.clear();
  EXPECT_EQ(adfit_pick(4), 3);
  // Station 2 again with ad 7 taken: the range widens to 6..9, ads 5 and 9; the second drawn.
  far_set_byte(rec_ad(7), offsetof(ds::ad_rec, holder), 4);
  // Ad 5 has class 6 and ad 9 class 9, both inside the widened range, so a second draw of 2 takes
  // ad 9.
  draws = {2, 2};
  EXPECT_EQ(adfit_pick(5), 9);
}

TEST_F(AdFit, NothingFreeOrNobodyInPlay) {
  draws = {1};
  EXPECT_EQ(adfit_pick(2), 0);  // widens to 1..10, nothing free
  // With no candidate there must be no second draw, which would ask for a number out of nothing.
  EXPECT_EQ(salts.size(), 1u);  // the station's draw only
  for (int p = 1; p <= 3; ++p) dg_set_byte(player_field(p, offsetof(ds::player_rec, out_of_play)), 1);
  free_ad(3, 1);
  salts.clear();
  EXPECT_EQ(adfit_pick(2), 0);
  // When every station is out of play the pick gives up before it draws at all, even though ad 3
  // is free.
  EXPECT_TRUE(salts.empty());
}

}  // namespace

namespace {

std::vector<std::string> tiles;

// Records the atlas tiles drawn instead of painting them, and puts the cursor at chosen points to
// ask for the hotspot. The tile number is worked out from the offset passed: 194 gives (194 + 6) /
// 8 = 25.
struct Speed4 : Rules {
  void SetUp() override {
    Rules::SetUp();
    tiles.clear();
    native_plant(rt::draw_atlas_tile.seg, rt::draw_atlas_tile.off, +[] {
      stub_run<"www", 0>(+[](uint16_t ofs, uint16_t x, uint16_t y) {
        tiles.push_back(num((ofs + 6) / 8) + "@" + num(x) + "," + num(y));
      });
    }, 1);
  }
  void TearDown() override {
    fourth_speed_opt = -1;
    difftest_on = 0;
    Rules::TearDown();
  }
  static uint16_t hotspot_at(int x, int y) {
    dg_set_word(ds::cursor_x, uint16_t(x)), dg_set_word(ds::cursor_y, uint16_t(y));
    return speed4_hotspot();
  }
};

TEST_F(Speed4, ButtonsFollowTheSpeedWordAndHitTheirColumns) {
  fourth_speed_opt = 1;
  dg_set_word(ds::game_speed, 120);
  make_screen();
  // Needs the screen bitmap made just before, because the flame is written straight into its
  // pixels and not through the tile routine.
  speed4_draw_buttons();
  // Each button is a ground tile and a label one pixel right and down. At speed 120 the fourth
  // ground is tile 24 while the other three are 25.
  EXPECT_EQ(tiles, (std::vector<std::string>{"25@80,98", "26@81,99", "25@113,98", "27@114,99", "25@147,98",
                                             "28@148,99", "24@180,98", "28@181,99"}));
  // The flame on the fourth label, straight into the screen bitmap.
  const uint32_t screen = dg_far(ds::screen_bitmap);
  // The header's width word is masked with 0x1FFF before the multiplication: 40 x 8 = 320 bytes a
  // row, so the first pixel is at 103 x 320 + 184 = 33144.
  const uint16_t width = uint16_t((far_word(screen) & 0x1FFF) * 8);
  EXPECT_EQ(far_byte(far_far(screen, 4), uint16_t(103 * width + 184)), 19);
  EXPECT_EQ(far_byte(far_far(screen, 4), uint16_t(105 * width + 187)), 25);

  dg_set_word(ds::current_room, 31), dg_set_word(ds::room_mode, 10);
  struct Case {
    int x, y;
    uint16_t hot;
  };
  // The points sit on the borders: the columns run 80..111, 112..144, 145..178 and 179..207, the
  // rows 98..110, and one pixel outside gives 0.
  for (const Case c : {Case{80, 98, 63}, Case{111, 110, 63}, Case{112, 100, 64}, Case{144, 100, 64},
                       Case{145, 100, 65}, Case{178, 100, 65}, Case{179, 100, 66}, Case{207, 100, 66},
                       Case{208, 100, 0}, Case{79, 100, 0}, Case{100, 97, 0}, Case{100, 111, 0}})
    EXPECT_EQ(hotspot_at(c.x, c.y), c.hot) << c.x << "," << c.y;
  // Room and mode must both fit; each is spoiled alone while the cursor stays on the first button.
  dg_set_word(ds::room_mode, 9);
  EXPECT_EQ(hotspot_at(100, 100), 0);
  dg_set_word(ds::room_mode, 10), dg_set_word(ds::current_room, 30);
  EXPECT_EQ(hotspot_at(100, 100), 0);
}

TEST_F(Speed4, OffOrUnderTheTesterASavedFourthSpeedContinuesAtSixty) {
  struct Case {
    int opt, difftest;
    uint16_t speed, after;
    bool fine;
  };
  // Only 120 is touched, and only where the fourth speed is not in force: it falls back to 60,
  // while 30 and 60 pass through unchanged.
  for (const Case c : {Case{1, 0, 120, 120, true}, Case{0, 0, 120, 60, false}, Case{1, 1, 120, 60, false},
                       Case{0, 0, 30, 30, false}, Case{1, 0, 60, 60, false}}) {
    fourth_speed_opt = c.opt, difftest_on = c.difftest;
    dg_set_word(ds::game_speed, c.speed);
    EXPECT_EQ(speed4_fine_clock(), c.fine);
    speed4_after_load();
    EXPECT_EQ(dg_word(ds::game_speed), c.after) << c.opt << c.difftest << " " << c.speed;
    dg_set_word(ds::current_room, 31), dg_set_word(ds::room_mode, 10);
    if (!speed4_on()) {
      EXPECT_EQ(hotspot_at(190, 100), 0);
    }
  }
  // Through a real network save and load of the test game: it carries no rules, so the option
  // stays as set here.
  fourth_speed_opt = 1, difftest_on = 0;
  dg_set_word(ds::game_speed, 120);
  static uint8_t image[0xFFFF];
  const uint32_t len = mp_savegame_write(image, sizeof image);
  ASSERT_GT(len, 0u);
  const auto load = [&] {
    // The image has to be in place before game_load and is taken away right after, so that no
    // later load reads it.
    mp_load_buf = image, mp_load_len = len;
    game_load(SAVE_RES_SLOT1, 0);
    mp_load_buf = nullptr, mp_load_len = 0;
  };
  // The speed is moved to 20 first, so a 120 after the load can only have come from the image.
  dg_set_word(ds::game_speed, 20);
  load();
  EXPECT_EQ(dg_word(ds::game_speed), 120);
  fourth_speed_opt = 0;
  load();
  EXPECT_EQ(dg_word(ds::game_speed), 60);
  int16_t l, r, il, ir;
  // The option is off here, so these are the edges of the panel with three buttons.
  speed4_panel(&l, &r, &il, &ir);
  EXPECT_EQ(l, 72);
  EXPECT_EQ(r, 216);
  EXPECT_EQ(il, 80);
  EXPECT_EQ(ir, 208);
}

}  // namespace

namespace {

struct SeriesTop : Rules {
  void TearDown() override {
    series_top_opt = -1;
    difftest_on = 0;
    Rules::TearDown();
  }
  // Series 5 with the given (quality, topicality) episodes, the rest missing.
  static uint32_t with(std::initializer_list<std::pair<int, int>> eps) {
    uint8_t* s = series(5);
    // All ten episodes are marked missing before the given ones are written. Series 5 is changed
    // in place, so each call replaces what the previous one set up.
    for (int k = 1; k <= 10; ++k) s[3 * k + 2] = 0;
    int k = 1;
    for (auto [q, t] : eps) s[3 * k] = uint8_t(q), s[3 * k + 1] = uint8_t(t), s[3 * k + 2] = 1, ++k;
    return rec_series(5);
  }
};

TEST_F(SeriesTop, BarOverTheEpisodesUpToTheFirstMissing) {
  // The numbers follow mean quality x sum of topicality / sum of quality: 40 x 80 / 80 = 40.
  EXPECT_EQ(series_top_bar(with({{50, 50}, {30, 30}})), 40);
  // With no episode the sum of quality would be 0 as a divisor; the answer is a fixed 40 instead.
  EXPECT_EQ(series_top_bar(with({})), 40);
  EXPECT_EQ(series_top_bar(with({{60, 30}, {20, 0}})), 15);  // 40 x 30 / 80
  uint8_t* s = series(5);
  with({{40, 10}, {40, 40}});
  s[3 * 3] = 200, s[3 * 3 + 1] = 0, s[3 * 3 + 2] = 0;  // missing: it and what follows do not count
  s[3 * 4] = 200, s[3 * 4 + 1] = 0, s[3 * 4 + 2] = 1;
  // Only the first two episodes count, 40 x 50 / 80 = 25; episode 4 is present but lies behind the
  // gap, and its quality of 200 would change the result.
  EXPECT_EQ(series_top_bar(rec_series(5)), 25);
}

TEST_F(SeriesTop, LayoutGetsTwoRowsAndTheWindowGrowsOnlyWithTheOption) {
  std::string game;
  // Twelve numbers of three digits take four bytes each with their separator, the last closed by a
  // zero byte instead of a space.
  for (int r = 0; r < 12; ++r) game += std::to_string(100 + r) + (r == 11 ? std::string(1, '\0') : " ");
  const uint32_t layout = gfix::far_text(game.c_str());
  struct Case {
    int16_t lines, rows;
    size_t at;
  };
  // The offset at is where the two new rows begin: 40 keeps ten of the game's numbers, 44 eleven
  // and 48 all twelve. The total is 4 x rows bytes, for 13 rows 44 + 8 = 52.
  for (const Case c : {Case{1, 12, 40}, Case{2, 12, 40}, Case{3, 13, 44}, Case{7, 14, 48}}) {
    int16_t rows = 0;
    const uint32_t w = series_top_layout(layout, c.lines, &rows);
    EXPECT_EQ(rows, c.rows);
    std::string got;
    for (uint16_t i = 0; i < 4 * uint16_t(c.rows); ++i) got += char(far_byte(w, i));
    // The comparison goes by length, not by terminator: when all twelve numbers are kept, the
    // game's closing zero byte stands in the middle.
    EXPECT_EQ(got, game.substr(0, c.at) + std::string("161 251", 8)) << c.lines;
    // Each layout returned is a block of its own that the caller must release.
    host_handle_release(w);
  }
  EXPECT_EQ(series_top_window_buf(14984), 14984);
  series_top_opt = 1;
  EXPECT_TRUE(series_top_on());
  // The option adds 2304 bytes to the size asked for; the tester takes the increase back even with
  // the option on.
  EXPECT_EQ(series_top_window_buf(14984), 17288);
  difftest_on = 1;
  EXPECT_EQ(series_top_window_buf(14984), 14984);
}

}  // namespace

namespace {

// Sets up one role and five actor slots, lets castfit_draw write its values on a blank screen, and
// judges them by counting coloured pixels per column. The palette is a global outside the emulated
// memory, so it is saved in SetUp and restored in TearDown.
struct CastFit : Rules {
  static constexpr uint8_t kGreen = 200, kRed = 201;
  uint8_t dac[768];
  void SetUp() override {
    Rules::SetUp();
    castfit_reset();
    seat_cur = 0;
    std::memcpy(dac, vga_dac, sizeof dac);
    // Every entry becomes a grey of at most 39, leaving 200 and 201 as the only green and red to
    // be found in the palette.
    for (int i = 0; i < 256; ++i) vga_dac[3 * i] = vga_dac[3 * i + 1] = vga_dac[3 * i + 2] = uint8_t(i % 40);
    const uint8_t g[3] = {8, 31, 8}, r[3] = {54, 9, 10};
    std::memcpy(vga_dac + 3 * kGreen, g, 3), std::memcpy(vga_dac + 3 * kRed, r, 3);
    // The shown case item of station 1: screenplay 5, episode 1; its row 2 asks role 3 of category 2.
    dg_set_word(ds::current_player, 1);
    dg_set_word(ds::shop_list, 0);
    dg_set_word(ds::shopping_list.at(1), 5), dg_set_word(uint16_t(ds::shopping_list.at(1) + 2), 1);
    const uint32_t sp = rec_screenplay(5);
    for (int x = 1; x <= 10; ++x) far_set_byte(sp, uint16_t(35 - 26 + 3 * x), 0);
    far_set_byte(sp, uint16_t(35 - 26 + 3 * 2), 3);
    far_set_byte(sp, 420 + 2, 2);
    requirements(10, 10, 0);
    dg_set_word(ds::shop_category, 2);
    make_screen();
    // A font without glyphs when the fixture has none: the values' "%" signs are drawn all the same.
    if (dg_far(ds::font0_bank) == 0) dg_set_dword(ds::font0_bank, uint32_t(int32_t(far_block(8 * 256 + 2))));
    dg_set_word(ds::shop_actor_first, 0);
    // Actors 0..3 of category 2 (skills +6, +8, +9), actor 4 missing.
    const int skills[5][2] = {{10, 10}, {5, 5}, {12, 11}, {8, 6}, {0, 0}};
    for (int k = 0; k < 5; ++k) {
      // Actor entries are 12 bytes long and the first one used is number 1, so slot k stands at 12
      // x (k + 1).
      const uint16_t a = uint16_t(ds::actor_pool.at(2) + 12 * (k + 1));
      // A first word of 0 marks the slot as missing; it must get no coloured value.
      dg_set_word(a, k < 4 ? uint16_t(1 + k) : 0), dg_set_dword(uint16_t(a + 2), 0);
      dg_set_byte(uint16_t(a + 6), uint8_t(skills[k][0])), dg_set_byte(uint16_t(a + 8), uint8_t(skills[k][1])), dg_set_byte(uint16_t(a + 9), 0);
    }
  }
  void TearDown() override {
    std::memcpy(vga_dac, dac, sizeof dac);
    cast_fit_opt = -1;
    difftest_on = 0;
    castfit_reset();
    Rules::TearDown();
  }
  static void requirements(int r0, int r2, int r3) {
    const uint32_t sp = rec_screenplay(5);
    // The three requirements at +0, +2 and +3 match the actors' skills at +6, +8 and +9.
    far_set_byte(sp, 360 + 8, uint8_t(r0)), far_set_byte(sp, 360 + 10, uint8_t(r2)), far_set_byte(sp, 360 + 11, uint8_t(r3));
  }
  // Pixels of colour c in the value column of actor q (rows 40..52).
  static int count(int q, uint8_t c) {
    const uint32_t scr = dg_far(ds::screen_bitmap);
    const int w = (far_word(scr) & 0x1FFF) * 8;
    const uint32_t pix = far_far(scr, 4);
    int n = 0;
    // The columns are 36 pixels apart and 33 wide: actor 0 has x 120..152, actor 1 has 156..188.
    for (int y = 40; y <= 52; ++y)
      for (int x = 84 + 36 * (q + 1); x < 84 + 36 * (q + 1) + 33; ++x) n += far_byte(pix, uint16_t(y * w + x)) == c;
    return n;
  }
};

TEST_F(CastFit, BestIsGreenBelowSixtyRedNoRoleWeightADash) {
  castfit_draw();  // option off: nothing
  EXPECT_EQ(count(0, kGreen), 0);
  cast_fit_opt = 1;
  ASSERT_NE(dg_far(ds::screen_bitmap), 0u);
  // A skill counts up to its requirement: 8 and 6 against 10 and 10 make 14 of 20, 70, and the 12
  // and 11 of the third actor stop at 100.
  castfit_draw();
  // Fits: 100, 50, 100 (two best, both green), 70, none.
  EXPECT_GT(count(0, kGreen), 0);
  EXPECT_GT(count(1, kRed), 0);
  EXPECT_EQ(count(1, kGreen), 0);
  EXPECT_GT(count(2, kGreen), 0);
  // 70 is neither the best nor below 60, so it keeps the plain colour.
  EXPECT_EQ(count(3, kGreen) + count(3, kRed), 0);
  EXPECT_EQ(count(4, kGreen) + count(4, kRed), 0);
  // A role whose counted requirements are 0: "-" for everyone, nothing coloured.
  requirements(0, 0, 0);
  // The screen is not cleared in between, so this draw must also cover the green and red values
  // left by the one before.
  castfit_draw();
  for (int q = 0; q < 5; ++q) EXPECT_EQ(count(q, kGreen) + count(q, kRed), 0) << q;
  difftest_on = 1;
  requirements(10, 10, 0);
  castfit_draw();
  // The requirements would give green again; the count stays 0 because the tester keeps
  // castfit_draw from drawing.
  EXPECT_EQ(count(0, kGreen), 0);
}

// The test game's palette as the DAC holds it: its near-green and near-red are the colours drawn.
TEST_F(CastFit, TheKitPalettesGreenAndRed) {
  const auto pal = kit::test_palette();
  // Replaces the greys of SetUp, so the two colours now have to be picked out of a full palette.
  for (size_t i = 0; i < 256; ++i) std::memcpy(vga_dac + 3 * i, pal[i].data(), 3);
  cast_fit_opt = 1;
  castfit_draw();
  EXPECT_GT(count(0, kit::kNearGreen), 0);
  EXPECT_GT(count(1, kit::kNearRed), 0);
  EXPECT_EQ(count(1, kit::kNearGreen) + count(0, kit::kNearRed), 0);
}

TEST_F(CastFit, PicksPerSeatInTheStateText) {
  castfit_pick(2);
  seat_cur = 2;
  dg_set_word(ds::shop_list, 1);
  // Entries in the shopping list are 15 bytes long, so list position 1 has its pair of words at
  // +15 and +17.
  dg_set_word(uint16_t(ds::shopping_list.at(1) + 15), 7), dg_set_word(uint16_t(ds::shopping_list.at(1) + 17), 3);
  castfit_pick(9);
  seat_cur = 0;
  char buf[128];
  text_cursor t{buf, buf + sizeof buf};
  cast_fit_state(&t);
  // Each group is the two words of the shown item and the row picked, one group per seat; seat 1
  // never picked and stays at zeros.
  EXPECT_STREQ(buf, "cast_picked 5,1,2 0,0,0 7,3,9\n");
}

}  // namespace

namespace {

struct AdOffers : Rules {
  void TearDown() override {
    ad_offers_opt = -1;
    difftest_on = 0;
    // The table sizes follow from the option, so they are worked out again after it is reset;
    // otherwise the next test would start with the larger tables.
    tables_offers_init();
    Rules::TearDown();
  }
  static void offers(int opt) {
    ad_offers_opt = opt;
    tables_offers_init();
    // Every offer is filled with its own number, since a first word of 0 counts as a folder
    // already taken.
    for (uint16_t i = 1; i <= g_nadoffers; ++i) far_set_word(rec_ad_offer(i), 0, uint16_t(i)), far_set_byte(rec_ad_offer(i), 2, 0);
  }
};

TEST_F(AdOffers, TenOffersKeepTheGamesLayout) {
  offers(10);
  EXPECT_EQ(ad_offers_count(), 10);
  uint16_t x, w;
  adoffers_bg(&x, &w);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(w, 136);
  // With ten offers the two-row lookup and its hotspot answer 0, even in room 11 with mode 1.
  EXPECT_EQ(adoffer_at(100, 80), 0);
  dg_set_word(ds::current_room, 11), dg_set_word(ds::room_mode, 1);
  EXPECT_EQ(adoffer_hotspot(), 0);
  ad_offers_opt = 17, difftest_on = 1;
  EXPECT_EQ(ad_offers_count(), 10);
}

TEST_F(AdOffers, CountsOfOffersAndLotsInForce) {
  struct Case {
    int opt, difftest;
    uint16_t offers, lots;
  };
  // Values up to 10 give 10. At 20 the limits differ: both kinds of offers stop at 17, while the
  // auction allows 20 lots.
  for (const Case c : {Case{-1, 0, 10, 10}, Case{0, 0, 10, 10}, Case{10, 0, 10, 10}, Case{11, 0, 11, 11},
                       Case{17, 0, 17, 17}, Case{20, 0, 17, 20}, Case{17, 1, 10, 10}}) {
    ad_offers_opt = film_offers_opt = auction_lots_opt = c.opt, difftest_on = c.difftest;
    EXPECT_EQ(ad_offers_count(), c.offers) << c.opt;
    EXPECT_EQ(film_offers_count(), c.offers) << c.opt;
    EXPECT_EQ(auction_lots_count(), c.lots) << c.opt;
    tables_offers_init();
    EXPECT_EQ(g_nadoffers, c.offers);
    EXPECT_EQ(g_nfilmoffers, c.offers);
    EXPECT_EQ(g_nlots, c.lots);
  }
  // TearDown resets only the ad option. These two go back here, before it works out the table
  // sizes once more.
  film_offers_opt = auction_lots_opt = -1;
}

TEST_F(AdOffers, SeventeenInTwoRows) {
  offers(17);
  EXPECT_EQ(g_nadoffers, 17);
  uint16_t bx, bw;
  adoffers_bg(&bx, &bw);
  EXPECT_EQ(bx, 64);
  EXPECT_EQ(bw, 144);
  int16_t x, y;
  adoffer_pos(1, &x, &y);
  EXPECT_EQ(x, 68);
  EXPECT_EQ(y, 66);
  // Front folders stand 8 pixels apart: 68 + 12 x 8 = 164 for the thirteenth. Number 14 opens the
  // back row, higher up.
  adoffer_pos(13, &x, &y);
  EXPECT_EQ(x, 164);
  EXPECT_EQ(y, 66);
  adoffer_pos(14, &x, &y);
  EXPECT_EQ(x, 148);
  EXPECT_EQ(y, 43);
  struct Case {
    int16_t x, y;
    uint16_t offer;
  };
  for (const Case c : {Case{155, 50, 14}, Case{73, 66, 1}, Case{80, 96, 1}, Case{81, 70, 2}, Case{173, 80, 13},
                       Case{174, 80, 0}, Case{72, 80, 0}, Case{181, 73, 17}, Case{182, 60, 0}, Case{160, 42, 0}})
    EXPECT_EQ(adoffer_at(c.x, c.y), c.offer) << c.x << "," << c.y;
  // A taken front folder lets the back-row folder behind it answer; where none stands, it still answers.
  far_set_word(rec_ad_offer(11), 0, 0);
  // Front strips are 8 wide from x 73, so folder 11 covers 153..160. Point 155 is also in the back
  // row's folder 14, which now answers.
  EXPECT_EQ(adoffer_at(155, 70), 14);
  EXPECT_EQ(adoffer_at(153 - 8, 70), 10);
  far_set_word(rec_ad_offer(10), 0, 0);
  // The back row starts further right than 146, so the taken folder 10 has nothing behind it and
  // keeps the point.
  EXPECT_EQ(adoffer_at(146, 70), 10);
}

TEST_F(AdOffers, HotspotOverBothRowsInTheAgency) {
  static int answer;
  static std::vector<std::string> rects;
  native_plant(rt::mouse_in_rect.seg, rt::mouse_in_rect.off, +[] {
    stub_run<"wwww", 16>(+[](uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) -> uint16_t {
      rects.push_back(num(x0) + "," + num(y0) + "," + num(x1) + "," + num(y1));
      // The value of answer is the number of the call that reports a hit, 0 for none; rects has
      // already grown by this call, so 1 means the first rectangle.
      return uint16_t(answer && rects.size() == size_t(answer));
    });
  }, 1);
  offers(14);
  dg_set_word(ds::current_room, 11);
  for (uint16_t mode : {1, 2, 3}) {
    dg_set_word(ds::room_mode, mode);
    for (int a : {0, 1, 2}) {
      answer = a, rects.clear();
      EXPECT_EQ(adoffer_hotspot(), mode != 3 && a != 0 ? 38 : 0) << mode << " " << a;
      // Both rectangles are compared only where both are tested: a hit in the first ends the
      // search, and in mode 3 no hotspot is given.
      if (mode != 3 && a != 1) {
        EXPECT_EQ(rects, (std::vector<std::string>{"66,62,176,106", "146,43,184,74"}));
      }
    }
  }
  // The first rectangle would report a hit here, so the 0 comes from the room alone.
  dg_set_word(ds::room_mode, 1), dg_set_word(ds::current_room, 12), answer = 1, rects.clear();
  EXPECT_EQ(adoffer_hotspot(), 0);
}

}  // namespace
