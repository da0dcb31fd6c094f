// The TV family: the room and the seated members painted into the family's bitmap, the switching
// bars frame by frame, the members' counters, the idle animation's draw, and the hold that keeps
// the display untouched.
#include <gtest/gtest.h>

#include <vector>

#include "screens_fixture.h"
#include "stubs/stub.h"

namespace {

using namespace scrfix;

std::vector<uint16_t> draws;
uint16_t next_draw = 0;
void random_standin() {
  stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
    draws.push_back(uint16_t(n * 100 + salt));
    return next_draw;
  });
}

// Panel bank entries in 0x20 + k, member v's in 0x40 + 0x20v + k; each entry 8 x 1 (its first
// pixel transparent), so a drawn entry shows at (x + 1, y).
constexpr uint16_t kPanel = 0x4800, kRoom = 0x4A00, kMembers = 0x4C00;
constexpr uint8_t kPanelBase = 0x20;
uint8_t member_base(int v) { return uint8_t(0x40 + 0x20 * v); }

struct TvFamily : Screens {
  void SetUp() override {
    Screens::SetUp();
    draws.clear();
    next_draw = 0;
    plant_standin(0x0D5E, 0x0229, random_standin);
    put32(ds::panel_bank, bank(kPanel, 11, 1, 1, kPanelBase));
    put32(ds::tv_family_room, bitmap(kRoom, 13, 58, 0x11));
    for (int v = 0; v < 5; ++v) {
      put32(ds::tvfam_member.at(v), bank(uint16_t(kMembers + 0x100 * v), 16, 1, 1, member_base(v)));
      for (uint16_t f = 4; f < 16; f += 2) set(uint16_t(ds::tvfam_member.at(v) + f), 0);
    }
    set(ds::tv_switch_mode, 0), set(ds::tv_switch_frames, 0);
    set(ds::status_hold, 0);
  }
  static void member(int v, int x, int pose, int state, int count = 0, int count2 = 0) {
    const uint16_t r = ds::tvfam_member.at(v);
    set(uint16_t(r + 4), uint16_t(x)), set(uint16_t(r + 6), uint16_t(pose)), set(uint16_t(r + 8), uint16_t(state));
    set(uint16_t(r + 10), uint16_t(count)), set(uint16_t(r + 12), uint16_t(count2));
  }
  static int16_t field(int v, int f) { return s(uint16_t(ds::tvfam_member.at(v) + f)); }
  // Entry drawn at (x, y) of the family's room: panel entries as 0x100 + k, member v's as 0x200 * (v + 1) + k.
  static int room_entry(int x, int y) { return classify(bpx(far(kRoom), x + 1, y)); }
  static int display_entry(int x, int y) { return classify(display(208 + x + 1, 127 + y)); }
  static int classify(uint8_t c) {
    if (c > kPanelBase && c <= kPanelBase + 11) return 0x100 + c - kPanelBase;
    for (int v = 0; v < 5; ++v)
      if (c > member_base(v) && c <= member_base(v) + 16) return 0x200 * (v + 1) + c - member_base(v);
    return -c;
  }
};

TEST_F(TvFamily, RoomAndSeatedMembers) {
  tvfam_draw_room();
  EXPECT_EQ(room_entry(0, 0), 0x106);
  EXPECT_EQ(room_entry(96, 8), 0x106);
  EXPECT_EQ(room_entry(96, 50), 0x107);
  EXPECT_EQ(room_entry(31, 14), 0x105);
  EXPECT_EQ(room_entry(63, 14), 0x105);
  EXPECT_EQ(room_entry(0, 14), 0x103);
  EXPECT_EQ(room_entry(67, 14), 0x104);
  // Member 0 with head pose 4 (entry 6) and stage 6; member 2 in state 1 with head 12 (not drawn);
  // member 3's pose 9 shows entry 8; member 4's extra picture and its state-1 entry.
  member(0, 13, 4, 1, 6);
  member(2, 40, 12, 1);
  member(3, 60, 9, 1);
  member(4, 70, 13, 1);
  tvfam_draw_viewer0();
  tvfam_draw_viewer2();
  tvfam_draw_viewer3();
  tvfam_draw_viewer4();
  EXPECT_EQ(room_entry(13, 4), 0x201);
  EXPECT_EQ(room_entry(20, 13), 0x206);
  EXPECT_EQ(room_entry(13, 28), 0x20B);
  EXPECT_EQ(room_entry(13, 45), 0x20D) << "stage 4 and on but 7";
  EXPECT_EQ(room_entry(14, 46), 0x20F) << "stage 6";
  EXPECT_EQ(room_entry(40, 11), 0x601);
  EXPECT_EQ(room_entry(46, 5), 0x609);
  EXPECT_EQ(room_entry(46, 8), 0x106) << "head 12 is not painted: the room's tile shows";
  EXPECT_EQ(room_entry(67, 0), 0x808);
  EXPECT_EQ(room_entry(77, 19), 0xA0D);
  EXPECT_EQ(room_entry(71, 24), 0xA03);
}

