// The room stack, leaving rooms, the day start's walk, the keyboard shortcuts and the language
// prompt over recording stand-ins at every routine they call.
#include <cstring>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/far.h"
#include "core/ds_map.h"
#include "recorder.h"
#include "res_fixture.h"

namespace {

using Names = std::vector<std::string>;


struct Rooms : GameRes {
  rec::Recorder r;
  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    r.install(standins_room_routines());
    // The clock's resume is the last call of both room_enter and room_return, so 0x77 coming back
    // shows that they pass on the last call's result.
    r.act["game_clock_resume"] = [](const rec::Call&) { return 0x77u; };
    // These are plain globals, not words in the game's data segment, so they are cleared before
    // and after each test to keep one test's seats or speed out of the next.
    seats_humans = 0, fast_rooms = 0, difftest_on = 0;
  }
  void TearDown() override {
    native_unplant_all();
    seats_humans = 0, fast_rooms = 0, difftest_on = 0;
    GameRes::TearDown();
  }
  // A game whose language prompt (resource 41) is the given bytes.
  void start_with_prompt(const kit::Bytes& prompt) {
    kit::TestGame g = kit::build_test_game();
    g.source1.set(41, prompt);
    start(g);
    R.DS = DGROUP_SEG;
    r.install(standins_room_routines());
  }
  // The address is worked out from own_figure at every call, so a test that changes own_figure
  // gets the new figure's field from then on.
  static uint16_t own_fig(size_t field) { return uint16_t(ds::figures.at(dg_word(ds::own_figure)) + field); }
  // Depth 1 with the room below and the room shown.
  static void stack(int16_t below, int16_t shown) {
    // The shown room is not on the stack itself; slot 1 holds the one to go back to. Negative
    // rooms are stored as 16-bit words, so -3 lies there as 0xFFFD and has to be read back with
    // dg_s16.
    dg_set_word(ds::room_stack_depth, 1);
    dg_set_word(ds::room_stack.at(1), uint16_t(below));
    dg_set_word(ds::current_room, uint16_t(shown));
  }
};

// One room_enter call with the exact order of calls it must make. The delay is the second argument
// expected at screen_transition and goes unchecked where the list has no transition.
struct EnterCase {
  int16_t room;
  int seats, fast, difftest;
  Names calls;
  uint16_t delay;
};

