// The seat state image and the game-side steps around a seat's turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ds_map.h"
#include "seats_fixture.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"
#include "../test_mem.h"

namespace {

using namespace seatfix;

constexpr uint32_t BASE_SIZE = 7439 + 768 + 5 * 4;

// A far-heap block whose data starts at seg:0, its header (size with the in-use bit) before it.
void block(uint16_t ptr_off, uint16_t seg, uint32_t header) {
  dg_set_far(ptr_off, uint32_t(seg) << 16);
  put_le32(M + (uint32_t(seg) * 16 - 8), header);
}

using SeatGame = SeatsFixture;

TEST_F(SeatGame, BufferLengthsComeFromInUseBlockHeaders) {
  struct {
    const char* what;
    uint32_t ptr;     // far pointer at the screen bitmap's place
    uint32_t header;  // at linear ptr - 8 (when the pointer allows one)
    uint32_t len;
  } cases[] = {
      {"in use", 0xB0100000u, (8 + 200) | 1, 200},
      {"free", 0xB0100000u, 8 + 200, 0},
      {"the largest", 0xB0100000u, (8 + 65536) | 1, 65536},
      {"too long", 0xB0100000u, (8 + 65538) | 1, 0},
      {"shorter than its header", 0xB0100000u, 5 | 1, 0},
      {"null pointer", 0, 0, 0},
      {"below linear 8", 0x00000004u, 0, 0},
      {"past the end of memory", 0xFFFFFF00u, (8 + 0x200) | 1, 0},
  };
  for (const auto& c : cases) {
    std::memset(M, 0, MEM_SIZE);
    dg_set_far(ds::screen_bitmap, c.ptr);
    const uint32_t lin = (c.ptr >> 16) * 16 + (c.ptr & 0xFFFF);
    if (lin >= 8) put_le32(M + (lin - 8), c.header);
    uint32_t got_lin = 1, got_len = 1;
    ASSERT_EQ(seat_buf_range(0, &got_lin, &got_len), 1) << c.what;
    EXPECT_EQ(got_len, c.len) << c.what;
    EXPECT_EQ(got_lin, c.len ? lin : 0u) << c.what;
    EXPECT_EQ(seat_game_size(), BASE_SIZE + c.len) << c.what;
  }
  uint32_t lin, len;
  EXPECT_EQ(seat_buf_range(5, &lin, &len), 0);
}

TEST_F(SeatGame, SaveNeedsTheWholeSizeAndLoadKeepsReallocatedBuffers) {
  state_activate();  // the data segment in its host copy, as in a game
  block(ds::screen_bitmap, 0xB010, (8 + 200) | 1);
  block(0x0124, 0xB030, (8 + 16) | 1);  // the window buffer
  std::memset(M + 0xB0100, 0x11, 200);
  std::memset(M + 0xB0300, 0x22, 16);
  dg_set_word(ds::hotspot_table.at(0), 0x1234);
  dg_set_far(ds::huff_last_pix, 0x5678);
  film_txt_more[767] = 0x33;
  const uint32_t size = seat_game_size();
  ASSERT_EQ(size, BASE_SIZE + 216);
  std::vector<uint8_t> image(size);
  EXPECT_EQ(seat_game_save(image.data(), size - 1), 0u);
  ASSERT_EQ(seat_game_save(image.data(), size), size);

  // The game reallocates the screen bitmap with another size in the same place.
  put_le32(M + (0xB0100 - 8), (8 + 300) | 1);
  std::memset(M + 0xB0100, 0x99, 300);
  std::memset(M + 0xB0300, 0x99, 16);
  dg_set_word(ds::hotspot_table.at(0), 0), dg_set_far(ds::huff_last_pix, 0);
  film_txt_more[767] = 0;
  seat_game_load(image.data());
  EXPECT_EQ(M[0xB0100], 0x99) << "a reallocated buffer keeps its present contents";
  EXPECT_EQ(M[0xB0100 + 299], 0x99);
  EXPECT_EQ(M[0xB0300], 0x22);
  EXPECT_EQ(M[0xB0300 + 15], 0x22);
  EXPECT_EQ(dg_word(ds::hotspot_table.at(0)), 0x1234);
  EXPECT_EQ(dg_far(ds::huff_last_pix), 0x5678);
  EXPECT_EQ(film_txt_more[767], 0x33);
}

TEST_F(SeatGame, TheRangeTable) {
  uint16_t off[100], len[100];
  EXPECT_EQ(seat_game_ranges(off, len, 0), 0);
  EXPECT_EQ(seat_game_ranges(off, len, -1), 0);
  ASSERT_EQ(seat_game_ranges(off, len, 2), 2);
  EXPECT_EQ(off[1], 0x00F4);
  ASSERT_EQ(seat_game_ranges(off, len, 100), 93);
  uint32_t total = 0;
  for (int i = 0; i < 93; ++i) total += len[i];
  EXPECT_EQ(total, 7439u);
  EXPECT_EQ(off[92], 0xA438);
  EXPECT_EQ(len[92], 590);
  // Shared places stay out of every seat's view.
  for (int i = 0; i < 93; ++i)
    for (uint16_t shared : {ds::game_state.off, ds::timer_ticks.off, ds::anim_rate.off})
      EXPECT_FALSE(shared >= off[i] && shared < off[i] + len[i]) << std::hex << shared;
}

TEST_F(SeatGame, TurnStepsRepairTheFrameTimer) {
  seats_n = 2, seats_humans = 2;
  dg_set_word(ds::anim_rate, 10);  // a step every 5 ticks
  dg_set_word(ds::current_room, 0xFFFB);
  dg_set_word(ds::bld_camera, 17);
  dg_set_word(ds::frame_stamp, 0xFFF3);
  dg_set_word(ds::timer_ticks, 0xFFF0);
  seat_game_turn(1);
  EXPECT_EQ(dg_word(ds::frame_stamp), 0xFFF3) << "no wrap yet";
  EXPECT_TRUE(seat_paused[1]);
  EXPECT_EQ(seat_view_room[1], -5);
  EXPECT_EQ(seat_view_scroll[1], 17);
  dg_set_word(ds::timer_ticks, 3);
  seat_game_turn(1);
  EXPECT_EQ(dg_word(ds::frame_stamp), uint16_t(3 - 5)) << "the tick word wrapped: the next step is due";
  EXPECT_EQ(seat_last_ticks[1], 3);

  struct {
    int humans;
    uint16_t stamp, ticks, rate, want;
  } fresh[] = {
      {1, 100, 50, 10, 45},        // the stamp ran ahead of the ticks
      {1, 40, 50, 10, 40},         // behind: left alone
      {1, 0xFFFE, 50, 10, 0xFFFE}, // one step more would pass 0xFFFF
      {1, 100, 50, 0, 50},         // no step rate: no division
      {0, 100, 50, 10, 100},       // only with human seats
  };
  for (const auto& c : fresh) {
    seats_humans = c.humans;
    dg_set_word(ds::frame_stamp, c.stamp), dg_set_word(ds::timer_ticks, c.ticks), dg_set_word(ds::anim_rate, c.rate);
    seat_frame_timer_fresh();
    EXPECT_EQ(dg_word(ds::frame_stamp), c.want) << c.stamp << " " << c.ticks << " " << c.rate;
  }
}

TEST_F(SeatGame, JoinOnlyInTheBuildingOfARunningGame) {
  struct {
    int humans;
    uint16_t state, room;
    bool ok;
  } cases[] = {{1, 2, 0, true}, {1, 3, 0, false}, {1, 2, 5, false}, {1, 0, 0, false}, {1, 1, 0, false},
               {0, 3, 0, true}, {0, 2, 0, false}, {0, 3, 0xFFFB, false}};
  for (const auto& c : cases) {
    seats_humans = c.humans;
    dg_set_word(ds::game_state, c.state), dg_set_word(ds::current_room, c.room);
    EXPECT_EQ(seat_game_join_ok(), c.ok) << c.humans << " " << c.state << " " << c.room;
  }
}

TEST_F(SeatGame, ViewInitGivesTheSeatItsOwnHeapAndAFreshView) {
  native_plant(rt::bitmap_alloc.seg, rt::bitmap_alloc.off, [] {
    stub_run<"ww", 32>(+[](uint16_t wd, uint16_t ht) -> uint32_t { return 0xC0000000u | uint32_t(wd) << 8 | ht; });
  }, 1);
  native_plant(rt::clock_hour.seg, rt::clock_hour.off, [] { stub_run<"", 16>(+[]() -> uint16_t { return 2; }); }, 1);
  native_plant(rt::res_cache_unpack.seg, rt::res_cache_unpack.off, [] {
    stub_run<"ww", 32>(+[](uint16_t bank, uint16_t b) -> uint32_t { return 0xD0000000u | bank << 4 | b; });
  }, 1);
  R.SS = 0x45F7, R.SP = 0x1F00;
  seat_cur = 1;
  film_txt_more[5] = 7;
  dg_set_word(ds::film_text_cache.at(0), 9);
  dg_set_word(ds::clock_last_hour, 14);
  EXPECT_EQ(seat_view_init(), 2);
  EXPECT_EQ(dg_far(ds::rt_heap_start), 0xB0000000u);
  EXPECT_EQ(dg_far(ds::rt_break), 0xB0000000u);
  EXPECT_EQ(dg_far(ds::rt_heap_end), 0xE8000000u);
  EXPECT_EQ(dg_far(ds::status_window_bitmap), 0xC0008838u);
  EXPECT_EQ(dg_far(ds::view_bitmap), 0xC000D096u);
  EXPECT_EQ(dg_far(ds::cursor_buf_work), 0xC000180Bu);
  EXPECT_EQ(dg_far(ds::bld_pictures_2), 0xD0000021u);
  EXPECT_EQ(dg_far(ds::bld_pictures), 0xD0000000u) << "bank 0 before the fourth hour";
  EXPECT_EQ(dg_word(ds::bld_pictures_set), 1);
  EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 0);
  EXPECT_EQ(film_txt_more[5], 0);
  EXPECT_EQ(dg_word(ds::cursor_x), 160);
  EXPECT_EQ(dg_word(ds::cursor_x + 2), 100);
  EXPECT_EQ(dg_word(ds::cursor_show_count), 1);
  EXPECT_EQ(dg_word(ds::cursor_drawn_x), 0xFFFF);
  EXPECT_EQ(seat_seen_hour[1], 14);
}

TEST_F(SeatGame, PtrcheckReportsSharedPointersIntoTheSeatWindow) {
  setenv("SEAT_PTRCHECK", "1", 1);
  seat_cur = 1;
  seat_game_ptrcheck_before();
  dg_set_far(ds::packed_banks.at(0), 0xB1230004u);  // shared, into the window: reported
  dg_set_far(0x7C10, 0xB1230010u);  // offset above 15
  dg_set_far(0x7C20, 0x50000004u);  // outside the window
  dg_set_far(ds::status_window_bitmap, 0xB1230004u);  // the seat's own
  dg_set_far(ds::timer_window.at(8), 0xB1230004u);  // the timer window: a place the check leaves out
  testing::internal::CaptureStdout();
  seat_game_ptrcheck();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ptrcheck] frame 0 seat 1: DS:7C00 = B123:0004 (shared, into the seat window)\n");
  unsetenv("SEAT_PTRCHECK");
}

}  // namespace
