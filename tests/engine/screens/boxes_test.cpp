// Message, warning and yes/no boxes (their box, room, text place and presents) and the status strip
// (composed always, shown unless held, the arrow kept on top where it overlaps).
#include <gtest/gtest.h>

#include <vector>

#include "game/strings.h"
#include "screens_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

struct BoxCall {
  uint16_t mode, x0, y0, x1, y1, style, last;
  bool operator==(const BoxCall&) const = default;
};
std::vector<BoxCall> boxes;
// The open popups' handles, used as a stack: a close takes the newest one.
std::vector<uint16_t> slots, rooms;
int presents = 0;
// The amount money_standin answers with. SetUp does not reset it, so a test that depends on it
// sets it first.
int32_t money = 0;

// As the dialog module's box (its last word comes in AX and goes back): mode 0 opens a saving popup
// and frames it, 2 frames, 1 closes the top.
void ui_box_standin() {
  stub_run<"wwwwwwa", 16>(
      +[](uint16_t mode, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t style,
          uint16_t last) -> uint16_t {
        boxes.push_back({mode, x0, y0, x1, y1, style, last});
        if (mode == 0) slots.push_back(popup_open(x0, y0, x1, y1, 0, 0, 3));
        if (mode == 0 || mode == 2) ui_frame(x0, y0, x1, y1, 0, kScreen, style);
        // A close with no popup open, as after a box that was merely framed in mode 2, is recorded
        // and otherwise ignored; back() on an empty vector would be undefined.
        if (mode == 1 && !slots.empty()) {
          popup_close(slots.back(), last);
          slots.pop_back();
        }
        // The caller gets its last word back, as the yes/no box passes 8 here and the message box
        // 0.
        return last;
      });
}
void room_enter_standin() {
  stub_run<"w", 16>(+[](uint16_t room) -> uint16_t {
    rooms.push_back(room);
    return 0;
  });
}
// Popup closing presents through this routine too, so the counts include presents the box code did
// not ask for directly.
void present_standin() {
  stub_run<"", 0>(+[] { ++presents; });
}
void money_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return uint32_t(money); });
}

struct Boxes : Screens {
  void SetUp() override {
    Screens::SetUp();
    boxes.clear(), slots.clear(), rooms.clear();
    presents = 0;
    plant_standin(rt::ui_box.seg, rt::ui_box.off, ui_box_standin);
    plant_standin(rt::room_enter.seg, rt::room_enter.off, room_enter_standin);
    plant_standin(rt::present_frame.seg, rt::present_frame.off, present_standin);
    // The money shown is the stand-in's, also now that money_available has landed.
    native_plant(rt::money_available.seg, rt::money_available.off, money_standin, 1);
    // Frame glyphs in one colour, so the text's glyphs stand out.
    bank(0x4800, 9, 1, 8, 0x60);
    dg_set_far(ds::frame_glyphs_1, far_make(0x4800, 2));
    dg_set_far(ds::frame_glyphs, far_make(0x4800, 2));
  }
  // A text's first line drawn at x: each glyph's top-left pixel on row y, 6 pixels apart.
  static bool text_at(int x, int y, const char* s) {
    // Compares one pixel per character, which is enough because every glyph has its own colour.
    // "AB" at x 84 is tested at 84 and 90.
    for (int i = 0; s[i]; ++i)
      if (screen(x + 6 * i, y) != glyph_colour(s[i])) return false;
    return true;
  }
};

