// Room animations: each room's scene step by step in its work bitmap and on the display, the
// tooltip freeze, the end of a room freeing the flights, the agency's throw, flights and talk, the
// dealer's blocking walk, the put with its cursor test and the divider.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cards_fixture.h"
#include "state_hash.h"
#include "core/host_mem.h"
#include "game/records.h"
#include "host/script.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

std::vector<std::string> calls;
std::vector<uint16_t> randoms;  // answers of random_n in turn; 1 when used up
// It moves on only when an answer is taken from the list. Draws made while the list is empty leave
// it at 0, so a test can fill the list halfway through and still have it read from the start.
size_t next_random = 0;
uint16_t ticks = 0;
void random_standin() {
  // The template text gives the arguments the stub takes, w for a word and l for a double word,
  // and the number gives the width of the result in bits, 0 for none.
  stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
    calls.push_back("random " + std::to_string(n) + " " + std::to_string(salt));
    return next_random < randoms.size() ? randoms[next_random++] : 1;
  });
}
void porter_standin() {
  stub_run<"w", 0>(+[](uint16_t w) { calls.push_back("porter " + std::to_string(w)); });
}
void menu_standin() {
  stub_run<"w", 16>(+[](uint16_t w) -> uint16_t {
    calls.push_back("menu " + std::to_string(w));
    return 0;
  });
}
void timer_standin() {
  // Each read moves the time on by one, so a loop that waits for the timer comes to an end, and
  // ticks afterwards tells how often it was read.
  stub_run<"", 16>(+[]() -> uint16_t { return ++ticks; });
}

// Scene bitmaps below the heap: the saved piece (colour 0x50), the work bitmap, the sprite bank
// (entry k in 0x70 + k) and a second bank (0x90 + k).
constexpr uint16_t kSaved = 0x5000, kWork = 0x5200, kSprites = 0x5400, kSecond = 0x5500;
// An entry is filled with its bank's base plus its number, so one pixel tells which sprite was
// drawn. The ranges stay apart: 30 entries end at 0x8E and the second bank starts at 0x91.
constexpr uint8_t kPiece = 0x50, kBase = 0x70, kBase2 = 0x90;

struct Anim : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    calls.clear(), randoms.clear(), next_random = 0, ticks = 0;
    plant_standin(rt::random_n.seg, rt::random_n.off, random_standin);
    plant_standin(rt::porter_say.seg, rt::porter_say.off, porter_standin);
    plant_standin(rt::ui_supermarket_menu.seg, rt::ui_supermarket_menu.off, menu_standin);
    plant_standin(rt::timer_read.seg, rt::timer_read.off, timer_standin);
    dg_set_word(ds::tooltip_visible, 0), dg_set_word(ds::room_anim_flag, 0), dg_set_word(ds::room_stack_depth, 0);
    dg_set_word(ds::anim_step, 0), dg_set_word(ds::anim_aux, 0), dg_set_word(ds::anim_div_count, 0), dg_set_word(ds::news_picture, 0xFFFF);
    dg_set_word(ds::cursor_show_count, -1 & 0xFFFF);  // hidden: the display shows only the scenes
    // A flight pointer that is not zero counts as a live allocation, and ending the room would
    // free it. Stale values must not reach the next test.
    for (uint16_t at : {ds::flight_saved_1.off, ds::flight_saved_2.off, ds::flight_saved_3.off}) dg_set_dword(at, 0);
  }
  // The room's slots as the room table gives them: saved piece, work bitmap, sprite bank.
  static void scene(int room, int mode, uint16_t saved, uint16_t work, uint16_t sprites, int w, int h) {
    // A room number may be negative: -3, the message box, is stored as 0xFFFD.
    dg_set_word(ds::current_room, uint16_t(room)), dg_set_word(ds::room_mode, uint16_t(mode));
    // The archive passes 0 here because its scene has no saved piece. For the others, the piece's
    // colour 0x50 in the work bitmap shows a place that was restored and not drawn over.
    if (saved) dg_set_far(saved, bitmap(kSaved, uint16_t(w / 8), uint16_t(h), kPiece));
    dg_set_far(work, bitmap(kWork, uint16_t(w / 8), uint16_t(h), 0));
    dg_set_far(sprites, big_bank(kSprites, 30, 1, 2, kBase));
  }
  // Mode 1 moves the scene on by one frame. Mode 2, used further down, ends the room.
  static void step() { room_anim_update(1, 0); }
  static uint32_t work(uint16_t at) { return dg_far(at); }
  // The sprite entry whose top-left corner lies at (x, y) of a bitmap, -1 none.
  static int entry_in(uint32_t b, int x, int y, uint8_t base = kBase) {
    const int c = bpx(b, x + 1, y) - base;
    // The range check keeps other colours from passing as entries. The saved piece gives 0x50 -
    // 0x70 = -32, and entry 2 of the second bank gives 0x92 - 0x70 = 34; both read as none.
    return c >= 1 && c <= 30 ? c : -1;
  }
  static bool called(const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
};

