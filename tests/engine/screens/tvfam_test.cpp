// The TV family on the panel: the room and each member's painter, the members' counters and
// pictures frame by frame, the idle animations, the switching bars, the display hold and the cursor
// over the panel, and goldens of the family on and switching on.
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "screens_fixture.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

// random_n: every draw recorded; answers from a queue, then 0.
std::vector<std::pair<uint16_t, uint16_t>> draws;
std::vector<uint16_t> answers;
void random_standin() {
  stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
    draws.emplace_back(n, salt);
    if (answers.empty()) return 0;
    const uint16_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
}

// Every picture is one 8 x 1 row: its top-left pixel clear, the other seven in its bank's base plus
// its entry, so each draw leaves a run that names entry and place.
constexpr uint8_t kPanelBase = 0x20, kMemberBase[5] = {0x40, 0x58, 0x70, 0x88, 0xA0};
constexpr int kW = 104, kH = 58;
using draw = std::tuple<int, int, int>;  // entry, x, y

struct TvFamily : Screens {
  uint32_t room = 0;
  void SetUp() override {
    Screens::SetUp();
    draws.clear(), answers.clear();
    native_plant(rt::random_n.seg, rt::random_n.off, random_standin, 1);
    room = bitmap_alloc2(kW, kH);
    dg_set_dword(ds::tv_family_room, room);
    clear_room();
    dg_set_far(ds::panel_bank, heap_bank(11, 1, 1, kPanelBase));
    for (int v = 0; v < 5; ++v) {
      const uint16_t r = ds::tvfam_member.at(v);
      for (int i = 0; i < 16; i += 2) dg_set_word(uint16_t(r + i), 0);
      dg_set_far(r, heap_bank(20, 1, 1, kMemberBase[v]));
    }
    dg_set_word(ds::tv_switch_state, 3), dg_set_word(ds::tv_switch_step, 0);
    dg_set_word(ds::tvfam_hold, 0);
    for (int i = 1; i <= 17; ++i) {
      static constexpr uint8_t steps[17] = {3, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 5, 4, 3};
      dg_set_byte(ds::tv_child_steps.at(i), steps[i - 1]);
    }
  }
  void clear_room() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wb(seg_of(room), uint16_t(off_of(room) + 8 + y * kW + x), 0);
  }
  static void member(int v, int x, int pose, int state, int count = 0, int count2 = 0, int idle = 0) {
    const uint16_t r = ds::tvfam_member.at(v);
    dg_set_word(uint16_t(r + 4), uint16_t(x)), dg_set_word(uint16_t(r + 6), uint16_t(pose)), dg_set_word(uint16_t(r + 8), uint16_t(state));
    dg_set_word(uint16_t(r + 10), uint16_t(count)), dg_set_word(uint16_t(r + 12), uint16_t(count2)), dg_set_word(uint16_t(r + 14), uint16_t(idle));
  }
  static int16_t field(int v, int off) { return dg_s16(uint16_t(ds::tvfam_member.at(v) + off)); }
  static std::vector<uint8_t> pixels(uint32_t b) {
    std::vector<uint8_t> p;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p.push_back(bpx(b, x, y));
    return p;
  }
  // The picture that the draws (in order, each of its bank) make over `under`.
  static std::vector<uint8_t> drawn(std::vector<uint8_t> under, const std::vector<std::pair<uint8_t, draw>>& list) {
    for (const auto& [base, d] : list) {
      const auto [k, x, y] = d;
      for (int i = 1; i < 8; ++i)
        if (x + i < kW && y < kH) under[size_t(y * kW + x + i)] = uint8_t(base + k);
    }
    return under;
  }
  static std::vector<std::pair<uint8_t, draw>> of(uint8_t base, std::vector<draw> list) {
    std::vector<std::pair<uint8_t, draw>> out;
    for (const draw& d : list) out.emplace_back(base, d);
    return out;
  }
  // The panel's part of every frame: the set, the bars (pairs) and the television's frame.
  static std::vector<std::pair<uint8_t, draw>> set_and_frame(int bars) {
    std::vector<draw> d{{2, 84, 4}};
    for (int i = 0; i < bars; ++i) d.push_back({8, 0, 5 * i}), d.push_back({8, 0, 53 - 5 * i});
    for (const draw& f : std::vector<draw>{{9, 0, 0}, {10, 94, 0}, {11, 0, 51}}) d.push_back(f);
    return of(kPanelBase, d);
  }
  static std::vector<uint8_t> blank() { return std::vector<uint8_t>(size_t(kW) * kH, 0); }
  // One frame rendered: its pixels, the bitmap given back.
  static std::vector<uint8_t> render() {
    const uint32_t f = tvfam_render();
    std::vector<uint8_t> p = pixels(f);
    mem_free(off_of(f), seg_of(f));
    return p;
  }
  static std::vector<uint8_t> panel() {
    std::vector<uint8_t> p;
    for (int y = 127; y < 127 + kH; ++y)
      for (int x = 208; x < 208 + kW; ++x) p.push_back(display(x, y));
    return p;
  }
};

