// The game frame and the present over recording stand-ins at every routine they call: the world's
// order by room, throttle and flags, the falling-blocks cadence, the cursor's and the dragged
// item's copies and clamps, and the present's copy to the emulated screen.
#include <cstring>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/far.h"
#include "core/ds_map.h"
#include "recorder.h"
#include "res_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using Names = std::vector<std::string>;

// These routines are replaced by recorders when they are reached through their game addresses.
// present_frame is in the table, so game_frame's call to it is only recorded, while the present
// tests call the C++ function directly and run the real one.
constexpr rec::Routine kFrameRoutines[] = {
    {"input_poll", rt::input_poll.seg, rt::input_poll.off},     {"mouse_ease_step", rt::mouse_ease_step.seg, rt::mouse_ease_step.off},  {"bitmap_copy", rt::bitmap_copy.seg, rt::bitmap_copy.off},
    {"blit_opaque_rect", rt::blit_opaque_rect.seg, rt::blit_opaque_rect.off}, {"blit_transparent", rt::blit_transparent.seg, rt::blit_transparent.off}, {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off},
    {"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off},    {"bitmap_put_screen", rt::bitmap_put_screen.seg, rt::bitmap_put_screen.off}, {"clip_reset", rt::clip_reset.seg, rt::clip_reset.off},
    {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},    {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},      {"room_anim_update", rt::room_anim_update.seg, rt::room_anim_update.off},
    {"tvfam_tick", rt::tvfam_tick.seg, rt::tvfam_tick.off},     {"bld_update_frame", rt::bld_update_frame.seg, rt::bld_update_frame.off}, {"tooltip_update", rt::tooltip_update.seg, rt::tooltip_update.off},
    {"npc_event_update", rt::npc_event_update.seg, rt::npc_event_update.off}, {"tetris_draw", rt::tetris_draw.seg, rt::tetris_draw.off},    {"ai_tick", rt::ai_tick.seg, rt::ai_tick.off},
    {"timer_read", rt::timer_read.seg, rt::timer_read.off},     {"quaddle_step", rt::quaddle_step.seg, rt::quaddle_step.off},     {"game_time_tick", rt::game_time_tick.seg, rt::game_time_tick.off},
    {"present_frame", rt::present_frame.seg, rt::present_frame.off},
};

struct GameFrame : GameRes {
  rec::Recorder r;
  uint16_t now = 0;  // what timer_read answers
  uint32_t buf_new = 0, buf_old = 0, buf_work = 0, sprite = 0, screen = 0;

  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    r.install(kFrameRoutines);
    // The answer is read from the member at call time, so a test moves the clock by assigning now
    // before the next frame.
    r.act["timer_read"] = [this](const rec::Call&) { return uint32_t(now); };
    // The eased step moves the whole distance at once.
    r.act["mouse_ease_step"] = [](const rec::Call& c) {
      // Words 0 and 1 are the far pointer to the motion still to go, words 2 and 3 the one to the
      // position, offset first. Adding in 16 bits also serves negative motion, as -80 is stored as
      // its two's complement. The rest is set to 0, so one step finishes the movement.
      const uint16_t rest = host_read16(c.w[1], c.w[0]), p = host_read16(c.w[3], c.w[2]);
      host_write16(c.w[3], c.w[2], uint16_t(p + rest));
      host_write16(c.w[1], c.w[0], 0);
      return 0u;
    };
    seats_humans = 0;
    dg_set_word(ds::screen_segment, 0xA000);
    std::memset(M + 0xA0000, 0, 320 * 200);
    // The arrow is 16 x 10, but its buffers start on an 8-pixel cell, so it may sit up to 7 pixels
    // in: 7 + 16 = 23 still fits the width of 24.
    buf_new = bitmap_alloc(24, 11), buf_old = bitmap_alloc(24, 11), buf_work = bitmap_alloc(24, 11);
    sprite = bitmap_alloc(16, 10);
    dg_set_far(ds::cursor_buf_new, buf_new), dg_set_far(ds::cursor_buf_old, buf_old);
    dg_set_far(ds::cursor_buf_work, buf_work), dg_set_far(ds::cursor_sprites.at(1), sprite);
    dg_set_word(ds::cursor_mode, 1);
    // The drawn and the wanted position start equal, so a test that sets no motion starts with a
    // cursor that has nowhere to go.
    dg_set_word(ds::cursor_drawn_x, 100), dg_set_word(ds::cursor_drawn_y, 50);
    dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 50);
    dg_set_word(ds::mouse_bounds.at(0), 0), dg_set_word(ds::mouse_bounds.at(1), 0);
    dg_set_word(ds::mouse_bounds.at(2), 319), dg_set_word(ds::mouse_bounds.at(3), 199);
    dg_set_word(ds::anim_rate, 12);  // a world update every 50 / 12 = 4 ticks
    dg_set_word(ds::frame_stamp, 100);
    dg_set_word(ds::own_figure, 0);
    // Figure 0 is the player's own. It stands on floor 1 with door 2 as its target, and the byte
    // set below gives that door room 3. This is where the result 3 comes from in the rows where
    // the figure stands still and the frame is due.
    fig(offsetof(ds::figure_rec, floor), 1), fig(offsetof(ds::figure_rec, target_door), 2);
    dg_set_byte(uint16_t(ds::floors.at(1) + offsetof(ds::floor_rec, room) + 2), 3);
  }
  void TearDown() override {
    native_unplant_all();
    GameRes::TearDown();
  }
  static void fig(size_t field, int v) { dg_set_word(uint16_t(ds::figures.at(0) + field), uint16_t(v)); }
  // The calls of one frame other than the cursor's drawing.
  Names world_calls() const {
    Names v;
    for (const rec::Call& c : r.calls)
      if (c.name != "mouse_ease_step" && c.name != "bitmap_copy" && c.name != "blit_opaque_rect" &&
          c.name != "blit_transparent" && c.name != "draw_sprite_to")
        v.push_back(c.name);
    return v;
  }
};