TEST_F(Anim, TooltipFreezesAndOtherRoomsOnlyFlag) {
  scene(5, 0, 0x114, 0x118, 0x110, 80, 83);
  dg_set_word(ds::tooltip_visible, 1);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 0) << "no scene moves under a tooltip";
  EXPECT_TRUE(display_clean());
  EXPECT_EQ(room_anim_update(7, 0x4321), 0x4321) << "other modes pass AX through";
  dg_set_word(ds::tooltip_visible, 0);
  dg_set_word(ds::current_room, 3);
  // Room 3 has no scene, yet the frame still sets the flag. The step must stay where it is.
  step();
  EXPECT_EQ(dg_s16(ds::room_anim_flag), 1);
  EXPECT_EQ(dg_s16(ds::anim_step), 0);
  EXPECT_TRUE(display_clean());
  // The own office without its scene bitmaps (an empty paper pile) shows no flicker.
  dg_set_word(ds::current_room, 1), dg_set_word(ds::room_owner, 1), dg_set_word(ds::current_player, 1), dg_set_word(ds::room_mode, 0);
  dg_set_dword(ds::room_slots.at(5), 0), dg_set_dword(ds::room_slots.at(6), 0);
  // Step 290 lies in the stretch where papers are drawn, so the missing bitmaps are the only thing
  // left to hold the scene back.
  dg_set_word(ds::anim_step, 290);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 290);
  EXPECT_TRUE(display_clean());
}

TEST_F(Anim, OfficePapersFromStep280) {
  scene(1, 0, 0x114, 0x118, 0x100, 40, 16);
  dg_set_word(ds::room_owner, 2), dg_set_word(ds::current_player, 2);
  dg_set_far(ds::room_slots, big_bank(kSprites, 30, 1, 2, kBase));
  // The step is raised before drawing, so 278 gives 279 on the first call and 280, the first drawn
  // one, on the second.
  dg_set_word(ds::anim_step, 278);
  step();
  EXPECT_TRUE(display_clean()) << "below 280 nothing is drawn";
  step();
  EXPECT_EQ(entry_in(work(0x118), 11, 2), 8) << "step 280";
  EXPECT_EQ(display(120 + 12, 69 + 2), kBase + 8) << "put with kind 7";
  EXPECT_EQ(screen(120 + 12, 69 + 2), 0xEE) << "not copied into the screen bitmap";
  step();
  EXPECT_EQ(entry_in(work(0x118), 11, 2), -1) << "odd steps only restore";
  // The step after 319 is 1 and not 0.
  dg_set_word(ds::anim_step, 319);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 1);
}

TEST_F(Anim, StudioSteps) {
  // Each case starts from one step value and lists what that frame must leave in the work bitmap.
  // The last two differ only in room mode: the same step and the same random answer draw entry 8
  // in mode 3 and nothing in mode 0.
  struct {
    int before, mode;
    std::vector<uint16_t> rnd;
    std::vector<std::array<int, 3>> entries;  // {entry, x, y}; entry -1: nothing at (x, y)
    int after;
  } const cases[] = {
      {0, 0, {}, {{1, 4, 0}, {2, 4, 49}, {15, 41, 4}, {-1, 24, 8}}, 1},
      {97, 0, {}, {{6, 24, 8}, {17, 41, 4}}, 98},
      {120, 0, {}, {{15, 41, 4}, {-1, 24, 8}}, 1},
      {5, 3, {3}, {{8, 24, 17}}, 6},
      {5, 0, {3}, {{-1, 24, 17}}, 6},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh fixture, so the loop runs SetUp and TearDown itself. The SetUp after
    // the loop gives the framework's own TearDown something to take down.
    SetUp();
    scene(5, c.mode, 0x114, 0x118, 0x110, 80, 83);
    randoms = c.rnd;
    dg_set_word(ds::anim_step, uint16_t(c.before));
    step();
    EXPECT_EQ(dg_s16(ds::anim_step), c.after) << c.before;
    EXPECT_EQ(dg_s16(ds::room_anim_flag), 1);
    for (const auto& [e, x, y] : c.entries) EXPECT_EQ(entry_in(work(0x118), x, y), e) << c.before << " at " << x;
    EXPECT_EQ(display(0 + 4 + 1, 30), kBase + 1) << "shown at (0, 30)";
    // The studio's piece also goes into the screen bitmap, unlike the office papers, which reach
    // only the display.
    EXPECT_EQ(screen(0 + 4 + 1, 30), kBase + 1);
    TearDown();
  }
  SetUp();
}

