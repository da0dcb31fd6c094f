// The TV family on the test game's own pictures (the panel's bank 15, the members' banks 176..180):
// the game draws them unclipped into the family's 104 x 58 bitmaps, so every picture must stay
// inside them. A frame rendered into a hole of the heap (as in a seat's heap window) with a live
// block right after it, and the family room with its neighbour block, keep that block whole through
// every painter case and every switching step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../game/game_fixture.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "huffbank.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "app/natives.h"

namespace {

constexpr int kW = 104, kH = 58, kGuard = 512;  // a guard block longer than a few rows
constexpr int kMemberBank[5] = {176, 180, 177, 178, 179};

uint32_t lin(uint32_t p) { return (p >> 16) * 16 + (p & 0xFFFF); }

// The bytes from a bitmap's last pixel row's end to the end of the guard block after it.
struct Tail {
  uint32_t from = 0, to = 0;
  std::vector<uint8_t> bytes;
  Tail(uint32_t bitmap, uint32_t guard) {
    const uint32_t data = uint32_t(host_read16(uint16_t(bitmap >> 16), uint16_t(bitmap + 6))) << 16 |
                          host_read16(uint16_t(bitmap >> 16), uint16_t(bitmap + 4));
    from = lin(data) + kW * kH, to = lin(guard) + kGuard;
    bytes.assign(M + from, M + to);
  }
  bool whole() const { return std::memcmp(M + from, bytes.data(), bytes.size()) == 0; }
};

uint32_t guard_block() {
  const uint32_t g = mem_calloc(kGuard, 1);
  for (int i = 0; i < kGuard; ++i) M[lin(g) + i] = 0xA5;
  return g;
}

void member(int v, int x, int pose, int state, int count = 0, int count2 = 0) {
  const uint16_t r = ds::tvfam_member.at(v);
  const int words[7] = {-1, -1, x, pose, state, count, count2};
  for (int i = 2; i < 7; ++i) dg_set_word(uint16_t(r + 2 * i), uint16_t(words[i]));
  dg_set_word(uint16_t(r + 14), 0);
}

struct TvFamilyKit : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    rtl_heap_install();
    dg_set_far(ds::panel_bank, res_load(kit::kPanelBank));
    for (int v = 0; v < 5; ++v) dg_set_far(ds::tvfam_member.at(v), res_load(uint16_t(kMemberBank[v])));
    dg_set_word(ds::tvfam_hold, 0);
  }
  void TearDown() override { gfix::teardown_game(); }
};

TEST_F(TvFamilyKit, PicturesStayInsideTheFamilysBitmaps) {
  const uint32_t room = bitmap_alloc2(kW, kH);
  dg_set_far(ds::tv_family_room, room);
  const Tail after_room(room, guard_block());

  // Every painter's lowest and widest case: member 0's pictures down to row 47 by count, member
  // 1 in state 1 with pose 5, member 2 in states 1 and 2, member 3's pictures, member 4's.
  struct painter_case {
    int v, x, pose, state, count;
  };
  const painter_case painters[] = {
      {0, 60, 5, 1, 5}, {0, 60, 6, 1, 6}, {0, 60, 1, 1, 7}, {1, 6, 5, 1, 0}, {1, 6, 1, 2, 0}, {2, 60, 13, 1, 0},
      {2, 60, 9, 2, 0}, {3, 65, 7, 1, 0}, {3, 65, 9, 1, 0}, {3, 65, 8, 1, 0}, {4, 65, 13, 1, 0}, {4, 65, 12, 2, 0},
  };
  tvfam_draw_room();
  for (const painter_case& c : painters) {
    member(c.v, c.x, c.pose, c.state, c.count);
    void (*const paint[5])() = {tvfam_draw_viewer0, tvfam_draw_viewer1, tvfam_draw_viewer2, tvfam_draw_viewer3,
                                tvfam_draw_viewer4};
    paint[c.v]();
    EXPECT_TRUE(after_room.whole()) << "member " << c.v << " pose " << c.pose << " state " << c.state;
  }

  // The frame: switching off (one to six bar pairs), then on from seven, with every member moving.
  member(0, 13, 4, 1, 5, 40);
  member(1, 6, 5, 2, 150);
  member(2, 39, 11, 3, 280);
  member(3, 65, 5, 78);
  member(4, 65, 13, 2, 35, 50);
  const auto render_in_a_hole = [](int state, int step) {
    dg_set_word(ds::tv_switch_state, uint16_t(state)), dg_set_word(ds::tv_switch_step, uint16_t(step));
    const uint32_t hole = bitmap_alloc2(kW, kH);
    const Tail after_frame(hole, guard_block());
    mem_free(uint16_t(hole), uint16_t(hole >> 16));
    const uint32_t frame = tvfam_render();
    EXPECT_EQ(frame, hole) << "the frame takes the hole";
    EXPECT_TRUE(after_frame.whole()) << "state " << state << " step " << step;
    mem_free(uint16_t(frame), uint16_t(frame >> 16));
  };
  for (int step = 0; step <= 5; ++step) render_in_a_hole(1, step);
  for (int step = 7; step >= 1; --step) render_in_a_hole(2, step);
  render_in_a_hole(3, 0);
}

}  // namespace