TEST_F(Rooms, EnterPushesTheRoomAndLoadsOnlyRealRooms) {
  // The old music and assets go before the new ones come, and the transition runs only once the
  // new room is loaded. The clock's pause and the hidden cursor enclose all of it.
  const Names plain = {"game_clock_pause", "cursor_hide", "rtl_snd_room_music_stop", "room_free_assets",
                       "snd_room_music_start", "room_load_assets", "screen_transition", "cursor_show",
                       "game_clock_resume"};
  // The four rows for room 5 settle the delay: it is 1 by default, 0 with a human seat or with
  // fast rooms, and 1 again when difftest_on is set beside fast rooms. Room 8 loads its assets
  // before its music starts, 63 has no transition, and 61 reads the clock after its transition.
  // Rooms at 0 or below touch neither music nor assets.
  const EnterCase cases[] = {
      {5, 0, 0, 0, plain, 1},
      {5, 1, 0, 0, plain, 0},
      {5, 0, 1, 0, plain, 0},
      {5, 0, 1, 1, plain, 1},
      {8, 0, 0, 0,
       {"game_clock_pause", "cursor_hide", "rtl_snd_room_music_stop", "room_free_assets", "room_load_assets",
        "snd_room_music_start", "screen_transition", "cursor_show", "game_clock_resume"},
       1},
      {63, 0, 0, 0,
       {"game_clock_pause", "cursor_hide", "rtl_snd_room_music_stop", "room_free_assets", "snd_room_music_start",
        "room_load_assets", "cursor_show", "game_clock_resume"},
       0},
      {61, 0, 0, 0,
       {"game_clock_pause", "cursor_hide", "rtl_snd_room_music_stop", "room_free_assets", "snd_room_music_start",
        "room_load_assets", "screen_transition", "game_clock_get", "cursor_show", "game_clock_resume"},
       1},
      {-3, 0, 0, 0, {"game_clock_pause", "cursor_hide", "cursor_show", "game_clock_resume"}, 0},
      {0, 0, 0, 0, {"game_clock_pause", "cursor_hide", "cursor_show", "game_clock_resume"}, 0},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " seats " + std::to_string(c.seats) + " fast " + std::to_string(c.fast));
    r.calls.clear();
    seats_humans = c.seats, fast_rooms = c.fast, difftest_on = c.difftest;
    stack(9, 4);
    // Both words start at 0, so the rows for rooms 0 and -3 can show that room_enter leaves them
    // alone.
    dg_set_word(ds::status_window_dirty, 0);
    dg_set_word(ds::room_owner, 0);
    // The own figure targets door 3 of floor 8, owned by station 2.
    dg_set_word(own_fig(offsetof(ds::figure_rec, floor)), 8);
    dg_set_word(own_fig(offsetof(ds::figure_rec, target_door)), 3);
    // The owner bytes of a floor are indexed by door, so door 3 of floor 8 is the byte at owner +
    // 3. The 2 put there must turn up in room_owner and as the second argument of the music start.
    dg_set_byte(uint16_t(ds::floors.at(8) + offsetof(ds::floor_rec, owner) + 3), 2);
    EXPECT_EQ(room_enter(uint16_t(c.room)), 0x77);
    EXPECT_EQ(r.names(), c.calls);
    EXPECT_EQ(dg_word(ds::room_stack_depth), 2);
    // The room being left is pushed: depth goes from 1 to 2 and slot 2 gets room 4, above the 9 in
    // slot 1.
    EXPECT_EQ(dg_word(ds::room_stack.at(2)), 4);
    EXPECT_EQ(dg_s16(ds::current_room), c.room);
    EXPECT_EQ(dg_word(ds::room_owner), c.room > 0 ? 2 : 0);
    EXPECT_EQ(dg_word(ds::status_window_dirty), c.room > 0 ? 1 : 0);
    EXPECT_EQ(seat_room_depth[0], 0);
    if (const rec::Call* m = r.find("snd_room_music_start")) {
      EXPECT_EQ(m->w[0], uint16_t(c.room));
      EXPECT_EQ(m->w[1], 2);
    }
    if (const rec::Call* t = r.find("screen_transition")) {
      // The third argument, 4, is the kind that makes screen_transition wipe. The fourth travels
      // in ax.
      EXPECT_EQ((std::vector<uint16_t>{t->w[0], t->w[1], t->w[2], t->ax}), (std::vector<uint16_t>{2, c.delay, 4, 2}));
    }
    if (const rec::Call* g = r.find("game_clock_get")) {
      // The clock's time goes to a far pointer, passed as offset first and segment second.
      EXPECT_EQ(g->w[0], ds::roomboard_entry_time.off);
      EXPECT_EQ(g->w[1], DGROUP_SEG);
    }
  }
}

TEST_F(Rooms, EnterBeyondElevenRoomsEndsTheRun) {
  // Depth 11 is the full stack, so one more entry must end the process with code 1 and name the
  // room. EXPECT_EXIT runs the call in a child process, which lets the remaining tests go on.
  dg_set_word(ds::room_stack_depth, 11);
  EXPECT_EXIT(room_enter(5), testing::ExitedWithCode(1), "\\[rooms\\] room stack full entering room 5");
}