// Walks through modes 0, 1 and 2 in turn, with the present count running on: 1 after opening, 3
// after closing and 4 after the redraw. Mode 2 frames and writes the text without opening a popup,
// so it leaves nothing to close.
TEST_F(Boxes, MessageBoxOpensDrawsAndCloses) {
  cells_on_marked();
  const uint32_t text = heap_text("AB");
  ui_message_box(0, off_of(text), seg_of(text));
  EXPECT_EQ(boxes, (std::vector<BoxCall>{{0, 10, 3, 30, 8, 1, 0}}));
  EXPECT_TRUE(text_at(84, 36, "AB")) << "width 19 cells from (84, 28), the first line on row 36";
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(rb(seg_of(text), off_of(text)), 'A') << "the caller's text is kept";
  expect_screen_goldens("screens_message_box");

  ui_message_box(1, off_of(text), seg_of(text));
  EXPECT_EQ(boxes.back(), (BoxCall{1, 10, 3, 30, 8, 1, 0}));
  EXPECT_EQ(screen(84, 36), 0xEE) << "the screen under the box is back, no text drawn";
  EXPECT_EQ(presents, 3) << "the popup's close presents, and the box once more";

  ui_message_box(2, off_of(text), seg_of(text));
  EXPECT_EQ(boxes.back().mode, 2);
  EXPECT_TRUE(text_at(84, 36, "AB"));
  EXPECT_EQ(presents, 4);
}

TEST_F(Boxes, WarningsAndMessagesEnterTheirRooms) {
  // Text 89 is the warning's wrapper: "AB" becomes "WAB". A plain message skips it, which tells
  // the two paths apart on screen.
  dg_set_far(ds::game_texts.at(89), heap_text("W#s"));
  dg_set_far(ds::game_texts.at(200), heap_text("XY"));
  const uint32_t text = heap_text("AB");
  // Notes where a 1000 byte block would land before the warning. The same answer afterwards shows
  // that no formatted text was left on the heap.
  const uint32_t formatted = next_block(1000);
  ui_warning_str(off_of(text), seg_of(text));
  EXPECT_EQ(rooms, (std::vector<uint16_t>{0xFFFF}));
  EXPECT_EQ(boxes.back(), (BoxCall{0, 10, 3, 30, 8, 1, 0}));
  EXPECT_TRUE(text_at(84, 36, "WAB"));
  EXPECT_EQ(next_block(1000), formatted) << "the formatted warning is freed";
  EXPECT_EQ(rb(seg_of(text), off_of(text)), 'A');

  ui_message_box(1, 0, 0);
  ui_warning(200);
  EXPECT_TRUE(text_at(84, 36, "WXY"));
  EXPECT_EQ(rooms.back(), 0xFFFF);

  ui_message_box(1, 0, 0);
  ui_message_str(off_of(text), seg_of(text));
  EXPECT_EQ(rooms.back(), 0xFFFD);
  EXPECT_TRUE(text_at(84, 36, "AB"));
  // Three opens at 1 present each and two closes at 2 each make 7.
  EXPECT_EQ(presents, 1 + 2 + 1 + 2 + 1);
}

// The last argument is the box mode: 0 opens and 1 closes. Unlike the message box, this one frees
// the caller's text and leaves presenting to the caller, so the text must not be used after the
// call.
TEST_F(Boxes, YesNoBox) {
  cells_on_marked();
  dg_set_far(ds::room_slots.at(2), bank(0x5000, 3, 2, 8, 0x70));
  const uint32_t text = heap_text("OK");
  ui_yesno_box(off_of(text), seg_of(text), 0);
  EXPECT_EQ(boxes, (std::vector<BoxCall>{{0, 8, 3, 31, 12, 1, 8}}));
  EXPECT_EQ(screen(118, 80), 0x72);
  EXPECT_EQ(screen(188, 87), 0x73);
  EXPECT_TRUE(text_at(68, 28, "OK"));
  // "OK" and its terminator take 3 bytes, so a request of that size lands on the freed text's
  // address.
  EXPECT_EQ(next_block(3), text) << "the text is freed";
  EXPECT_EQ(presents, 0) << "the caller presents";
  expect_screen_goldens("screens_yesno_box");

  ui_yesno_box(0, 0, 1);
  EXPECT_EQ(boxes.back(), (BoxCall{1, 8, 3, 31, 12, 1, 8}));
  EXPECT_EQ(screen(118, 80), 0xEE) << "closing draws nothing more";
}

struct Strip : Boxes {
  void SetUp() override {
    Boxes::SetUp();
    strip_bitmaps();
  }
  static uint8_t strip(int x, int y) { return bpx(far_make(kStrip, 0), x, y); }
  // Compares all 48 by 11 pixels of the composed strip with the display from x 152 at row y, so a
  // single stray pixel fails it.
  static bool strip_on_display(int y) {
    for (int r = 0; r < 11; ++r)
      for (int x = 0; x < 48; ++x)
        if (display(152 + x, y + r) != strip(x, r)) return false;
    return true;
  }
};

