/*
 * Checks the emulated mouse from both ends: the mouse_* calls feed in motion and buttons as the
 * host would, and INT 33h or mouse_read takes them out as a program would. Motion stays pending
 * until a read consumes it, and the position is held inside the set range.
 */
#include "fixture.h"

namespace {

using Mouse = Devices;

TEST_F(Mouse, PendingMotionIsConsumedInStepsOf150TimesEight) {
  // Without the wide range the default limit of 639 would hide the steps. The 400 pending units
  // are consumed as 150, 150 and 100, each times 8.
  mouse_range_x(-32768, 32767);
  mouse_move_rel(400, -3);
  int x, y;
  const int want_x[] = {320 + 1200, 320 + 2400, 320 + 3200};
  for (int i = 0; i < 3; ++i) {
    uint64_t t0 = T;
    mouse_read(&x, &y);
    EXPECT_EQ(x, want_x[i]);
    EXPECT_EQ(T, t0 + 50);
  }
  EXPECT_EQ(y, 100 - 24);
  EXPECT_FALSE(mouse_pending_motion());
  EXPECT_EQ(mouse_reads, 3u);
}

TEST_F(Mouse, ReadsClampIntoTheRange) {
  mouse_move_rel(-1000, 1000);
  R.AX = 3;
  bios_dispatch(0x33);
  EXPECT_EQ(R.CX, 0);
  EXPECT_EQ(R.DX, 199);
}

TEST_F(Mouse, ReversedRangeIsSwappedAndPositionClamped) {
  R.AX = 7;
  R.CX = 300;
  R.DX = 100;
  bios_dispatch(0x33);
  EXPECT_EQ(mouse_minx, 100);
  EXPECT_EQ(mouse_maxx, 300);
  // The start position 320 lies outside the new range 100..300 and is pulled in at once.
  EXPECT_EQ(mouse_x, 300);
  R.AX = 8;
  R.CX = 0xFFF6;  // -10, signed
  R.DX = 50;
  bios_dispatch(0x33);
  EXPECT_EQ(mouse_miny, -10);
  EXPECT_EQ(mouse_y, 50);
  // Asks for (-1, -1): x is raised to 100, while y stays, as -1 lies within -10..50.
  R.AX = 4;
  R.CX = 0xFFFF;
  R.DX = 0xFFFF;
  bios_dispatch(0x33);
  EXPECT_EQ(mouse_x, 100);
  EXPECT_EQ(mouse_y, -1);
}

TEST_F(Mouse, PressAndReleaseBetweenReadsAreCounted) {
  mouse_set_pos(200, 50);
  mouse_set_buttons(1);
  mouse_set_pos(210, 60);
  mouse_set_buttons(0);
  R.AX = 5;
  R.BX = 0;
  bios_dispatch(0x33);
  EXPECT_EQ(R.AX, 0);
  EXPECT_EQ(R.BX, 1);
  // The position is the one at the press, not the present 210, 60.
  EXPECT_EQ(R.CX, 200);
  EXPECT_EQ(R.DX, 50);
  EXPECT_EQ(mouse_press_cnt[0], 0);
  EXPECT_EQ(mouse_rel_cnt[0], 1);  // only the press count was reset
  R.AX = 6;
  R.BX = 0;
  bios_dispatch(0x33);
  EXPECT_EQ(R.BX, 1);
  EXPECT_EQ(R.CX, 210);
  EXPECT_EQ(mouse_rel_cnt[0], 0);
  EXPECT_EQ(mouse_reads, 2u);
}

TEST_F(Mouse, DriverFunctions) {
  mouse_set_pos(10, 10);
  mouse_visible = 3;
  R.AX = 0;
  bios_dispatch(0x33);
  EXPECT_EQ(R.AX, 0xFFFF);
  EXPECT_EQ(R.BX, 2);
  EXPECT_EQ(mouse_x, 320);
  EXPECT_EQ(mouse_visible, 0);
  R.AX = 1;
  bios_dispatch(0x33);
  EXPECT_EQ(mouse_visible, 1);
  R.AX = 0x0B;
  R.CX = R.DX = 5;
  mouse_move_rel(9, 9);
  bios_dispatch(0x33);
  // Function 0Bh reports no motion although some is pending.
  EXPECT_EQ(R.CX, 0);
  EXPECT_EQ(R.DX, 0);
  R.AX = 0x0F;
  R.CX = 4;
  R.DX = 2;
  bios_dispatch(0x33);
  EXPECT_EQ(mouse_mx, 4);
  EXPECT_EQ(mouse_my, 2);
  R.AX = 0x24;
  bios_dispatch(0x33);
  // Driver version 6.26 in BCD; the 4 in CH means a PS/2 mouse.
  EXPECT_EQ(R.BX, 0x0626);
  EXPECT_EQ(R.CX, 0x0400);
}

}  // namespace