// One row is one frame: the inputs written before it, the exact calls expected and game_frame's
// return value. Room 0 is the building, 5 an ordinary room and -5 the pause.
struct WorldCase {
  const char* what;
  int16_t room;
  uint16_t now;
  int day_end, npc, walking, clock_paused, entering;
  Names calls;
  uint16_t result;
};

TEST_F(GameFrame, TheWorldRunsByRoomThrottleAndFlags) {
  // A due frame reads the timer twice and one that is not due reads it once. The building presents
  // itself inside the frame, before tvfam_tick; a room has its animation and tooltip instead and
  // no present here.
  const Names due_bld = {"input_poll", "ai_tick", "timer_read", "timer_read", "bld_update_frame", "present_frame",
                         "tvfam_tick", "game_time_tick"};
  const Names due_room = {"input_poll",       "ai_tick",    "timer_read",     "timer_read",    "bld_update_frame",
                          "room_anim_update", "tvfam_tick", "tooltip_update", "game_time_tick"};
  const WorldCase cases[] = {
      {"building, due, standing at the boss's door", 0, 104, 0, 0, 0, 0, 0, due_bld, 3},
      {"building, due, walking", 0, 104, 0, 0, 1, 0, 0, due_bld, 0},
      {"building, not due", 0, 103, 0, 0, 0, 0, 0, {"input_poll", "ai_tick", "timer_read", "game_time_tick"}, 0},
      {"room, due", 5, 104, 0, 0, 0, 0, 0, due_room, 0},
      {"room, not due: the tooltip still", 5, 103, 0, 0, 0, 0, 0,
       {"input_poll", "ai_tick", "timer_read", "tooltip_update", "game_time_tick"}, 0},
      {"the timer wrapped below the stamp", 5, 2, 0, 0, 0, 0, 0,
       {"input_poll", "ai_tick", "timer_read", "tooltip_update", "game_time_tick"}, 0},
      {"pause", -5, 104, 0, 0, 0, 0, 0, {"input_poll"}, 0},
      {"day end: neither computer players nor clock", 0, 104, 1, 0, 0, 0, 0,
       {"input_poll", "timer_read", "timer_read", "bld_update_frame", "present_frame", "tvfam_tick"}, 3},
      {"the day's event", 5, 104, 0, 1, 0, 0, 0,
       {"input_poll", "ai_tick", "timer_read", "timer_read", "npc_event_update", "bld_update_frame",
        "room_anim_update", "tvfam_tick", "tooltip_update", "game_time_tick"},
       0},
      {"clock paused", 0, 103, 0, 0, 0, 1, 0, {"input_poll", "ai_tick", "timer_read"}, 0},
      {"building rebuilt", 0, 103, 0, 0, 0, 0, 1, {"input_poll", "ai_tick", "timer_read"}, 0},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.what);
    r.calls.clear();
    // Every input of the row is written again, including zeros, because the fixture lives through
    // the whole loop. The stamp must go back to 100 as well: a due frame moves it to 104, and the
    // next row at 104 would then be 0 ticks old and not due.
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::day_end_active, uint16_t(c.day_end)), dg_set_word(ds::npc_event_kind, uint16_t(c.npc));
    dg_set_word(ds::clock_paused, uint16_t(c.clock_paused)), dg_set_word(ds::bld_entering, uint16_t(c.entering)), dg_set_word(ds::frame_stamp, 100);
    fig(offsetof(ds::figure_rec, walking), c.walking);
    now = c.now;
    dg_set_word(ds::mouse_buttons, 2);
    r.act["input_poll"] = [](const rec::Call&) { return 2u; };
    EXPECT_EQ(game_frame(), c.result);
    EXPECT_EQ(world_calls(), c.calls);
    EXPECT_EQ(dg_word(ds::frame_click), 2);
    EXPECT_EQ(dg_word(ds::mouse_buttons), 0);
    // The pause row has now at 104 but its frame does not read the timer, so the formula below
    // does not fit it. For the others the stamp takes the present tick when 100 + 4 is reached and
    // otherwise stays at 100, also for the wrapped timer at 2.
    if (c.room != -5) {
      EXPECT_EQ(dg_word(ds::frame_stamp), c.now >= 104 ? c.now : 100);
    }
    // AX is checked beside the argument word because the recorder sees the registers at the call,
    // and a routine may depend on what its caller left there.
    if (const rec::Call* a = r.find("room_anim_update")) {
      EXPECT_EQ(a->w[0], 1);
      EXPECT_EQ(a->ax, 0);
    }
    if (const rec::Call* g = r.find("game_time_tick")) {
      EXPECT_EQ(g->w[0], 0);
      EXPECT_EQ(g->ax, 0);
    }
  }
}