TEST_F(Strip, StatusTextCentredShownOrHeld) {
  cells_on_marked();
  // Starts from a value other than the expected 1, so the check proves that the call set the clip
  // itself.
  dg_set_word(ds::clip_rect.at(0), 0);
  const uint32_t ab = heap_text("AB"), c = heap_text("C");
  ui_status_text(off_of(ab), seg_of(ab), 150);
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 1) << "the room clip";
  EXPECT_EQ(dg_word(ds::clip_rect.at(4)), 120);
  EXPECT_EQ(strip(0, 0), 0x33);
  EXPECT_EQ(strip(15, 2), glyph_colour('A')) << "centred on x 21: 21 - 12 / 2";
  EXPECT_EQ(strip(21, 2), glyph_colour('B'));
  EXPECT_TRUE(strip_on_display(150));
  expect_display_goldens(146, 20, "screens_status_strip");

  dg_set_word(ds::status_hold, 1);
  ui_status_text(off_of(c), seg_of(c), 150);
  // One glyph is 6 wide, so "C" starts at 21 - 6 / 2 = 18.
  EXPECT_EQ(strip(18, 2), glyph_colour('C')) << "composed while held";
  // x 167 is 152 + 15 and row 152 is 150 + 2, the place where the earlier "A" was shown.
  EXPECT_EQ(display(167, 152), glyph_colour('A')) << "the display keeps the old strip";
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 0);
}

// The arrow overlapping the strip is taken away and drawn again over it; just above row 136 it is
// left alone and the strip is written over it.
TEST_F(Strip, ArrowKeptOnTop) {
  struct {
    int16_t cy;
    bool arrow_on_top;
  } cases[] = {{137, true}, {135, false}};
  for (const auto& c : cases) {
    // Each case needs a fresh display and show count; without this the second would start with the
    // first one's arrow still shown.
    SetUp();
    dg_set_word(ds::cursor_x, 150), dg_set_word(ds::cursor_y, c.cy);
    cursor_show(0);
    const uint32_t a = heap_text("A");
    // The strip covers rows 127 to 137, so the pixel tested on row 137 lies in its last row.
    ui_status_text(off_of(a), seg_of(a), 127);
    EXPECT_EQ(dg_s16(ds::cursor_show_count), 1);
    EXPECT_EQ(display(153, 137) == kArrow1, c.arrow_on_top) << c.cy;
    EXPECT_EQ(display(153, 137) == 0x33, !c.arrow_on_top) << c.cy;
  }
}

// The division by 1000 drops the fraction towards zero: -1500 shows -1 and 999 shows 0. The
// expected picture comes from drawing the formatted number through the same strip routine.
TEST_F(Strip, MoneyInThousands) {
  struct {
    int32_t money, shown;
  } cases[] = {{1234567, 1234}, {-1500, -1}, {999, 0}};
  for (const auto& c : cases) {
    money = c.money;
    ui_draw_money();
    // Copied out at once, because drawing the expected text overwrites the same strip bitmap.
    std::vector<uint8_t> got;
    for (int x = 0; x < 48; ++x) got.push_back(strip(x, 2));
    // The 32 bit number goes to the formatter as two words, low word first: 1234 is {1234, 0} and
    // -1 is {0xFFFF, 0xFFFF}.
    const uint16_t words[] = {uint16_t(c.shown), uint16_t(uint32_t(c.shown) >> 16)};
    const uint32_t want_text = str_format_words(far_make(DGROUP_SEG, ds::money_template), words, 2);
    ui_status_text(off_of(want_text), seg_of(want_text), 127);
    std::vector<uint8_t> want;
    for (int x = 0; x < 48; ++x) want.push_back(strip(x, 2));
    EXPECT_EQ(got, want) << c.money;
    EXPECT_TRUE(strip_on_display(127));
  }
}

}  // namespace
