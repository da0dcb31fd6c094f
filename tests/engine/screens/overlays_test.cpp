// The building view's overlays: greeting bubbles of figures facing each other, the door label under
// the arrow placed beside the door, the message box of a refused entry, and the label texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <tuple>

#include "core/fixes.h"
#include "rules/production_time.h"
#include "screens_fixture.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

int16_t hour = 0;
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}

constexpr uint8_t kSigns = 0x60, kIcons = 0x80;
constexpr uint16_t kSignBank = 0x4800, kIconBank = 0x4C00, kGlyphs = 0x4E00;

std::string text_at(uint32_t p) {
  std::string s;
  for (uint16_t i = 0; host_read8(seg_of(p), uint16_t(off_of(p) + i)) != 0; ++i) s += char(host_read8(seg_of(p), uint16_t(off_of(p) + i)));
  return s;
}

struct Overlays : Screens {
  void SetUp() override {
    Screens::SetUp();
    dg_set_far(ds::sign_bank, bank(kSignBank, 18, 1, 8, kSigns));
    dg_set_far(ds::ground_bank, bank(kIconBank, 12, 1, 8, kIcons));
    // Frame glyphs 0..8 in colour 0xD0 + g.
    for (int g = 0; g < 9; ++g) {
      const uint16_t pix = uint16_t(0x100 + 64 * g);
      header(kGlyphs, uint16_t(8 * g), 1, 8, pix);
      for (int i = 0; i < 64; ++i) wb(kGlyphs, uint16_t(pix + i), uint8_t(0xD0 + g));
    }
    dg_set_far(ds::frame_glyphs, far_make(kGlyphs, 0)), dg_set_far(ds::frame_glyphs_1, far_make(kGlyphs, 0));
    for (int u = 0; u <= 13; ++u)
      for (int i = 0; i < 122; ++i) dg_set_byte(uint16_t(ds::floors.at(u) + i), 0);
    for (int f = 0; f < 6; ++f) {
      for (int b = 0; b < 30; b += 2) dg_set_word(uint16_t(ds::figures.at(f) + b), 0);
      fig(f, offsetof(ds::figure_rec, floor), 9);
    }
    for (int p = 1; p <= 3; ++p) {
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, name)), heap_text(p == 2 ? "Bea" : "Ann"));
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, second_name)), heap_text("Two"));
    }
    const char* tpls[3] = {"#s #s", "#s #s ", "#s #s "};
    const uint16_t at[3] = {ds::label_tpl_office.off, ds::label_tpl_room.off, ds::label_tpl_studio.off};
    for (int t = 0; t < 3; ++t)
      for (size_t i = 0; i <= std::string(tpls[t]).size(); ++i)
        dg_set_byte(uint16_t(at[t] + i), uint8_t(tpls[t][i]));
    dg_set_far(ds::game_texts.at(40), heap_text("Desk"));
    dg_set_far(ds::game_texts.at(139), heap_text("Studio"));
    dg_set_word(ds::own_figure, 0), dg_set_word(ds::current_room, 0), dg_set_word(ds::bld_camera, 0), dg_set_word(ds::door_message, 0);
    hour = 0;
    plant_standin(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin);
  }
  static void fig(int f, size_t field, int v) { dg_set_word(uint16_t(ds::figures.at(f) + field), uint16_t(v)); }
  static void walker(int f, int floor, int x, int phase) {
    fig(f, offsetof(ds::figure_rec, floor), floor), fig(f, offsetof(ds::figure_rec, x), x);
    fig(f, ds::figure_phase, phase), fig(f, ds::figure_action, 1), fig(f, offsetof(ds::figure_rec, state), 1);
  }
  static void door(int u, int k, const std::map<size_t, int>& fields) {
    for (const auto& [field, v] : fields) dg_set_byte(uint16_t(ds::floors.at(u) + field + k), uint8_t(v));
  }
};

TEST_F(Overlays, GreetingBubblesOfFiguresFacingEachOther) {
  walker(0, 1, 100, 1), walker(1, 1, 130, -1);  // two managers, 30 pixels apart
  walker(3, 2, 200, 0), walker(4, 2, 170, 1);   // two others: j = 3 right of i = 4
  walker(5, 5, 60, 1), walker(2, 5, 80, -1);    // floor 5: out of the picture (0 - 150 + 131 < 0)
  bld_draw_overlays();
  // Floor 1 at camera 0: y = 0 - 30 + 117 = 87; floor 2: 57.
  EXPECT_EQ(screen(89 + 1, 87), kSigns + 16);   // j = 0 left of i: entry 16 at x - 11
  EXPECT_EQ(screen(143 + 1, 87), kSigns + 17);  // j = 1 right of i: entry 17 at x + 13
  EXPECT_EQ(screen(213 + 1, 57), kSigns + 9);   // j = 3 right: entry 9 at x + 13
  EXPECT_EQ(screen(161 + 1, 57), kSigns + 8);   // j = 4 left: entry 8 at x - 9
  // Facing away, too far apart, or riding: no bubble.
  for (auto [xi, pi, state] : {std::tuple{130, 1, 1}, std::tuple{150, -1, 1}, std::tuple{130, -1, 3}}) {
    wb(kScreen, uint16_t(8 + 87 * 320 + 90), 0xEE);
    walker(1, 1, xi, pi);
    fig(1, offsetof(ds::figure_rec, state), state);
    walker(3, 9, 0, 0), walker(4, 9, 0, 0);
    bld_draw_overlays();
    EXPECT_EQ(screen(90, 87), 0xEE) << xi << " " << pi << " " << state;
  }
}

