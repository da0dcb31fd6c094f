// The building view on the test game's own banks and tables: the sizes the view draws them with,
// its pictures by day and night as a script of pokes, calls and shots takes them (normal and 4x),
// and a long run of frames that leaves the game heap as it found it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../host/golden.h"
#include "building_banks.h"
#include "core/events.h"
#include "core/options.h"
#include "game/savegame.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/script.h"
#include "host/shot.h"
#include "kit_building.h"

namespace {

uint32_t entry(uint16_t bank, int k) {
  const uint32_t b = dg_far(bank);
  return (b & 0xFFFF0000u) | uint16_t(uint16_t(b) + 8 * k - 6);
}
// Width, height and the first and last pixel of a bank entry.
struct shape {
  int w, h;
  uint8_t first, last;
};
shape shape_of(uint32_t e) {
  const uint16_t s = uint16_t(e >> 16), o = uint16_t(e);
  const int w = 8 * host_read16(s, o), h = host_read16(s, uint16_t(o + 2));
  const uint16_t ps = host_read16(s, uint16_t(o + 6)), po = host_read16(s, uint16_t(o + 4));
  return {w, h, host_read8(ps, po), host_read8(ps, uint16_t(po + w * h - 1))};
}

struct BuildingKit : ::testing::Test {
  void SetUp() override { kitbld::setup(); }
  void TearDown() override { kitbld::teardown(); }
};

// The door kinds of the data image name bank 6's pictures at their sizes; each entry shows its
// bank and number.
TEST_F(BuildingKit, BanksHoldThePicturesAtTheSizesTheViewDraws) {
  for (int kind = 1; kind <= 12; ++kind) {
    const uint16_t row = ds::door_kind_table.at(kind);
    const int e = dg_byte(row), w = dg_byte(uint16_t(row + 1)),
              h = dg_byte(uint16_t(row + 2));
    const int bank = kind == 12 ? 13 : 6;
    const shape s = shape_of(entry(kind == 12 ? ds::sign_bank.off : ds::door_bank.off, e));
    EXPECT_EQ(s.w, w) << "kind " << kind;
    EXPECT_EQ(s.h, h) << "kind " << kind;
    EXPECT_EQ(s.first, 0) << "kind " << kind << ": drawn transparent";
    EXPECT_EQ(s.last, kit::building_mark(bank)) << "kind " << kind;
    if (kind <= 3) {
      EXPECT_EQ(shape_of(entry(ds::door_bank.off, e + 1)).w, 24) << "the open door of kind " << kind;
    }
  }
  struct {
    uint16_t bank;
    int res, k, w, h;
  } pictures[] = {{ds::building_bank.off, 7, 7, 16, 13},  {ds::building_bank.off, 7, 10, 16, 20},
                  {ds::door_bank.off, 6, 27, 32, 33},     {ds::ground_bank.off, 11, 2, 56, 22},
                  {ds::ground_bank.off, 11, 3, 56, 11},   {ds::sign_bank.off, 13, 18, 16, 16},
                  {ds::sign_bank.off, 13, 10, 8, 1},      {ds::side_scenery_bank.off, 5, 1, 56, 109},
                  {ds::roof_bank.off, 12, 1, 208, 37}};
  for (const auto& p : pictures) {
    const shape s = shape_of(entry(p.bank, p.k));
    EXPECT_EQ(s.w, p.w) << p.res << "/" << p.k;
    EXPECT_EQ(s.h, p.h) << p.res << "/" << p.k;
    EXPECT_EQ(s.last, kit::building_mark(p.res)) << p.res << "/" << p.k;
  }
  // The fired sequence's banks and the small font load with their entry counts.
  struct {
    int res, n;
  } counts[] = {{25, 8}, {26, 8}, {27, 8}, {28, 6}, {29, 2}, {30, 4}, {kit::kSmallFontBank, int(kit::test_font_glyphs().size())}};
  for (const auto& c : counts) {
    const uint32_t b = res_load(uint16_t(c.res));
    ASSERT_NE(b, 0u) << c.res;
    EXPECT_EQ(host_read16(uint16_t(b >> 16), uint16_t(b)), c.n) << c.res;
    mem_free(uint16_t(b), uint16_t(b >> 16));
  }
}

// Frames with texts drawn (floor numbers of whole redraws, a door label, the message box, the money
// and day boxes) give
// every text back: the heap's top block stays, and a fresh block lands where it landed before.
TEST_F(BuildingKit, FramesGiveTheirTextsBack) {
  kitbld::floor_byte(1, offsetof(ds::floor_rec, label_width), 1, 8);
  kitbld::floor_byte(1, offsetof(ds::floor_rec, label_lines), 1, 2);
  dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::cursor_x, 185), dg_set_word(ds::cursor_y, 100);
  dg_set_word(ds::door_message, 348);
  bld_update_frame();
  const uint32_t top = dg_far(ds::rt_heap_last), probe = mem_calloc(40, 1);
  mem_free(uint16_t(probe), uint16_t(probe >> 16));
  for (int frame = 0; frame < 500; ++frame) {
    if (frame % 7 == 0) dg_set_word(ds::bld_redraw, 1);
    if (frame % 50 == 25) dg_set_word(ds::game_hour, uint16_t(dg_word(ds::game_hour) == 19 ? 22 : 19));
    // The arrow over the door, the money box and the day box in turn.
    static constexpr int kAt[3][2] = {{185, 100}, {170, 130}, {170, 185}};
    dg_set_word(ds::cursor_x, uint16_t(kAt[frame / 10 % 3][0])), dg_set_word(ds::cursor_y, uint16_t(kAt[frame / 10 % 3][1]));
    bld_update_frame();
  }
  EXPECT_EQ(dg_far(ds::rt_heap_last), top);
  const uint32_t again = mem_calloc(40, 1);
  EXPECT_EQ(again, probe);
  mem_free(uint16_t(again), uint16_t(again >> 16));
}