TEST_F(GameFrame, TheBuildingPresentsItsViewBandUnlessTheUpdateAskedForTheWholeScreen) {
  now = 104;
  uint16_t seen = 0;
  r.act["present_frame"] = [&seen](const rec::Call&) { return uint32_t(seen = dg_word(ds::present_view_only)); };
  game_frame();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(dg_word(ds::present_view_only), 0);
  r.act["bld_update_frame"] = [](const rec::Call&) { return dg_set_word(ds::present_view_only, 9999), 0u; };
  // The first frame left the stamp at 104 while now is still 104. Without this reset the second
  // frame would not be due and seen would keep its old 1.
  dg_set_word(ds::frame_stamp, 100);
  game_frame();
  EXPECT_EQ(seen, 9999);
}

TEST_F(GameFrame, QuaddleFallsEveryIntervalOrAtOnceWhenDropped) {
  // Room 1 in mode 2 is the falling-blocks game. With an interval of 3, command 0 calls
  // quaddle_step on frames 3 and 6 alone, command 5 calls it with 1 on every frame, and command 3
  // calls it on every frame but with 1 only on frames 3 and 6.
  dg_set_word(ds::current_room, 1), dg_set_word(ds::room_mode, 2), dg_set_word(ds::quaddle_interval, 3);
  struct Case {
    uint16_t cmd;
    std::vector<uint16_t> steps;  // quaddle_step's word over six throttled frames
  } cases[] = {
      {0, {1, 1}},
      {5, {1, 1, 1, 1, 1, 1}},
      {3, {0, 0, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    r.calls.clear();
    // The frame counter restarts so that each case counts its interval from the same point. The
    // stamp restarts too: the case before ended at 250, and the first tick of the next, 200, would
    // lie below it and not be due.
    dg_set_word(ds::quaddle_frames, 0), dg_set_word(ds::quaddle_cmd, uint16_t(c.cmd)), dg_set_word(ds::quaddle_state, 40), dg_set_word(ds::frame_stamp, 100);
    for (int i = 0; i < 6; ++i) {
      // Ten ticks between frames are more than the 4 of the throttle, so all six frames are due
      // and the cadence seen comes from quaddle_interval alone.
      now = uint16_t(200 + 10 * i);
      game_frame();
    }
    std::vector<uint16_t> steps;
    for (const rec::Call& k : r.calls)
      if (k.name == "quaddle_step") steps.push_back(k.w[0]);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(dg_s16(ds::quaddle_state), 42);  // counts up to 42 and stays
    const rec::Call* t = r.find("tetris_draw");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->w[0], 2);
    EXPECT_EQ(t->ax, 0);
  }
  // A room change since (0x7A18 set) stops the game's steps.
  r.calls.clear();
  // Command 3 is still set from the last case and would call quaddle_step on every due frame. At
  // 400 the stamp of 250 is long past, so the missing call can only come from this word and not
  // from the throttle.
  dg_set_word(ds::room_change_word, 1);
  now = 400;
  game_frame();
  EXPECT_EQ(r.find("quaddle_step"), nullptr);
}

TEST_F(GameFrame, TheArrowMovesWithTheOverlapCopiedOrWithoutIt) {
  dg_set_word(ds::cursor_show_count, 1);
  // In the pause the frame polls input and moves the cursor but runs no world, so the recorded
  // calls are nearly all the cursor's own.
  dg_set_word(ds::current_room, uint16_t(-5));
  const auto far_words = [](const rec::Call& c, int k) { return far_make(c.w[k + 1], c.w[k]); };
  // Overlapping: one cell right, three rows down.
  dg_set_word(ds::mouse_motion.at(0), 8), dg_set_word(ds::mouse_motion.at(1), 3);
  game_frame();
  EXPECT_EQ(dg_s16(ds::cursor_x), 108);
  EXPECT_EQ(dg_s16(ds::cursor_y), 53);
  EXPECT_EQ(dg_s16(ds::cursor_drawn_x), 108);
  EXPECT_EQ(dg_s16(ds::cursor_drawn_y), 53);
  // The argument order is source, destination, destination x and y, source x and y, width and
  // height. Moving by (8, 3) leaves 24 - 8 = 16 by 11 - 3 = 8 of the old background usable, and it
  // must be taken from the buffer, as the screen there still shows the old arrow.
  const rec::Call* o = r.find("blit_opaque_rect");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(far_words(*o, 0), buf_old);
  EXPECT_EQ(far_words(*o, 2), buf_new);
  // Into the new buffer at 0,0 from the old one at (8, 3), 2 cells by 8 rows.
  EXPECT_EQ((std::vector<uint16_t>{o->w[4], o->w[5], o->w[6], o->w[7], o->w[8], o->w[9]}),
            (std::vector<uint16_t>{0, 0, 8, 3, 16, 8}));
  const rec::Call* d = r.find("draw_sprite_to");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(far_words(*d, 0), sprite);
  EXPECT_EQ(d->w[4], 4);  // 108 & 7
  EXPECT_EQ(r.find("blit_transparent"), nullptr);
  // Apart: ten cells left.
  r.calls.clear();
  // From 108 to 28 is further than the 24-pixel buffer is wide, so there is no shared background
  // to copy. The arrow is then drawn with blit_transparent at 28 & 7 = 4 in its full 16 x 10.
  dg_set_word(ds::mouse_motion.at(0), uint16_t(-80)), dg_set_word(ds::mouse_motion.at(1), 0);
  game_frame();
  EXPECT_EQ(dg_s16(ds::cursor_drawn_x), 28);
  EXPECT_EQ(r.find("blit_opaque_rect"), nullptr);
  const rec::Call* t = r.find("blit_transparent");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((std::vector<uint16_t>{t->w[4], t->w[5], t->w[8], t->w[9]}), (std::vector<uint16_t>{4, 0, 16, 10}));
  // The bounds hold the cursor.
  dg_set_word(ds::mouse_bounds.at(0), 0), dg_set_word(ds::mouse_bounds.at(1), 0);
  // 303 is 319 - 16 and 189 is 199 - 10, the room the arrow itself needs. The motion asks for 28 +
  // 500 = 528 and 53 - 500 = -447, which are held at 303 and 0; the lower bound needs a signed
  // comparison.
  dg_set_word(ds::mouse_bounds.at(2), 303), dg_set_word(ds::mouse_bounds.at(3), 189);
  dg_set_word(ds::mouse_motion.at(0), 500), dg_set_word(ds::mouse_motion.at(1), uint16_t(-500));
  game_frame();
  EXPECT_EQ(dg_s16(ds::cursor_x), 303);
  EXPECT_EQ(dg_s16(ds::cursor_y), 0);
}

TEST_F(GameFrame, TheCursorStaysWhileTheFigureIsFrozenAndNeverSpins) {
  dg_set_word(ds::current_room, uint16_t(-5)), dg_set_word(ds::cursor_show_count, 1);
  // State 69 of the player's figure freezes the cursor: the waiting motion of 30 is not applied
  // and the easing is not even called.
  fig(offsetof(ds::figure_rec, state), 69);
  dg_set_word(ds::mouse_motion.at(0), 30);
  game_frame();
  EXPECT_EQ(dg_s16(ds::cursor_x), 100);
  EXPECT_EQ(r.find("mouse_ease_step"), nullptr);
  // Nothing drawn yet and nothing that could be: one pass, then the frame goes on.
  fig(offsetof(ds::figure_rec, state), 0);
  // A drawn x of -1 stands for nothing drawn, and with a show count of 0 the arrow will not be
  // drawn either. A frame that waited for the drawn position to catch up would hang here, so
  // returning at all is the main check.
  dg_set_word(ds::cursor_show_count, 0), dg_set_word(ds::cursor_drawn_x, uint16_t(-1)), dg_set_word(ds::mouse_motion.at(0), 0);
  game_frame();
  EXPECT_EQ(dg_s16(ds::cursor_drawn_x), -1);
}

TEST_F(GameFrame, TheDraggedItemFollowsAtOnceInsideTheRoomArea) {
  const uint32_t image = bitmap_alloc(40, 20);
  dg_set_far(ds::drag_image, image);
  dg_set_word(ds::cursor_show_count, 0), dg_set_word(ds::cursor_mode, 2), dg_set_word(ds::current_room, uint16_t(-5));
  dg_set_word(ds::drag_size.at(0), 40), dg_set_word(ds::drag_size.at(1), 20);
  dg_set_word(ds::mouse_bounds.at(2), 319), dg_set_word(ds::mouse_bounds.at(3), 199);
  struct Case {
    int16_t x, y, gx, gy, want_x, want_y;
  } cases[] = {
      {100, 50, 4, 6, 96, 44}, {5, 5, 10, 10, 0, 0}, {310, 118, 0, 0, 279, 100}, {279, 100, 0, 0, 279, 100}, {280, 101, 0, 0, 279, 100},
  };
  // The item's corner is the cursor less the grab point, held within 0..279 and 0..100: 319 - 40 =
  // 279 and 120 - 20 = 100, where the room area ends at row 120. So (100, 50) grabbed at (4, 6)
  // gives (96, 44), and 280, 101 is the first point past both limits. The cursor itself keeps its
  // own place.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    r.calls.clear();
    // The cursor starts at 0, so the motion equals the wanted position, and -1 makes each case a
    // first drawing without an old place to overlap.
    dg_set_word(ds::cursor_x, 0), dg_set_word(ds::cursor_y, 0), dg_set_word(ds::cursor_drawn_x, uint16_t(-1));
    dg_set_word(ds::drag_grab.at(0), uint16_t(c.gx)), dg_set_word(ds::drag_grab.at(1), uint16_t(c.gy));
    dg_set_word(ds::mouse_motion.at(0), uint16_t(c.x)), dg_set_word(ds::mouse_motion.at(1), uint16_t(c.y));
    game_frame();
    EXPECT_EQ(r.find("mouse_ease_step"), nullptr);
    EXPECT_EQ(dg_s16(ds::cursor_x), c.x);
    EXPECT_EQ(dg_s16(ds::drag_pos_x), c.want_x);
    EXPECT_EQ(dg_s16(ds::drag_pos_y), c.want_y);
    EXPECT_EQ(dg_s16(ds::cursor_drawn_x), c.want_x);
    // Nothing drawn before: no overlap copy; the clean background kept and put back (w + 8) wide.
    ASSERT_EQ(r.find("blit_opaque_rect", 2), nullptr);
    const rec::Call* keep = r.find("blit_opaque_rect");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(far_make(keep->w[1], keep->w[0]), buf_new);
    EXPECT_EQ(keep->w[8], 48);
    EXPECT_EQ(far_make(r.find("blit_opaque_rect", 1)->w[1], r.find("blit_opaque_rect", 1)->w[0]), buf_work);
  }
  // A move of one cell overlaps: the overlap copy comes first, 6 - 1 cells by 20 - 2 rows.
  dg_set_word(ds::cursor_x, 0), dg_set_word(ds::cursor_y, 0), dg_set_word(ds::cursor_drawn_x, uint16_t(-1));
  dg_set_word(ds::drag_grab.at(0), 0), dg_set_word(ds::drag_grab.at(1), 0);
  dg_set_word(ds::mouse_motion.at(0), 100), dg_set_word(ds::mouse_motion.at(1), 50);
  // This frame puts the item at (100, 50) so that the next one has something to overlap. Its calls
  // are cleared afterwards, which makes the first copy found below the overlap copy of the second
  // frame.
  game_frame();
  r.calls.clear();
  dg_set_word(ds::mouse_motion.at(0), 8), dg_set_word(ds::mouse_motion.at(1), 2);
  game_frame();
  const rec::Call* o = r.find("blit_opaque_rect");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ((std::vector<uint16_t>{o->w[4], o->w[5], o->w[6], o->w[7], o->w[8], o->w[9]}),
            (std::vector<uint16_t>{0, 0, 8, 2, 40, 18}));
}