TEST_F(Anim, StudioUnderMessageBox) {
  scene(-3, 0, 0x114, 0x118, 0x110, 80, 83);
  // Under a message box the scene to run comes from the room stack at its current depth, here room
  // 5 at depth 2.
  dg_set_word(ds::room_stack_depth, 2), dg_set_word(ds::room_stack.at(2), 5);
  step();
  EXPECT_EQ(entry_in(work(0x118), 4, 49), 2) << "step 1: table row 0";
  EXPECT_EQ(entry_in(work(0x118), 4, 0), 1);
  dg_set_word(ds::anim_step, 8);
  step();
  EXPECT_EQ(entry_in(work(0x118), 7, 1), 5) << "step 9: row 3, no entry 1";
  // The work bitmap is restored before each frame, so entry 1 from step 1 must be gone once the
  // new row no longer asks for it.
  EXPECT_EQ(entry_in(work(0x118), 4, 0), -1);
  randoms = {4};
  dg_set_word(ds::anim_step, 92);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 12) << "above 92 back to 12";
  EXPECT_TRUE(called("random 5 12"));
  EXPECT_EQ(entry_in(work(0x118), 26, 16), 13);
}

TEST_F(Anim, NewsroomPicturesOnlyUnderMessageBox) {
  scene(2, 0, 0x10C, 0x110, 0x108, 24, 10);
  // The step is raised to 21 before the draw, and this sprite belongs to that step.
  dg_set_word(ds::anim_step, 20);
  step();
  EXPECT_EQ(entry_in(work(0x110), 6, 0), 1) << "step 21 of 35";
  EXPECT_TRUE(calls.empty()) << "no random pictures in the newsroom itself";
  EXPECT_EQ(display(232 + 7, 49), kBase + 1);
  EXPECT_EQ(screen(232 + 7, 49), kBase + 1);

  dg_set_word(ds::current_room, 0xFFFD), dg_set_word(ds::room_stack_depth, 1), dg_set_word(ds::room_stack.at(1), 2);
  dg_set_word(ds::news_picture, 3), dg_set_word(ds::anim_step, 3);
  // A picture is the random answer less 1. The current picture is 3, so two answers of 4 are
  // refused and 6 gives picture 5. The salt counts the tries, 0, 1 and 2.
  randoms = {4, 4, 6};
  step();
  EXPECT_EQ(calls, (std::vector<std::string>{"random 7 0", "random 7 1", "random 7 2"})) << "until it differs";
  EXPECT_EQ(dg_s16(ds::news_picture), 5);
  // Picture 5 is drawn as entry 6, one above its number.
  EXPECT_EQ(entry_in(work(0x110), 6, 6), 6);
  calls.clear();
  step();
  EXPECT_TRUE(calls.empty()) << "step 5 keeps the picture";
  dg_set_word(ds::news_picture, 0), dg_set_word(ds::anim_step, 5);
  step();
  EXPECT_EQ(entry_in(work(0x110), 6, 6), -1) << "picture 0 draws nothing";
}

TEST_F(Anim, ArchiveStepsAndDivider) {
  scene(4, 0, 0, 0x114, 0x10C, 56, 45);
  // From step 0 the archive starts only when the random answer is 1, so 7 keeps it waiting and 1
  // lets it go.
  randoms = {7, 1};
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 0) << "random 500 not 1";
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 1);
  EXPECT_EQ(dg_s16(ds::archive_anim_mark), 1);
  for (int k = 0; k < 5; ++k) step();
  EXPECT_EQ(dg_s16(ds::anim_step), 2) << "every fifth call";
  EXPECT_EQ(entry_in(work(0x114), 2, 0), 9);
  EXPECT_EQ(display(232 + 3, 12), kBase + 9) << "kind 1 at (232, 12)";
  // At step 25 the second counter decides where the loop goes on. While it is low the step returns
  // to 10 and the counter rises, 3 to 4; at 10 the step leaves for 18 and the counter is cleared.
  struct {
    int step, aux, after_step, after_aux;
  } const wraps[] = {{24, 3, 25, 3}, {25, 3, 10, 4}, {25, 10, 18, 0}};
  for (const auto& c : wraps) {
    dg_set_word(ds::anim_step, uint16_t(c.step)), dg_set_word(ds::anim_aux, uint16_t(c.aux));
    step();
    EXPECT_EQ(dg_s16(ds::anim_step), c.after_step) << c.step << "/" << c.aux;
    EXPECT_EQ(dg_s16(ds::anim_aux), c.after_aux) << c.step << "/" << c.aux;
  }
  // The last step returns to 0, the waiting state, from which a new random draw has to start the
  // scene again.
  dg_set_word(ds::anim_step, 35), dg_set_word(ds::room_anim_flag, 0);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 0);
  EXPECT_EQ(dg_s16(ds::room_anim_flag), 1);

  // The divider on its own: the word moves on the n-th call.
  dg_set_word(ds::anim_div_count, 0), dg_set_word(0x6000, 7);
  // The count is kept in one shared word and cleared when it reaches n. With n at 3, two calls
  // leave the value at 7 and the third makes it 8.
  for (int k = 0; k < 2; ++k) anim_div_tick(3, far_make(DGROUP_SEG, 0x6000));
  EXPECT_EQ(dg_word(0x6000), 7);
  anim_div_tick(3, far_make(DGROUP_SEG, 0x6000));
  EXPECT_EQ(dg_word(0x6000), 8);
  EXPECT_EQ(dg_word(ds::anim_div_count), 0);
}

