// The arrow and the drag image on the display (drawn and put back only at the count's transitions),
// the input poll's keys and buttons, the ease step, the hit tests, the clip presets and the panel.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/bios.h"
#include "core/clock.h"
#include "screens_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

// One segment serves two uses: the tile banks of the drag tests, and in HitTests a mere non-null
// drag image pointer.
constexpr uint16_t kBanks = 0x3400;

// Keys in the order the planted key handler received them. SetUp empties it, so a test can compare
// the whole list.
std::vector<uint16_t> hotkeys;
void hotkey_standin() {
  stub_run<"w", 0>(+[](uint16_t key) { hotkeys.push_back(key); });
}
// Writes the four bounds 0, 0, 303, 189. DragBeginAndEnd recognises the 189 after a drag, which
// shows that the end put the full bounds back through this routine.
void bounds_full_standin() {
  stub_run<"", 0>(+[] {
    for (int i = 0; i < 4; ++i) dg_set_word(ds::mouse_bounds.at(i), i == 2 ? 303 : i == 3 ? 189 : 0);
  });
}

struct Cursor : Screens {
  void SetUp() override {
    Screens::SetUp();
    hotkeys.clear();
    plant_standin(rt::hotkey_handler.seg, rt::hotkey_handler.off, hotkey_standin);
    plant_standin(rt::mouse_bounds_full.seg, rt::mouse_bounds_full.off, bounds_full_standin);
  }
  // A key of the game's code k: its ASCII byte 0x40 + k mapped to k by the key table.
  static void key(uint8_t k) {
    // The table is indexed by the ASCII byte and yields the game's code: key(24) stores 24 at
    // entry 0x58 and pushes 0x58 with a zero scan byte. Both halves are needed, since the poll
    // sees only the pushed word.
    dg_set_byte(uint16_t(ds::rt_key_table + 0x40 + k), k);
    bios_key_push(uint16_t(0x40 + k));
  }
};

// The arrow is drawn at 0 -> 1 and taken away at 1 -> 0; other steps of the count draw nothing.
TEST_F(Cursor, ArrowOnlyAtItsTransitions) {
  // 101 & 7 is 5, so the arrow does not start on an 8-pixel boundary and the shifted drawing is
  // exercised.
  dg_set_word(ds::cursor_x, 101);
  cursor_show(0x1234);
  EXPECT_TRUE(arrow_at(101, 50, kArrow1)) << "shifted by x & 7 inside the composition buffer";
  EXPECT_EQ(dg_word(ds::cursor_drawn_x), 101);
  EXPECT_EQ(dg_word(ds::cursor_drawn_y), 50);
  EXPECT_EQ(cursor_show(0x1234), 0x1234) << "count 1 -> 2 draws nothing and gives back AX";
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 2);
  cursor_hide();
  EXPECT_TRUE(arrow_at(101, 50, kArrow1)) << "2 -> 1 leaves the arrow";
  EXPECT_EQ(int16_t(cursor_hide()), 0);
  EXPECT_TRUE(display_clean());
  EXPECT_EQ(dg_far(ds::cursor_hide_count), 0u);
  // One hide more than there were shows: the count goes 0 -> -1 and must be remembered, so the
  // next show only brings it back to 0.
  cursor_hide();
  EXPECT_EQ(dg_far(ds::cursor_hide_count), 0xFFFFFFFFu) << "the count as a signed long";
  EXPECT_EQ(cursor_show(0x55), 0x55) << "-1 -> 0 without a drag image draws nothing";
  EXPECT_TRUE(display_clean());

  // The count is 0 again here, so the show below is a 0 -> 1 step and really draws.
  dg_set_word(ds::cursor_mode, 2);
  dg_set_word(ds::cursor_x, 100);
  cursor_show(0);
  EXPECT_TRUE(arrow_at(100, 50, kArrow2)) << "the shape of the current mode";
  EXPECT_EQ(cursor_x(), 105) << "mode 2's hot spot lies 5 right and down";
  EXPECT_EQ(cursor_y(), 55);
}