TEST_F(Rooms, ReturnReloadsRoomsPresentsBoxesAndRebuildsTheBuilding) {
  struct Case {
    int16_t from, to;
    Names calls;
  };
  // From 5 to 8 the room is loaded afresh, and here the music starts before the assets even for
  // room 8, unlike on entering it. Under the box -3 room 5 is still loaded, so presenting the
  // frame is enough. Going back to 0 allocates the building's bitmaps and unpacks its pictures
  // with the clock stopped.
  const Case cases[] = {
      {5, 8,
       {"game_clock_pause", "cursor_hide", "room_anim_update", "rtl_snd_room_music_stop", "room_free_assets",
        "snd_room_music_start", "room_load_assets", "screen_transition", "cursor_show", "game_clock_resume"}},
      {-3, 5, {"game_clock_pause", "cursor_hide", "present_frame", "cursor_show", "game_clock_resume"}},
      {0, 0, {"game_clock_pause", "cursor_hide", "cursor_show", "game_clock_resume"}},
      {5, 0,
       {"game_clock_pause", "cursor_hide", "room_anim_update", "rtl_snd_room_music_stop", "room_free_assets",
        "snd_room_music_start", "room_load_assets", "game_clock_stop", "bitmap_alloc", "bitmap_alloc",
        "res_cache_unpack", "clock_hour", "res_cache_unpack", "game_clock_start", "bld_render_floors",
        "bld_update_frame", "screen_transition", "game_frame", "cursor_show", "game_clock_resume"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    r.calls.clear();
    stack(c.to, c.from);
    uint16_t entering_in_frame = 0;
    // bld_entering is set only while the building's first frame runs and is 0 again when
    // room_return is done, so it has to be sampled inside the frame.
    r.act["game_frame"] = [&](const rec::Call&) { return entering_in_frame = dg_word(ds::bld_entering), 0u; };
    r.act["clock_hour"] = [](const rec::Call&) { return 4u; };
    r.act["bitmap_alloc"] = [](const rec::Call& k) { return uint32_t(k.w[0]) << 16 | k.w[1]; };
    // The first argument comes back in the low word, so 0x50002 and 0x50001 show which picture
    // ended up in which pointer.
    r.act["res_cache_unpack"] = [](const rec::Call& k) { return 0x50000u | k.w[0]; };
    EXPECT_EQ(room_return(), 0x77);
    EXPECT_EQ(r.names(), c.calls);
    EXPECT_EQ(dg_s16(ds::current_room), c.to);
    EXPECT_EQ(dg_word(ds::room_stack_depth), 0);
    if (c.from > 0 && c.to == 0) {
      EXPECT_EQ(entering_in_frame, 1);
      EXPECT_EQ(dg_word(ds::bld_entering), 0);
      EXPECT_EQ(dg_far(ds::status_window_bitmap), (136u << 16) | 56);
      EXPECT_EQ(dg_far(ds::view_bitmap), (208u << 16) | 150);
      EXPECT_EQ(dg_far(ds::bld_pictures_2), 0x50002u);
      EXPECT_EQ(dg_far(ds::bld_pictures), 0x50001u);  // night from 21:00
      EXPECT_EQ(r.find("res_cache_unpack", 1)->w[1], 0);
      EXPECT_EQ(r.find("screen_transition")->ax, 0);
    }
  }
}

TEST_F(Rooms, TransitionWipesTheRoomAreaOnlyForKindFour) {
  // The two halves differ so that a swap of offset and segment would show in the wipe's arguments.
  dg_set_far(ds::screen_bitmap, 0x12345678u);
  // For kind 3 there is no wipe and the fourth argument comes back unchanged.
  EXPECT_EQ(screen_transition(1, 2, 3, 0x99), 0x99);
  EXPECT_EQ(r.names(), (Names{"clip_reset"}));
  r.calls.clear();
  r.act["screen_wipe"] = [](const rec::Call&) { return 5u; };
  // For kind 4 the result is that of screen_wipe, 5, and no longer the 0x99 passed in.
  EXPECT_EQ(screen_transition(1, 2, 4, 0x99), 5);
  EXPECT_EQ(r.names(), (Names{"clip_reset", "clip_reset", "screen_wipe"}));
  const rec::Call& wipe = r.calls.back();
  // The order is the bitmap's offset and segment, the corner 0, 0, the size 320 by 120, then the
  // transition's own first two arguments.
  EXPECT_EQ((std::vector<uint16_t>(wipe.w, wipe.w + 8)), (std::vector<uint16_t>{0x5678, 0x1234, 0, 0, 320, 120, 1, 2}));
}

// ---- leaving a room ----

struct EscapeRow {
  int16_t room;
  uint16_t mode;
  Names calls;
  int mode_after;  // -1: what the routine called leaves
};

// With room_mode not 0, an escape closes only what is open in the room; current_room must stay the
// same in every row.
TEST_F(Rooms, EscapeClosesTheSubStateOfEveryRowAndStays) {
  // Most sub-states fall back to mode 0, but nested ones go back a single level: 2/2 to 1, 5/4 to
  // 3, 31/2 to 1, and 58/3 and 58/4 to 2. A pair without a row keeps its mode and calls nothing.
  const EscapeRow rows[] = {
      {1, 1, {"present_frame"}, 0},
      {1, 2, {"tetris_draw"}, 0},
      {2, 1, {"ui_draw_news_slots", "ui_draw_news_inbox", "ui_draw_news_agencies", "present_frame"}, 0},
      {2, 2, {"ui_drag_end"}, 1},
      {3, 1, {"room_boss_click"}, -1},
      {4, 1, {"ui_genre_count_popup"}, 0},
      {4, 2, {"ui_series_info"}, 0},
      {4, 3, {"library_film_to_shelf"}, -1},
      {4, 4, {"library_film_to_bag"}, -1},
      {5, 1, {"script_to_bag_from_studio"}, 0},
      {5, 2, {"studio_insert_script"}, 0},
      {5, 3, {"ui_studio_menu"}, 0},
      {5, 4, {"ui_box"}, 3},
      {8, 1, {"filmagency_return_film"}, -1},
      {8, 4, {"ui_draw_auction_board", "ui_draw_bag", "present_frame", "cursor_shape_push", "snd_room_music_start",
              "cursor_shape_push"}, 0},
      {8, 5, {"filmagency_film_to_bag"}, -1},
      {9, 1, {"script_return_to_agency"}, -1},
      {9, 2, {"script_to_bag"}, -1},
      {9, 4, {"porter_say", "present_frame"}, 0},
      {11, 1, {"ad_return_offer"}, -1},
      {11, 2, {"ad_take_contract"}, -1},
      {12, 1, {"ui_supermarket_menu"}, 0},
      {12, 3, {"ui_gift_catalog", "ui_draw_bag"}, 0},
      {12, 4, {"present_return_to_shop"}, -1},
      {12, 5, {"present_store_in_bag"}, -1},
      {13, 1, {"ui_drag_end", "ui_draw_info_board", "present_frame"}, 0},
      {14, 1, {"vizar_greeting"}, 0},
      {14, 2, {"present_store_in_bag_vizar"}, 0},
      {25, 1, {"ui_drag_end", "present_frame"}, 0},
      {25, 2, {"ui_transmitter_info"}, 0},
      {25, 3, {"ui_draw_transmitter_map", "present_frame"}, 0},
      {25, 4, {"txmap_after_sale"}, -1},
      {31, 1, {"ui_genre_count_popup", "ui_draw_planner_rows", "present_frame"}, 0},
      {31, 2, {"ui_library_genre_popup"}, 1},
      {31, 3, {"ui_drag_end"}, 0},
      {31, 6, {"ui_drag_end"}, 0},
      {31, 4, {"clip_reset", "draw_sprite", "cursor_hide", "cursor_show", "present_frame"}, 0},
      {31, 5, {"ui_contract_popup", "ui_draw_planner_rows"}, 0},
      {31, 7, {"cursor_shape_push", "txt_film_cache_free", "txt_series_cache_free", "txt_film_cache_load",
               "txt_series_cache_load", "cursor_shape_push", "ui_draw_planner", "present_frame"}, 0},
      {31, 8, {"ui_draw_planner", "present_frame"}, 0},
      {31, 9, {"ui_draw_planner", "present_frame"}, 0},
      {31, 10, {"ui_draw_planner", "present_frame"}, 0},
      {58, 3, {"save_overlay_box"}, 2},
      {58, 4, {"save_overlay_box"}, 2},
      {62, 1, {"ui_yesno_box"}, 0},
      {62, 2, {"ui_yesno_box"}, 0},
      {63, 1, {"ui_drag_end", "present_frame"}, 0},
      {63, 2, {"shop_redraw"}, 0},
      {64, 1, {"gossip_say"}, 0},
      // Rooms and modes without a row: nothing, the room stays.
      {10, 1, {}, 1},
      {1, 3, {}, 3},
      {16, 2, {}, 2},
  };
  for (const EscapeRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.room) + " mode " + std::to_string(row.mode));
    r.calls.clear();
    stack(0, row.room);
    dg_set_word(ds::room_mode, uint16_t(row.mode));
    // Game state and cursor mode are the same for every row, so only the room and its mode decide
    // the outcome.
    dg_set_word(ds::game_state, 3);
    dg_set_word(ds::cursor_mode, 1);
    r.act["room_boss_click"] = [](const rec::Call&) { return 0x42u; };
    const uint16_t result = room_escape();
    if (row.calls == Names{"room_boss_click"}) {
      EXPECT_EQ(result, 0x42);  // the last call's result
    }
    EXPECT_EQ(r.names(), row.calls);
    EXPECT_EQ(dg_s16(ds::current_room), row.room);
    if (row.mode_after >= 0) {
      EXPECT_EQ(dg_word(ds::room_mode), row.mode_after);
    }
  }
}

