// The day cycle's natives on the game data fixture, with recording stand-ins at the addresses of
// the neighbours' routines this build has no native for yet: each records its name and argument
// words and answers 0 unless a test gives it something to compute. A landed native is never
// covered by a stand-in, so the same tests run on the real routines later.
#pragma once
#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data_fixture.h"
#include "driver_ticks.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "game/day.h"
#include "stubs/routine_addrs.h"

namespace dayfix {

// One recorded call. str() gives the bare name when there are no arguments and "name(a,b)"
// otherwise. The words print as unsigned, so -1 reads 65535, and a dword shows as two numbers with
// the low word first.
struct Call {
  std::string name;
  std::vector<uint16_t> args;
  std::string str() const {
    std::string s = name;
    for (size_t i = 0; i < args.size(); ++i) s += (i ? "," : "(") + std::to_string(args[i]);
    return args.empty() ? s : s + ")";
  }
};
using Act = std::function<uint32_t(const std::vector<uint16_t>&)>;
// What a recorder needs to know about the routine it covers. words must match the caller's
// argument words, since that many are read from the stack. An empty act makes the routine answer
// 0.
struct Routine {
  uint16_t seg, off;
  const char* name;
  int words;
  Act act;
};

inline std::vector<Call> calls;
// The position in this list is the recorder's identity, because entry<I> looks itself up at index
// I. Entries may be added at the end, but removing or reordering them would make planted recorders
// report as other routines.
inline std::vector<Routine> planted;

template <size_t I>
void entry() {
  // A native receives no parameter that says which address was called, so each index has its own
  // instance of this function. The reference points into planted, so an act must not plant
  // anything: growing the vector could move the entry while it is in use.
  const Routine& r = planted[I];
  std::vector<uint16_t> a;
  // The arguments start 4 bytes above the stack pointer, past the far return address.
  for (int i = 0; i < r.words; ++i) a.push_back(stub_word(4, i));
  // Recorded before act runs, so the calls an act makes itself appear after this one in the list.
  calls.push_back({r.name, a});
  const uint32_t v = r.act ? r.act(a) : 0;
  // The result goes back as a far routine returns it, with the low word in AX and the high word in
  // DX. Callers that expect a single word read AX alone.
  R.AX = uint16_t(v), R.DX = uint16_t(v >> 16);
  // Drops only the 4-byte return address. The arguments stay on the stack for the caller to
  // remove.
  R.SP = uint16_t(R.SP + 4);
}
template <size_t... I>
constexpr std::array<native_fn, sizeof...(I)> entries_of(std::index_sequence<I...>) {
  // Expands to entry<0>, entry<1> and so on, one function for each index.
  return {entry<I>...};
}
// The 128 entries limit how many recorders one test can have, counting those that SetUp plants.
// One more makes entries.at() throw.
inline constexpr auto entries = entries_of(std::make_index_sequence<128>());

// The neighbours' routines the day cycle reaches by address, with their argument words.
struct Neighbour {
  uint16_t seg, off;
  const char* name;
  int words;
};
// The last column is the number of 16-bit words, not of parameters: round_to takes two dwords and
// therefore has 4. Too small a number loses arguments in the record, and too large a one picks up
// unrelated words from the caller's stack.
inline constexpr Neighbour kNeighbours[] = {
    {rt::room_escape.seg, rt::room_escape.off, "room_escape", 0},          {rt::game_frame.seg, rt::game_frame.off, "game_frame", 0},
    {rt::day_start_to_boss.seg, rt::day_start_to_boss.off, "day_start_to_boss", 0},    {rt::screen_transition.seg, rt::screen_transition.off, "screen_transition", 3},
    {rt::tv_show_picture.seg, rt::tv_show_picture.off, "tv_show_picture", 1},      {rt::tv_family_stop.seg, rt::tv_family_stop.off, "tv_family_stop", 0},
    {rt::tv_update_picture.seg, rt::tv_update_picture.off, "tv_update_picture", 0},    {rt::tv_family_update.seg, rt::tv_family_update.off, "tv_family_update", 1},
    {rt::clock_hour.seg, rt::clock_hour.off, "clock_hour", 0},           {rt::studio_check_finished.seg, rt::studio_check_finished.off, "studio_check_finished", 0},
    {rt::sched_mark_scheduled.seg, rt::sched_mark_scheduled.off, "sched_mark_scheduled", 0}, {rt::ui_status_text.seg, rt::ui_status_text.off, "ui_status_text", 3},
    {rt::ui_draw_viewers.seg, rt::ui_draw_viewers.off, "ui_draw_viewers", 0},      {rt::ui_draw_money.seg, rt::ui_draw_money.off, "ui_draw_money", 0},
    {rt::cursor_hide.seg, rt::cursor_hide.off, "cursor_hide", 0},          {rt::cursor_show.seg, rt::cursor_show.off, "cursor_show", 0},
    {rt::bld_update_frame.seg, rt::bld_update_frame.off, "bld_update_frame", 0},     {rt::room_draw_border.seg, rt::room_draw_border.off, "room_draw_border", 0},
    {rt::tvinfo_fetch_titles.seg, rt::tvinfo_fetch_titles.off, "tvinfo_fetch_titles", 0},  {rt::cursor_shape_push.seg, rt::cursor_shape_push.off, "cursor_shape_push", 1},
    {rt::vizar_culture_check.seg, rt::vizar_culture_check.off, "vizar_culture_check", 0},  {rt::rudar_daily_update.seg, rt::rudar_daily_update.off, "rudar_daily_update", 0},
    {rt::news_agency_image_check.seg, rt::news_agency_image_check.off, "news_agency_image_check", 0}, {rt::ad_check_deadlines.seg, rt::ad_check_deadlines.off, "ad_check_deadlines", 0},
    {rt::market_day_cleanup.seg, rt::market_day_cleanup.off, "market_day_cleanup", 0},   {rt::live_check_missed.seg, rt::live_check_missed.off, "live_check_missed", 0},
    {rt::pay_credit_interest.seg, rt::pay_credit_interest.off, "pay_credit_interest", 0},  {rt::rating_stats_new_day.seg, rt::rating_stats_new_day.off, "rating_stats_new_day", 0},
    {rt::money_ledger_new_day.seg, rt::money_ledger_new_day.off, "money_ledger_new_day", 0}, {rt::actors_daily_offer.seg, rt::actors_daily_offer.off, "actors_daily_offer", 0},
    {rt::npc_event_daily.seg, rt::npc_event_daily.off, "npc_event_daily", 0},      {rt::programs_recover_topicality.seg, rt::programs_recover_topicality.off, "programs_recover_topicality", 0},
    {rt::pay_daily_costs.seg, rt::pay_daily_costs.off, "pay_daily_costs", 0},      {rt::ai_new_day.seg, rt::ai_new_day.off, "ai_new_day", 0},
    {rt::ui_warning.seg, rt::ui_warning.off, "ui_warning", 1},           {rt::ui_draw_planner_rows.seg, rt::ui_draw_planner_rows.off, "ui_draw_planner_rows", 1},
    {rt::present_frame.seg, rt::present_frame.off, "present_frame", 0},        {rt::ai_avg_studio_budget.seg, rt::ai_avg_studio_budget.off, "ai_avg_studio_budget", 1},
    {rt::script_episode_count.seg, rt::script_episode_count.off, "script_episode_count", 1}, {rt::script_role_match_pct.seg, rt::script_role_match_pct.off, "script_role_match_pct", 4},
    {rt::script_count_scenes.seg, rt::script_count_scenes.off, "script_count_scenes", 1},  {rt::news_rate_player.seg, rt::news_rate_player.off, "news_rate_player", 1},
    {rt::news_total_share.seg, rt::news_total_share.off, "news_total_share", 0},     {rt::program_total_share.seg, rt::program_total_share.off, "program_total_share", 0},
    {rt::live29_reschedule.seg, rt::live29_reschedule.off, "live29_reschedule", 0},    {rt::live187_reschedule.seg, rt::live187_reschedule.off, "live187_reschedule", 0},
    {rt::rating_rank_hour.seg, rt::rating_rank_hour.off, "rating_rank_hour", 0},     {rt::program_withdraw.seg, rt::program_withdraw.off, "program_withdraw", 1},
    {rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off, "ui_draw_vizar_meter", 0},  {rt::ui_library_genre_popup.seg, rt::ui_library_genre_popup.off, "ui_library_genre_popup", 4},
    {rt::msg_post.seg, rt::msg_post.off, "msg_post", 12},            {rt::round_to.seg, rt::round_to.off, "round_to", 4},
    {rt::ad_target_group_ok.seg, rt::ad_target_group_ok.off, "ad_target_group_ok", 2},   {rt::ad_plan_book.seg, rt::ad_plan_book.off, "ad_plan_book", 4},
    {rt::ai_budget_distribute.seg, rt::ai_budget_distribute.off, "ai_budget_distribute", 4}, {rt::ui_drag_end.seg, rt::ui_drag_end.off, "ui_drag_end", 0},
    {rt::ui_contract_popup.seg, rt::ui_contract_popup.off, "ui_contract_popup", 4},    {rt::prog_give_to_player.seg, rt::prog_give_to_player.off, "prog_give_to_player", 4},
    {rt::auction_add_lot.seg, rt::auction_add_lot.off, "auction_add_lot", 3},     {rt::script_count_available.seg, rt::script_count_available.off, "script_count_available", 0},
    {rt::movie_price.seg, rt::movie_price.off, "movie_price", 1},          {rt::series_price.seg, rt::series_price.off, "series_price", 1},
    // The day cycle's own routines that are still to land.
    {rt::auction_daily.seg, rt::auction_daily.off, "auction_daily", 0},        {rt::daily_boss_update.seg, rt::daily_boss_update.off, "daily_boss_update", 0},
    {rt::sched_new_day.seg, rt::sched_new_day.off, "sched_new_day", 0},        {rt::dealer_refill.seg, rt::dealer_refill.off, "dealer_refill", 0},
    {rt::adagency_refill.seg, rt::adagency_refill.off, "adagency_refill", 0},      {rt::scriptagency_refill.seg, rt::scriptagency_refill.off, "scriptagency_refill", 0},
    {rt::news_age.seg, rt::news_age.off, "news_age", 2},             {rt::news_tick.seg, rt::news_tick.off, "news_tick", 2},
    {rt::trend_pick_new.seg, rt::trend_pick_new.off, "trend_pick_new", 0},       {rt::broadcast_phase_eval.seg, rt::broadcast_phase_eval.off, "broadcast_phase_eval", 1},
    {rt::sched_end_of_hour.seg, rt::sched_end_of_hour.off, "sched_end_of_hour", 1},
};

// Hours since 17:00 from the clock's hour word, as the rules compute them.
inline uint32_t clock_hour_of_words(const std::vector<uint16_t>&) {
  // Adding 7 moves 17:00 to 0 and keeps the count rising over midnight: 20 gives 3, 0 gives 7 and
  // 1 gives 8.
  return uint16_t((dg_word(ds::game_hour) + 7) % 24);
}

// Segment numbers count in units of 16 bytes, so these areas begin 4,096 bytes apart.
constexpr uint16_t kTextSeg = 0x5000, kFilmSeg = 0x5100, kSeriesSeg = 0x5200, kScreenplaySeg = 0x5300;
// A 320 x 200 bitmap for the room area, its pixels behind the header.
constexpr uint16_t kBitmapSeg = 0x6000;

// Base of the day cycle tests. SetUp plants the recorders first and only then gives some of them
// an answer, since act() finds just what is already planted. A derived fixture must call this
// SetUp before its own changes, or they are overwritten.
struct Day : gamefix::GameData {
  void SetUp() override {
    GameData::SetUp();
    calls.clear();
    // The list is global and outlives a single test. Starting empty keeps the indices in step with
    // the entry functions planted below.
    planted.clear();
    // The neighbours' routines are recorded even where they have landed: these tests follow the day
    // cycle's own steps and the order of its calls. Only the day cycle's own routines run natively
    // where this build has them.
    static const std::set<std::string> own = {"auction_daily", "daily_boss_update", "sched_new_day",
                                              "dealer_refill", "adagency_refill", "scriptagency_refill",
                                              "trend_pick_new",
                                              "broadcast_phase_eval", "sched_end_of_hour"};
    for (const auto& n : kNeighbours) {
      // For the day cycle's own routines a native of this build has priority. Such a routine then
      // runs for real and leaves no record in calls.
      if (own.count(n.name)) plant(n.seg, n.off, n.name, n.words);
      else plant_over(n.seg, n.off, n.name, n.words);
    }
    // A plain recorder would answer 0, which means 17:00 whatever the clock says. With this
    // answer, tests choose the hour by writing game_hour.
    act("clock_hour", clock_hour_of_words);
    // The driver's timer moves the tick word between draws.
    ASSERT_TRUE(kitsnd::driver_ticking());
    // The rules' stand-ins that compute, at their simplest.
    act("news_total_share", [](const std::vector<uint16_t>&) {
      return total_share([](uint16_t p) { return int(dg_s8(ds::news_value.at(p))); });
    });
    act("program_total_share", [](const std::vector<uint16_t>&) {
      return total_share([](uint16_t p) { return int(dg_s16(ds::onair_value.at(p))); });
    });
    // Rebuilds both dwords from their words and rounds to the nearest unit, halves upwards for
    // values from 0. With a unit of 100,000, 450,000 becomes 500,000 and 449,999 becomes 400,000.
    // The unit must not be 0.
    act("round_to", [](const std::vector<uint16_t>& a) {
      const int32_t v = int32_t(a[0] | uint32_t(a[1]) << 16), unit = int32_t(a[2] | uint32_t(a[3]) << 16);
      return uint32_t((v + unit / 2) / unit * unit);
    });
    // Accepts every ad by default, so the genre rule matters only to tests that replace this
    // answer.
    act("ad_target_group_ok", [](const std::vector<uint16_t>&) { return 1u; });
    dg_set_word(ds::game_speed, 30);
    dg_set_word(ds::anim_rate, 12);
    // The figures' sprite sets as loaded: the day change's reload finds them in place.
    for (uint16_t i = 0; i < 5; ++i) dg_set_word(ds::figure_slot_set.at(i), uint16_t(17 + i));
    // Clears the full 64 KB from kTextSeg. That takes in the film, series and screenplay areas
    // too, so every record starts at zero. It has to come before the texts are written, or it
    // would erase them.
    std::memset(M + (uint32_t(kTextSeg) << 4), 0, 0x10000);
    // Game texts 245 and 246, the night's and the evening's status lines.
    put_text(245, far_make(kTextSeg, 0), "night");
    // The first text takes 6 bytes with its terminator, so starting this one at offset 16 keeps
    // them apart.
    put_text(246, far_make(kTextSeg, 0x10), "evening");
    // Empty content tables in free memory below the heap.
    dg_set_far(ds::films_ptr, far_make(kFilmSeg, 0));
    dg_set_far(ds::series_ptr, far_make(kSeriesSeg, 0));
    dg_set_far(ds::screenplays_ptr, far_make(kScreenplaySeg, 0));

  }
  // Copies the text with its closing zero, which is written before the loop ends, and then enters
  // its far address under number n in the game's text table.
  static void put_text(uint16_t n, uint32_t at, const char* s) {
    for (uint16_t i = 0;; ++i) {
      host_write8(seg_of(at), uint16_t(off_of(at) + i), uint8_t(s[i]));
      if (!s[i]) break;
    }
    dg_set_dword(ds::game_texts.at(n), at);
  }
  void TearDown() override {
    calls.clear();
    // From here on no recorder may be called, because each one reads its entry in this list.
    planted.clear();
    GameData::TearDown();
  }
  template <class F>
  static uint32_t total_share(F value) {
    // Adds up the stations in play and limits the sum to 95, so 36 + 36 + 27 = 99 is returned as
    // 95. There is no lower limit.
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p)
      if (!dg_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)))) sum += value(p);
    return uint32_t(sum > 95 ? 95 : sum);
  }
  // A recording stand-in over a routine of this build, for tests of its caller's order.
  static void plant_over(uint16_t seg, uint16_t off, const char* name, int words, Act a = {}) {
    // The entry goes into the list first, so size() - 1 is its index and picks the matching
    // function. Planting the same routine again adds a second entry and leaves the first in the
    // list.
    planted.push_back({seg, off, name, words, std::move(a)});
    native_plant(seg, off, entries.at(planted.size() - 1), 1);
  }
  // Plants a recording stand-in unless this build has the routine.
  static void plant(uint16_t seg, uint16_t off, const char* name, int words, Act a = {}) {
    // The lookup takes the segment with the load address added, while native_plant takes it
    // without. If a native is found nothing is added, so a later act() for that name has no
    // effect.
    if (native_lookup_any(uint16_t(LOADSEG + seg), off)) return;
    planted.push_back({seg, off, name, words, std::move(a)});
    native_plant(seg, off, entries.at(planted.size() - 1), 1);
  }
  // Gives a planted stand-in something to compute.
  static void act(const char* name, Act a) {
    // Goes through the whole list. A name that was never planted is passed over silently, so a
    // misspelt one leaves the recorder answering 0.
    for (auto& r : planted)
      if (std::string(r.name) == name) r.act = std::move(a);
  }
  static std::vector<std::string> names() {
    std::vector<std::string> v;
    for (const auto& c : calls) v.push_back(c.name);
    return v;
  }
  // The calls with their arguments, for comparing a whole sequence at once. names() gives the same
  // order without the arguments.
  static std::vector<std::string> strs() {
    std::vector<std::string> v;
    for (const auto& c : calls) v.push_back(c.str());
    return v;
  }
  static int count(const std::string& name) {
    int n = 0;
    // Compares the bare name, so calls count together whatever their arguments were.
    for (const auto& c : calls) n += c.name == name;
    return n;
  }
  // Records follow each other at a fixed size of 23 bytes for films, 57 for series and 435 for
  // screenplays, counted from number 0. Film 11 thus starts at 253 and series 4 at 228. The offset
  // is cut to 16 bits, so it wraps within the segment.
  static uint32_t film(uint16_t id) { return far_make(kFilmSeg, uint16_t(23 * id)); }
  static uint32_t series(uint16_t id) { return far_make(kSeriesSeg, uint16_t(57 * id)); }
  static uint32_t screenplay(uint16_t i) { return far_make(kScreenplaySeg, uint16_t(435 * i)); }
  template <class V>
  static void put(uint32_t rec, size_t field, V v) {
    // Writes sizeof(V) bytes, lowest first, so the type of the argument sets the width. A plain
    // int literal would write four bytes and spill over the fields behind a byte or word field,
    // which is why callers cast. Negative values keep their two's complement form.
    for (size_t i = 0; i < sizeof(V); ++i)
      host_write8(seg_of(rec), uint16_t(off_of(rec) + field + i), uint8_t(uint64_t(v) >> (8 * i)));
  }
  static void set_clock_secs(uint32_t secs) {
    // The accumulator holds 50 units to the second, so 60 seconds are stored as 3,000. The tick
    // word is set to zero with it, so that ticks already counted are not left beside the new time.
    dg_set_dword(ds::clock_acc, secs * 50);
    dg_set_word(ds::timer_ticks, 0);
  }
};

}  // namespace dayfix