TEST_F(Overlays, DoorLabelBesideTheDoorUnderTheArrow) {
  // An office at x 240 with a label 6 cells wide and 2 lines, the arrow over it on floor 1.
  door(1, 2, {{offsetof(ds::floor_rec, door_x), 240}, {offsetof(ds::floor_rec, door_kind), 1},
              {offsetof(ds::floor_rec, room), 1}, {offsetof(ds::floor_rec, sign), 40},
              {offsetof(ds::floor_rec, owner), 1}, {offsetof(ds::floor_rec, label_width), 6},
              {offsetof(ds::floor_rec, label_lines), 2}});
  dg_set_word(ds::cursor_x, 248), dg_set_word(ds::cursor_y, 100), dg_set_word(ds::cursor_show_count, 1);
  bld_draw_overlays();
  // c = (256 / 8) - 6 - 2 = 24 (no room right of the door); y = 91 is too low: 104 - 16 = 88.
  EXPECT_EQ(screen(192, 88), 0xD1);  // the frame's top-left corner glyph
  EXPECT_EQ(screen(191, 88), 0xEE);
  EXPECT_EQ(screen(200, 92), 0xD6);  // the top edge
  EXPECT_EQ(screen(230, 96), 0xD0);  // inside: glyph 0
  // The text from (8 (24 + 1) - 4, 84), its first line 8 rows lower: "Desk Ann".
  EXPECT_EQ(screen(196, 92), glyph_colour('D'));

  // With an icon: the icon at (8c + 3, y + 4), the text two cells further right.
  door(1, 2, {{offsetof(ds::floor_rec, label_icon), 2}});
  bld_draw_overlays();
  EXPECT_EQ(screen(195 + 1, 92), kIcons + 7);
  EXPECT_EQ(screen(212, 92), glyph_colour('D'));

  // Not over the door, or the arrow hidden: no label.
  dg_set_word(ds::cursor_show_count, 0);
  wb(kScreen, uint16_t(8 + 92 * 320 + 212), 0xEE);
  bld_draw_overlays();
  EXPECT_EQ(screen(212, 92), 0xEE);
}

TEST_F(Overlays, LabelTexts) {
  struct {
    int room, owner;
    const char* text;  // nullptr: none
  } cases[] = {{1, 2, "Desk Bea"}, {3, 2, "Desk Two "}, {5, 2, "Studio Two "}, {0, 2, nullptr}, {8, 0, "Desk"}};
  for (const auto& c : cases) {
    door(3, 1, {{offsetof(ds::floor_rec, room), c.room}, {offsetof(ds::floor_rec, owner), c.owner},
                {offsetof(ds::floor_rec, sign), 40}});
    const uint32_t t = door_label_text_2(1, 3);
    if (!c.text) {
      EXPECT_EQ(t, 0u) << c.room;
      continue;
    }
    ASSERT_NE(t, 0u) << c.room;
    EXPECT_EQ(text_at(t), c.text);
  }
  dg_set_byte(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, out_of_play)), 1);
  door(3, 1, {{offsetof(ds::floor_rec, room), 1}, {offsetof(ds::floor_rec, owner), 2}});
  EXPECT_EQ(door_label_text_2(1, 3), 0u);
}

TEST_F(Overlays, MessageBoxWhileTheDoorMessageIsTwoOrMore) {
  dg_set_far(ds::game_texts.at(348), heap_text("No"));
  dg_set_word(ds::door_message, 1);
  bld_draw_overlays();
  EXPECT_EQ(screen(64, 8), 0xEE);
  dg_set_word(ds::door_message, 348);
  bld_draw_overlays();
  EXPECT_EQ(screen(64, 8), 0xD1);                 // frame over cells (8, 1)..(22, 6)
  EXPECT_EQ(screen(68, 12), glyph_colour('N'));  // text at (68, 4), first line 8 rows lower
  // 298: the caught station's manager and the amount.
  dg_set_far(ds::game_texts.at(298), heap_text("#s"));
  dg_set_word(ds::caught_station, 2);
  dg_set_word(ds::door_message, 298);
  bld_draw_overlays();
  EXPECT_EQ(screen(68, 12), glyph_colour('B'));
  // 244, a studio door refused: with the production-time fix the repaired text (no studio noted:
  // the English text for any studio), without it the game's.
  dg_set_far(ds::game_texts.at(244), heap_text("Busy"));
  dg_set_word(ds::text_language, 1);
  prodtime_reset();
  dg_set_word(ds::door_message, 244);
  for (const char* spec : {"production-time", static_cast<const char*>(nullptr)}) {
    fix_respec(spec);
    bld_draw_overlays();
    EXPECT_EQ(screen(68, 12), glyph_colour(spec ? 'F' : 'B')) << (spec ? spec : "none");
  }
  // In a room: nothing at all.
  dg_set_word(ds::current_room, 3);
  wb(kScreen, uint16_t(8 + 12 * 320 + 68), 0xEE);
  bld_draw_overlays();
  EXPECT_EQ(screen(68, 12), 0xEE);
}

}  // namespace