// The rectangle is half open: x1 and y1 are the first column and row not copied.
struct PresentCase {
  const char* what;
  uint16_t view_only, camera, shown, full;
  int x0, x1, y0, y1;  // the screen rectangle copied
};

TEST_F(GameFrame, PresentCopiesTheWholeScreenTheBandOrTheView) {
  screen = bitmap_alloc(320, 200);
  dg_set_far(ds::screen_bitmap, screen);
  const uint32_t pix = far_far(screen, 4);
  // The pattern is never 0, so a copied pixel differs from the cleared screen. 320 leaves 8 when
  // divided by 13, so each row starts 8 steps further in the cycle and a copy shifted by a row is
  // noticed too.
  for (uint32_t i = 0; i < 64000; ++i) far_set_byte(pix, uint16_t(i), uint8_t(1 + i % 13));
  dg_set_word(ds::current_room, 0), dg_set_word(ds::cursor_show_count, 0);
  const PresentCase cases[] = {
      {"whole", 0, 0, 0, 0, 0, 320, 0, 200},
      {"view only", 1, 30, 30, 0, 56, 264, 4, 113},
      {"camera moved", 1, 30, 60, 0, 0, 320, 4, 113},
      {"all asked for", 1, 30, 30, 1, 0, 320, 4, 113},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(M + 0xA0000, 0, 320 * 200);
    // The narrow view, 208 by 109 pixels, is enough only when the camera equals the one last shown
    // and no full redraw is asked for; otherwise rows 4 to 112 go out at full width. The present
    // then records the camera as shown.
    dg_set_word(ds::present_view_only, uint16_t(c.view_only)), dg_set_word(ds::bld_camera, uint16_t(c.camera));
    dg_set_word(ds::bld_camera_shown, uint16_t(c.shown)), dg_set_word(ds::bld_full_redraw, uint16_t(c.full));
    EXPECT_EQ(present_frame(), c.camera);
    EXPECT_EQ(dg_word(ds::bld_camera_shown), c.camera);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Pixels outside the rectangle must still be 0, so copying too much fails as well. In the
        // view-only case (56, 4) is pixel 1336 and holds 1 + 1336 % 13 = 11, while (55, 4) stays
        // 0.
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(M[0xA0000 + y * 320 + x], in ? 1 + (y * 320 + x) % 13 : 0) << x << "," << y;
      }
  }
}