// Nine Right keys after another direction: 2, 4, ... 16, 16; an Up between starts again at 2.
TEST_F(Cursor, ArrowKeysAccelerate) {
  // The remembered direction is not Right, so the first Right key starts at 2; each repeat then
  // adds 2 until 16.
  dg_set_word(ds::key_last_dir, 1), dg_set_word(ds::key_step, 2);
  int16_t dx = 0;
  std::vector<int> steps;
  for (int i = 0; i < 9; ++i) {
    key(24);
    input_poll();
    // The motion word accumulates over polls, so the step of one poll is the difference from the
    // value before it.
    steps.push_back(dg_s16(ds::mouse_motion.at(0)) - dx);
    dx = dg_s16(ds::mouse_motion.at(0));
  }
  EXPECT_EQ(steps, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 16}));
  // 2 + 4 + ... + 16 is 72, and the ninth key adds another 16.
  EXPECT_EQ(dx, 88);
  input_poll();  // no key: the step stays
  EXPECT_EQ(dg_s16(ds::key_step), 16);
  key(21);
  input_poll();
  EXPECT_EQ(dg_s16(ds::mouse_motion.at(1)), -2);
  // Coming after Up this is a change of direction, so the step is 2 again and the sum goes from 88
  // to 90.
  key(28);  // moves like Right
  input_poll();
  EXPECT_EQ(dg_s16(ds::mouse_motion.at(0)), 90);
  // The single 0xFFFF comes from the poll made with no key waiting: the handler is called then
  // too.
  EXPECT_EQ(hotkeys, (std::vector<uint16_t>{0xFFFF})) << "arrow keys never reach the key handler";
}

TEST_F(Cursor, ButtonsKeysAndMouse) {
  key(20);
  EXPECT_EQ(input_poll(), 2) << "Esc with no button latched: the right button";
  key(31);
  EXPECT_EQ(input_poll(), 2) << "a latched button stays";
  // The latch has to be cleared by hand, otherwise the 2 from Esc would still hide the left button
  // that key 31 stands for.
  dg_set_word(ds::mouse_buttons, 0);
  key(31);
  EXPECT_EQ(input_poll(), 1);
  key(7);
  input_poll();
  // Keys that act as buttons are passed on as well, even the 31 that could not change the latched
  // button.
  EXPECT_EQ(hotkeys, (std::vector<uint16_t>{20, 31, 31, 7}));

  // Motion starts at 3 to show that the mouse adds to it. Eight mouse units make one pixel,
  // counted from 1600: 40 units right give 3 + 5 = 8, 16 units up give -2.
  dg_set_word(ds::mouse_buttons, 0);
  dg_set_word(ds::mouse_motion.at(0), 3), dg_set_word(ds::mouse_motion.at(1), 0);
  mouse_set_pos(1600 + 8 * 5, 1600 - 8 * 2);
  mouse_buttons = 1;
  EXPECT_EQ(input_poll(), 1);
  EXPECT_EQ(dg_s16(ds::mouse_motion.at(0)), 8);
  EXPECT_EQ(dg_s16(ds::mouse_motion.at(1)), -2);
  mouse_buttons = 0;
  EXPECT_EQ(input_poll(), 1) << "released buttons do not clear the latched word";
}

TEST_F(Cursor, EaseSteps) {
  struct {
    int16_t r, step;
  } cases[] = {{12, 2}, {3, 1}, {-3, -1}, {-12, -2}, {0, 0}, {4, 1}, {5, 1}, {-5, -1}, {9, 1}, {-9, -1}, {100, 20}};
  constexpr uint16_t kVars = 0x4800;
  for (const auto& c : cases) {
    // Word 0 holds the rest and word 2 the position. A step moves from one to the other, so their
    // sum stays: 12 and 200 become 10 and 202.
    ww(kVars, 0, uint16_t(c.r)), ww(kVars, 2, 200);
    mouse_ease_step(far_make(kVars, 0), far_make(kVars, 2));
    EXPECT_EQ(int16_t(rw(kVars, 2)), 200 + c.step) << c.r;
    EXPECT_EQ(int16_t(rw(kVars, 0)), c.r - c.step) << c.r;
  }
}