// Clock charges of fixed inputs: the entry costs and the loop steps the view states.
TEST_F(BuildingKit, ChargesOfTheFrameStepTheSidesAndTheScenery) {
  auto cost = [](auto fn) {
    const uint64_t t0 = T;
    fn();
    return T - t0;
  };
  dg_set_word(ds::game_phase, 2);
  EXPECT_EQ(cost([] { bld_update_frame(); }), 93u) << "the new-game setup: the entry cost alone";
  dg_set_word(ds::game_phase, 0);
  bld_update_frame();
  EXPECT_EQ(cost([] { bld_draw_side_scenery(); }), 144u) << "the camera did not move";
  // The sides: 109 rows (75 a row) of two edge tiles and twelve wall tiles (18 a tile).
  const uint32_t tile = entry(ds::sign_bank.off, 10);
  const uint64_t reset = cost([] { clip_reset(); }), one = cost([&] { draw_sprite(tile, 8, 4); });
  EXPECT_EQ(cost([] { building_draw_sides(1); }), 24 + reset + 109 * (75 + 12 * 18) + 109 * 14 * one);
  dg_set_word(ds::current_room, 4);
  EXPECT_EQ(cost([] { door_draw(1, 0, 1); }), 135u) << "in a room only the request is queued";
}

// The frame a load of the safe's slot 10 draws: the elevator parked, the view redrawn, the arrow
// shown over the building.
kit::Bytes screens_slot_frame() {
  game_load(kit::kScreensSlotRes, 0);
  EXPECT_EQ(load_refused, 0);
  dg_set_word(ds::elevator_floor, 8), dg_set_word(ds::elevator_subfloor, 0), dg_set_word(ds::elevator_stops, 0);
  dg_set_word(ds::bld_redraw, 1), dg_set_word(ds::bld_last_top, 0), dg_set_word(ds::bld_scenery_camera, uint16_t(-1));
  dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::cursor_x, 130), dg_set_word(ds::cursor_y, 70);
  // The scenery above its sunken top keeps what the screen held before: cleared first.
  const uint32_t screen = dg_far(ds::screen_bitmap);
  std::memset(host_addr(uint16_t(screen >> 16), uint16_t(uint16_t(screen) + 8)), 0, 320 * 120);
  bld_update_frame();
  return gfix::far_bytes(dg_far(ds::screen_bitmap), 8 + 320 * 120);
}

// The safe's slot 10 holds the building in motion (the savegame tests take it through a save and
// a load): the view draws from its places, and loading it again draws the same frame.
TEST_F(BuildingKit, ScreensSlotDrawsTheSameFrameFromEveryLoad) {
  using F = ds::figure_rec;
  const kit::Bytes shown = screens_slot_frame();
  EXPECT_EQ(dg_word(ds::game_day), 3);
  EXPECT_EQ(dg_word(kitbld::figure_field(0, offsetof(F, floor))), 5);
  EXPECT_EQ(dg_word(ds::bld_camera), 90) << "the own figure's floor";
  EXPECT_EQ(dg_word(kitbld::figure_field(1, ds::figure_lift_phase)), 1) << "queued at the elevator";
  EXPECT_EQ(dg_byte(uint16_t(ds::floors.at(11) + offsetof(ds::floor_rec, open) + 1)), 1);
  EXPECT_EQ(dg_byte(uint16_t(ds::door_index.at(3) + 1)), 1) << "floor 3's labels swapped";
  EXPECT_EQ(dg_word(ds::door_message), 348);
  game_load(43, 0);
  bld_update_frame();
  EXPECT_EQ(screens_slot_frame(), shown);
}

// ---- the shot script ----

std::string hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}
struct Script {
  std::string dir, text;
  void poke(uint16_t ds_off, int v) {
    text += "0 poke16 " + hex(game_image::DATA_PARA) + ":" + hex(ds_off) + " " + std::to_string(v) + "\n";
  }
  void figure(int f, size_t field, int v) { poke(kitbld::figure_field(f, field), v); }
  void line(const std::string& l) { text += "0 " + l + "\n"; }
  // A building frame and the game's present, then both pictures.
  void shots(const std::string& name) {
    line("call 193D:0C1C");
    line("call 0ED7:08B8");
    line("shot " + dir + "/" + name + ".png");
    line("shothr " + dir + "/" + name + "_4x.png");
  }
};