TEST_F(Anim, EstateAndSupermarket) {
  scene(10, 0, 0x108, 0x10C, 0x104, 32, 10);
  // The wealth level picks the place where the sprite is drawn, so it has to be set before the
  // frame.
  dg_set_word(ds::estate_wealth_level, 2), dg_set_word(ds::anim_step, 40);
  step();
  EXPECT_EQ(entry_in(work(0x10C), 2, 1), 2) << "level 2's place";
  EXPECT_EQ(display(248 + 3, 41), kBase + 2);
  dg_set_word(ds::anim_step, 46);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 1);
  EXPECT_EQ(entry_in(work(0x10C), 2, 1), -1);

  SetUp();
  scene(12, 0, 0x114, 0x118, 0x110, 48, 94);
  dg_set_far(ds::room_slots.at(1), big_bank(kSecond, 8, 1, 2, kBase2));
  // These starting steps cover the beginning, the middle and both sides of the wrap. The two fixed
  // sprites are drawn in each frame, while the second bank stays out of sight in phase 0.
  for (int before : {0, 6, 39, 40, 41}) {
    dg_set_word(ds::anim_step, uint16_t(before));
    step();
    EXPECT_EQ(entry_in(work(0x118), 12, 54), 1);
    EXPECT_EQ(entry_in(work(0x118), 6, 1), 2);
    EXPECT_EQ(entry_in(work(0x118), 17, 0, kBase2), -1) << "phase 0 after step " << before;
  }
  dg_set_word(ds::anim_step, 15);
  step();
  EXPECT_EQ(entry_in(work(0x118), 17, 0, kBase2), 2) << "step 16: phase 2";
  dg_set_word(ds::room_mode, 2), dg_set_word(ds::anim_step, 19);
  step();
  EXPECT_EQ(entry_in(work(0x118), 32, 4), 12) << "step 20: q 2 at its place";
  // In mode 6 entry 9 takes the place that entry 2 has in the ordinary scene.
  dg_set_word(ds::room_mode, 6), dg_set_word(ds::anim_step, 25);
  step();
  EXPECT_EQ(entry_in(work(0x118), 6, 1), 9) << "step 26: q 6";
  // The menu must not open one step early, so its absence is checked before the next frame.
  EXPECT_FALSE(called("menu 0"));
  step();
  EXPECT_EQ(dg_s16(ds::room_mode), 1);
  EXPECT_TRUE(called("menu 0")) << "the menu box opens at step 27";
}

// The dealer with twelve film offers and the tapes made from the kit's: every frame, the walk's
// too, draws offers 11 and 12 over the work bitmap at (16, 18).
TEST_F(Anim, DealerFrameAndBlockingWalk) {
  scene(8, 0, 0x114, 0x118, 0x110, 72, 53);
  tape_bank(12);
  scr_offers.film_prepare();
  // The later comparisons are made against the prepared tapes, so the test stops here if none were
  // made.
  ASSERT_EQ(tapes_state, 1);
  for (int n = 11; n <= 12; ++n) dealer_offer(n, uint16_t(n), 3);
  const made_tape_pic last = made_tape(2);  // offer 12's, drawn last
  dg_set_word(ds::anim_rate, 12);
  randoms = {3};
  dg_set_word(ds::anim_step, 50);
  step();
  EXPECT_EQ(entry_in(work(0x118), 4, 22), 2) << "step 51 draws random 3 - 1";
  EXPECT_EQ(entry_in(work(0x118), 14, 13), 3);
  EXPECT_EQ(bpx(work(0x118), 56, 48), 0xEE) << "the counter strip from the screen";
  // The tapes are compared in display coordinates. The lambda takes off the scene's origin (16,
  // 18) to read the same pixel from the work bitmap.
  EXPECT_EQ(tape_misses(last, 16, 18, 72, 53, [](int x, int y) { return bpx(work(0x118), x - 16, y - 18); }), 0);

  // The walk's frames take the screen afresh: a clean screen and display show that each draws them.
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wb(kDisplay, uint16_t(y * 320 + x), backdrop(x, y));
  dg_set_word(ds::anim_step, 500), dg_set_word(ds::room_anim_flag, 0);
  // This one call runs the whole walk and returns only when it is over, which is why the step is
  // already 1 afterwards.
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 1) << "the walk ends with step 1";
  EXPECT_EQ(dg_s16(ds::room_anim_flag), 1);
  // With integer division 50 / 12 is 4, so a frame waits for more than 12 ticks, at least 13. The
  // bound of 104 allows for eight such frames.
  EXPECT_GE(ticks, 8 * 13) << "each walk frame waits more than 3 x (50 / 12) ticks";
  EXPECT_EQ(display(16 + 5, 18), kBase + 11) << "the last frame's entry 11 at (4, 0)";
  EXPECT_EQ(tape_misses(last, 16, 18, 72, 53, display), 0) << "the last frame's offers";
}