TEST_F(Cursor, HitTests) {
  // Inclusive on all four sides.
  dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 50);
  struct {
    int x0, y0, x1, y1;
    uint16_t in, over;
  } arrow[] = {{100, 50, 100, 50, 1, 0xFFFF}, {101, 50, 120, 60, 0, 0xFFFF}, {90, 40, 99, 60, 0, 0},
               {124, 60, 200, 70, 0, 0xFFFF}, {125, 50, 200, 70, 0, 0},    {0, 0, 319, 49, 0, 0},
               {0, 61, 319, 99, 0, 0}};
  for (const auto& c : arrow) {
    EXPECT_EQ(mouse_in_rect(c.x0, c.y0, c.x1, c.y1), c.in) << c.x0 << "," << c.y0;
    EXPECT_EQ(cursor_over_rect(c.x0, c.y0, c.x1, c.y1), c.over) << c.x0 << "," << c.y0;
  }
  // With a drag image: its corner, and its box widened by 8.
  dg_set_far(ds::drag_image, far_make(kBanks, 0));
  dg_set_word(ds::drag_size.at(0), 32), dg_set_word(ds::drag_size.at(1), 16);
  // The image's corner is the pointer less the grab: 100 - 10 = 90 and 50 - 4 = 46.
  dg_set_word(ds::drag_grab.at(0), 10), dg_set_word(ds::drag_grab.at(1), 4);
  EXPECT_EQ(cursor_x(), 90);
  EXPECT_EQ(cursor_y(), 46);
  EXPECT_EQ(mouse_in_rect(90, 46, 90, 46), 1);
  EXPECT_EQ(mouse_in_rect(100, 50, 100, 50), 0);
  // The right edge is 90 + 32 + 8 = 130 and the bottom edge 46 + 16 = 62, both inclusive. The
  // extra 8 applies to the width, not to the height.
  EXPECT_EQ(cursor_over_rect(130, 62, 200, 70), 0xFFFF);
  EXPECT_EQ(cursor_over_rect(131, 62, 200, 70), 0);
  EXPECT_EQ(cursor_over_rect(0, 63, 200, 70), 0);
}

TEST_F(Cursor, ClipPresetsAndCosts) {
  struct {
    void (*preset)();
    uint16_t x1, y1;
    uint64_t cost;
  } cases[] = {{clip_cursor_cell, 24, 11, 6}, {clip_reset, 320, 120, 6}, {clip_panel, 320, 80, 4 + 6}};
  for (const auto& c : cases) {
    // A filler that no preset uses, so a word the preset failed to write would show.
    for (int i = 0; i < 5; ++i) dg_set_word(ds::clip_rect.at(i), 0x7777);
    const uint64_t t0 = T;
    c.preset();
    EXPECT_EQ(T - t0, c.cost);
    EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 1);
    EXPECT_EQ(dg_word(ds::clip_rect.at(1)), 0);
    EXPECT_EQ(dg_word(ds::clip_rect.at(2)), 0);
    EXPECT_EQ(dg_word(ds::clip_rect.at(3)), c.x1);
    EXPECT_EQ(dg_word(ds::clip_rect.at(4)), c.y1);
  }
  uint64_t t0 = T;
  cursor_x();
  EXPECT_EQ(T - t0, 17u);
  t0 = T;
  mouse_in_rect(0, 0, 0, 0);
  // 26 for the test itself and 17 for each of the two pointer coordinates it reads.
  EXPECT_EQ(T - t0, 26u + 2 * 17);
  constexpr uint16_t kVars = 0x4800;
  ww(kVars, 0, 7);
  t0 = T;
  mouse_ease_step(far_make(kVars, 0), far_make(kVars, 2));
  EXPECT_EQ(T - t0, 41u);
  // From 5 the count goes to 4 and back, clear of every transition, so the cost measured contains
  // no drawing.
  dg_set_word(ds::cursor_show_count, 5);
  t0 = T;
  cursor_hide();
  cursor_show(0);
  EXPECT_EQ(T - t0, 28u + 148);
}

