// The live refreshes of open room screens over recording stand-ins: which minutes redraw what.
#include <string>
#include <vector>

#include "core/far.h"
#include "game/day.h"
#include "core/ds_map.h"
#include "recorder.h"
#include "res_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using Names = std::vector<std::string>;

constexpr rec::Routine kRefreshRoutines[] = {
    {"ui_draw_planner", rt::ui_draw_planner.seg, rt::ui_draw_planner.off},      {"ui_library_genre_popup", rt::ui_library_genre_popup.seg, rt::ui_library_genre_popup.off},
    {"ui_contract_popup", rt::ui_contract_popup.seg, rt::ui_contract_popup.off},    {"ui_draw_stats_chart", rt::ui_draw_stats_chart.seg, rt::ui_draw_stats_chart.off},
    {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},          {"ui_draw_news_inbox", rt::ui_draw_news_inbox.seg, rt::ui_draw_news_inbox.off},
    {"ui_draw_news_agencies", rt::ui_draw_news_agencies.seg, rt::ui_draw_news_agencies.off}, {"present_frame", rt::present_frame.seg, rt::present_frame.off},
    {"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off},    {"txt_film_cache_free", rt::txt_film_cache_free.seg, rt::txt_film_cache_free.off},
    {"txt_series_cache_free", rt::txt_series_cache_free.seg, rt::txt_series_cache_free.off}, {"txt_film_cache_load", rt::txt_film_cache_load.seg, rt::txt_film_cache_load.off},
    {"txt_series_cache_load", rt::txt_series_cache_load.seg, rt::txt_series_cache_load.off}, {"planner_refresh", rt::planner_refresh.seg, rt::planner_refresh.off},
};

struct LiveRefresh : GameRes {
  rec::Recorder r;
  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    r.install(kRefreshRoutines);
    // 0xFFFF matches no minute these tests use, so the first update counts as a new minute even
    // when that minute is 0.
    dg_set_word(ds::current_player, 1), dg_set_word(ds::room_minute_seen, 0xFFFF);
  }
  void TearDown() override {
    // The planted entries reach the recorder through its static pointer, which its destructor
    // clears, so they are removed while the recorder still exists.
    native_unplant_all();
    GameRes::TearDown();
  }
  // The calls of room_minute_update at each minute in turn.
  std::vector<Names> minutes(const std::vector<int>& ms) {
    std::vector<Names> v;
    for (int m : ms) {
      // Clearing here gives each minute its own list; after the loop the recorder holds only the
      // last minute's calls.
      r.calls.clear();
      dg_set_word(ds::game_minute, uint16_t(m));
      room_minute_update();
      v.push_back(r.names());
    }
    return v;
  }
};

// One entry of calls belongs to each entry of minutes, in the same order; none stands for a minute
// without a redraw.
struct MinuteCase {
  const char* what;
  int16_t room;
  uint16_t mode, owner;
  std::vector<int> minutes;
  std::vector<Names> calls;
};

// A repeated minute draws nothing: the planner given 0, 1, 5, 5, 55 refreshes at 0, at the first 5
// and at 55. The statistics chart is redrawn alone at minute 0, but at minute 5 the film and
// series texts are reloaded before it.
TEST_F(LiveRefresh, OpenScreensRedrawAtTheMinutesTheirDataChanges) {
  const Names none;
  const MinuteCase cases[] = {
      {"planner", 31, 0, 1, {0, 1, 5, 5, 55}, {{"planner_refresh"}, none, {"planner_refresh"}, none, {"planner_refresh"}}},
      {"planner's contract popup", 31, 5, 1, {54, 55}, {none, {"ui_contract_popup"}}},
      {"ad agency from minute 55", 11, 0, 1, {54, 55, 56, 56, 59}, {none, {"ui_draw_bag"}, {"ui_draw_bag"}, none, {"ui_draw_bag"}}},
      {"own newsroom's inbox", 2, 1, 1, {0}, {{"ui_draw_news_inbox", "present_frame"}}},
      {"another station's inbox", 2, 1, 2, {0}, {none}},
      {"another station's agencies", 2, 0, 2, {59, 0, 1}, {none, {"ui_draw_news_agencies", "present_frame"}, none}},
      {"statistics of today", 31, 7, 1, {0, 5},
       {{"ui_draw_stats_chart"},
        {"cursor_shape_push", "txt_film_cache_free", "txt_series_cache_free", "txt_film_cache_load",
         "txt_series_cache_load", "cursor_shape_push", "ui_draw_stats_chart"}}},
  };
  for (const MinuteCase& c : cases) {
    SCOPED_TRACE(c.what);
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::room_mode, uint16_t(c.mode)), dg_set_word(ds::room_owner, uint16_t(c.owner));
    dg_set_word(ds::audience_chart_day, 1), dg_set_word(ds::audience_chart_day.at(1), 3);
    // Without this reset the other station's inbox case would start at minute 0 just after a case
    // that ended at 0, and would pass without testing the owner.
    dg_set_word(ds::room_minute_seen, 0xFFFF);
    EXPECT_EQ(minutes(c.minutes), c.calls);
    // The minute is stored even when nothing was drawn.
    EXPECT_EQ(dg_word(ds::room_minute_seen), c.minutes.back());
  }
  // This reads the calls of minute 5 of the statistics case, so that case has to stay last in the
  // table.
  const rec::Call* load = r.find("txt_film_cache_load");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ((std::vector<uint16_t>{load->w[0], load->w[1], load->ax}), (std::vector<uint16_t>{100, 3, 100}));
}

TEST_F(LiveRefresh, PlannerAndArchiveRefreshOnlyWhereTheyAreOpen) {
  struct Case {
    int16_t room;
    uint16_t mode;
    Names calls;
  } cases[] = {
      {31, 4, {"ui_draw_planner", "present_frame"}},
      {31, 2, {"ui_library_genre_popup", "ui_library_genre_popup"}},
      {31, 5, {"ui_contract_popup", "ui_contract_popup", "present_frame"}},
      {31, 1, {}},
      {4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + "/" + std::to_string(c.mode));
    r.calls.clear();
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::room_mode, uint16_t(c.mode)), dg_set_word(ds::room_owner, 2);
    const uint64_t t0 = T;
    // The direct call runs the real routine; only calls made through its planted address are
    // recorded as planner_refresh.
    planner_refresh();
    EXPECT_EQ(r.names(), c.calls);
    if (c.calls.empty()) {
      // A mode without a redraw in room 31 and a different room cost the same 62 ticks of T.
      EXPECT_EQ(T - t0, 62u);
    }
  }
  dg_set_word(ds::current_room, 31);
  r.calls.clear();
  const uint64_t t0 = T;
  library_refresh();
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(T - t0, 31u);
  dg_set_word(ds::current_room, 4);
  library_refresh();
  EXPECT_EQ(r.names(), (Names{"cursor_shape_push", "txt_film_cache_free", "txt_series_cache_free",
                              "txt_film_cache_load", "txt_series_cache_load", "cursor_shape_push"}));
  // The loop left room_owner at 2 while current_player is 1, so the expected 2 matches the owner
  // and not the player.
  EXPECT_EQ(r.find("txt_series_cache_load")->w[1], 2);
}

}  // namespace
