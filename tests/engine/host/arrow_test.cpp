// The system arrow's decision from the game's cursor, limits and show count, and the cover that
// puts back what the game's arrow drew while the system arrow stands in.
#include <gtest/gtest.h>

#include "../devices/fixture.h"
#include "core/options.h"
#include "host/arrow.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "host/input.h"
#include "net_peer.h"

namespace {

struct Arrow : Devices {
  const uint16_t ds = uint16_t(LOADSEG + 0x39D4);
  void SetUp() override {
    Devices::SetUp();
    mouse_system = mouse_free = 1;
    limits(0, 0, 303, 189);
    ww(ds, 0x79D2, 1);  // arrow mode
    ww(ds, 0x8ACC, 1);  // shown
  }
  void TearDown() override {
    mouse_system = mouse_free = 0;
    input_reset();
    hr_shutdown();
    arrow_reset();
    display_filter = 0;
  }
  // A bitmap header at seg:off for w x h pixels (w a multiple of 8) at pseg:poff.
  static void bitmap(uint16_t seg, uint16_t off, int w, int h, uint16_t pseg, uint16_t poff) {
    ww(seg, off, uint16_t(w / 8)), ww(seg, uint16_t(off + 2), uint16_t(h));
    ww(seg, uint16_t(off + 4), poff), ww(seg, uint16_t(off + 6), pseg);
  }
  // The carried item: a w x h picture in a bitmap of bw x bh, pixel (x, y) = x + 16 * y + 1 except
  // a transparent corner at (0, 0).
  void drag(int w, int h, int bw, int bh) {
    bitmap(0x2400, 0, bw, bh, 0x2400, 16);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) wb(0x2400, uint16_t(16 + y * bw + x), uint8_t(x == 0 && y == 0 ? 0 : x + 16 * y + 1));
    ww(ds, 0x390, 0), ww(ds, 0x392, 0x2400);
    ww(ds, 0x394, uint16_t(w)), ww(ds, 0x396, uint16_t(h)), ww(ds, 0x398, 2), ww(ds, 0x39A, 1);
    ww(ds, 0x79D2, 2);
  }
  void limits(int x0, int y0, int x1, int y1) {
    ww(ds, 0x79EC, uint16_t(x0)), ww(ds, 0x79EE, uint16_t(y0)), ww(ds, 0x79F0, uint16_t(x1)),
        ww(ds, 0x79F2, uint16_t(y1));
  }
  void at(int cx, int cy, int px, int py) {
    ww(ds, 0x7BF6, uint16_t(cx)), ww(ds, 0x7BF8, uint16_t(cy));
    sys_ptr_x = px, sys_ptr_y = py;
  }
};

TEST_F(Arrow, StandsInOnceTheCursorHasCaughtUpInsideTheLimits) {
  struct Case {
    int right, cx, px;
    bool stands_in;
  } cases[] = {
      {303, 303, 310, true},   // beyond the picture's 303 both sides give 303
      {303, 200, 200, true},
      {303, 190, 200, false},  // the cursor has not caught up yet
      {250, 250, 280, false},  // beyond a narrower limit the game's own arrow shows
  };
  for (const Case& c : cases) {
    limits(0, 0, c.right, 189);
    at(c.cx, 100, c.px, 100);
    EXPECT_EQ(sys_arrow_stands_in(), c.stands_in) << c.right << " " << c.cx << " " << c.px;
    EXPECT_EQ(sys_arrow_state(), c.stands_in ? 1 : 0);
  }
  at(200, 100, 200, 100);
  ww(ds, 0x8ACC, 0);
  EXPECT_EQ(sys_arrow_state(), 2);  // the game hid its arrow
  host_game_arrow = true;           // a touch slide shows the game's arrow
  EXPECT_EQ(sys_arrow_state(), 0);
}

TEST_F(Arrow, TheCoverPutsBackWhatTheArrowDrew) {
  // A 16 x 20 bitmap at 2000:0000, pixels behind its header.
  const uint16_t seg = 0x2000;
  ww(seg, 0, 2), ww(seg, 2, 20), ww(seg, 4, 8), ww(seg, 6, seg);
  for (int i = 0; i < 16 * 20; ++i) wb(seg, uint16_t(8 + i), uint8_t(i));
  at(100, 100, 100, 100);
  arrow_cover(seg, 0, 15);  // rows 15..19: the arrow reaches below the bitmap
  for (int i = 0; i < 16 * 20; ++i) wb(seg, uint16_t(8 + i), 0xEE);
  arrow_uncover();
  for (int i = 0; i < 16 * 20; ++i) ASSERT_EQ(rb(seg, uint16_t(8 + i)), i >= 15 * 16 ? uint8_t(i) : 0xEE) << i;
  // Without the system arrow standing in nothing is kept.
  at(100, 100, 120, 100);
  arrow_cover(seg, 0, 0);
  wb(seg, 8, 0x11);
  arrow_uncover();
  EXPECT_EQ(rb(seg, 8), 0x11);
}

