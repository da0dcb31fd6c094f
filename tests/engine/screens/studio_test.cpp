// The studio's scene slots and menu marks, the supermarket's boxes and gift catalogue, and Vizar's
// office: figures by points, the competition board's bars, the kept room picture.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/records.h"
#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The planted lambdas capture nothing, so what they record has to live at file scope, where it
// outlasts each fixture object.
std::vector<std::vector<uint16_t>> boxes, bands;
int rudar_day = 1;
int16_t score[4] = {0, 0, 0, 0};
void box_standin() {
  stub_run<"wwwwww", 16>(+[](uint16_t mode, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t style) -> uint16_t {
    boxes.push_back({mode, x0, y0, x1, y1, style});
    return 0;
  });
}
void band_standin() {
  stub_run<"wwwww", 0>(+[](uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t style) {
    bands.push_back({x, y, w, h, style});
  });
}
void rudar_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(rudar_day); });
}
void score_standin() {
  // The mask keeps the index inside the four elements whatever the drawing code passes.
  stub_run<"w", 16>(+[](uint16_t i) -> uint16_t { return uint16_t(score[i & 3]); });
}

constexpr uint16_t kScripts = 0x5000;
constexpr uint8_t kBase0 = 0x10, kBase1 = 0x40, kBase3 = 0x70;

struct RoomPictures : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    // Without this a test would start with the boxes and bands of the one before it.
    boxes.clear(), bands.clear();
    rudar_day = 1;
    native_plant(rt::ui_box.seg, rt::ui_box.off, box_standin, 1);
    native_plant(rt::ui_band.seg, rt::ui_band.off, band_standin, 1);
    native_plant(rt::rudar_daily_update.seg, rt::rudar_daily_update.off, rudar_standin, 1);
    native_plant(rt::rudar_score_pct.seg, rt::rudar_score_pct.off, score_standin, 1);
    dg_set_far(ds::screenplays_ptr, far_make(kScripts, 0));
    dg_set_far(ds::room_slots.at(1), big_bank(0x5C00, 30, 1, 2, kBase1));
    dg_set_far(ds::room_slots.at(3), big_bank(0x5E00, 12, 1, 2, kBase3));
    dg_set_word(ds::current_studio, 2);
    for (int b = 0; b < 16; ++b) dg_set_byte(uint16_t(ds::studios.at(2) + b), 0);
  }
  // Episodes from counter up to last are the prepared ones. With counter past last, the tests
  // expect no slots and no menu marks.
  static void studio_bytes(int screenplay, int size, int counter, int last) {
    const uint16_t st = ds::studios.at(2);
    dg_set_word(st, uint16_t(screenplay));
    dg_set_byte(uint16_t(st + 2), uint8_t(size));
    dg_set_byte(uint16_t(st + 4), uint8_t(counter));
    dg_set_byte(uint16_t(st + 5), uint8_t(last));
  }
  // Item j of episode e of screenplay 3.
  static void item(int e, int j, int kind, int choice) {
    // An episode takes 35 bytes after an 8-byte head, and an item takes 3. Item 2 of episode 2 has
    // its kind at 8 + 35 + 1 + 6 = 50 and its choice at 52; byte 51 is left as it was.
    const uint32_t sp = rec_screenplay(3);
    far_set_byte(sp, uint16_t(8 + 35 * (e - 1) + 1 + 3 * j), uint8_t(kind));
    far_set_byte(sp, uint16_t(8 + 35 * (e - 1) + 3 + 3 * j), uint8_t(choice));
  }
  // The colour of the entry drawn at (x, y): the pixel right of its transparent corner.
  static int entry_at(int x, int y, uint8_t base) { return screen(x + 1, y) - base; }
};

TEST_F(RoomPictures, StudioSceneSlots) {
  cells_on_marked();
  // Slots are 32 pixels apart and centred on x 160: size 2 starts at 160 - 32 = 128, size 3 at 160
  // - 48 = 112.
  studio_bytes(3, 2, 2, 2);
  item(2, 1, 5, 1);    // a role: skipped
  item(2, 2, 20, 2);   // a bought scene
  item(2, 3, 30, 0);   // a scene not bought
  ui_draw_studio_items();
  EXPECT_EQ(entry_at(128, 48, kBase0), 2 + 3) << "the scene's choice mark";
  EXPECT_EQ(entry_at(128, 50, kBase1), 20 - 15) << "the scene's picture";
  // The entry's corner pixel is 0, so reading 0 here shows that the corner was written too and not
  // skipped as transparent.
  EXPECT_EQ(screen(128, 50), 0) << "put opaque";
  EXPECT_EQ(entry_at(160, 48, kBase0), 3) << "an empty slot";
  EXPECT_EQ(screen(193, 48), 0xEE) << "two slots only";
  expect_screen_goldens("screens_studio_slots");

  // Size 3 starts at 112; with no shopping list for the episode shot nothing is drawn.
  studio_bytes(3, 3, 2, 2);
  ui_draw_studio_items();
  EXPECT_EQ(entry_at(112, 48, kBase0), 5);
  EXPECT_EQ(entry_at(176, 48, kBase0), 3);
  // The slots drawn above would still be on the screen, so it is refilled before checking that
  // nothing is drawn.
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  studio_bytes(3, 3, 3, 2);
  ui_draw_studio_items();
  EXPECT_EQ(screen(113, 48), 0xEE);
}

