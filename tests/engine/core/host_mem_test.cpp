// The game's data in host memory: the one address translation, the bracket to emulated memory, the
// heap tables, the record counts and the host windows.
#include <gtest/gtest.h>

#include <cstring>

#include "core/dispatch.h"
#include "app/engine_main.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "core/vga.h"
#include "host/hooks.h"
#include "../test_mem.h"

namespace {

struct HostMem : ::testing::Test {
  void SetUp() override {
    machine_init();
    state_drop();
    options_reset();
    vga_planar = 0;
    g_nfilms = 200, g_nseries = 50, g_nads = 50;
  }
  void TearDown() override {
    state_drop();
    options_reset();
    vga_set_planar(0);
  }
  // The data segment's bytes in M, below the host copy.
  void dg_put32(uint16_t off, uint32_t v) { put_le32(M + DGROUP_LIN + off, v); }
};

TEST_F(HostMem, DataSegmentTimerWindowAndWhatLiesBehind) {
  EXPECT_EQ(host_addr(DGROUP_SEG, 0), M + DGROUP_LIN);  // not active: M
  state_activate();
  ASSERT_TRUE(dg_active);
  struct {
    uint16_t seg, off;
    bool in_host;
  } cases[] = {
      {DGROUP_SEG, 0x0000, true},  {DGROUP_SEG, 0x902B, true},  {DGROUP_SEG, 0x902C, false},
      {DGROUP_SEG, 0x904B, false}, {DGROUP_SEG, 0x904C, true},  {DGROUP_SEG, 0xA72F, true},
      {DGROUP_SEG, 0xA730, false}, {0x3B83, 0x0010, true},      {0x0000, 0xFFFF, false},
  };
  for (auto& c : cases) {
    const uint32_t lin = lin_addr(c.seg, c.off);
    uint8_t* want = c.in_host ? g_dgroup + (lin - DGROUP_LIN) : M + lin;
    EXPECT_EQ(host_addr(c.seg, c.off), want) << std::hex << c.seg << ":" << c.off;
  }
  // The bracket moves everything but the timer window, which the driver writes in M.
  g_dgroup[0x902B] = 0x11, g_dgroup[0x904C] = 0x22, g_dgroup[0x9030] = 0x33;
  M[DGROUP_LIN + 0x9030] = 0x44;
  state_export();
  EXPECT_EQ(M[DGROUP_LIN + 0x902B], 0x11);
  EXPECT_EQ(M[DGROUP_LIN + 0x904C], 0x22);
  EXPECT_EQ(M[DGROUP_LIN + 0x9030], 0x44);
  M[DGROUP_LIN + 0x10] = 0x55;
  state_reload();
  EXPECT_EQ(g_dgroup[0x10], 0x55);
}

TEST_F(HostMem, ExtraRecordsAndSegmentForms) {
  // Resource index at 5000:0000: resource 204 (ads) of 60 records of 24 bytes.
  dg_put32(ds::res_index, 0x50000000);
  auto set_size = [](int res, uint16_t size) { M[0x50000 + 8 * res + 2] = uint8_t(size), M[0x50000 + 8 * res + 3] = uint8_t(size >> 8); };
  set_size(204, 60 * 24);
  ad_offers_opt = 12;
  tables_count_init();
  EXPECT_EQ(g_nads, 59);
  EXPECT_EQ(host_addr(0xE800, 0), g_ads_extra);
  EXPECT_EQ(host_addr(0xE000, 0x8000), g_ads_extra);  // the same linear address
  EXPECT_EQ(host_addr(0xE800, 9 * 24), M + 0xE8000 + 9 * 24);  // just past ad 59
  EXPECT_EQ(host_addr(0xEE00, 13), g_ad_offers_extra + 13);
  EXPECT_EQ(host_addr(0xEE00, 14), M + 0xEE00E);
  EXPECT_EQ(host_addr(0xEE10, 0), M + 0xEE100);  // 10 film offers: free
  // The counts from the resource sizes.
  struct {
    uint16_t records;
    uint16_t want;
  } films[] = {{202, 201}, {201, 200}, {1000, 999}, {1001, 200}, {0, 200}};
  for (auto& f : films) {
    set_size(201, uint16_t(f.records * 23));
    EXPECT_EQ(table_count(201, 23, 200), f.want) << f.records;
  }
  EXPECT_EQ(table_count(201, 0, 200), 200);
  // The rows 0..11 in order for the state parts.
  uint32_t lin[12], len[12];
  ASSERT_EQ(game_data_regions(lin, len, 12), 2);
  EXPECT_EQ(lin[0], 0xE8000u);
  EXPECT_EQ(len[0], 9u * 24);
  EXPECT_EQ(lin[1], 0xEE000u);
  EXPECT_EQ(len[1], 14u);
  ad_offers_opt = 10;
  tables_offers_init();
  EXPECT_EQ(host_addr(0xEE00, 0), M + 0xEE000);
}

TEST_F(HostMem, HeapTablesMoveOnlyFromLiveBlocksAndComeBackWhenFreed) {
  // A heap at 6000:0000: a used block of 40 bytes, then a used block big enough for the films.
  const uint32_t b1 = 0x60000, b2 = b1 + 40, films_len = 201 * 23;
  put_le32(M + b1, 40 | 1);
  put_le32(M + b2, (films_len + 8 + 16) | 1);
  dg_put32(ds::rt_heap_first, 0x60000000);
  dg_put32(ds::rt_heap_last, 0x60000000 | 40);
  dg_put32(ds::films_ptr, 0x60000000 | 48);        // films: data of the second block
  dg_put32(ds::screenplays_ptr, 0x60000000 | 12);        // screenplays: not a block's data
  M[b2 + 8 + 23] = 0x77;
  state_activate();
  EXPECT_EQ(host_addr(0x6000, 48 + 23), g_film_table + 23);
  EXPECT_EQ(g_film_table[23], 0x77);
  EXPECT_EQ(host_addr(0x6000, 12), M + b1 + 12);
  g_film_table[23] = 0x78;
  state_block_freed(0x60000000 | 48);
  EXPECT_EQ(M[b2 + 8 + 23], 0x78);
  EXPECT_EQ(host_addr(0x6000, 48 + 23), M + b2 + 8 + 23);
  // A block too small for the table stays where it is.
  put_le32(M + b2, 64 | 1);
  state_activate();
  EXPECT_EQ(host_addr(0x6000, 48), M + b2 + 8);
}

TEST_F(HostMem, HostWindowsAndTheirLimit) {
  uint8_t bufs[8][4] = {};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(host_handle(bufs[i], 4), uint32_t(0xF800 + 0x100 * i) << 16);
  EXPECT_EQ(host_addr(0xF900, 3), &bufs[1][3]);
  host_handle_release(0xF9000000);
  EXPECT_EQ(host_addr(0xF900, 3), M + 0xF9003);
  uint8_t again[2];
  EXPECT_EQ(host_handle(again, 2), 0xF9000000u);
  uint8_t one[1];
  EXPECT_EXIT(host_handle(one, 1), ::testing::ExitedWithCode(3), "host_handle: no free slot");
}

TEST_F(HostMem, PlanarWindowGoesThroughTheVga) {
  vga_set_planar(1);
  host_write8(0xA000, 5, 0x5A);
  EXPECT_EQ(M[0xA0005], 0);  // the planes hold it, not M
  EXPECT_EQ(host_read8(0xA000, 5), 0x5A);
  EXPECT_EQ(host_read8(0x9000, 0x0005), M[0x90005]);
  vga_set_planar(0);
}

TEST_F(HostMem, ViewsForTheHost) {
  state_activate();
  dg_set_word(ds::cursor_x, 100), dg_set_word(ds::mouse_motion, uint16_t(-3)), dg_set_word(ds::cursor_y, 50), dg_set_word(ds::mouse_motion.at(1), 2);
  int x, y;
  game_cursor(&x, &y);
  EXPECT_EQ(x, 97);
  EXPECT_EQ(y, 52);
  EXPECT_FALSE(game_cursor_still());
  dg_set_word(ds::cursor_mode, 2);
  ASSERT_TRUE(game_drag_hot(&x, &y));
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, -5);
  dg_set_far(ds::drag_image, 0x1234), dg_set_word(ds::drag_grab, 7), dg_set_word(ds::drag_grab.at(1), 9);
  ASSERT_TRUE(game_drag_hot(&x, &y));
  EXPECT_EQ(x, 7);
  dg_set_word(ds::current_room, uint16_t(-2));
  game_panel_shown = 1;
  EXPECT_FALSE(game_panel_up());
  dg_set_word(ds::current_room, 3);
  EXPECT_TRUE(game_panel_up());

  // The engine's start-up hands these views to the host.
  game_views_install();
  EXPECT_EQ(host_game_hooks.game_room(), 3);
  EXPECT_TRUE(host_game_hooks.tv_panel_up());
  host_game_hooks.cursor(&x, &y);
  EXPECT_EQ(x, 97);
  EXPECT_EQ(y, 52);
  EXPECT_FALSE(host_game_hooks.cursor_still());
  ASSERT_TRUE(host_game_hooks.drag_hot(&x, &y));
  EXPECT_EQ(x, 7);
  game_panel_shown = 0;
}

}  // namespace
