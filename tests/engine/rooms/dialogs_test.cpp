// The box stack (pairs give the screen back, redraws open nothing, the sixth box and the close at
// 0), the fixed boxes' text, buttons and presents, the two prompts straight to the display, and
// the ruled line's pieces and cost.
#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Boxes are really drawn into memory and compared pixel by pixel; only present_frame is recorded,
// so that the tests can count how often a box shows itself.
struct Dialogs : Screens {
  rec::Recorder r;
  void SetUp() override {
    Screens::SetUp();
    static constexpr rec::Routine shown[] = {{"present_frame", rt::present_frame.seg, rt::present_frame.off}};
    r.install(shown);
    bank(0x4800, 9, 1, 8, 0x60);  // frame glyphs in one colour
    // Both frame pointers lead to the same glyphs, so the tests depend on where a frame is drawn
    // and not on its look.
    dg_set_far(ds::frame_glyphs_1, far_make(0x4800, 2));
    dg_set_far(ds::frame_glyphs, far_make(0x4800, 2));
    dg_set_word(ds::ui_box_count, 0);
  }
  int presents() const {
    int n = 0;
    for (const rec::Call& c : r.calls) n += c.name == "present_frame";
    return n;
  }
  // Row by row, so pixel (x, y) is at y * 320 + x; the sixth-box test indexes the copy that way.
  static std::vector<uint8_t> screen_bytes() {
    std::vector<uint8_t> v;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) v.push_back(screen(x, y));
    return v;
  }
  static std::vector<uint8_t> display_bytes() {
    std::vector<uint8_t> v;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) v.push_back(display(x, y));
    return v;
  }
  // A text's first line drawn from (x, y): each glyph's top-left pixel 6 apart on row y + 8.
  static bool text_at(uint8_t (*px)(int, int), int x, int y, const char* s) {
    // For "OK" at (204, 4) this looks at (204, 12) and (210, 12). An empty text passes without a
    // look at any pixel.
    for (int i = 0; s[i]; ++i)
      if (px(x + 6 * i, y + 8) != glyph_colour(s[i])) return false;
    return true;
  }
};