TEST_F(TvFamily, RoomAndPainters) {
  tvfam_draw_room();
  std::vector<draw> r;
  for (int x = 0; x <= 96; x += 8) r.push_back({6, x, 0}), r.push_back({6, x, 8}), r.push_back({7, x, 50});
  for (int x = 31; x <= 63; x += 8) r.push_back({5, x, 14});
  r.push_back({3, 0, 14}), r.push_back({4, 67, 14});
  EXPECT_EQ(pixels(room), drawn(blank(), of(kPanelBase, r)));

  struct painter_case {
    int v, pose, state, count;
    std::vector<draw> want;
  };
  const std::vector<painter_case> cases = {
      {0, 5, 1, 7, {{1, 20, 4}, {9, 27, 13}, {11, 20, 28}, {12, 20, 37}, {16, 20, 45}}},
      {0, 0, 1, 5, {{1, 20, 4}, {11, 20, 28}, {12, 20, 37}, {13, 20, 45}, {14, 32, 47}}},
      {0, 2, 1, 6, {{1, 20, 4}, {6, 27, 13}, {11, 20, 28}, {12, 20, 37}, {13, 20, 45}, {15, 21, 46}}},
      {0, 6, 1, 1, {{1, 20, 4}, {7, 27, 13}}},
      {1, 5, 1, 0, {{1, 20, 18}, {9, 28, 7}, {13, 28, 17}}},
      {1, 5, 2, 0, {{1, 20, 18}}},
      {2, 13, 1, 0, {{1, 20, 11}, {9, 26, 5}, {13, 26, 8}}},
      {2, 11, 1, 0, {{1, 20, 11}, {9, 26, 5}}},
      {2, 13, 2, 0, {{1, 20, 11}, {15, 26, 5}}},
      {2, 13, 3, 0, {{1, 20, 11}}},
      {3, 7, 1, 0, {{1, 20, 0}, {5, 27, 0}}},
      {3, 9, 1, 0, {{1, 20, 0}, {8, 27, 0}}},
      {3, 8, 1, 0, {{1, 20, 0}, {8, 27, 0}}},
      {4, 13, 1, 0, {{1, 27, 11}, {13, 27, 19}, {2, 21, 35}, {3, 21, 24}}},
      {4, 0, 2, 0, {{1, 27, 11}, {2, 21, 35}}},
  };
  void (*const painters[5])() = {tvfam_draw_viewer0, tvfam_draw_viewer1, tvfam_draw_viewer2, tvfam_draw_viewer3,
                                 tvfam_draw_viewer4};
  for (size_t i = 0; i < cases.size(); ++i) {
    const painter_case& c = cases[i];
    clear_room();
    member(c.v, 20, c.pose, c.state, c.count);
    painters[c.v]();
    EXPECT_EQ(pixels(room), drawn(blank(), of(kMemberBase[c.v], c.want))) << "case " << i;
    EXPECT_EQ(dg_far(ds::atlas_target), room);
  }
}