// A drag: the image built, the grab clamped, the arrow buffers parked, and the image drawn and put
// back only at the 0 <-> -1 transitions; the end gives everything back and shows the arrow.
TEST_F(Cursor, DragBeginAndEnd) {
  cursor_show(0);  // arrow visible
  // Kept to compare twice: the same pointers must be parked during the drag and back in place
  // after it.
  const uint32_t arrow_bufs[] = {dg_far(ds::cursor_buf_old), dg_far(ds::cursor_buf_new), dg_far(ds::cursor_buf_work)};
  bank(kBanks, 3, 2, 8, 0xC0);
  dg_set_far(ds::tile_bank, far_make(kBanks, 0));
  dg_set_word(ds::cursor_x, 300), dg_set_word(ds::cursor_y, 50);
  // The grab is the pointer less the item's corner: 300 - 300 = 0 across and 50 - 40 = 10 down.
  ui_drag_begin(64, 24, 300, 40, 0, 0, 11);  // grabbed at its left edge
  EXPECT_TRUE(display_clean()) << "the arrow was taken away";
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 0);
  const uint32_t img = dg_far(ds::drag_image);
  ASSERT_NE(img, 0u);
  // The header gives the width in units of 8 pixels, 64 / 8 = 8, and then the height in rows.
  EXPECT_EQ(rw(uint16_t(img >> 16), uint16_t(img)), 8);
  EXPECT_EQ(rw(uint16_t(img >> 16), uint16_t(uint16_t(img) + 2)), 24);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(0)), 0);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(1)), 10);
  // The lowest pointer row is 106: with the grab 10 rows down, the 24-row image then ends at 120.
  EXPECT_EQ(dg_s16(ds::mouse_bounds.at(3)), 10 - 24 + 120);
  EXPECT_EQ(dg_word(ds::cursor_mode), 2);
  // 0xFFFF marks that nothing is on the display yet, so the first hide has no background to put
  // back.
  EXPECT_EQ(dg_word(ds::cursor_drawn_x), 0xFFFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dg_far(ds::cursor_bufs_parked.at(i)), arrow_bufs[i]) << i;
  const uint32_t comp = dg_far(ds::cursor_buf_new);
  EXPECT_EQ(rw(uint16_t(comp >> 16), uint16_t(comp)), 9) << "72 pixels wide: the image and its shift";

  ui_drag_begin(8, 8, 0, 0, 0, 0, 11);
  EXPECT_EQ(dg_far(ds::drag_image), img) << "a second begin is ignored";

  // Kind 11 is cleared to 0: draw something to see it.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 64; ++x) wb(uint16_t(img >> 16), uint16_t(uint16_t(img) + 8 + y * 64 + x), uint8_t(0xB0));
  cursor_hide();
  EXPECT_TRUE(display_clean()) << "0 -> -1 with nothing drawn yet";
  // While an image is dragged, the step -1 -> 0 draws it, where the arrow would need 0 -> 1.
  cursor_show(0);
  // 300 + 64 passes the edge, so the image covers columns 255..318 and column 319 stays backdrop.
  EXPECT_EQ(dg_word(ds::cursor_drawn_x), 255) << "x + width past 319: drawn at 319 - 64";
  EXPECT_EQ(dg_word(ds::cursor_drawn_y), 40);
  EXPECT_EQ(display(255, 40), 0xB0);
  EXPECT_EQ(display(318, 63), 0xB0);
  EXPECT_EQ(display(254, 40), backdrop(254, 40));
  EXPECT_EQ(display(319, 40), backdrop(319, 40));
  cursor_hide();
  EXPECT_TRUE(display_clean());
  cursor_show(0);

  ui_drag_end();
  EXPECT_EQ(dg_far(ds::drag_image), 0u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dg_far(std::array{ds::cursor_buf_old.off, ds::cursor_buf_new.off, ds::cursor_buf_work.off}[i]),
              arrow_bufs[i]);
  EXPECT_EQ(dg_word(ds::cursor_mode), 1);
  EXPECT_EQ(dg_word(ds::mouse_bounds.at(3)), 189);
  // The end takes the image away and shows the arrow, which lifts the count from 0 to 1 as it was
  // before the drag.
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 1);
  EXPECT_TRUE(arrow_at(300, 50, kArrow1)) << "the arrow is back where the pointer is";
  EXPECT_EQ(display(255, 41), backdrop(255, 41)) << "the image is gone";
  EXPECT_EQ(ui_drag_end(), 0) << "no drag: 0, nothing changes";
}

// Kinds 1..9 clear the icon's corner and put entry `kind` of the room's tile bank at (0, 0).
TEST_F(Cursor, DragImageKinds) {
  bank(kBanks, 3, 1, 8, 0xC0);
  dg_set_far(ds::tile_bank, far_make(kBanks, 0));
  dg_set_word(ds::cursor_x, 20), dg_set_word(ds::cursor_y, 20);
  const uint32_t text = mem_calloc(1, 1);  // empty: the kinds' text is drawn and freed
  ui_drag_begin(80, 16, 10, 10, uint16_t(text), uint16_t(text >> 16), 2);
  const uint32_t img = dg_far(ds::drag_image);
  EXPECT_EQ(bpx(img, 0, 0), 0) << "the entry's transparent pixel shows the cleared corner";
  // Bank pixels are the base plus the entry number, so 0xC2 is entry 2, the kind passed in.
  EXPECT_EQ(bpx(img, 1, 0), 0xC2);
  EXPECT_EQ(bpx(img, 7, 7), 0xC2);
  EXPECT_EQ(bpx(img, 8, 0), 0);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(0)), 10);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(1)), 10);
  EXPECT_EQ(dg_word(ds::font_selector), 0) << "the small font only during the text";
  // A freed block is handed out again for a request of the same size, so the equal address proves
  // the release.
  EXPECT_EQ(mem_calloc(1, 1), text) << "the text was freed";
  ui_drag_end();

  // 0xFFFF as item x keeps the grab; the grab x is held to width - 16.
  dg_set_word(ds::drag_grab.at(0), 3), dg_set_word(ds::drag_grab.at(1), 4);
  ui_drag_begin(32, 16, 0xFFFF, 0, 0, 0, 99);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(0)), 3);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(1)), 4);
  ui_drag_end();
  ui_drag_begin(32, 16, 0, 0, 0, 0, 99);
  // The pointer lies 20 right of the item, but the limit is 32 - 16 = 16. The vertical grab has no
  // such limit and stays 20.
  EXPECT_EQ(dg_s16(ds::drag_grab.at(0)), 16);
  EXPECT_EQ(dg_s16(ds::drag_grab.at(1)), 20);
  ui_drag_end();
}