struct BuildingShots : ::testing::Test {
  int keep_filter = display_filter, keep_native = use_native;
  void SetUp() override {
    kitbld::setup(true);
    script_reset();
    frame_count = 0;
    // The script's hooks and the data segment's export and reload as the host's start installs them.
    script_install();
    script_init();
    use_native = 1, display_filter = 4;
  }
  void TearDown() override {
    script_reset();
    display_filter = keep_filter, use_native = keep_native;
    kitbld::teardown();
  }
};

TEST_F(BuildingShots, DayAndNightAtTheThreeCameras) {
  using F = ds::figure_rec;
  const kit::TempDir dir("bldshots");
  Script s{dir.path.string(), ""};
  // By day at camera 0: walkers on floors 1 to 3, two managers greeting on floor 1, the kit's label
  // of floor 1's second door (the supermarket: its width, two lines, its icon) under the arrow, the
  // first door of floor 2 open.
  s.figure(0, offsetof(F, x), 100), s.figure(0, ds::figure_phase, 1);
  s.figure(1, offsetof(F, x), 130), s.figure(1, offsetof(F, floor), 1), s.figure(1, offsetof(F, target_x), 130);
  s.figure(1, offsetof(F, target_floor), 1), s.figure(1, ds::figure_phase, -1);
  s.poke(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, open)), 1);
  s.poke(ds::cursor_show_count, 1), s.poke(ds::cursor_x, 220), s.poke(ds::cursor_y, 100);
  s.shots("day_camera_0");
  // Camera 150: the own figure riding the cabin at floor 7 with the doors half open, box 348.
  s.poke(ds::cursor_show_count, 0);
  s.figure(0, offsetof(F, floor), 7), s.figure(0, offsetof(F, target_floor), 7), s.figure(0, offsetof(F, x), 153);
  s.figure(0, offsetof(F, state), 3), s.figure(0, offsetof(F, target_door), -2), s.figure(0, ds::figure_lift_phase, 3);
  s.poke(ds::elevator_floor, 7), s.poke(ds::elevator_subfloor, 0), s.poke(ds::elevator_stops, 0);
  s.poke(ds::door_message, 348);
  s.shots("day_camera_150");
  // At night, camera 321: the top floors, the roof in the sky, the explosion at floor 13's door.
  s.poke(ds::door_message, 0);
  s.poke(ds::game_hour, 22);
  s.figure(0, offsetof(F, state), 0), s.figure(0, ds::figure_lift_phase, 0), s.figure(0, offsetof(F, floor), 13);
  s.figure(0, offsetof(F, target_floor), 13), s.figure(0, offsetof(F, target_door), -1);
  s.poke(ds::bld_bomb_timer, 1000), s.poke(ds::bld_bomb_floor, 13), s.poke(ds::bld_bomb_door, 0);
  s.shots("night_camera_321");
  const std::filesystem::path file = dir.path / "shots.txt";
  ASSERT_TRUE(kit::write_file(file, kit::bytes_of(s.text)));
  FILE* f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string err;
  std::vector<day_line> days;
  const bool read = script_read(f, "shots.txt", script, days, err);
  std::fclose(f);
  ASSERT_TRUE(read) << err;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_script_frame();
  const std::string out = testing::internal::GetCapturedStdout(), log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("[script]"), std::string::npos) << log;
  EXPECT_NE(out.find("CALL frame 0 193D:0C1C"), std::string::npos) << out;
  EXPECT_EQ(dg_word(ds::bld_camera), 321);
  for (const char* name : {"day_camera_0", "day_camera_150", "night_camera_321"}) {
    int w = 0, h = 0;
    const std::vector<uint8_t> plain = png_rgb(dir.path / (std::string(name) + ".png"), &w, &h);
    ASSERT_EQ(w, 320) << name;
    expect_golden(plain, w, h, ("building_" + std::string(name) + ".png").c_str());
    const std::vector<uint8_t> four = png_rgb(dir.path / (std::string(name) + "_4x.png"), &w, &h);
    ASSERT_EQ(w, 1280) << name;
    expect_golden(four, w, h, ("building_" + std::string(name) + "_4x.png").c_str());
  }
}

// The frame of slot 10 as the window shows it, plain and through the 4x cells of the kit's banks.
TEST_F(BuildingShots, ScreensSlotFrame) {
  const kit::TempDir dir("slotshot");
  screens_slot_frame();
  kitbld::present();
  const std::string plain = (dir.path / "slot.png").string(), four = (dir.path / "slot_4x.png").string();
  testing::internal::CaptureStderr();
  const bool saved = save_png_or_ppm(plain.c_str()) > 0 && save_png_4x(four.c_str(), 1) == 1;
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved) << log;
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = png_rgb(plain, &w, &h);
  ASSERT_EQ(w, 320);
  expect_golden(rgb, w, h, "building_screens_slot.png");
  const std::vector<uint8_t> rgb4 = png_rgb(four, &w, &h);
  ASSERT_EQ(w, 1280);
  expect_golden(rgb4, w, h, "building_screens_slot_4x.png");
}

}  // namespace