TEST_F(Anim, AgencyFlightRevealsOneScreenplay) {
  scene(9, 0, 0x114, 0x118, 0x10C, 48, 40);
  // These two bitmaps are 24 by 12 and 32 by 20 pixels, the same sizes the test of the room's end
  // allocates for the two saved screens.
  dg_set_far(ds::room_slots.at(7), bitmap(0x5600, 3, 12, 0));
  dg_set_far(ds::room_slots.at(8), bitmap(0x5700, 4, 20, 0));
  // A negative x marks a screenplay as hidden and keeps its place: showing it turns -60 into 60.
  // Zero counts as shown.
  const int16_t xs[5] = {40, -60, -90, 100, 0};
  for (int i = 0; i < 5; ++i) dg_set_word(ds::agency_script_x.at(i), uint16_t(xs[i]));
  dg_set_word(ds::anim_step, 811);
  step();
  step();
  ASSERT_NE(dg_far(ds::flight_saved_1), 0u) << "the first flight's saved screen";
  // p = 4: x (234 - 8) & 0xF8 = 224, y 35 - 8 = 27, entry (817 - 813) & 7 + 10.
  EXPECT_EQ(screen(224 + 3, 27), kBase + 14);
  EXPECT_EQ(display(224 + 3, 27), kBase + 14);
  while (dg_s16(ds::anim_step) < 841) step();
  EXPECT_EQ(dg_far(ds::flight_saved_1), 0u);
  EXPECT_EQ(dg_far(ds::flight_saved_2), 0u);
  EXPECT_EQ(dg_s16(ds::agency_script_x.at(1)), 60) << "the first hidden one shown";
  EXPECT_EQ(dg_s16(ds::agency_script_x.at(2)), -90) << "only one";
  EXPECT_EQ(presents, 1);
  // The revealed screenplay lies at x 60 on the table row at y 100, and the pixel one to the right
  // of its corner is read.
  EXPECT_EQ(screen(61, 100), kBase + 19) << "redrawn on the table";
  // Every flight put back what lay under it: the screen is clean but for the scene and the table.
  int dirty = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 320; ++x)
      if (screen(x, y) != 0xEE && !(x >= 208 && x < 256 && y >= 32 && y < 72) && !(y >= 100 && y < 102)) ++dirty;
  EXPECT_EQ(dirty, 0);

  // With none hidden the table stays as it is.
  dg_set_word(ds::agency_script_x.at(2), 90);
  // Starting at 823 takes the scene through the later steps up to 841, where the first run made
  // its reveal.
  dg_set_word(ds::anim_step, 823);
  while (dg_s16(ds::anim_step) < 841) step();
  for (int i = 0; i < 5; ++i) EXPECT_GE(dg_s16(ds::agency_script_x.at(i)), 0);
  EXPECT_EQ(dg_s16(ds::agency_script_x.at(2)), 90);
}

TEST_F(Anim, AgencyTalkAndThrow) {
  scene(9, 3, 0x114, 0x118, 0x10C, 48, 40);
  step();
  // The talk counts in a range of its own above 10000, so the ordinary idle, throw and flight
  // steps cannot run during it.
  EXPECT_EQ(dg_s16(ds::anim_step), 10001);
  EXPECT_EQ(entry_in(work(0x118), 6, 0), 23);
  while (dg_s16(ds::anim_step) < 10006) step();
  // The porter must speak once in these frames, although the talk goes on for several. By then the
  // room mode has moved from 3 to 4.
  EXPECT_EQ(calls, (std::vector<std::string>{"porter 0"}));
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(dg_s16(ds::room_mode), 4);
  step();
  EXPECT_EQ(entry_in(work(0x118), 17, 10), 25) << "step 10006: r 2";
  // Leaving the talk mode drops the high step count, and the scene goes on from the idle steps.
  dg_set_word(ds::room_mode, 0);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 2) << "the talk over: one idle frame";
  EXPECT_EQ(entry_in(work(0x118), 25, 17), 5);
  // The throw: old step 803, new 804 -> row 1 of the throw table.
  dg_set_word(ds::anim_step, 803);
  step();
  EXPECT_EQ(entry_in(work(0x118), 24, 18), 7);
  EXPECT_EQ(entry_in(work(0x118), 25, 12), 2);
  dg_set_word(ds::anim_step, 860);
  step();
  EXPECT_EQ(dg_s16(ds::anim_step), 1);
}