TEST_F(GameFrame, PresentPutsTheArrowIntoThePictureOnlyWhereItIsNotHidden) {
  screen = bitmap_alloc(320, 200);
  dg_set_far(ds::screen_bitmap, screen);
  dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::cursor_x, 45), dg_set_word(ds::cursor_y, 112);
  // In a room the arrow is hidden around the copy.
  dg_set_word(ds::current_room, 5);
  present_frame();
  EXPECT_EQ(r.names(), (Names{"cursor_hide", "cursor_show"}));
  EXPECT_EQ(r.find("cursor_show")->ax, 0);
  // In the building (and in the falling-blocks game) it is drawn into the picture and taken out again.
  for (int16_t room : {0, 1}) {
    SCOPED_TRACE(room);
    r.calls.clear();
    dg_set_word(ds::current_room, uint16_t(room)), dg_set_word(ds::room_mode, 2);
    present_frame();
    // The background is taken before the arrow is drawn, and the screen gets the picture before
    // the background is touched again; any other order would leave the arrow in the picture or off
    // the screen. The cell starts at 40, which is 45 rounded down to 8.
    EXPECT_EQ(r.names(), (Names{"clip_reset", "blit_opaque_rect", "draw_sprite", "clip_reset", "bitmap_put_screen",
                                "blit_opaque_rect", "bitmap_copy"}));
    const rec::Call* grab = r.find("blit_opaque_rect");
    EXPECT_EQ((std::vector<uint16_t>{grab->w[6], grab->w[7], grab->w[8], grab->w[9]}),
              (std::vector<uint16_t>{40, 112, 24, 11}));
    const rec::Call* keep = r.find("blit_opaque_rect", 1);
    // The arrow's cell covers rows 112 to 122, and the panel starts at row 120: 120 - 112 = 8.
    EXPECT_EQ(keep->w[9], 8);  // only the rows above the panel
    EXPECT_EQ(r.find("bitmap_put_screen")->w[2], 40);
  }
  // Below the room area nothing is drawn.
  r.calls.clear();
  dg_set_word(ds::current_room, 0), dg_set_word(ds::cursor_y, 120);
  present_frame();
  EXPECT_TRUE(r.calls.empty());
}

