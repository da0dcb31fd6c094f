// The room frames on the test game's own pictures (the frame bank 4, the planner's second bank): the
// game draws them unclipped along the edges of the 320 x 120 room area, so every picture must stay
// inside the screen bitmap. A live block right after the bitmap stays whole through both frames (a
// 16-wide picture at x 312 wrote its last row over that block's header, and freeing it on leaving the
// planner put picture bytes on the heap's free ring).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../game/game_fixture.h"
#include "core/host_mem.h"
#include "game/ds_map.h"
#include "huffbank.h"
#include "kit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "stubs/natives.h"

namespace {

constexpr int kW = 320, kH = 120, kGuard = 64;

uint32_t lin(uint32_t p) { return (p >> 16) * 16 + (p & 0xFFFF); }

struct RoomFrameKit : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    rtl_heap_install();
  }
  void TearDown() override { gfix::teardown_game(); }
};

TEST_F(RoomFrameKit, FramesStayInsideTheScreenBitmap) {
  const struct {
    const char* name;
    int bank;
    uint16_t place;
    void (*draw)();
  } frames[] = {{"room frame", kit::kFrameBank, ds::border_bank, room_draw_border},
                {"planner frame", kit::kPlannerFrameBank, ds::border_bank_alt, room_draw_border_alt}};
  for (const auto& f : frames) {
    const uint32_t screen = bitmap_alloc2(kW, kH);
    const uint32_t guard = mem_calloc(kGuard, 1);
    dg_set_far(ds::screen_bitmap, screen);
    dg_set_far(f.place, res_load(uint16_t(f.bank)));
    // The bytes from the bitmap's last pixel to the guard's end: the guard's heap header with them.
    const uint32_t data = uint32_t(host_read16(uint16_t(screen >> 16), uint16_t(screen + 6))) << 16 |
                          host_read16(uint16_t(screen >> 16), uint16_t(screen + 4));
    const uint32_t from = lin(data) + kW * kH, to = lin(guard) + kGuard;
    ASSERT_LT(from, to);
    const std::vector<uint8_t> before(M + from, M + to);
    dg_set_word(ds::clip_rect.at(0), 0);
    f.draw();
    EXPECT_EQ(std::memcmp(M + from, before.data(), before.size()), 0) << f.name;
  }
}

}  // namespace
