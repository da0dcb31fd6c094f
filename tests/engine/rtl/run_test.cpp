// Runs of emulated bytes translated once: a run is either the exact translation host_addr gives
// for every byte of it, or empty.
#include <gtest/gtest.h>

#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/run.h"

namespace {

// Checks rtl_run against host_addr: a table of address ranges is opened and the non-empty runs are
// compared byte by byte, then the accessors are used outside a run. The fixture puts a 256-byte
// host buffer behind an emulated handle and activates the data segment's host copy, so the ranges
// can aim at plain memory, the copy or the lent buffer. TearDown also clears vga_planar, because
// an ASSERT that ends the test inside the table could leave it set.
struct Run : ::testing::Test {
  uint8_t lent[256] = {};
  uint32_t handle = 0;
  void SetUp() override {
    machine_init();
    state_drop();
    state_activate();
    handle = host_handle(lent, sizeof lent);
  }
  void TearDown() override {
    host_handle_release(handle);
    state_drop();
    vga_planar = 0;
  }
};

TEST_F(Run, TranslatesOnlyWhatLiesInOneBuffer) {
  // The handle is a far pointer with the segment in its upper word, so lent_seg:0000 is lent[0].
  const uint16_t lent_seg = uint16_t(handle >> 16);
  const uint16_t timer = ds::timer_window.off;
  // A range past offset FFFFh is shortened, 10000h - FFF0h = 16 bytes, but one that crosses into
  // other storage is refused whole: 9FF0:0000 reaches the planar window after 100h of its 200h
  // bytes.
  struct Case {
    const char* what;
    uint16_t seg, off;
    uint32_t n;
    int planar;
    uint32_t want_len;       // 0: empty
    const uint8_t* want_p;   // null: where host_addr puts the first byte
  } cases[] = {
      {"plain memory", 0x2000, 0x0010, 100, 0, 100, nullptr},
      {"cut at the segment's end", 0x3000, 0xFFF0, 100, 0, 16, nullptr},
      {"data segment copy", DGROUP_SEG, 0x0000, 0x100, 0, 0x100, g_dgroup},
      {"across the timer words", DGROUP_SEG, uint16_t(timer - 4), 8, 0, 0, nullptr},
      {"the timer words alone (in M)", DGROUP_SEG, timer, 8, 0, 8, nullptr},
      {"past the data segment's end", DGROUP_SEG, uint16_t(DGROUP_SIZE - 8), 16, 0, 0, nullptr},
      {"a lent buffer", lent_seg, 0x0000, 256, 0, 256, lent},
      {"past the lent buffer", lent_seg, 0x0080, 256, 0, 0, nullptr},
      {"memory running into the lent buffer", uint16_t(lent_seg - 0x10), 0x0000, 0x200, 0, 0, nullptr},
      {"the planar window", 0xA000, 0x0000, 16, 1, 0, nullptr},
      {"running into the planar window", 0x9FF0, 0x0000, 0x200, 1, 0, nullptr},
      {"the window area, not planar", 0xA000, 0x0000, 16, 0, 16, M + 0xA0000},
      {"nothing", 0x2000, 0x0000, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    vga_planar = c.planar;
    rtl_run r;
    r.open(c.seg, c.off, c.n);
    EXPECT_EQ(r.len, c.want_len) << c.what;
    if (!r.len) continue;
    EXPECT_EQ(r.p, c.want_p ? c.want_p : host_addr(c.seg, c.off)) << c.what;
    for (uint32_t k = 0; k < r.len; ++k) ASSERT_EQ(r.at(uint16_t(c.off + k)), host_addr(c.seg, uint16_t(c.off + k))) << c.what;
    // The neighbours wrap in 16 bits: a run from offset 0 is asked for FFFFh, and the one cut at
    // the segment's end for 0000h.
    EXPECT_EQ(r.at(uint16_t(c.off - 1)), nullptr) << c.what;
    EXPECT_EQ(r.at(uint16_t(c.off + r.len)), nullptr) << c.what;
  }
}

TEST_F(Run, OutsideTheRunTheAccessorsAnswer) {
  // Words wrap in the segment and bytes outside the run go through host_read8/host_write8.
  host_write8(0x3000, 0xFFFF, 0x12), host_write8(0x3000, 0x0000, 0x34);
  rtl_run r;
  r.open(0x3000, 0xFFF0, 0x10);
  ASSERT_EQ(r.len, 16u);
  // FFFFh is the run's last byte and gives the low half, 12h; the high half, 34h, comes from
  // offset 0000h outside it.
  EXPECT_EQ(r.read16(0xFFFF), 0x3412);
  r.write16(0x0010, 0xBEEF);
  EXPECT_EQ(host_read16(0x3000, 0x0010), 0xBEEF);
  rtl_run empty;
  empty.seg = 0x3000;
  EXPECT_EQ(empty.read8(0xFFFF), 0x12);
}

}  // namespace