TEST_F(Arrow, TheCoverKeepsTheCellsToo) {
  ASSERT_EQ(hr_init(), 1);
  const uint16_t seg = 0x2000;
  bitmap(seg, 0, 16, 20, seg, 8);
  for (int i = 0; i < 16 * 20; ++i) hr_fill(lin_addr(seg, uint16_t(8 + i)), uint8_t(i));
  at(100, 100, 100, 100);
  arrow_cover(seg, 0, 0);
  for (int i = 0; i < 16 * 20; ++i) hr_fill(lin_addr(seg, uint16_t(8 + i)), 0xEE);
  arrow_uncover();
  EXPECT_EQ(hr_cells[lin_addr(seg, 8 + 5)].low, 5);              // row 0: kept
  EXPECT_EQ(hr_cells[lin_addr(seg, 8 + 11 * 16)].low, 0xEE);     // row 11: below the arrow
}

TEST_F(Arrow, TheDragImageAsTheHostTakesIt) {
  struct Case {
    const char* name;
    int w, h, bw, bh;
    bool taken;
  } cases[] = {
      {"fits", 12, 5, 16, 5, true},
      {"wider than its bitmap", 17, 5, 16, 5, false},
      {"higher than its bitmap", 8, 6, 8, 5, false},
      {"more than the buffer holds", 200, 200, 200, 200, false},
  };
  uint8_t buf[38400];
  for (const Case& c : cases) {
    drag(c.w, c.h, c.bw, c.bh);
    int w = 0, h = 0, gx = 0, gy = 0, lim[4] = {};
    EXPECT_EQ(sys_drag_image(buf, sizeof buf, &w, &h, &gx, &gy, lim), c.taken ? 1 : 0) << c.name;
    if (!c.taken) continue;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(gx, 2);
    EXPECT_EQ(lim[2], 303);
    EXPECT_EQ(buf[1 * c.w + 3], 3 + 16 + 1);  // row stride of the bitmap, not of the picture
  }
  ww(ds, 0x392, 0);  // no drag image
  int w, h, gx, gy, lim[4];
  EXPECT_EQ(sys_drag_image(buf, sizeof buf, &w, &h, &gx, &gy, lim), 0);
}

TEST_F(Arrow, TheCarriedItemInANetworkGame) {
  uint32_t pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = 0xFF000000u | uint32_t(i) << 8;
  drag(8, 2, 8, 2);
  at(100, 100, 100, 100);
  EXPECT_EQ(sys_arrow_state(), 0);  // a single-player game: the game draws it
  net_peer server;  // a network game: the engine's client connected to a server
  ASSERT_TRUE(server.join());
  EXPECT_EQ(sys_arrow_state(), 3);
  EXPECT_FALSE(carry_local());
  host_drag_ok = true;
  EXPECT_TRUE(carry_local());

  // Plain: index 0 transparent, the rest through the palette.
  int w = 0, h = 0, scale = 0;
  ASSERT_EQ(drag_picture(pal, &w, &h, &scale), 1);
  EXPECT_EQ(scale, 1);
  EXPECT_EQ(drag_picture_pixels()[0], 0u);
  EXPECT_EQ(drag_picture_pixels()[9], pal[1 + 16 + 1]);
  // hr-pixel: at 4x from the cells; a partly drawn cell shows only its drawn subpixels.
  display_filter = 4;
  ASSERT_EQ(hr_init(), 1);
  for (int i = 0; i < 16; ++i) hr_fill(lin_addr(0x2400, uint16_t(16 + i)), rb(0x2400, uint16_t(16 + i)));
  hr_cell& c = hr_cells[lin_addr(0x2400, 17)];
  c.base_mask = 0x0001;
  ASSERT_EQ(drag_picture(pal, &w, &h, &scale), 1);
  EXPECT_EQ(scale, 4);
  const uint32_t* p = drag_picture_pixels();
  EXPECT_EQ(p[4], pal[2]);      // pixel 1, subpixel (0, 0)
  EXPECT_EQ(p[5], 0u);          // not drawn
  EXPECT_EQ(p[0], 0u);          // the transparent corner
  EXPECT_EQ(p[32 * 4 + 8], pal[3 + 16]);  // pixel (2, 1), subpixel (0, 0): 32 words a row
  wb(0x2400, 18, 77);           // a byte changed behind the cells' back: flat in its colour
  ASSERT_EQ(drag_picture(pal, &w, &h, &scale), 1);
  EXPECT_EQ(drag_picture_pixels()[8 + 32 + 1], pal[77]);
}