// In mode 0 an escape leaves the room. Each room settles its own business first, and only then
// does room_return run.
TEST_F(Rooms, EscapeLeavesWithTheRoomsSettlementsAndReturns) {
  struct Case {
    int16_t room;
    Names steps;  // between the animations' end and the return
  };
  const Names caches = {"txt_film_cache_free", "txt_series_cache_free"};
  const Names all_caches = {"txt_film_cache_free", "txt_series_cache_free", "txt_script_cache_free_all"};
  // Takes the first list by value and appends to that copy, so caches and all_caches stay intact
  // for the other rows. The nesting gives the call order: for room 8 the bag, the bids, the
  // refill, the two caches, then the unloading.
  auto cat = [](Names a, const Names& b) { return a.insert(a.end(), b.begin(), b.end()), a; };
  dg_set_far(ds::screen_bitmap, bitmap_alloc(320, 120));  // the planner's leaving clears it
  const Case cases[] = {
      {2, {"txt_news_cache_free", "news_rate_player"}},
      {4, cat({"ui_draw_bag"}, caches)},
      {5, cat({"ui_draw_bag"}, all_caches)},
      {8, cat(cat({"ui_draw_bag", "auction_commit_bids", "dealer_refill"}, caches), {"bag_unload_to_library"})},
      {9, cat({"script_agency_finalize"}, all_caches)},
      {11, {"ad_agency_sign_contracts"}},
      {12, {"shoplists_book_costs"}},
      {14, {"ui_draw_bag"}},
      {25, {"tx_commit_day"}},
      {31, cat({"clip_reset", "room_draw_border"}, caches)},
      {58, {"mem_free", "mem_free", "mem_free", "mem_free", "mem_free", "mem_free", "mem_free", "mem_free",
            "mem_free", "mem_free", "game_clock_resume"}},
      {61, {}},
      {63, all_caches},
      {10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    r.calls.clear();
    stack(0, c.room);
    dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::game_state, 3);
    dg_set_word(ds::current_player, 1);
    // Owner and current player are the same, so each row describes a player leaving a room of
    // their own.
    dg_set_word(ds::room_owner, 1);
    dg_set_word(ds::case_count, 2);
    // With the warning on, room 2 would stay open behind a box; the next test covers that.
    dg_set_word(ds::newsroom_warn, 0);
    dg_set_byte(ds::present_carried.at(1), 1);
    // All ten names are null, yet the row for room 58 still expects ten mem_free calls: the frees
    // are made without looking at the pointer.
    for (int i = 0; i < 10; ++i) dg_set_far(ds::slot_names.at(i), 0);
    r.act["room_return"] = [](const rec::Call&) { return dg_set_word(ds::current_room, 0), 0x55u; };
    // The figure's fields start with values that differ from the expected ones. Leaving must set
    // the target door to -1, copy the target x of 77 into back_x and clear the day mark.
    dg_set_word(own_fig(offsetof(ds::figure_rec, target_door)), 4);
    dg_set_word(own_fig(offsetof(ds::figure_rec, floor)), 6);
    dg_set_word(own_fig(offsetof(ds::figure_rec, target_x)), 77);
    dg_set_word(own_fig(offsetof(ds::figure_rec, day_mark)), 9);
    room_escape();
    // Every row shares this frame: the animations end first, and the money is drawn after the
    // return.
    const Names want = cat(cat({"room_anim_update"}, c.steps), {"room_return", "ui_draw_money"});
    EXPECT_EQ(r.names(), want);
    EXPECT_EQ(dg_s16(own_fig(offsetof(ds::figure_rec, target_door))), -1);
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, back_x))), 77);
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, day_mark))), 0);
    if (c.room == 61) {
      // Only for room 61 is the target floor checked; it must take over the floor the figure is
      // on, 6.
      EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, target_floor))), 6);
    }
  }
}