// Mode 0 opens, 1 closes the topmost box and 2 redraws. The boxes overlap, so the second one saves
// part of the first, and only closing in reverse order restores the screen.
TEST_F(Dialogs, BoxesClosedInReverseGiveTheScreenBack) {
  const std::vector<uint8_t> before = screen_bytes();
  ui_box(0, 2, 2, 12, 8, 1, 0);
  EXPECT_EQ(dg_word(ds::ui_box_count), 1);
  EXPECT_NE(screen(20, 20), 0xEE) << "framed";
  ui_box(0, 8, 5, 20, 10, 2, 0);
  EXPECT_EQ(dg_word(ds::ui_box_count), 2);
  EXPECT_NE(dg_word(ds::ui_box_stack.at(0)), dg_word(ds::ui_box_stack.at(1)));
  // A redraw opens nothing.
  ui_box(2, 8, 5, 20, 10, 2, 0);
  EXPECT_EQ(dg_word(ds::ui_box_count), 2);
  // A close needs no position: what to restore comes from the stack, so zeros will do.
  ui_box(1, 0, 0, 0, 0, 0, 0);
  ui_box(1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(dg_word(ds::ui_box_count), 0);
  EXPECT_EQ(screen_bytes(), before);
}

TEST_F(Dialogs, OtherModesAndACloseAtZeroDoNothing) {
  const std::vector<uint8_t> before = screen_bytes();
  // An unknown mode hands back its last argument unchanged, as does a close with no box open.
  for (uint16_t mode : {3, 0xFFFF}) {
    EXPECT_EQ(ui_box(mode, 2, 2, 12, 8, 1, 0x1234), 0x1234);
    EXPECT_EQ(dg_word(ds::ui_box_count), 0);
  }
  EXPECT_EQ(ui_box(1, 2, 2, 12, 8, 1, 0x4321), 0x4321);
  EXPECT_EQ(dg_word(ds::ui_box_count), 0);
  save_overlay_box(5);
  EXPECT_EQ(screen_bytes(), before);
  EXPECT_EQ(presents(), 0);
}

TEST_F(Dialogs, ASixthBoxIsFramedWithoutAPopupAndNothingPassesTheStack) {
  const std::vector<uint8_t> before = screen_bytes();
  // The stack has five places, so index 5 is the word right behind it. It belongs to another
  // dialog and must survive the sixth opening.
  dg_set_word(ds::ui_box_stack.at(5), 0xBEEF);  // 0x9012, the sale dialog's word
  for (int i = 0; i < 5; ++i) ui_box(0, uint16_t(1 + i), 1, uint16_t(8 + i), 6, 1, 0);
  // Kept clear of the other five, because their closing would otherwise also restore pixels of the
  // sixth and blur the count.
  ui_box(0, 20, 10, 24, 14, 1, 0);  // the sixth, away from the others: cells 20..24 x 10..14
  EXPECT_EQ(dg_word(ds::ui_box_count), 6);
  EXPECT_EQ(dg_word(ds::ui_box_stack.at(5)), 0xBEEF);
  // The end cells are included, so columns 20 to 24 cover x 160 to 199 and rows 10 to 14 cover y
  // 80 to 119.
  const auto sixth = [](int x, int y) { return x >= 160 && x < 200 && y >= 80 && y < 120; };
  const auto framed = [&] {
    int n = 0;
    for (int y = 80; y < 120; ++y)
      for (int x = 160; x < 200; ++x) n += screen(x, y) != 0xEE;
    return n;
  };
  EXPECT_GT(framed(), 0);
  const int drawn = framed();
  // The count still drops from 6 to 5, which keeps the following closes paired with the right
  // boxes.
  ui_box(1, 0, 0, 0, 0, 0, 0);  // its close restores nothing
  EXPECT_EQ(dg_word(ds::ui_box_count), 5);
  EXPECT_EQ(framed(), drawn);
  for (int i = 0; i < 5; ++i) ui_box(1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(dg_word(ds::ui_box_count), 0);
  // Everything but the sixth box's cells is given back.
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wrong += !sixth(x, y) && screen(x, y) != before[y * 320 + x];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ui_box(1, 0, 0, 0, 0, 0, 7), 7) << "a close at 0 does nothing";
  EXPECT_EQ(dg_word(ds::ui_box_count), 0);
}

TEST_F(Dialogs, FixedBoxesDrawTheirTextAndButtons) {
  dg_set_far(ds::game_texts.at(300), heap_text("OK"));
  dg_set_far(ds::game_texts.at(285), heap_text("ON"));
  dg_set_far(ds::game_texts.at(426), heap_text("NO"));
  dg_set_far(ds::game_texts.at(286), heap_text("IN"));
  // A button's colour names its entry: the bank's base plus the entry number, so 0x73 is entry 3
  // of the first bank and 0x7A entry 2 of the second.
  dg_set_far(ds::room_slots.at(0), bank(0x5000, 4, 2, 8, 0x70));
  dg_set_far(ds::room_slots.at(1), bank(0x5200, 4, 2, 8, 0x78));
  const std::vector<uint8_t> before = screen_bytes();

  confirm_cancel_box(0);
  EXPECT_TRUE(text_at(screen, 204, 4, "OK"));
  EXPECT_EQ(screen(229, 80), 0x73); EXPECT_EQ(screen(269, 80), 0x74);
  EXPECT_EQ(presents(), 0) << "the caller shows it";
  confirm_cancel_box(1);
  EXPECT_EQ(screen_bytes(), before);

  // Presents are counted from here, so that the check covers the overlay's opening alone.
  const int shown = presents();
  save_overlay_box(0);
  EXPECT_TRUE(text_at(screen, 84, 20, "ON"));
  EXPECT_EQ(screen(124, 64), 0x79); EXPECT_EQ(screen(182, 64), 0x7A);
  EXPECT_EQ(presents() - shown, 1);
  save_overlay_box(2);  // drawn again, shown again, nothing opened
  EXPECT_EQ(dg_word(ds::ui_box_count), 1);
  save_overlay_box(1);

  save_not_found_box(0);
  EXPECT_TRUE(text_at(screen, 84, 20, "NO"));
  EXPECT_EQ(screen(129, 72), 0x7B); EXPECT_EQ(screen(185, 72), 0x7C);
  save_not_found_box(1);
  save_insert_disk_box(0);
  EXPECT_TRUE(text_at(screen, 84, 36, "IN"));
  save_insert_disk_box(1);
  EXPECT_EQ(dg_word(ds::ui_box_count), 0);
  EXPECT_EQ(screen_bytes(), before);
}

TEST_F(Dialogs, PromptsGoStraightToTheDisplayAndGiveItBack) {
  dg_set_far(ds::game_texts.at(287), heap_text("DISK"));
  const std::vector<uint8_t> before = display_bytes(), screen_before = screen_bytes();
  // Notes where the next block of 16 would be placed. If a prompt kept a bitmap, the same question
  // afterwards would give another address.
  const uint32_t free_before = next_block(16);

  ui_disk_prompt(0, 287);
  EXPECT_TRUE(text_at(display, 84, 44, "DISK")) << "text at (4, 4) of the prompt at (80, 40)";
  EXPECT_EQ(screen_bytes(), screen_before) << "not drawn into the screen bitmap";
  ui_disk_prompt(1, 287);
  EXPECT_EQ(display_bytes(), before);
  EXPECT_EQ(next_block(16), free_before) << "both bitmaps freed";

  // The language prompt: two lines of 20 bytes, each from its second byte, centred on x 160.
  const char lines[41] = "xAB\0................xCD\0................";
  const uint32_t text = mem_calloc(40, 1);
  // Copies exactly two lines of 20 bytes; the 41st byte of the array is just the literal's own
  // terminator.
  for (int i = 0; i < 40; ++i) wb(seg_of(text), uint16_t(off_of(text) + i), uint8_t(lines[i]));
  lang_prompt_box(0, text);
  EXPECT_NE(display_bytes(), before);
  lang_prompt_box(1, text);
  EXPECT_EQ(display_bytes(), before);
  // The text must be freed before the last check, since it was allocated after free_before was
  // taken.
  mem_free(off_of(text), seg_of(text));
  EXPECT_EQ(next_block(16), free_before);
}

// Pieces are 8 wide and placed while x + 8 does not pass the end, then one more is set at end - 8.
// For 20 to 31 that gives 20 and 23; for 10 to 14 only the closing piece at 6, left of the start.
TEST_F(Dialogs, RuledLinePiecesEndExactlyAtTheEnd) {
  static constexpr rec::Routine sprites[] = {{"present_frame", rt::present_frame.seg, rt::present_frame.off}, {"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off}};
  r.install(sprites);
  dg_set_far(ds::room_slots.at(3), far_make(0x5000, 0x10));
  struct Case {
    int first, end;
    std::vector<int> xs;
  };
  std::vector<int> long_line;
  for (int x = 12; x <= 148; x += 8) long_line.push_back(x);
  // 156 - 8 = 148 is also the last regular place, so the closing piece is drawn there a second
  // time.
  long_line.push_back(148);
  const Case cases[] = {{12, 156, long_line}, {10, 14, {6}}, {0, 8, {0, 0}}, {20, 31, {20, 23}}};
  for (const Case& c : cases) {
    r.calls.clear();
    const uint64_t t0 = T;
    ui_draw_hline(uint16_t(c.first), uint16_t(c.end), 14);
    // The closing piece is part of the base cost of 22, and each regular one adds 14: the long
    // line has 18 of them and takes 274.
    EXPECT_EQ(T - t0, 22u + 14u * (c.xs.size() - 1)) << c.first << ".." << c.end;
    std::vector<int> xs;
    for (const rec::Call& k : r.calls) {
      EXPECT_EQ(far_make(k.w[1], k.w[0]), far_make(0x5000, 0x10 + 8 * 20 - 6));
      EXPECT_EQ(k.w[3], 14);
      xs.push_back(int16_t(k.w[2]));
    }
    EXPECT_EQ(xs, c.xs) << c.first << ".." << c.end;
  }
}

}  // namespace
