// Keyboard, mouse, retrace and video set-up natives on the emulated devices, and the exit list:
// registered with atexit, run last first by the exit path.
#include <gtest/gtest.h>

#include <cstring>

#include "core/dispatch.h"
#include "core/mouse.h"
#include "core/plat.h"
#include "core/ports.h"
#include "core/startup.h"
#include "kit.h"
#include "runtime_fixture.h"
#include "rtl/rtl.h"
#include "app/natives.h"

namespace {

// Each test starts with all 258 bytes of the key table at 255, the value that marks a key as
// ignored, so a test fills in only the keys it wants recognised.
struct Dev : Runtime {
  void SetUp() override {
    Runtime::SetUp();
    for (int i = 0; i < 258; ++i) dg_set_byte(uint16_t(ds::rt_key_table + i), 255);
  }
  static void key_value(int index, uint8_t v) { dg_set_byte(uint16_t(ds::rt_key_table + index), v); }
  static int16_t delta(int axis) { return dg_s16(uint16_t(ds::rt_mouse_delta + 2 * axis)); }
};

TEST_F(Dev, KeysMapThroughTheTable) {
  key_value('a', 7);
  key_value(0x0D, 13);
  // An extended key's index is its scan code plus 130, here 72 + 130 = 202; the BIOS word 0x4800,
  // with a zero low byte, selects it.
  key_value(0x48 + 130, 9);
  key_value('z', 255);
  struct Case {
    const char* name;
    uint16_t bios_key;  // 0: none waiting
    uint16_t ax;
  } cases[] = {
      {"no key", 0, 0xFFFF},
      {"ASCII key", 0x1E61, 7},
      {"high ASCII folds to seven bits", 0x1C8D, 13},
      {"extended key by scan code", 0x4800, 9},
      {"ignored key", 0x2C7A, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bios_key) bios_key_push(c.bios_key);
    R.DS = 0x1234, R.BX = 0x5678;
    EXPECT_EQ(rtl_key_read(), c.ax);
    EXPECT_EQ(R.AX, c.ax);
    EXPECT_EQ(R.DS, 0x1234);
    EXPECT_EQ(R.BX, 0x5678);
    EXPECT_FALSE(bios_key_available()) << "the key is taken from the buffer";
  }
}

TEST_F(Dev, FlushEmptiesTheKeyBuffer) {
  bios_key_push(0x1E61);
  bios_key_push(0x3062);
  rtl_kbd_flush();
  EXPECT_FALSE(bios_key_available());
  EXPECT_EQ(R.AX, 0x0162) << "AH 1, AL as the last read left it";
}

// Each read gives the distance from the middle in steps of 8, then puts the mouse back at (1600,
// 1600). The division rounds down: 1616 gives 16 / 8 = 2, while 1599 gives -1 / 8, which becomes
// -1 and not 0.
TEST_F(Dev, MouseReadsAreRelativeToTheMiddle) {
  EXPECT_EQ(rtl_mouse_setup(), DGROUP_SEG);
  struct Case {
    int x, y;
    int16_t dx, dy;
  } cases[] = {{1616, 1600, 2, 0}, {1600, 1600, 0, 0}, {1599, 1600, -1, 0}, {0, 3200, -200, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    mouse_set_pos(c.x, c.y);
    mouse_buttons = 1;
    R.CX = 0x1111, R.DX = 0x2222;
    EXPECT_EQ(rtl_mouse_read(), 1);
    EXPECT_EQ(delta(0), c.dx);
    EXPECT_EQ(delta(1), c.dy);
    EXPECT_EQ(mouse_x, 1600);
    EXPECT_EQ(mouse_y, 1600);
    EXPECT_EQ(R.CX, 0x1111);
    EXPECT_EQ(R.DX, 0x2222);
  }
}

TEST_F(Dev, RetraceWaitsForTheNextWindow) {
  const uint64_t frame = uint64_t(14268 * insns_per_us);
  T = 100 * uint64_t(insns_per_us);  // inside the window that opened at 0
  // A wait that begins inside a window lets it pass and returns in the next one, so T lands
  // between 14268 and 15468 microseconds instead of staying at 100.
  rtl_wait_retrace();
  EXPECT_GE(T, frame);
  EXPECT_LT(T, frame + 1200 * uint64_t(insns_per_us));
  EXPECT_TRUE(R.AL() & 8);

  // Another seat's turn neither waits nor reads the port.
  seat_cur = 1;
  const uint64_t t0 = T;
  const uint32_t reads = port_hist_in[0x3DA];
  rtl_wait_retrace();
  EXPECT_EQ(T, t0);
  EXPECT_EQ(port_hist_in[0x3DA], reads);
  seat_cur = 0;
}

TEST_F(Dev, VideoSetUpAndRestore) {
  // Mode 3 has to be set before the switch to 0x13, because the switch saves the mode it finds and
  // the restore at the end returns to that one.
  plat_video_set_mode(3);
  EXPECT_EQ(rtl_video_detect(), 256);
  EXPECT_EQ(rtl_video_mode13(), 0x13);
  EXPECT_EQ(vga_mode, 0x13);
  EXPECT_EQ(dg_byte(ds::rt_saved_video_mode), 3);
  const uint64_t t0 = T;
  EXPECT_EQ(rtl_video_segs(), DGROUP_SEG);
  EXPECT_EQ(T - t0, 16u);
  EXPECT_EQ(dg_word(ds::rt_video_seg), 0xA000);
  EXPECT_EQ(dg_word(ds::rt_video_seg + 2), 0xA000);
  // A palette table: count, then red, green, blue per entry.
  const uint8_t table[] = {2, 0, 1, 2, 3, 4, 5, 6};
  std::memcpy(M + 0x62000, table, sizeof table);
  EXPECT_EQ(rtl_palette_set(0x6200u << 16), 0x1012);
  // The count is a 16-bit word, bytes 2 and 0, so the colours begin at the table's third byte:
  // entry 0 gets 1, 2, 3 and entry 1 gets 4, 5, 6.
  EXPECT_EQ(vga_dac[0], 1);
  EXPECT_EQ(vga_dac[5], 6);
  EXPECT_EQ(rtl_video_restore(), 0);
  EXPECT_EQ(vga_mode, 3);
}

TEST_F(Dev, AtexitRefusesTheThirtyThird) {
  for (uint16_t i = 0; i < RT_EXIT_MAX; ++i) {
    const uint64_t t0 = T;
    EXPECT_EQ(rtl_atexit(uint32_t(0x2000 + i) << 16 | 0x10), 0);
    EXPECT_EQ(T - t0, 16u);
    EXPECT_EQ(R.BX, 4 * i);
    EXPECT_EQ(R.DX, 0x2000 + i);
  }
  const uint64_t t0 = T;
  EXPECT_EQ(rtl_atexit(0x30000010), 1);
  EXPECT_EQ(T - t0, 8u);
  EXPECT_EQ(dg_word(ds::rt_exit_count), RT_EXIT_MAX);
  // The refused pointer must not overwrite the last slot: entry 31 still holds the 32nd
  // registration, segment 0x201F.
  EXPECT_EQ(dg_far(uint16_t(ds::rt_exit_table + 4 * 31)), uint32_t(0x2000 + 31) << 16 | 0x10);
}

void exit_fn(const char* tag) {
  std::fprintf(stderr, "[test] %s\n", tag);
  // Drops the four bytes of the far return address, as a far return would, to leave the stack
  // level for the next entry in the list.
  R.SP = uint16_t(R.SP + 4);
}

TEST_F(Dev, ExitPathRunsTheListLastFirst) {
  // The start-up's hooks and clean-up pointers, relocated as the loader leaves them.
  kit::TestGame g;
  kit::add_runtime_data(g);
  kit::add_startup_data(g);
  const kit::Bytes data = g.data.relocated();
  std::memcpy(M + DGROUP_LIN, data.data(), kit::kDgroupSize);
  R.SS = 0x5000, R.SP = 0xFF00;
  // The statement runs in a child process, so the planted natives and the exit itself don't reach
  // this one. The pattern is matched against stderr, which is why exit_fn prints there.
  EXPECT_EXIT(
      {
        native_unplant_all();
        rtl_exit_standins();
        native_plant(0x3000, 0x0010, [] { exit_fn("first"); }, 1);
        native_plant(0x3000, 0x0020, [] { exit_fn("second"); }, 1);
        native_plant(0x3000, 0x0030, [] { exit_fn("third"); }, 1);
        for (uint16_t off : {0x10, 0x20, 0x30}) rtl_atexit(uint32_t(LOADSEG + 0x3000) << 16 | off);
        rtl_exit(5);
      },
      ::testing::ExitedWithCode(5),
      "\\[test\\] third\n\\[test\\] second\n\\[test\\] first\n\n\\[DOS\\] program exit code 5 at T=[0-9]+\n");
}

}  // namespace