// ---- the screen routines ----

constexpr rec::Routine kScreenRoutines[] = {
    {"clip_cursor_cell", rt::clip_cursor_cell.seg, rt::clip_cursor_cell.off}, {"clip_panel", rt::clip_panel.seg, rt::clip_panel.off},    {"blit_opaque_rect", rt::blit_opaque_rect.seg, rt::blit_opaque_rect.off},
    {"bitmap_put", rt::bitmap_put.seg, rt::bitmap_put.off},       {"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off},   {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off},
    {"col_to_px", rt::col_to_px.seg, rt::col_to_px.off},        {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},   {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
    {"text_draw_2", rt::text_draw_2.seg, rt::text_draw_2.off},      {"text_width_px", rt::text_width_px.seg, rt::text_width_px.off}, {"screen_wipe", rt::screen_wipe.seg, rt::screen_wipe.off},
    {"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off},     {"mem_free", rt::mem_free.seg, rt::mem_free.off},      {"present_frame", rt::present_frame.seg, rt::present_frame.off},
    {"rtl_key_read", rt::rtl_key_read.seg, rt::rtl_key_read.off},
};

struct ScreenRoutines : GameRes {
  rec::Recorder r;
  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    r.install(kScreenRoutines);
    // Entry n is answered as 8n - 6, a different value for each entry, so the addresses expected
    // below show which entry was asked for: entry 24 of the first bank is 0x100 + 186.
    r.act["col_to_px"] = [](const rec::Call& c) { return uint32_t(8 * c.w[0] - 6); };
  }
  void TearDown() override {
    native_unplant_all();
    GameRes::TearDown();
  }
};

TEST_F(ScreenRoutines, BandsDrawStripsOfEightRowsTheLastMovedUp) {
  dg_set_far(ds::band_end_bank, far_make(0x5000, 0x100)), dg_set_far(ds::band_tile_bank, far_make(0x5100, 0x20));
  struct Case {
    uint16_t height;
    std::vector<uint16_t> rows;
  } cases[] = {{7, {}}, {3, {}}, {8, {40}}, {12, {40, 44}}, {16, {40, 48}}, {20, {40, 48, 52}}};
  // Full strips go down in steps of 8, and a remainder is covered by one more strip that ends at
  // the band's bottom and overlaps the one above: height 20 gives 40, 48 and 40 + 20 - 8 = 52.
  // Below 8 nothing is drawn. The filter on x 18 picks the left end, which occurs once in a strip.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    r.calls.clear();
    ui_band_to(2, 40, 4, c.height, 1, 0x300, 0x6000);
    std::vector<uint16_t> rows;
    for (const rec::Call& k : r.calls)
      if (k.name == "draw_sprite_to" && k.w[4] == 18) rows.push_back(k.w[5]);
    EXPECT_EQ(rows, c.rows);
  }
  // One strip: the two ends (entries 24 and 22 of the first bank), three middle tiles (entry 15).
  r.calls.clear();
  ui_band_to(2, 40, 4, 8, 1, 0x300, 0x6000);
  ASSERT_EQ(r.names(), (Names{"col_to_px", "draw_sprite_to", "col_to_px", "draw_sprite_to", "bitmap_put", "bitmap_put",
                              "bitmap_put"}));
  EXPECT_EQ(r.calls[1].w[0], 0x100 + 8 * 24 - 6);
  EXPECT_EQ(r.calls[3].w[0], 0x100 + 8 * 22 - 6);
  EXPECT_EQ(r.calls[3].w[4], 48);  // (x + cells) * 8
  for (int i = 0; i < 3; ++i) {
    const rec::Call& p = r.calls[size_t(4 + i)];
    EXPECT_EQ((std::vector<uint16_t>{p.w[0], p.w[1], p.w[2], p.w[3], p.w[4], p.w[5]}),
              (std::vector<uint16_t>{0x20 + 8 * 15 - 6, 0x5100, 0x300, 0x6000, uint16_t(24 + 8 * i), 40}));
  }
  // ui_band draws into the screen bitmap.
  r.calls.clear();
  // ui_band takes no destination, so its far pointer has to come from this word pair, offset in
  // word 2 and segment in word 3.
  dg_set_far(ds::screen_bitmap, far_make(0x7000, 0x8));
  ui_band(2, 40, 2, 8, 0);
  EXPECT_EQ(r.find("draw_sprite_to")->w[2], 0x8);
  EXPECT_EQ(r.find("draw_sprite_to")->w[3], 0x7000);
}

TEST_F(ScreenRoutines, TextEntryTakesLettersDigitsAndBackspaceUpToItsWidth) {
  dg_set_far(ds::screen_bitmap, bitmap_alloc(320, 16));
  r.act["bitmap_alloc"] = [](const rec::Call&) { return far_make(0x7000, 0); };
  // Every character 8 pixels wide.
  r.act["text_width_px"] = [](const rec::Call& c) { return uint32_t(8 * rtl_strlen_w(c.w[0], c.w[1])); };
  const uint32_t text = far_make(0x6800, 0);
  struct Case {
    const char* what;
    std::vector<int16_t> keys;
    uint16_t cells;
    std::string text;
    uint16_t result;
  } cases[] = {
      {"a b c", {38, 39, 40, 31}, 8, "Abc", 0},
      {"three backspaces and x", {38, 39, 40, 33, 33, 33, 61, 31}, 8, "X", 0},
      {"digits, space, no key", {11, -1, 32, 19, 31}, 8, "1 9", 0},
      {"full at cells - 1", {38, 39, 40, 41, 33, 42, 31}, 4, "Abe", 0},
      {"backspace on empty", {33, 38, 31}, 8, "A", 0},
      {"escape keeps the text", {38, 39, 20}, 8, "Ab", 0xFFFF},
  };
  // Keys 38 to 61 here run from a to x, 33 is backspace, 31 Enter, 20 Esc and -1 no key. The first
  // letter turns into a capital, also after the text was emptied again. With 4 cells three letters
  // fit: d is refused, backspace takes c away and e takes its place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.calls.clear();
    for (uint16_t i = 0; i < 16; ++i) far_set_byte(text, i, 0);
    size_t next = 0;
    // Each read uses up one key, -1 included. A new case must end with 31 or 20, or the entry
    // reads past the end of its vector.
    r.act["rtl_key_read"] = [&](const rec::Call&) { return uint32_t(uint16_t(c.keys[next++])); };
    EXPECT_EQ(ui_input_text(16, 30, c.cells, text), c.result);
    EXPECT_EQ(str_at(text), c.text);
    EXPECT_EQ(next, c.keys.size());
    // One present per key before Enter or Esc; the save bitmap freed and the arrow back.
    int presents = 0;
    for (const rec::Call& k : r.calls) presents += k.name == "present_frame";
    // A read without a key presents as well: the row with -1 has five reads and four presents.
    EXPECT_EQ(presents, int(c.keys.size()) - 1);
    EXPECT_EQ(r.names().back(), "cursor_show");
    EXPECT_EQ(r.find("mem_free")->w[1], 0x7000);
  }
}

