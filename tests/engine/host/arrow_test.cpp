// The system arrow's decision from the game's cursor, limits and show count, and the cover that
// puts back what the game's arrow drew while the system arrow stands in.
#include <gtest/gtest.h>

#include "../devices/fixture.h"
#include "core/options.h"
#include "host/arrow.h"
#include "host/input.h"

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

}  // namespace