TEST_F(Rooms, EscapeDoesNothingInTheBuildingAndKeepsTheNewsroomBehindItsWarning) {
  // Both rooms must come through without a single recorded call, not even the animations' end.
  for (int16_t room : {0, 65}) {
    r.calls.clear();
    stack(0, room);
    room_escape();
    EXPECT_TRUE(r.calls.empty()) << room;
  }
  // The own newsroom with the warning: a box with text 247 over it, the room stays.
  r.calls.clear();
  stack(0, 2);
  dg_set_word(ds::room_mode, 0), dg_set_word(ds::game_state, 3);
  // Player and owner match and the warning is set. The newsroom's settlements still run, but
  // room_enter puts the box -3 on top where room_return would otherwise follow.
  dg_set_word(ds::current_player, 2), dg_set_word(ds::room_owner, 2), dg_set_word(ds::newsroom_warn, 1);
  room_escape();
  EXPECT_EQ(r.names(), (Names{"room_anim_update", "txt_news_cache_free", "news_rate_player", "ui_box", "text_draw_full",
                              "present_frame", "room_enter", "ui_draw_money"}));
  EXPECT_EQ(r.find("room_enter")->w[0], uint16_t(-3));
  // The flag that keeps the room must be down again afterwards, or it would still stand at the
  // next escape.
  EXPECT_EQ(dg_word(ds::escape_keep_room), 0);
  const rec::Call& text = *r.find("text_draw_full");
  EXPECT_EQ(dg_far(ds::game_texts.at(247)), uint32_t(text.w[3]) << 16 | text.w[2]);
  // The pause: the clock goes on from the saved accumulator, then the world's tick.
  r.calls.clear();
  // Leaving the pause skips both the animations' end and the money, and the saved 0x12345 must be
  // back in clock_acc.
  stack(0, -5);
  dg_set_far(ds::pause_clock_save, 0x12345);
  room_escape();
  EXPECT_EQ(r.names(), (Names{"game_clock_stop", "game_clock_start", "room_return", "game_time_tick"}));
  EXPECT_EQ(dg_far(ds::clock_acc), 0x12345u);
  // The studio's message box: the box closes, the studio's leave steps follow.
  r.calls.clear();
  stack(5, -4);
  // The owner is 1 while the current player is still 2 from above, and the list has none of the
  // bag and cache steps seen on leaving an own studio.
  dg_set_word(ds::room_owner, 1);
  r.act["room_return"] = [](const rec::Call&) {
    dg_set_word(ds::current_room, uint16_t(dg_word(ds::room_stack.at(dg_word(ds::room_stack_depth)))));
    dg_set_word(ds::room_stack_depth, uint16_t(dg_word(ds::room_stack_depth) - 1));
    return 0u;
  };
  room_escape();
  EXPECT_EQ(r.names(), (Names{"ui_message_box", "room_return", "room_return", "ui_draw_money"}));
}