// Each member's counters over a frame and the pictures that frame shows, from the room's picture.
TEST_F(TvFamily, MembersFrameByFrame) {
  struct frame_case {
    int v, pose, state, count, count2;
    int state_after, count_after, count2_after;
    std::vector<draw> want;
  };
  const std::vector<frame_case> cases = {
      // Member 0: its stage counter and the picture by state; count2 44 shows entry 5, 45 starts again.
      {0, 0, 2, 3, 43, 3, 3, 44, {{5, 17, 9}, {3, 20, 16}}},
      {0, 0, 8, 3, 44, 1, 3, 1, {{5, 17, 9}, {2, 20, 16}}},
      {0, 0, 6, 3, 10, 7, 3, 11, {{4, 20, 16}}},
      // Member 1 in state 1 counts on (wrapping at 16 bits); count mod 50 of 48 shows entry 11.
      {1, 1, 1, 47, 0, 1, 48, 0, {{11, 18, 11}}},
      {1, 1, 1, -1, 0, 1, 0, 0, {}},
      // Member 1 in state 2: the cycle from 186 back to 126, never below.
      {1, 1, 2, 185, 0, 2, 126, 0, {{14, 18, 7}, {6, 17, 24}, {7, 22, 44}}},
      {1, 1, 2, 77, 0, 2, 78, 0, {{2, 18, 7}, {4, 17, 24}}},
      {1, 1, 2, 155, 0, 2, 156, 0, {{3, 18, 7}, {6, 17, 24}, {7, 22, 44}, {8, 17, 24}}},
      // Member 2: state 3 runs 1..285 then 226..285; state 2 1..135; state 1 1..101.
      {2, 9, 3, 285, 0, 3, 226, 0, {{7, 16, 4}}},
      {2, 9, 3, 150, 0, 3, 151, 0, {{6, 16, 4}}},
      {2, 9, 3, 0, 0, 3, 1, 0, {{4, 16, 4}}},
      {2, 9, 2, 135, 0, 2, 1, 0, {{15, 16, 5}}},
      {2, 9, 2, 45, 0, 2, 46, 0, {{15, 16, 5}, {2, 18, 14}}},
      {2, 9, 2, 60, 0, 2, 61, 0, {{15, 16, 5}, {3, 18, 14}}},
      {2, 9, 1, 101, 0, 1, 1, 0, {}},
      {2, 9, 1, 42, 0, 1, 43, 0, {{10, 16, 9}}},
      // Member 3: its limit by pose, the blink, the pictures from state 79 on.
      {3, 6, 84, 0, 0, 1, 0, 0, {}},
      {3, 5, 84, 0, 0, 85, 0, 0, {{2, 12, 12}}},
      {3, 8, 102, 0, 0, 1, 0, 0, {}},
      {3, 8, 76, 0, 0, 77, 0, 0, {{10, 17, 9}}},
      {3, 8, 81, 0, 0, 82, 0, 0, {{4, 12, 12}}},
      // Member 4: count 1..40 with its phases; state 2 adds the child's steps.
      {4, 0, 1, 40, 0, 1, 1, 0, {{8, 12, 38}, {14, 10, 11}, {15, 26, 11}}},
      {4, 0, 1, 36, 0, 1, 37, 0, {{11, 17, 16}, {9, 12, 38}, {16, 10, 11}, {17, 26, 11}}},
      {4, 0, 1, 16, 0, 1, 17, 0, {{9, 12, 38}, {16, 10, 11}, {17, 26, 11}}},
      {4, 0, 2, 9, 51, 2, 10, 1, {{10, 12, 38}, {18, 10, 11}, {19, 26, 11}, {3, 11, 24}}},
      {4, 0, 2, 9, 12, 2, 10, 13, {{10, 12, 38}, {18, 10, 11}, {19, 26, 11}, {7, 11, 24}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const frame_case& c = cases[i];
    for (int v = 0; v < 5; ++v) member(v, 0, 0, 0);
    member(c.v, 10, c.pose, c.state, c.count, c.count2);
    std::vector<std::pair<uint8_t, draw>> want = of(kMemberBase[c.v], c.want);
    for (const auto& p : set_and_frame(0)) want.push_back(p);
    EXPECT_EQ(render(), drawn(blank(), want)) << "case " << i;
    EXPECT_EQ(field(c.v, 8), c.state_after) << "case " << i;
    EXPECT_EQ(field(c.v, 10), int16_t(c.count_after)) << "case " << i;
    EXPECT_EQ(field(c.v, 12), c.count2_after) << "case " << i;
  }
}

// An idle animation starts on a draw of exactly 1 (of 50, salt 1), shows nothing that frame and its
// picture the next ten; a member in another pose never draws.
TEST_F(TvFamily, IdleAnimation) {
  member(0, 10, 4, 1, 1, 1);
  answers = {3};
  render();
  EXPECT_EQ(field(0, 14), 0);
  answers = {1};
  const std::vector<uint8_t> first = render();
  EXPECT_EQ(first[size_t(13 * kW + 18)], 0) << "the deciding frame draws nothing";
  EXPECT_EQ(field(0, 14), 10);
  EXPECT_EQ(draws, (std::vector<std::pair<uint16_t, uint16_t>>{{50, 1}, {50, 1}}));
  for (int f = 1; f <= 10; ++f) {
    const std::vector<uint8_t> p = render();
    EXPECT_EQ(p[size_t(13 * kW + 18)], kMemberBase[0] + 8) << f;
    EXPECT_EQ(field(0, 14), 10 - f);
  }
  EXPECT_EQ(draws.size(), 2u) << "no draws while it runs";
  const std::vector<uint8_t> after = render();
  EXPECT_EQ(after[size_t(13 * kW + 18)], 0);
  EXPECT_EQ(draws.size(), 3u);

  // The record's pose decides: a pose without an idle animation never asks.
  draws.clear();
  member(3, 10, 8, 1);
  tvfam_idle_anim(far_make(DGROUP_SEG, ds::tvfam_member.at(3)), 6, 6, 7, 0);
  EXPECT_TRUE(draws.empty());
}

// Switching on takes seven frames, the bars opening from six pairs; switching off six, closing to
// six; an off television is not redrawn by the tick, but a direct update shows it covered.
TEST_F(TvFamily, SwitchingAndTheTick) {
  member(1, 6, 1, 2, 10);
  dg_set_word(ds::tv_switch_state, 2), dg_set_word(ds::tv_switch_step, 7);
  for (int f = 1; f <= 7; ++f) {
    const std::vector<uint8_t> p = render();
    const int bars = 7 - f;
    EXPECT_EQ(dg_s16(ds::tv_switch_step), bars) << f;
    EXPECT_EQ(dg_s16(ds::tv_switch_state), f == 7 ? 3 : 2) << f;
    const auto want_bar = [&](int y, bool on) { return p[size_t(y * kW + 1)] == (on ? kPanelBase + 8 : 0); };
    EXPECT_TRUE(want_bar(5, bars >= 2)) << f;
    EXPECT_TRUE(want_bar(48, bars >= 2)) << f;
  }
  EXPECT_EQ(field(1, 10), 17) << "the members moved on every frame";

  dg_set_word(ds::tv_switch_state, 1), dg_set_word(ds::tv_switch_step, 0);
  for (int f = 1; f <= 6; ++f) {
    render();
    EXPECT_EQ(dg_s16(ds::tv_switch_step), f);
    EXPECT_EQ(dg_s16(ds::tv_switch_state), f == 6 ? 0 : 1);
  }
  const int16_t count = field(1, 10);
  tvfam_tick();
  EXPECT_TRUE(display_clean()) << "an off television is not redrawn";
  tvfam_update();
  EXPECT_EQ(field(1, 10), count) << "off: nobody moves";
  std::vector<uint8_t> room_px = pixels(room);
  EXPECT_EQ(panel(), drawn(room_px, set_and_frame(6)));
  EXPECT_EQ(dg_s16(ds::tv_switch_step), 6);

  // On: the tick renders and puts the frame at (208, 127).
  dg_set_word(ds::tv_switch_state, 3), dg_set_word(ds::tv_switch_step, 0);
  tvfam_tick();
  EXPECT_EQ(field(1, 10), count + 1);
  EXPECT_EQ(display(208 + 85, 127 + 4), kPanelBase + 2);
  EXPECT_EQ(display(207, 127), backdrop(207, 127));
  EXPECT_EQ(display(208 + kW, 127), backdrop(208 + kW, 127));
}

// The display hold keeps every frame off the display and every counter still; the arrow over the
// panel is hidden for the put and drawn again over the new frame.
TEST_F(TvFamily, HoldAndTheArrow) {
  member(1, 6, 1, 2, 10);
  dg_set_word(ds::cursor_x, 250), dg_set_word(ds::cursor_y, 150);
  cursor_show(0);
  ASSERT_TRUE(arrow_at(250, 150, kArrow1));
  dg_set_word(ds::tvfam_hold, 1);
  tvfam_tick();
  EXPECT_EQ(field(1, 10), 10);
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 1);
  EXPECT_TRUE(arrow_at(250, 150, kArrow1));
  EXPECT_EQ(display(208 + 1, 127), backdrop(208 + 1, 127));

  dg_set_word(ds::tvfam_hold, 0);
  tvfam_tick();
  EXPECT_EQ(field(1, 10), 11);
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 1);
  EXPECT_TRUE(arrow_at(250, 150, kArrow1) || display(250 + 1, 150) == kArrow1) << "drawn over the new frame";
  EXPECT_EQ(display(208 + 85, 127 + 4), kPanelBase + 2);
}