TEST_F(TvFamily, SwitchingOnAndOff) {
  tvfam_tick();
  EXPECT_TRUE(display_clean()) << "an off television is not redrawn";
  // On: seven frames from 7 bar pairs; the first shows six pairs, the seventh none and state 3.
  set(ds::tv_switch_mode, 2), set(ds::tv_switch_frames, 7);
  tvfam_tick();
  EXPECT_EQ(s(ds::tv_switch_frames), 6);
  EXPECT_EQ(display_entry(0, 25), 0x108) << "the sixth pair from the top";
  EXPECT_EQ(display_entry(0, 28), 0x108) << "the sixth pair from the bottom";
  EXPECT_EQ(display_entry(84, 4), 0x102) << "the set";
  EXPECT_EQ(display_entry(94, 0), 0x10A);
  EXPECT_EQ(display_entry(0, 51), 0x10B);
  for (int i = 0; i < 6; ++i) tvfam_tick();
  EXPECT_EQ(s(ds::tv_switch_mode), 3);
  EXPECT_EQ(s(ds::tv_switch_frames), 0);
  EXPECT_EQ(display_entry(0, 25), -0x11) << "no bars once on";
  // Off: six frames to six pairs and state 0; a direct update then shows the covered picture.
  set(ds::tv_switch_mode, 1), set(ds::tv_switch_frames, 0);
  for (int i = 0; i < 6; ++i) tvfam_tick();
  EXPECT_EQ(s(ds::tv_switch_mode), 0);
  EXPECT_EQ(s(ds::tv_switch_frames), 6);
  tvfam_tick();
  EXPECT_EQ(s(ds::tv_switch_frames), 6) << "state 0 renders nothing";
  tvfam_update();
  EXPECT_EQ(display_entry(0, 25), 0x108);
}

TEST_F(TvFamily, CountersAndHold) {
  set(ds::tv_switch_mode, 3);
  member(1, 6, 2, 2, 185);
  member(2, 40, 13, 3, 285);
  member(3, 60, 5, 93);
  member(4, 70, 0, 2, 40, 51);
  tvfam_tick();
  EXPECT_EQ(field(1, 10), 126) << "member 1 never comes back below 126";
  EXPECT_EQ(display_entry(14, 7), 0x40E);
  EXPECT_EQ(field(2, 10), 226);
  EXPECT_EQ(display_entry(46, 4), 0x607);
  EXPECT_EQ(field(3, 8), 1) << "past pose 5's limit 93";
  EXPECT_EQ(field(4, 10), 1);
  EXPECT_EQ(field(4, 12), 1);
  EXPECT_EQ(display_entry(71, 24), 0xA03) << "step 1's picture";
  // Held: nothing rendered, no counter moves.
  set(ds::status_hold, 1);
  wb(kDisplay, uint16_t(127 * 320 + 223), 0x99);
  tvfam_tick();
  EXPECT_EQ(field(1, 10), 126);
  EXPECT_EQ(display(223, 127), 0x99);
}

TEST_F(TvFamily, IdleAnimation) {
  set(ds::tv_switch_mode, 3);
  member(0, 13, 6, 1);
  next_draw = 1;
  tvfam_tick();
  ASSERT_EQ(draws.size(), 1u) << "only the record whose pose matches draws";
  EXPECT_EQ(draws[0], 5001);
  EXPECT_EQ(field(0, 14), 10);
  EXPECT_NE(display_entry(20, 13), 0x20A) << "the starting frame draws nothing";
  next_draw = 0;
  for (int i = 0; i < 10; ++i) {
    tvfam_tick();
    EXPECT_EQ(display_entry(20, 13), 0x20A) << "frame " << i;
  }
  EXPECT_EQ(field(0, 14), 0);
  EXPECT_EQ(draws.size(), 1u);
  tvfam_tick();
  EXPECT_EQ(draws.size(), 2u);
}

}  // namespace