TEST_F(Rooms, DayStartWalksToTheBossAndPlacesTheComputerManagers) {
  for (uint16_t station : {1, 2, 3}) {
    SCOPED_TRACE(station);
    r.calls.clear();
    dg_set_word(ds::current_player, uint16_t(station));
    // Figures count from 0 and stations from 1, and own_fig follows this word from here on.
    dg_set_word(ds::own_figure, uint16_t(station - 1));
    dg_set_word(ds::elevator_queue_count, 4);
    // All three figures start out walking, each with its own target: figure 1 heads for x 101 on
    // floor 3. That makes a mix-up between figures visible.
    for (int i = 0; i < 3; ++i) {
      const uint16_t f = ds::figures.at(i);
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, target_x)), uint16_t(100 + i));
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, target_floor)), uint16_t(2 + i));
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, walking)), 1);
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, x)), 0);
    }
    int frames = 0;
    // day_start_to_boss runs frames until its figure stands. The third frame stops it; without
    // that the wait would have no end.
    r.act["game_frame"] = [&](const rec::Call&) {
      if (++frames == 3) dg_set_word(own_fig(offsetof(ds::figure_rec, walking)), 0);
      return 0u;
    };
    day_start_to_boss();
    EXPECT_EQ(r.names(), (Names{"game_frame", "game_frame", "game_frame", "room_enter"}));
    EXPECT_EQ(r.calls.back().w[0], 3);
    // The boss is reached through door 2 at x 153, on floor 5, 8 or 11 for stations 1, 2 and 3.
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, target_floor))), 3 * station + 2);
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, target_x))), 153);
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, target_door))), 2);
    EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, state))), 1);
    // The two other figures do not walk: they are put straight on their targets and stopped.
    for (int i = 0; i < 3; ++i) {
      if (i == station - 1) continue;
      const uint16_t f = ds::figures.at(i);
      EXPECT_EQ(dg_word(uint16_t(f + offsetof(ds::figure_rec, x))), 100 + i);
      EXPECT_EQ(dg_word(uint16_t(f + offsetof(ds::figure_rec, floor))), 2 + i);
      EXPECT_EQ(dg_word(uint16_t(f + offsetof(ds::figure_rec, walking))), 0);
    }
    EXPECT_EQ(dg_word(ds::elevator_queue_count), 0);
  }
  // A figure that already stands enters without a frame.
  r.calls.clear();
  // own_figure is still 2 from the last station, so this stops that station's figure.
  dg_set_word(own_fig(offsetof(ds::figure_rec, walking)), 0);
  day_start_to_boss();
  EXPECT_EQ(r.names(), (Names{"room_enter"}));
}