TEST_F(Anim, EndOfRoomFreesTheFlights) {
  // The second saved screen is released only together with a first one. The middle case pins this
  // down: with no first flight, the second pointer stays set.
  struct {
    bool first, second;
    bool freed_second;
  } const cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    const uint32_t a = c.first ? bitmap_alloc2(24, 12) : 0, b = c.second ? bitmap_alloc2(32, 20) : 0;
    dg_set_dword(ds::flight_saved_1, a), dg_set_dword(ds::flight_saved_2, b);
    // The values are chosen to differ from the reset state, so that 0, 0 and -1 afterwards prove
    // that the end of the room wrote them.
    dg_set_word(ds::anim_step, 9), dg_set_word(ds::anim_aux, 3), dg_set_word(ds::news_picture, 2);
    EXPECT_EQ(room_anim_update(2, 0x77), 0x77);
    EXPECT_EQ(dg_s16(ds::anim_step), 0);
    EXPECT_EQ(dg_s16(ds::anim_aux), 0);
    EXPECT_EQ(dg_s16(ds::news_picture), -1);
    EXPECT_EQ(dg_far(ds::flight_saved_1), 0u);
    EXPECT_EQ(dg_far(ds::flight_saved_2) == 0, c.freed_second || !c.second);
    // In the case where the second bitmap stays allocated, the test frees it so that the next case
    // starts with the same heap.
    if (b && !c.freed_second) mem_free(off_of(b), seg_of(b));
  }
}

TEST_F(Anim, PutHidesTheArrowOverItsPlace) {
  // Each kind has a fixed source slot and a fixed place on the display. Several share slot 0x118,
  // so the bitmap is planted anew for each in a colour of its own.
  struct {
    int kind;
    uint16_t bitmap;
    int x, y;
  } const kinds[] = {{1, 0x114, 232, 12}, {3, 0x118, 208, 32}, {4, 0x110, 232, 49}, {5, 0x118, 16, 18},
                     {6, 0x118, 0, 30},   {7, 0x118, 120, 69}, {8, 0x118, 0, 20},   {9, 0x10C, 248, 40}};
  for (const auto& k : kinds) {
    dg_set_far(k.bitmap, bitmap(kWork, 2, 4, uint8_t(0x40 + k.kind)));
    room_anim_blit(uint16_t(k.kind));
    EXPECT_EQ(display(k.x, k.y), 0x40 + k.kind) << k.kind;
    // The planted piece is 16 by 4 pixels, so this is its far corner. Together with the near one
    // it shows that the whole size was copied.
    EXPECT_EQ(display(k.x + 15, k.y + 3), 0x40 + k.kind) << k.kind;
  }
  // The arrow over the place is taken away and drawn again over the new piece.
  dg_set_word(ds::cursor_show_count, 0), dg_set_word(ds::cursor_x, 24), dg_set_word(ds::cursor_y, 20);
  // The arrow is drawn at (24, 20), inside the area kind 5 covers from (16, 18).
  cursor_show(0);
  dg_set_far(ds::room_slots.at(6), bitmap(kWork, 9, 53, 0x33));
  room_anim_blit(5);
  EXPECT_EQ(display(24, 20), 0x33) << "the arrow's corner shows the new piece";
  EXPECT_EQ(display(25, 20), kArrow1);
  EXPECT_EQ(display(39, 29), kArrow1);
  EXPECT_EQ(display(80, 60), 0x33);
  // Hiding and showing again must balance. The count was 1 with the arrow up and has to be 1 after
  // the put.
  EXPECT_EQ(dg_s16(ds::cursor_show_count), 1);
}

// Each room's scene: its slots as the room table gives them, a fixed step, the room under it.
struct SceneRoom {
  const char* name;
  int room, mode, step;
  uint16_t saved, work, sprites;
  int w, h, under;
};
// Both the golden pictures and the long run go through this table in order. The golden heights are
// written for eight rooms, so a new row changes the pictures and those numbers as well.
constexpr SceneRoom scenes[] = {
    {"office", 1, 0, 281, 0x114, 0x118, 0x100, 40, 16, 0},  {"newsroom", -3, 0, 20, 0x10C, 0x110, 0x108, 24, 10, 2},
    {"archive", 4, 0, 12, 0, 0x114, 0x10C, 56, 45, 0},      {"studio", 5, 3, 99, 0x114, 0x118, 0x110, 80, 83, 0},
    {"dealer", 8, 0, 51, 0x114, 0x118, 0x110, 72, 53, 0},   {"agency", 9, 0, 803, 0x114, 0x118, 0x10C, 48, 40, 0},
    {"estate", 10, 0, 42, 0x108, 0x10C, 0x104, 32, 10, 0},  {"market", 12, 1, 14, 0x114, 0x118, 0x110, 48, 94, 0},
};