TEST_F(ScreenRoutines, PanelWipeKeepsTheArrowWhereItReachesThePanel) {
  dg_set_far(ds::panel_bitmap, far_make(0x6000, 0)), dg_set_far(ds::screen_bitmap, far_make(0x6400, 0));
  for (int16_t y : {100, 112, 150}) {
    SCOPED_TRACE(y);
    r.calls.clear();
    dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::cursor_x, 45), dg_set_word(ds::cursor_y, uint16_t(y));
    panel_show_wipe();
    const rec::Call* w = r.find("screen_wipe");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((std::vector<uint16_t>{w->w[1], w->w[2], w->w[3], w->w[4], w->w[5], w->w[6], w->w[7]}),
              (std::vector<uint16_t>{0x6000, 0, 120, 320, 80, 0, 1}));
    // At 100 the arrow's 11 rows end at row 110, above the panel's first row 120, so the wipe runs
    // alone. The two other positions reach into the panel.
    if (y < 110) {
      EXPECT_EQ(r.names(), Names{"screen_wipe"});
      continue;
    }
    // The arrow is drawn before the wipe, so it comes in together with the panel instead of
    // vanishing under it. The calls after the wipe show that cleaning up waits until the wipe is
    // over.
    EXPECT_EQ(r.names(), (Names{"clip_cursor_cell", "blit_opaque_rect", "clip_panel", "draw_sprite", "screen_wipe",
                                "clip_panel", "bitmap_put", "clip_cursor_cell", "blit_opaque_rect"}));
    const rec::Call* back = r.find("blit_opaque_rect", 1);
    const uint16_t m = y < 120 ? uint16_t(120 - y) : 11;
    EXPECT_EQ((std::vector<uint16_t>{back->w[5], back->w[7], back->w[9]}),
              (std::vector<uint16_t>{m, uint16_t(y - m - 120), m}));
  }
}

}  // namespace