TEST_F(Rooms, HotkeysSteerQuaddleOrActEverywhere) {
  struct Case {
    int16_t room;
    uint16_t mode, key;
    Names calls;
    uint16_t cmd;
  };
  // Key 31 gives command 5 without drawing; the other four steering keys also redraw the pad.
  // Outside Quaddle they must leave the command at 0. Space, key 32, acts as a left click in room
  // 5 and also asks for a pause.
  const Case cases[] = {
      {1, 2, 31, {}, 5},
      {1, 2, 34, {"draw_sprite", "present_frame"}, 2},
      {1, 2, 35, {"draw_sprite", "present_frame"}, 1},
      {1, 2, 40, {"draw_sprite", "present_frame"}, 4},
      {1, 2, 61, {"draw_sprite", "present_frame"}, 3},
      {1, 2, 47, {}, 0},  // J does nothing while Quaddle runs
      {1, 0, 34, {}, 0},  // ',' without Quaddle
      {5, 0, 34, {}, 0},
      {5, 0, 32, {"ui_on_left_click"}, 0},
  };
  // Slot 0's bank lies at segment 0x6000, offset 0x100, which the check of the drawn picture below
  // builds on.
  dg_set_far(ds::room_slots.at(0), 0x60000100u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + "/" + std::to_string(c.mode) + " key " + std::to_string(c.key));
    r.calls.clear();
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::room_mode, uint16_t(c.mode)), dg_set_word(ds::quaddle_cmd, 0);
    dg_set_word(ds::day_end_active, 0), dg_set_word(ds::pause_request, 0);
    hotkey_handler(c.key);
    EXPECT_EQ(r.names(), c.calls);
    EXPECT_EQ(dg_word(ds::quaddle_cmd), c.cmd);
    EXPECT_EQ(dg_word(ds::pause_request), c.key == 32 ? 1 : 0);
  }
  // The pad's picture: header 18 of slot 0's bank at 189, 89.
  dg_set_word(ds::current_room, 1), dg_set_word(ds::room_mode, 2);
  r.calls.clear();
  hotkey_handler(34);
  // Headers are 8 bytes apart and number 18 starts at 8 * 18 - 6 = 138, so the offset is 0x100 +
  // 138 = 394.
  EXPECT_EQ((std::vector<uint16_t>(r.calls[0].w, r.calls[0].w + 4)), (std::vector<uint16_t>{0x100 + 8 * 18 - 6, 0x6000, 189, 89}));
  // F1: faster, never below 1.
  for (auto [from, to] : {std::pair{5, 4}, {1, 1}, {0, 1}}) {
    dg_set_word(ds::quaddle_interval, uint16_t(from));
    hotkey_handler(0);
    EXPECT_EQ(dg_word(ds::quaddle_interval), to);
  }
  // J switches the figure's look both ways; space during the day start does nothing.
  dg_set_word(ds::current_room, 0), dg_set_word(ds::room_mode, 0), dg_set_word(ds::figure_look_alt, 0);
  r.calls.clear();
  // The first press gives sprite set 2 and the second 4. Each press loads the figure's sprites
  // again.
  hotkey_handler(47);
  EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, sprite_set))), 2);
  hotkey_handler(47);
  EXPECT_EQ(dg_word(own_fig(offsetof(ds::figure_rec, sprite_set))), 4);
  EXPECT_EQ(r.names(), (Names{"figures_load_sprites", "figures_load_sprites"}));
  dg_set_word(ds::day_end_active, 1), dg_set_word(ds::pause_request, 0);
  hotkey_handler(32);
  EXPECT_EQ(dg_word(ds::pause_request), 0);
}