// One frame of each room's scene at a fixed step, the display's room area.
TEST_F(Anim, SceneGoldens) {
  std::vector<uint8_t> rgb, rgb4;
  for (const auto& c : scenes) {
    SetUp();
    scene(c.room, c.mode, c.saved, c.work, c.sprites, c.w, c.h);
    cells_on_marked();
    dg_set_word(ds::room_owner, 1), dg_set_word(ds::current_player, 1), dg_set_word(ds::estate_wealth_level, 1);
    dg_set_word(ds::room_stack_depth, 1), dg_set_word(ds::room_stack.at(1), uint16_t(c.under));
    // Fixed answers keep a scene with random parts the same in every run, as the golden pictures
    // need.
    randoms = {3, 3, 3};
    dg_set_word(ds::anim_step, uint16_t(c.step));
    step();
    // Only the top 120 lines hold the room. Each scene adds a strip of that height, 480 lines at
    // four times the size, and the strips are stacked into one picture.
    const std::vector<uint8_t> part = display_rgb(0, 120), part4 = display_4x_rgb(0, 120);
    rgb.insert(rgb.end(), part.begin(), part.end());
    rgb4.insert(rgb4.end(), part4.begin(), part4.end());
    TearDown();
  }
  SetUp();
  expect_golden(rgb, 320, 120 * 8, "screens_room_scenes.png");
  expect_golden(rgb4, 1280, 480 * 8, "screens_room_scenes_4x.png");
}

// 2,000 frames in each room with a scene: the arrow wandering over the room and the panel, the
// hotspot answer following it, the tick advancing, the tooltip, the scene and the TV family each
// frame (switched off and on again in every room). Twice from the same state: the same state hash
// and display.
uint16_t hot = 0;
// The answer comes from a global because the stub takes a plain function pointer, which cannot
// capture the loop's current value.
void hotspot_standin() {
  stub_run<"w", 16>(+[](uint16_t) -> uint16_t { return hot; });
}
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return 5; });
}
void programme_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return 777; });
}
void band_to_standin() {
  stub_run<"wwwwwl", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t) {});
}

// Draws that go round 1..n, so that a scene drawing until it differs from its last draw ends.
uint16_t draws = 0;
void random_round_standin() {
  // With n at 7 the answers run from 1 to 7 and then start again at 1. An n of 0 is answered with
  // 0, which also avoids a division by zero.
  stub_run<"ww", 16>(+[](uint16_t n, uint16_t) -> uint16_t { return n ? uint16_t(1 + draws++ % n) : 0; });
}