// Goldens: the family with three members on, and the same switching on (three bar pairs left).
TEST_F(TvFamily, Goldens) {
  // Larger pictures than the tests' rows: each entry 8 x 6, so the goldens show something.
  dg_set_far(ds::panel_bank, heap_bank(11, 1, 6, kPanelBase));
  for (int v = 0; v < 5; ++v) dg_set_far(ds::tvfam_member.at(v), heap_bank(20, 1, 6, kMemberBase[v]));
  member(1, 6, 5, 1, 20);
  member(0, 34, 4, 1, 7, 40);
  member(2, 60, 13, 1, 30);
  cells_on_marked();
  tvfam_draw_room();
  tvfam_draw_viewer1();
  tvfam_draw_viewer0();
  tvfam_draw_viewer2();
  dg_set_word(ds::cursor_show_count, 0xFFFF);
  dg_set_word(ds::tv_switch_state, 3), dg_set_word(ds::tv_switch_step, 0);
  tvfam_update();
  expect_display_goldens(127, kH, "screens_tvfam_on");
  dg_set_word(ds::tv_switch_state, 2), dg_set_word(ds::tv_switch_step, 4);
  tvfam_update();
  EXPECT_EQ(dg_s16(ds::tv_switch_step), 3);
  expect_display_goldens(127, kH, "screens_tvfam_switching");
}

}  // namespace