TEST_F(Rooms, LanguagePromptTakesAClickInItsBandOrAKey) {
  // The prompt resource: German picked by key 12, English by key 14.
  kit::Bytes prompt(40, 0);
  // The key for the first language is at byte 0 and the one for the second at byte 20; the
  // remaining bytes stay 0.
  prompt[0] = 12, prompt[20] = 14;
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> clicks;  // per frame: click, cursor y
    uint16_t language;
    int frames;
  };
  // Clicks at 91 and 108 miss the band, and a cursor at 100 without a click does nothing. Inside
  // the band 99 still picks language 0, while 100 and 107 pick 1.
  const Case cases[] = {
      {{{1, 91}, {1, 108}, {0, 100}, {1, 99}}, 0, 4},
      {{{1, 100}}, 1, 1},
      {{{0, 95}, {1, 107}}, 1, 2},
  };
  for (const Case& c : cases) {
    r.calls.clear();
    start_with_prompt(prompt);
    size_t frame = 0;
    // Each frame plays the next click of the list. The last entry has to end the prompt, since a
    // further frame would read past the end of the vector.
    r.act["game_frame"] = [&](const rec::Call&) {
      dg_set_word(ds::frame_click, uint16_t(c.clicks[frame].first)), dg_set_word(ds::cursor_y, uint16_t(c.clicks[frame].second));
      ++frame;
      return 0u;
    };
    choose_language();
    EXPECT_EQ(dg_word(ds::text_language), c.language);
    EXPECT_EQ(int(frame), c.frames);
    EXPECT_EQ(dg_s16(ds::current_room), -5);
    // The box routine runs once before and once after the frames, the cursor is visible only in
    // between, and each of the three bitmaps allocated has its mem_free at the end.
    Names want = {"lang_prompt_box", "bitmap_alloc", "bitmap_alloc", "bitmap_alloc", "mouse_bounds_full", "cursor_show"};
    for (int i = 0; i < c.frames; ++i) want.push_back("game_frame");
    want.insert(want.end(), {"cursor_hide", "lang_prompt_box", "mem_free", "mem_free", "mem_free"});
    EXPECT_EQ(r.names(), want);
  }
}

}  // namespace
