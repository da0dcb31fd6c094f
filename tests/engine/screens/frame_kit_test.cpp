// The room frames on the test game's own pictures (the frame bank 4, the planner's second bank): the
// game draws them unclipped along the edges of the 320 x 120 room area, so every picture must stay
// inside the screen bitmap. A live block right after the bitmap stays whole through both frames (a
// 16-wide picture at x 312 wrote its last row over that block's header, and freeing it on leaving the
// planner put picture bytes on the heap's free ring). The same for the TV pictures of the panel,
// which take the panel's picture 1 at (5, 5) and the test picture's channel pictures at (16, 27).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../game/game_fixture.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "huffbank.h"
#include "kit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "app/natives.h"

namespace {

constexpr int kW = 320, kH = 120, kGuard = 64;

uint32_t lin(uint32_t p) { return (p >> 16) * 16 + (p & 0xFFFF); }
// A bitmap's or bank entry's pixels: the far pointer at +4 of its header.
uint32_t pixels(uint32_t header) {
  return uint32_t(host_read16(uint16_t(header >> 16), uint16_t(header + 6))) << 16 |
         host_read16(uint16_t(header >> 16), uint16_t(header + 4));
}
uint32_t entry(uint32_t bank, int k) { return bank + uint32_t(8 * k - 6); }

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
    const uint32_t from = lin(pixels(screen)) + kW * kH, to = lin(guard) + kGuard;
    ASSERT_LT(from, to);
    const std::vector<uint8_t> before(M + from, M + to);
    dg_set_word(ds::clip_rect.at(0), 0);
    f.draw();
    EXPECT_EQ(std::memcmp(M + from, before.data(), before.size()), 0) << f.name;
  }
}

// Every picture the panel's TV shows (off air, the genres of films and series, news, ads, the test
// picture with stations 2 and 3's overlay): the draws change only entry 1's pixels, nothing else of
// the bank nor the live block after it. Bank 230 is the picture maker's (series genre 0, which no
// series of the kit has).
TEST_F(RoomFrameKit, TvPicturesHoldWhatTheTvDrawsIntoThem) {
  std::vector<int> pictures{220, 236, 237, 238};
  for (int n = 221; n <= 235; ++n)
    if (n != kit::kMakerLoose) pictures.push_back(n);
  const uint32_t panel = res_load(kit::kPanelBank);
  ASSERT_NE(panel, 0u);
  for (int n : pictures) {
    SCOPED_TRACE(n);
    const uint32_t bank = res_load(uint16_t(n));
    ASSERT_NE(bank, 0u);
    const uint32_t guard = mem_calloc(kGuard, 1);
    const uint32_t e1 = entry(bank, 1);
    const uint32_t from = lin(bank), to = lin(guard) + kGuard;
    const uint32_t p0 = lin(pixels(e1)) - from;
    const uint32_t p1 = p0 + uint32_t((host_read16(uint16_t(e1 >> 16), uint16_t(e1)) & 0x1FFF) * 8 *
                                      host_read16(uint16_t(e1 >> 16), uint16_t(e1 + 2)));
    ASSERT_LT(from, to);
    ASSERT_LE(p1, to - from);
    std::vector<uint8_t> before(M + from, M + to);
    clip_panel();
    draw_sprite_to(entry(panel, 1), uint16_t(e1), uint16_t(e1 >> 16), 5, 5);
    if (n == 238)
      for (int ch : {2, 3}) bitmap_put(entry(bank, ch), e1, 16, 27);
    std::vector<uint8_t> after(M + from, M + to);
    std::fill(before.begin() + p0, before.begin() + p1, 0);
    std::fill(after.begin() + p0, after.begin() + p1, 0);
    const auto at = std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin();
    EXPECT_EQ(at, before.end() - before.begin()) << "changed at byte " << at << " of the bank, entry 1's pixels at "
                                                 << p0 << ".." << p1;
    mem_free(uint16_t(guard), uint16_t(guard >> 16));
    mem_free(uint16_t(bank), uint16_t(bank >> 16));
  }
}

}  // namespace