// The drag images of kinds 0, 1, 10 and 21 on the display: tile boxes of styles 0 and 4, the small
// and the game font, the item's icon.
TEST_F(Cursor, DragImageGoldens) {
  bank(kBanks, 60, 1, 2, 0x40);
  dg_set_far(ds::tile_bank, far_make(kBanks, 0));
  // The first tile of each box style: style 0 starts at entry 1, style 4 at 10.
  const uint8_t firsts[8] = {1, 0, 0, 0, 10, 19, 28, 37};
  for (int i = 0; i < 8; ++i) dg_set_byte(uint16_t(ds::tile_box_styles + i), firsts[i]);
  dg_set_far(ds::font1_bank, far_make(kFont, 0));
  std::vector<uint8_t> rgb;
  for (uint16_t kind : {0, 1, 10, 21}) {
    dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 50);
    const uint32_t text = heap_text("AB CD EF");
    ui_drag_begin(64, 24, 90, 40, off_of(text), seg_of(text), kind);
    // Begin left the count at -1, so this show draws the image.
    cursor_show(0);
    // Rows 30..69 contain the whole image, which spans rows 40..63. Four such strips of 40 rows
    // make the 160 rows of the golden picture.
    const std::vector<uint8_t> part = display_rgb(30, 40);
    rgb.insert(rgb.end(), part.begin(), part.end());
    ui_drag_end();
    // Brings the count back to 0, so each kind starts from the same state.
    cursor_hide();  // the arrow the end showed
  }
  expect_golden(rgb, 320, 160, "screens_drag_kinds.png");
}

TEST_F(Cursor, PanelBuild) {
  constexpr uint16_t kPanel = 0x4800, kBg = 0x5000, kSprites = 0x5400, kTiles = 0x5800;
  header(kPanel, 0, 40, 80, 8);
  // The filler differs from 0 and from every bank colour, so the zeros expected below prove that
  // the panel was cleared first.
  for (int i = 0; i < 320 * 80; ++i) wb(kPanel, uint16_t(8 + i), 0xEE);
  dg_set_far(ds::panel_bitmap, far_make(kPanel, 0));
  dg_set_far(ds::panel_bg_bank, bank(kBg, 2, 15, 20, 0x10));
  dg_set_far(ds::panel_bank, bank(kSprites, 1, 2, 6, 0x20));
  dg_set_far(ds::panel_tile_bank, bank(kTiles, 4, 1, 4, 0x30));
  dg_set_word(ds::clip_rect.at(0), 0);
  panel_build();
  auto p = [](int x, int y) { return rb(kPanel, uint16_t(8 + y * 320 + x)); };
  struct {
    int x, y;
    uint8_t want;
  } at[] = {{0, 0, 0},     {1, 2, 0x11},   {119, 21, 0x11}, {121, 2, 0x12},    {239, 21, 0x12}, {0, 22, 0},
            {13, 9, 0x11}, {14, 9, 0x21},  {28, 14, 0x21},  {202, 2, 0x31},    {202, 58, 0x32}, {202, 11, 0x33},
            {306, 11, 0x34}, {305, 11, 0}, {319, 79, 0}};
  for (const auto& a : at) EXPECT_EQ(p(a.x, a.y), a.want) << a.x << "," << a.y;
  EXPECT_EQ(dg_far(ds::atlas_target), far_make(kPanel, 0));
  // The bank pointer is left on the tiles, the bank used last.
  EXPECT_EQ(dg_far(ds::atlas_ptr), far_make(kTiles, 0));
}

}  // namespace