struct AnimRun : Anim {
  int shown = 0;  // frames with a tooltip up
  // Runs all the scenes from a rebuilt start state and returns one hash over the display after
  // each room and the final machine state. Everything the frames depend on has to be reset here,
  // or the second run would differ.
  uint64_t run() {
    shown = 0;
    TearDown();
    SetUp();
    cardfix::plant_card_standins();
    draws = 0;
    // This has to come after SetUp, which plants the list version. With its list empty that one
    // answers 1 every time, and the newsroom would draw picture 0 for ever when 0 is already up.
    plant_standin(rt::random_n.seg, rt::random_n.off, random_round_standin);
    native_plant(rt::ui_hotspot_at_cursor.seg, rt::ui_hotspot_at_cursor.off, hotspot_standin, 1);
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::sched_program_at.seg, rt::sched_program_at.off, programme_standin, 1);
    native_plant(rt::door_board_pos.seg, rt::door_board_pos.off, board_pos_standin, 1);
    native_plant(rt::rudar_daily_update.seg, rt::rudar_daily_update.off, clock_hour_standin, 1);  // rudar's daily answer: any fixed word
    native_plant(rt::money_available.seg, rt::money_available.off, +[] { stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return 1234567; }); }, 1);
    plant_standin(rt::ui_band_to.seg, rt::ui_band_to.off, band_to_standin);
    dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::day_end_active, 0), dg_set_word(ds::game_day, 7);
    dg_set_word(ds::anim_rate, 2);  // the start state's rate: the dealer's walk waits 50 / rate ticks a step
    dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_room, 0xFFFF), dg_set_word(ds::tooltip_refresh, 0);
    // The TV family: three members seated in the room painted from the panel's bank, switched on.
    dg_set_far(ds::tv_family_room, bitmap_alloc2(104, 58));
    dg_set_far(ds::panel_bank, heap_bank(11, 1, 6, 0xB0));
    for (int v = 0; v < 5; ++v) {
      const uint16_t r = ds::tvfam_member.at(v);
      dg_set_far(r, heap_bank(20, 1, 6, uint8_t(0x20 + 0x10 * v)));
      for (int f = 4; f < 16; f += 2) dg_set_word(uint16_t(r + f), 0);
    }
    static constexpr uint8_t kChild[17] = {3, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 5, 4, 3};
    // The steps are stored from index 1, while the array counts from 0.
    for (int i = 1; i <= 17; ++i) dg_set_byte(ds::tv_child_steps.at(i), kChild[i - 1]);
    const auto seat = [](int v, int x, int pose, int state) {
      const uint16_t r = ds::tvfam_member.at(v);
      dg_set_word(uint16_t(r + 4), uint16_t(x)), dg_set_word(uint16_t(r + 6), uint16_t(pose)), dg_set_word(uint16_t(r + 8), uint16_t(state));
    };
    seat(1, 6, 4, 1), seat(0, 34, 4, 1), seat(4, 60, 12, 2);
    // The room is painted first and the viewers over it; in the other order the room would cover
    // them.
    tvfam_draw_room(), tvfam_draw_viewer1(), tvfam_draw_viewer0(), tvfam_draw_viewer4();
    dg_set_word(ds::tv_switch_state, 2), dg_set_word(ds::tv_switch_step, 7), dg_set_word(ds::tvfam_hold, 0);
    static constexpr uint16_t kHotspots[] = {0, 15, 16, 32, 33, 41, 60, 64, 74, 2};
    // One hash runs on through all the rooms, so a difference in an early room also changes the
    // final value.
    uint64_t h = zorbel::kStateHashStart;
    for (const SceneRoom& c : scenes) {
      scene(c.room, c.mode, c.saved, c.work, c.sprites, c.w, c.h);
      dg_set_word(ds::room_owner, 1), dg_set_word(ds::current_player, 1), dg_set_word(ds::estate_wealth_level, 1);
      dg_set_word(ds::room_stack_depth, 1), dg_set_word(ds::room_stack.at(1), uint16_t(c.under));
      dg_set_word(ds::anim_step, uint16_t(c.step));
      for (int i = 0; i < 2000; ++i) {
        // The arrow rests for four frames at each place before it moves. The remainders keep x
        // between 4 and 313 and y between 2 and 196, inside the 320 by 200 display. Frame 4, for
        // example, puts it at (33, 19).
        const int x = 4 + (i / 4 * 29) % 310, y = 2 + (i / 4 * 17) % 195;
        dg_set_word(ds::cursor_x, uint16_t(x)), dg_set_word(ds::cursor_y, uint16_t(y));
        // The answer depends only on the arrow's cell of 32 by 24 pixels, so the same place gives
        // the same hotspot. At (33, 19) the index is 1 + 0, which gives hotspot 15.
        hot = kHotspots[(x / 32 + y / 24) % std::size(kHotspots)];
        dg_set_word(ds::timer_ticks, uint16_t(dg_word(ds::timer_ticks) + 1));
        tooltip_update();
        step();
        // The switch is turned off at frame 700 and on again at 1400, which leaves 600 frames for
        // the family to be back before the room ends.
        if (i == 700) dg_set_word(ds::tv_switch_state, 1), dg_set_word(ds::tv_switch_step, 0);
        if (i == 1400) dg_set_word(ds::tv_switch_state, 2), dg_set_word(ds::tv_switch_step, 7);
        tvfam_tick();
        shown += dg_word(ds::tooltip_visible) != 0;
      }
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const uint8_t px = display(x, y);
          h = zorbel::state_hash_update(h, &px, 1);
        }
    }
    state_export();  // the data segment lives in host memory: the hash reads the emulated copy
    // The display alone would miss a difference in data not yet drawn, so the state is hashed into
    // the result as well.
    const uint64_t state = state_hash(0);
    return zorbel::state_hash_update(h, reinterpret_cast<const unsigned char*>(&state), sizeof state);
  }
};

TEST_F(AnimRun, TwoThousandFramesTwiceGiveTheSameState) {
  const uint64_t first = run();
  const int tips = shown;
  // The run has 16,000 frames. This lower bound guards against a run in which tooltips hardly
  // appear and the comparison would prove little about them.
  EXPECT_GT(tips, 1000) << "the arrow found tooltips";
  EXPECT_EQ(dg_s16(ds::tv_switch_state), 3) << "the TV family switched on again";
  EXPECT_NE(display(208 + 85, 127 + 4), backdrop(208 + 85, 127 + 4)) << "and on the display";
  // The second run starts after the first has changed everything, so state that survives the reset
  // shows up as a different hash.
  EXPECT_EQ(run(), first);
  EXPECT_EQ(shown, tips);
}

}  // namespace