TEST_F(RoomPictures, StudioMenuMarksAndBoxes) {
  cells_on_marked();
  studio_bytes(3, 2, 2, 4);
  ui_studio_menu(1);
  // An ASSERT, because the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (std::vector<uint16_t>{1, 11, 3, 31, 9, 1}));
  EXPECT_TRUE(bands.empty()) << "closing draws nothing";
  ui_studio_menu(0);
  ASSERT_EQ(bands.size(), 6u);
  EXPECT_EQ(bands[0], (std::vector<uint16_t>{11, 27, 20, 9, 3}));
  EXPECT_EQ(bands[5], (std::vector<uint16_t>{11, 68, 20, 9, 1}));
  EXPECT_EQ(presents, 1);
  // One mark for each prepared episode, 2 to 4, stepping 2 right and 4 down: (220, 44), (222, 48),
  // (224, 52).
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(entry_at(2 * k + 216, 4 * (k - 2) + 44, kBase0), 8) << k;
  expect_screen_goldens("screens_studio_menu");
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  studio_bytes(3, 2, 5, 4);
  ui_studio_menu(2);
  // Episode 5 would have its mark at x 2 * 5 + 216 = 226, on the first row because it would be the
  // first one listed.
  EXPECT_NE(entry_at(226, 44, kBase0), 8) << "no prepared episode, no mark";

  ui_supermarket_menu(0);
  // The studio menu's boxes are still recorded, so only the last one is looked at.
  EXPECT_EQ(boxes.back(), (std::vector<uint16_t>{0, 7, 2, 26, 10, 1}));
  EXPECT_EQ(entry_at(60, 36, kBase0), 1);
  EXPECT_EQ(entry_at(60, 60, kBase0), 2);
  expect_screen_goldens("screens_supermarket_menu");
}

TEST_F(RoomPictures, GiftCatalogue) {
  cells_on_marked();
  for (int g = 1; g <= 10; ++g) dg_set_dword(ds::gift_price.at(g), uint32_t(100 * g));
  ui_gift_catalog(0);
  EXPECT_EQ(boxes.back(), (std::vector<uint16_t>{0, 10, 0, 38, 11, 1}));
  // Columns count from 1 and rows from 0, five gifts to a row: 8 = 5 * 1 + 3, which lands at (176,
  // 52).
  EXPECT_EQ(entry_at(40 * 3 + 56, 36 + 16, kBase3), 8) << "gift 8: row 1, column 3";
  EXPECT_EQ(screen(40 * 5 + 56, 16), 0) << "put opaque";
  EXPECT_EQ(presents, 1);
  expect_screen_goldens("screens_gift_catalogue");
}

TEST_F(RoomPictures, VizarOffice) {
  cells_on_marked();
  auto points = [](int i, int a) { dg_set_word(uint16_t(ds::player_record.at(i) + offsetof(ds::player_rec, vizar_points)), uint16_t(a)); };
  auto out = [](int i, int v) {
    dg_set_byte(uint16_t(ds::player_record.at(i) + offsetof(ds::player_rec, out_of_play)), uint8_t(v));
  };
  // A figure stands half its points above y 62: 40 points put station 2 at 62 - 20 = 42, and 100
  // would put station 3 at 12.
  points(1, 0), points(2, 40), points(3, 100);
  out(1, 0), out(2, 0), out(3, 1);
  // The expected bars fit one step per 4 %, rounded down: 50 gives 12 steps and 3 gives none.
  score[1] = 50, score[2] = 3;
  // SetUp put a bank in slot 3; unless it is cleared, the check that drawing fills the slot would
  // pass by itself.
  dg_set_dword(ds::room_slots.at(3), 0), dg_set_dword(ds::room_slots.at(4), 0);
  ui_draw_vizar_office();
  EXPECT_NE(dg_far(ds::room_slots.at(3)), 0u) << "the room picture behind the figures is kept";
  EXPECT_EQ(entry_at(170, 62, kBase1), 4) << "0 points: the plain figure";
  EXPECT_EQ(entry_at(194, 42, kBase1), 2);
  EXPECT_EQ(screen(273, 12), 0xEE) << "out of play";
  EXPECT_EQ(entry_at(72, 8, kBase1), 7) << "the board's frame over its back";
  EXPECT_EQ(entry_at(75 + 11, 24, kBase1), 8) << "12 bar steps for 50 %";
  EXPECT_EQ(screen(75 + 12 + 8, 24), 0xEE);
  EXPECT_EQ(screen(76, 30), 0xEE) << "3 %: the row is taken, no pixel";
  expect_screen_goldens("screens_vizar_office");

  // The award day: figures only, over the kept picture.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wb(kScreen, uint16_t(8 + y * 320 + x), 0xEE);
  rudar_day = 2;
  // Dropping station 2 to 0 points moves its figure from y 42 to 62 and changes its entry from 2
  // to 4, so the check below can only be met by a new drawing.
  points(2, 0);
  ui_draw_vizar_office();
  EXPECT_EQ(entry_at(194, 62, kBase1), 4);
  EXPECT_EQ(screen(73, 8), 0xEE) << "no board";
}

}  // namespace