TEST_F(Arrow, RefreshPutsTheGamesDrawingBackAtOnce) {
  ASSERT_EQ(hr_init(), 1);
  ww(ds, 0x16A8, 0xA000);
  // Under the cursor: 24 x 11 of colour 5; the arrow: 8 x 2, colour 9 with a transparent pixel.
  bitmap(0x2600, 0, 24, 11, 0x2600, 16);
  for (int i = 0; i < 24 * 11; ++i) wb(0x2600, uint16_t(16 + i), 5), hr_fill(lin_addr(0x2600, uint16_t(16 + i)), 5);
  bitmap(0x2700, 0, 8, 2, 0x2700, 16);
  for (int i = 0; i < 16; ++i) wb(0x2700, uint16_t(16 + i), i == 1 ? 0 : 9), hr_fill(lin_addr(0x2700, uint16_t(16 + i)), i == 1 ? 0 : 9);
  ww(ds, 0x8EDE, 0), ww(ds, 0x8EE0, 0x2600);
  ww(ds, 0x8E98, 0), ww(ds, 0x8E9A, 0x2700);
  auto screen = [](int x, int y) { return M[0xA0000 + y * 320 + x]; };
  for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = 3, hr_fill(0xA0000 + i, 3);
  at(101, 50, 101, 50);
  ww(ds, 0x7B26, 101), ww(ds, 0x7B36, 50);
  arrow_refresh();  // the system arrow stands in now: the picture under the cursor goes back
  EXPECT_EQ(screen(96, 50), 5);    // from x cut down to 96
  EXPECT_EQ(screen(119, 60), 5);
  EXPECT_EQ(screen(120, 50), 3);
  EXPECT_EQ(hr_cells[0xA0000 + 50 * 320 + 96].low, 5);
  for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = 3, hr_fill(0xA0000 + i, 3);
  arrow_refresh();  // nothing changed: nothing drawn
  EXPECT_EQ(screen(96, 50), 3);
  sys_ptr_x = 150;  // the pointer left: the game's arrow returns where it was drawn
  arrow_refresh();
  EXPECT_EQ(screen(101, 50), 9);
  EXPECT_EQ(screen(102, 50), 3);  // colour 0 is transparent
  EXPECT_EQ(hr_cells[0xA0000 + 50 * 320 + 101].low, 9);
  EXPECT_EQ(hr_cells[0xA0000 + 50 * 320 + 102].low, 3);
  // Not while the cursor has moves still to apply.
  sys_ptr_x = 101;
  ww(ds, 0x7A48, 4);
  arrow_refresh();
  EXPECT_EQ(screen(96, 50), 3);
}

TEST_F(Arrow, DragRefreshAndWhereTheHostDrawsIt) {
  ww(ds, 0x16A8, 0xA000);
  bitmap(0x2600, 0, 24, 11, 0x2600, 16);
  for (int i = 0; i < 24 * 11; ++i) wb(0x2600, uint16_t(16 + i), 5);
  ww(ds, 0x8EDE, 0), ww(ds, 0x8EE0, 0x2600);
  drag(8, 2, 8, 2);
  net_peer server;  // a network game: the engine's client connected to a server
  ASSERT_TRUE(server.join());
  host_drag_ok = true;
  at(100, 130, 100, 130);
  // Grab point (2, 1): drawn at (98, 129) would reach below row 120, so the game keeps it at 118.
  ww(ds, 0x7B26, 98), ww(ds, 0x7B36, 118);
  drag_refresh();
  EXPECT_EQ(M[0xA0000 + 118 * 320 + 96], 5);
  host_drag_ok = false;  // the host gives it back: the game's picture at once
  drag_refresh();
  EXPECT_EQ(M[0xA0000 + 118 * 320 + 98 + 3], 4);
  EXPECT_EQ(M[0xA0000 + 118 * 320 + 98], 5);  // its transparent corner
}

}  // namespace
