// The day cycle's routines of the refills and evaluation module: the hourly broadcast evaluation
// (news, programmes, ad spots and the Trendy report) and the trends' daily rotation.
#include "core/fixes.h"
#include "game/seats.h"
#include "game/day.h"
#include "game/loop.h"
#include "game/natives.h"

using namespace day;

namespace {

// Film numbers that the evaluation picks out directly, whatever their records say: 58 earns Vizar
// points, 138 sets off the trend report, 29 and 187 are rescheduled instead of withdrawn.
constexpr uint16_t VIZAR_FILM = 58, TRENDY_FILM = 138, LIVE_29 = 29, LIVE_187 = 187;
constexpr uint16_t LIVE_GENRE = 7, CULTURE_GENRE = 6;
constexpr int16_t PLANNER_ROOM = 31;
constexpr int32_t VIEWERS_PER_REACH = 2464;

bool in_play(uint16_t p) {
  return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(p))) == 0;
}
// Byte offsets into a station's hour record: the share is the word at 0, the viewers the double
// word at 2, and the word at 8 is the flag that programme_on_air sets for the raid check. The
// programme phase overwrites the share and viewers of the news phase.
uint16_t ha(uint16_t p, int field) { return uint16_t(ds::hour_audience.at(p) + field); }
int32_t reach(uint16_t p) { return dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(ds::transmitter_slot.at(p))); }
// The division by 100 comes before the multiplication, so the result moves in steps of 2464: reach
// 150 at share 33 gives 4950 / 100 = 49, then 120736 viewers.
int32_t viewers_of(uint16_t p, int16_t share) { return reach(p) * share / 100 * VIEWERS_PER_REACH; }
int16_t ov(uint16_t p) { return dg_s16(ds::onair_value.at(p)); }
void set_ov(uint16_t p, int16_t v) { dg_set_word(ds::onair_value.at(p), uint16_t(v)); }
int8_t genre(uint16_t p) { return dg_s8(ds::onair_genre.at(p)); }
uint16_t trend_genre(int i) { return dg_word(ds::trend_table.at(i)); }
uint16_t known(int row, int i) { return uint16_t(ds::known_trends.at(row) + 2 * i); }
void rudar_points(uint16_t p, int16_t n) { dg_set_word(ds::rudar_state.at(p), uint16_t(dg_s16(ds::rudar_state.at(p)) + n)); }
// The daily update is called only when the category matches, so the order of the two tests decides
// whether it runs at all.
bool rudar_day(uint16_t category) { return dg_word(ds::rudar_category) == category && nb::rudar_daily_update() == 1; }
bool computer_station(uint16_t p) {
  return int16_t(dg_s8(ds::computer_stations.at(0))) == int16_t(p) || int16_t(dg_s8(ds::computer_stations.at(1))) == int16_t(p);
}
// The shift turns a linear address into a segment, which is exact only if the address is a
// multiple of 16.
constexpr uint16_t ADS_SEG = uint16_t(ds::ADS_EXTRA_LIN >> 4);
// Ads above 50 lie in their own segment in records of 24 bytes: ad 51 is at offset 0, ad 53 at
// offset 48. Ad numbers start at 1.
uint32_t ad_at(uint16_t a) {
  if (a > 50) return far_make(ADS_SEG, uint16_t(24 * (a - 51)));
  return far_make(DGROUP_SEG, ds::ads.at(a));
}

// A human station's own copy of its value, written in its seat's state.
void human_topicality(uint16_t p) {
  if (!mp_is_human(p)) return;
  // The value is read before the seat switch, so what gets stored does not depend on anything the
  // switch changes.
  const uint16_t v = dg_word(ds::onair_value.at(p));
  const bool entered = mp_enter_player(p);
  dg_set_word(ds::onair_topicality, v);
  // The seat is left only if this call entered it; otherwise the caller's seat stays in place.
  if (entered) mp_leave();
}

// Splits the news audience by the stations' rated values. The sum is taken before the hour factor
// is applied, so a weak hour lowers the shares themselves: with total 60, values 30, 20 and 10 and
// factor 50, the first value becomes 15 and its share 60 * 15 / 60 = 15 instead of 30.
void phase_news(int16_t h) {
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(6);
    game_call(rt::news_rate_player, p);  // news_rate_player
  }
  const int16_t total = int16_t(game_call(rt::news_total_share));  // news_total_share
  int16_t sum = 0;
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(16);
    if (in_play(p)) sum = int16_t(sum + dg_s8(ds::news_value.at(p)));
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(109);
    int16_t share = 0;
    int32_t viewers = 0;
    // The test on the sum guards the division below; a station out of play, or an hour in which
    // the values add up to 0, gets no share and no viewers.
    if (in_play(p) && sum != 0) {
      const int16_t factor = dg_s8(uint16_t(ds::news_hour_factor.at(h)));
      // The scaled value is written back because phase_programmes later adds a fifth of it to the
      // programme's value.
      dg_set_byte(ds::news_value.at(p), uint8_t(int16_t(factor * dg_s8(ds::news_value.at(p))) / 100));
      share = native_div<int16_t>(int16_t(total * dg_s8(ds::news_value.at(p))), sum);
      viewers = viewers_of(p, share);
    }
    dg_set_word(ha(p, 0), uint16_t(share));
    dg_set_dword(ha(p, 2), uint32_t(viewers));
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(71);
    if (!in_play(p)) continue;
    const uint32_t viewers = dg_far(ha(p, 2));
    dg_set_word(ha(p, 6), uint16_t(viewers));
    dg_set_dword(uint16_t(ds::news_viewers_day.at(p) + 4 * h), viewers);
    if (rudar_day(1)) rudar_points(p, dg_s16(ha(p, 0)));
  }
}

// Works out what the station shows at hour h, sets its on-air value and genre, and leaves in wd[p]
// the film to be withdrawn once the hour is evaluated, or 0. The array is indexed by station
// number 1 to 3, hence its four entries.
void programme_on_air(uint16_t p, int16_t h, uint16_t wd[4]) {
  wd[p] = 0;
  if (dg_word(sched_at(p, 0, uint16_t(h))) == 0) {
    set_ov(p, 0);
    return;
  }
  int c = 0;
  uint16_t slot = uint16_t(h), dv;
  for (;;) {
    loop_charge(19);
    // c counts the blocks shown so far, this one included: a film booked at hour 3 and continued
    // at 4 and 5 gives c = 3 at hour 5. The walk back has no lower bound, so a continued slot
    // needs a programme number somewhere before it.
    ++c;
    dv = dg_word(sched_at(p, 0, slot));
    if (dv != CONTINUES) break;
    --slot;
  }
  // Numbers up to 999 are films; a series is stored as its number plus 1000, so 1005 is series 5.
  if (int16_t(dv) <= 999) {
    const uint32_t f = film_at(dv);
    set_ov(p, int8_t(far_byte(f, REC_FIELD(ds::film_rec, topicality))));
    human_topicality(p);
    const uint8_t g = far_byte(f, REC_FIELD(ds::film_rec, genre));
    dg_set_byte(ds::onair_genre.at(p), g);
    const uint8_t flags2 = far_byte(f, REC_FIELD(ds::film_rec, flags2));
    // A film of the live genre, or one with bit 4 in flags2, is used up by its showing, but not
    // before its last block: c must have reached the film's block count.
    if (((flags2 & 4) || g == LIVE_GENRE) && c == int8_t(far_byte(f, REC_FIELD(ds::film_rec, blocks)))) {
      if (dv == LIVE_29) game_call(rt::live29_reschedule);        // live29_reschedule
      else if (dv == LIVE_187) game_call(rt::live187_reschedule);  // live187_reschedule
      else wd[p] = dv;
    }
    // This film is withdrawn after any block, not just its last, and without looking at the flags.
    if (dv == VIZAR_FILM) wd[p] = VIZAR_FILM;
    if ((flags2 & 8) && h < 4) {
      dg_set_word(ha(p, 8), 1);
      // The raid state moves from 1 to 2 here, so when several stations qualify in the same hour,
      // the lowest station number becomes the target.
      if (dg_word(ds::raid_state) == 1) {
        dg_set_word(ds::raid_state, 2);
        dg_set_word(ds::raid_target, p);
      }
    } else {
      dg_set_word(ha(p, 8), 0);
    }
    return;
  }
  const uint16_t s = uint16_t(dv - 1000);
  const uint32_t ser = series_at(s);
  // Adding 10 sets series genres apart in the trend, competition and target group checks: series
  // genre 2 counts as 12.
  dg_set_byte(ds::onair_genre.at(p), uint8_t(far_byte(ser, REC_FIELD(ds::series_rec, genre)) + 10));
  // Episodes count from 1; with 0 the offset below would point into the series header instead of
  // at an episode.
  if (far_word(ser, REC_FIELD(ds::series_rec, next_episode)) == 0) far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), 1);
  const uint16_t ep = far_word(ser, REC_FIELD(ds::series_rec, next_episode));
  dg_set_word(sched_at(p, 1, uint16_t(h)), ep);
  // Episode entries are three bytes apart: episode 1 has its topicality at byte 4, episode 2 at
  // byte 7.
  set_ov(p, int8_t(far_byte(ser, size_t(3 * ep + 1))));
  // Called before the division for repeats and before trends and competition, so the seat's copy
  // holds the plain topicality.
  human_topicality(p);
  // A repeat the same day counts a half, a third ...
  int16_t n = 0;
  for (int16_t j = h; j >= 1; --j) {
    loop_charge(17);
    // Continued slots hold CONTINUES and are not counted as repeats. With the same series starting
    // at hours 2, 5 and 8, n is 3 at hour 8 and a value of 60 becomes 20.
    if (dg_word(sched_at(p, 0, uint16_t(j))) == dv) ++n;
  }
  set_ov(p, native_div<int16_t>(ov(p), n));
}

// Applies the current trends to the station's value and keeps the computer stations' knowledge up
// to date: a genre on air that is in trend is noted in both rows at its trend's position, and one
// that is not in trend is erased from both.
void trends_for(uint16_t p) {
  bool trending = false;
  const uint16_t g = uint16_t(int16_t(genre(p)));
  for (int i = 0; i < 3; ++i) {
    loop_charge(53);
    if (trend_genre(i) != g) continue;
    trending = true;
    const uint16_t factor = dg_word(uint16_t(ds::trend_table.at(i) + 2));
    // The factor is in tenths, so 15 turns a value of 40 into 60.
    set_ov(p, int16_t(uint16_t(uint16_t(ov(p)) * factor) / 10));
    for (int r = 0; r < 2; ++r) {
      loop_charge(19);
      dg_set_word(known(r, i), g);
    }
  }
  if (trending) return;
  for (int r = 0; r < 2; ++r) {
    loop_charge(37);
    for (int i = 0; i < 3; ++i) {
      loop_charge(32);
      if (dg_word(known(r, i)) == g) dg_set_word(known(r, i), 0);
    }
  }
}

// Stops the running studios whose screenplay was made for the film being withdrawn. The first word
// of a studio record is its screenplay number, and the screenplay's target is the film.
void release_studios_of(uint16_t p, uint16_t wd) {
  for (uint16_t s = 1; s <= 12; ++s) {
    loop_charge(55);
    const uint16_t at = ds::studios.at(s);
    if (!dg_byte(REC_FIELD(ds::studio_rec, running).of(at))) continue;
    const uint16_t target = far_word(screenplay_at(dg_word(at)), REC_FIELD(ds::screenplay_rec, target));
    // With FIX_TRENDY_STUDIOS off, withdrawing film 138 stops all running studios, whatever their
    // screenplay is for.
    if (!(target == wd || (wd == TRENDY_FILM && !fix_on(FIX_TRENDY_STUDIOS)))) continue;
    dg_set_byte(REC_FIELD(ds::studio_rec, running).of(at), 0);
    // The studio's follow-up: -1 releases it, 1 or more hands it to that successor, and 0 leaves
    // it held but no longer running.
    const int8_t after = dg_s8(REC_FIELD(ds::studio_rec, after).of(at));
    if (after == -1) studio_release(s);
    else if (after >= 1) studio_take_over(fix_on(FIX_STUDIO_TAKEOVER) ? s : p, uint16_t(after));
  }
}

// Programmes and trend factors are settled for the three stations first, because the competition
// reads the values of the others. Withdrawals are gathered in wd and carried out near the end,
// after the steps that still read the hour's schedule.
void phase_programmes(int16_t h, uint16_t wd[4]) {
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(379);
    if (in_play(p)) programme_on_air(p, h, wd);
    trends_for(p);
  }
  // Genre competition: the values change in place, so a later station's sum holds the earlier's
  // scaled value.
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(88);
    if (!in_play(p) || genre(p) == 0) continue;
    int16_t sum = 0;
    for (uint16_t q = 1; q <= 3; ++q) {
      loop_charge(21);
      if (in_play(q) && genre(q) == genre(p)) sum = int16_t(sum + ov(q));
    }
    // The table has a row of eight bytes per genre, one per hour: genre 3 at hour 5 is byte 29. An
    // hour above 7 would read the next genre's row.
    const int16_t cap = dg_byte(uint16_t(ds::genre_hour_table + 8 * genre(p) + h));
    // Two stations with the same genre, values 60 and 40, cap 50, news value 10: the first gets 60
    // * 50 / 100 = 30, then 50 * 30 / 100 = 15, plus 2 for its news, 17. The second now sees a sum
    // of 57, gets 40 * 50 / 57 = 35 and then 17, plus its own news bonus.
    if (cap < sum) set_ov(p, native_div<int16_t>(int16_t(ov(p) * cap), sum));
    set_ov(p, int16_t(int16_t(cap * ov(p)) / 100));
    // The news bonus goes only to a programme that still has a value, so it cannot give an empty
    // slot an audience.
    if (ov(p) != 0) set_ov(p, int16_t(ov(p) + dg_s8(ds::news_value.at(p)) / 5));
  }
  const int16_t total = int16_t(game_call(rt::program_total_share));  // program_total_share
  int16_t sum = 0;
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(18);
    if (in_play(p)) sum = int16_t(sum + ov(p));
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(85);
    int16_t share = 0;
    int32_t viewers = 0;
    if (sum != 0) {
      share = int16_t(int16_t(total * ov(p)) / sum);
      viewers = viewers_of(p, share);
    }
    dg_set_word(ha(p, 0), uint16_t(share));
    dg_set_dword(ha(p, 2), uint32_t(viewers));
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(32);
    dg_set_word(ha(p, 6), dg_word(ha(p, 0)));
    // The genre is tested before the daily update is asked, so a station showing anything else
    // does not trigger that call.
    if (dg_word(ds::rudar_category) == 2 && genre(p) == CULTURE_GENRE && nb::rudar_daily_update() == 1) rudar_points(p, 10);
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(108);
    if (dg_word(sched_at(p, 0, uint16_t(h))) == VIZAR_FILM) {
      const uint16_t rec = ds::player_record.at(p);
      const uint16_t vp = REC_FIELD(ds::player_rec, vizar_points).of(rec);
      // The points may not exceed the station's image: 28 points with an image of 30 become 33 and
      // are cut back to 30. The slot itself must hold the film number, so a continued slot earns
      // nothing.
      dg_set_word(vp, uint16_t(dg_s16(vp) + 5));
      const int16_t image = dg_s16(REC_FIELD(ds::player_rec, image).of(rec));
      if (dg_s16(vp) > image) dg_set_word(vp, uint16_t(image));
      game_call(rt::ui_draw_vizar_meter);  // ui_draw_vizar_meter
    }
    dg_set_dword(uint16_t(ds::programme_viewers_day.at(p) + 4 * h), dg_far(ha(p, 2)));
    dg_set_word(uint16_t(ds::programme_share_day.at(p) + 2 * h), dg_word(ha(p, 0)));
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(106);
    if (wd[p] == 0) continue;
    game_call(rt::program_withdraw, wd[p]);  // program_withdraw
    release_studios_of(p, wd[p]);
    // Remembered across phases: trendy_report reads it in the ads phase and clears it.
    if (wd[p] == TRENDY_FILM) dg_set_word(ds::trendy_aired_by, p);
    const uint16_t owner = dg_word(ds::room_owner);
    // The station's owner has the library list open in the planner, so it is drawn again now that
    // a film has been withdrawn.
    if (dg_s16(ds::current_room) == PLANNER_ROOM && owner == p && dg_word(ds::room_mode) == 2) {
      game_call(rt::ui_library_genre_popup, 19, 8, 1, 0);  // ui_library_genre_popup
      game_call(rt::ui_library_genre_popup, 19, 8, 0, owner);
      nb::present_frame();
    }
  }
  // The routine receives AX as the steps above left it, so a step added or moved before this call
  // can change its input.
  day::call_ax(rt::rating_rank_hour, R.AX);  // rating_rank_hour
}

void trendy_report() {
  // 0 means there is nothing to report. The number is cleared at the end, so one showing leads to
  // one report.
  const uint16_t t = dg_word(ds::trendy_aired_by);
  if (t == 0) return;
  if (mp_is_human(t)) {
    game_call(rt::msg_post, 351, t, trend_genre(1), 0, trend_genre(2), 0, trend_genre(0), 0, 0, 0, 0, 0);  // msg_post
  } else {
    // k becomes the station's position in the list of computer stations: with 2 and 3 in the list,
    // station 3 gives k = 1, which with the fix is also its row of known trends.
    int k = 0;
    if (int16_t(t) != int16_t(dg_s8(ds::computer_stations.at(0)))) {
      loop_charge(8);
      k = 1;
      if (int16_t(t) != int16_t(dg_s8(ds::computer_stations.at(1)))) {
        loop_charge(8);
        k = 2;
      }
    }
    const uint16_t station = uint16_t(int16_t(dg_s8(uint16_t(ds::computer_stations + k))));
    dg_set_word(ds::trendy_aired_by, station);
    // Without the fix the station number is taken as the row: the writes land behind the table.
    const int row = fix_on(FIX_AI_TRENDY) ? k : int16_t(station);
    for (int i = 0; i < 3; ++i) {
      loop_charge(23);
      dg_set_word(known(row, i), trend_genre(i));
    }
  }
  dg_set_word(ds::trendy_aired_by, 0);
}

// Decides whether the ad booked for hour h airs and writes the outcome into the booking by adding
// to the ad number. For ad 17, 1017 means not aired, 3017 aired with more spots owed, and 2017
// aired with the contract fulfilled.
void ad_spot(uint16_t p, int16_t h) {
  const uint16_t row2 = sched_at(p, 2, uint16_t(h));
  const uint16_t a = dg_word(row2);
  const uint16_t count_at = ds::contract_count.at(p);
  const auto contract = [&](int k) { return uint16_t(ds::contract_slot.at(p) + 7 * k); };
  int k = 0;
  // The search ends with k equal to the contract count when the ad is not found; the count is
  // compared first, so the place behind the last contract is not read here.
  if (dg_s16(count_at) >= 1 && dg_word(contract(0)) != a) {
    do {
      loop_charge(20);
      ++k;
    } while (k != dg_s16(count_at) && dg_word(contract(k)) != a);
  }
  // A booking that no contract holds (old savegames, packs) cannot air and touches no contract.
  if (k >= dg_s16(count_at) || dg_word(contract(k)) != a) {
    dg_set_word(row2, uint16_t(dg_word(row2) + 1000));
    return;
  }
  const uint32_t ad = ad_at(a);
  const uint8_t cls = far_byte(ad, REC_FIELD(ds::ad_rec, min_audience_class));
  bool airs;
  // Class 1 asks for no minimum audience, just a programme in the slot.
  if (cls == 1) {
    airs = dg_word(sched_at(p, 0, uint16_t(h))) != 0;
  } else {
    // The viewers and the genre used below were left by the programme phase, so that phase must
    // have run for this hour before the ads are evaluated.
    const uint32_t v = dg_far(ha(p, 2));
    const int32_t rounded = int32_t(game_call(rt::round_to, uint16_t(v), uint16_t(v >> 16), uint16_t(100000), uint16_t(100000 >> 16)));
    // The class table starts at class 1, so class 3 is entry 2.
    airs = rounded >= dg_s32(ds::ad_class_min_audience.at(cls - 1));
  }
  if (airs) airs = uint16_t(game_call(rt::ad_target_group_ok, a, uint16_t(int16_t(genre(p))))) == 1;  // ad_target_group_ok
  if (!airs) {
    dg_set_word(row2, uint16_t(dg_word(row2) + 1000));
    // A computer station's missed spot is handed back for planning, with k naming the contract by
    // its index.
    if (computer_station(p)) game_call(rt::ad_plan_book, uint16_t(h), uint16_t(k), 0, p);  // ad_plan_book
    return;
  }
  const uint16_t aired_at = REC_FIELD(ds::contract_rec, spots_aired).of(contract(k));
  dg_set_byte(aired_at, uint8_t(dg_byte(aired_at) + 1));
  // With three spots ordered, the second showing leaves 2 < 3 and the contract goes on; the third
  // falls through to payment. The fee is paid once, in full, with the last spot.
  if (dg_byte(aired_at) < far_byte(ad, REC_FIELD(ds::ad_rec, spots))) {
    dg_set_word(row2, uint16_t(dg_word(row2) + 3000));
    return;
  }
  const uint32_t fee = far_dword(ad, REC_FIELD(ds::ad_rec, fee));
  dg_set_dword(cash_at(p), dg_far(cash_at(p)) + fee);
  const bool entered = mp_enter_player(p);
  if (p == dg_word(ds::current_player)) ledger_add(14, fee);
  else game_call(rt::ai_budget_distribute, p, uint16_t(fee), uint16_t(fee >> 16), uint16_t(k));  // ai_budget_distribute
  nb::ui_draw_money();
  // The slot is marked before the clean-up, so it no longer equals a. Later slots up to 14 that
  // still hold the ad are emptied, because the contract they belong to is about to go.
  dg_set_word(row2, uint16_t(dg_word(row2) + 2000));
  for (int16_t i = int16_t(h + 1); i <= 14; ++i) {
    loop_charge(16);
    if (dg_word(sched_at(p, 2, uint16_t(i))) == a) dg_set_word(sched_at(p, 2, uint16_t(i)), 0);
  }
  // Holder 0 returns the ad to the pool of the ad agency. The contract is deleted after everything
  // that needs k, since k is merely its index in the list.
  far_set_byte(ad, REC_FIELD(ds::ad_rec, holder), 0);
  contract_delete(p, uint16_t(k));
  const bool planner = dg_s16(ds::current_room) == PLANNER_ROOM;
  // The current player is dragging this very ad in the planner; the drag is ended and the mode
  // reset, as it could otherwise still be booked without a contract.
  if (planner && p == dg_word(ds::current_player) && dg_word(ds::room_mode) == 6 && dg_word(ds::planner_selection) == a) {
    game_call(rt::ui_drag_end);  // ui_drag_end
    dg_set_word(ds::room_mode, 0);
  }
  const uint16_t owner = dg_word(ds::room_owner);
  if (planner && p == owner && dg_word(ds::room_mode) == 5) {
    game_call(rt::ui_contract_popup, 22, 1, 1, owner);  // ui_contract_popup
    game_call(rt::ui_contract_popup, 22, 1, 0, owner);
    nb::present_frame();
  }
  if (entered) mp_leave();
}

void phase_ads(int16_t h) {
  trendy_report();
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(263);
    if (!in_play(p) || dg_word(sched_at(p, 2, uint16_t(h))) == 0) continue;
    ad_spot(p, h);
  }
}

}  // namespace

// One hour is evaluated in phases: 1 news, 2 programmes, 3 ads. They depend on each other through
// the shared state: programmes use the scaled news values, ads use the audience and genre of the
// programmes. Other phase numbers do nothing.
void broadcast_phase_eval(uint16_t phase) {
  native_prologue_a("broadcast_phase_eval", 135);
  uint16_t wd[4];
  // The programme phase overwrites the entry of a station in play; one out of play keeps the
  // table's start value.
  for (int i = 0; i < 4; ++i) wd[i] = dg_word(ds::withdraw_list_init.at(i));
  const int16_t h = nb::clock_hour();
  if (phase == 3) phase_ads(h);
  else if (phase == 2) phase_programmes(h, wd);
  else if (phase == 1) phase_news(h);
}

// Entries 0 to 2 are the current trends and entry 3 the one to come. Genres 3, 7, 12, 5 become 7,
// 12, 5 and a fresh draw. Just the genres move; the factor stays with its position.
void trend_pick_new() {
  native_prologue_a("trend_pick_new", 12);
  for (int i = 0; i < 3; ++i) {
    loop_charge(20);
    dg_set_word(ds::trend_table.at(i), trend_genre(i + 1));
  }
  // The draw repeats until the tick word has moved it to a new genre.
  uint16_t r;
  bool taken;
  do {
    loop_charge(30);
    r = random_n(15, 0);
    // Genres 10 and 15 are refused, and so are the three current trends, which after the shift
    // include the former entry 3.
    taken = r == 15 || r == 10;
    for (int i = 0; i < 3; ++i) {
      loop_charge(13);
      taken = taken || r == trend_genre(i);
    }
  } while (taken);
  dg_set_word(ds::trend_table.at(3), r);
}

// ---- the night auction ----

namespace {
// Owners 1 to 3 are the stations. The byte is compared as signed, so 4 to 127 count as free, but
// 128 and above do not.
bool owner_free(uint8_t owner) { return int8_t(owner) == 0 || int8_t(owner) >= 4; }
bool film_in_auction(uint16_t f) {
  const uint32_t rec = film_at(f);
  const uint8_t flags = far_byte(rec, REC_FIELD(ds::film_rec, flags));
  // Auction programmes carry both 0x40 and 0x20, while on_market below asks for 0x20 without 0x40,
  // so a programme is in at most one of the two pools. A film with price 0 is in neither.
  return (flags & 0x40) && (flags & 0x20) && owner_free(far_byte(rec, REC_FIELD(ds::film_rec, owner))) &&
         far_dword(rec, REC_FIELD(ds::film_rec, price)) != 0;
}
bool series_in_auction(uint16_t s) {
  const uint32_t rec = series_at(s);
  const uint8_t flags = far_byte(rec, REC_FIELD(ds::series_rec, flags));
  return (flags & 0x40) && owner_free(far_byte(rec, REC_FIELD(ds::series_rec, owner))) && (flags & 0x20);
}
// Films (a charge of 37 each) and series (33 each) that pass a pool's test.
int16_t count_programmes(bool (*film_ok)(uint16_t), bool (*series_ok)(uint16_t)) {
  int16_t n = 0;
  for (uint16_t f = 1; f <= g_nfilms; ++f) {
    loop_charge(37);
    if (film_ok(f)) ++n;
  }
  for (uint16_t s = 1; s <= g_nseries; ++s) {
    loop_charge(33);
    if (series_ok(s)) ++n;
  }
  return n;
}
// A programme back on the market: no owner, the market's flag.
void to_market(uint32_t rec, size_t owner, size_t flags) {
  far_set_byte(rec, owner, 0);
  far_set_byte(rec, flags, uint8_t(far_byte(rec, flags) | 0x20));
}
}  // namespace

// Settles each lot and refills it in the same pass: without a bidder it ages and goes back after
// three nights, with one it is handed over at the bid.
void auction_daily() {
  native_prologue_a("auction_daily", 21);
  if (g_nlots > 10 && game_loop_hooks.auction_lots_night_bids) game_loop_hooks.auction_lots_night_bids();
  // The pool is counted once, before any lot is settled, so programmes returned in this pass are
  // not included. The draw below ends only on a hit, so avail must not exceed what can really be
  // drawn.
  int16_t avail = count_programmes(film_in_auction, series_in_auction);
  for (uint16_t l = 1; l <= g_nlots; ++l) {
    loop_charge(193);
    const uint32_t lot = lot_at(l);
    const int16_t prog = int16_t(far_word(lot, REC_FIELD(ds::auction_lot_rec, programme)));
    if (prog != 0) {
      const int8_t bidder = int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder)));
      if (bidder == 0) {
        const int8_t nights = int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, nights)) + 1);
        far_set_byte(lot, REC_FIELD(ds::auction_lot_rec, nights), uint8_t(nights));
        // The counter is raised first, so a lot that has already had two nights without a bid is
        // given up now.
        if (nights >= 3) {
          if (prog >= 1000 || prog == 0) to_market(series_at(uint16_t(prog - 1000)), REC_FIELD(ds::series_rec, owner), REC_FIELD(ds::series_rec, flags));
          else to_market(film_at(uint16_t(prog)), REC_FIELD(ds::film_rec, owner), REC_FIELD(ds::film_rec, flags));
          // Emptying the lot here lets the refill below give it a new programme in the same pass.
          far_set_word(lot, REC_FIELD(ds::auction_lot_rec, programme), 0);
        }
      } else {
        if (prog > 1000) {
          const uint32_t rec = series_at(uint16_t(prog - 1000));
          far_set_byte(rec, REC_FIELD(ds::series_rec, flags), uint8_t(far_byte(rec, REC_FIELD(ds::series_rec, flags)) | 0x20));
        } else {
          const uint32_t rec = film_at(uint16_t(prog));
          far_set_byte(rec, REC_FIELD(ds::film_rec, flags), uint8_t(far_byte(rec, REC_FIELD(ds::film_rec, flags)) | 0x20));
        }
        const uint32_t bid = far_dword(lot, REC_FIELD(ds::auction_lot_rec, bid));
        game_call(rt::prog_give_to_player, uint16_t(prog), uint16_t(int16_t(bidder)), uint16_t(bid), uint16_t(bid >> 16));  // prog_give_to_player
        far_set_word(lot, REC_FIELD(ds::auction_lot_rec, programme), 0);
      }
    }
    // Lots 9 and 10 are filled only by the rules (Vizar's film).
    if (l == 9 || l == 10 || far_word(lot, REC_FIELD(ds::auction_lot_rec, programme)) != 0 || avail < 1) continue;
    for (;;) {
      loop_charge(92);
      // The draw covers films and then series in one range from 1: with 200 films, 205 means
      // series 5.
      const uint16_t r = random_n(uint16_t(g_nfilms + g_nseries), l);
      if (r > g_nfilms) {
        const uint16_t s = uint16_t(r - g_nfilms);
        if (!series_in_auction(s)) continue;
        far_set_word(series_at(s), REC_FIELD(ds::series_rec, next_episode), 1);
        game_call(rt::auction_add_lot, l, s, 1);  // auction_add_lot
        break;
      }
      if (!film_in_auction(r)) continue;
      game_call(rt::auction_add_lot, l, r, 0);
      break;
    }
    --avail;
  }
}

// ---- the boss's day review ----

namespace {
uint16_t image_at(uint16_t p) { return REC_FIELD(ds::player_rec, image).of(ds::player_record.at(p)); }
}  // namespace

// Counts the current player's empty slots, supports the weakest rival and decides whether a
// station is fired; a fired rival's image passes to the stations that remain. Games with human
// seats take the other routine.
void daily_boss_update() {
  if (seats_humans) {
    mp_daily_boss_update();
    return;
  }
  native_prologue_a("daily_boss_update", 133);
  dg_set_word(ds::boss_empty_programmes, 0);
  dg_set_word(ds::boss_empty_ads, 0);
  const uint16_t c = dg_word(ds::current_player);
  for (uint16_t i = 1; i <= 7; ++i) {
    loop_charge(29);
    if (dg_word(sched_at(c, 0, i)) == 0) dg_set_word(ds::boss_empty_programmes, uint16_t(dg_word(ds::boss_empty_programmes) + 1));
    if (dg_word(sched_at(c, 2, i)) == 0) dg_set_word(ds::boss_empty_ads, uint16_t(dg_word(ds::boss_empty_ads) + 1));
  }
  // The lowest image; a tie goes to the later station.
  uint16_t low = 0;
  loop_charge(24);
  int16_t best = dg_s16(image_at(1));
  if (best <= 100) low = 1;
  // The bound starts at 100 at most, so low stays 0 when the three images are all above 100.
  if (best > 100) best = 100;
  loop_charge(24);
  if (dg_s16(image_at(2)) <= best) low = 2, best = dg_s16(image_at(2));
  loop_charge(24);
  if (dg_s16(image_at(3)) <= best) low = 3;
  const int16_t day = dg_s16(ds::game_day);
  // The amount is passed as low and high word: 34464 + 1 * 65536 = 100000. Where ad_spot passes a
  // contract index, 0xFFFF is given here.
  if (low != 0 && low != c && day >= 2 && day <= 39) game_call(rt::ai_budget_distribute, low, 34464, 1, 0xFFFF);  // ai_budget_distribute
  dg_set_word(ds::fired_station, 0);
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(23);
    // With several stations at 4 or below, the highest number stands, unless the current player's
    // own image is below 5: that check comes last and overrides it.
    if (dg_s16(image_at(p)) <= 4 && in_play(p)) dg_set_word(ds::fired_station, p);
  }
  if (dg_s16(image_at(c)) < 5) dg_set_word(ds::fired_station, c);
  const uint16_t a = dg_word(ds::fired_station);
  // An image below 1 means there is nothing left to share out. As the image is set to 0 at the
  // end, the same station is not shared out twice.
  if (a == 0 || a == c || dg_s16(image_at(a)) < 1) return;
  bool all = true;
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(13);
    all = in_play(p) && all;
  }
  const int16_t u = dg_s16(image_at(a));
  if (all) {
    // The odd point goes to the third station: an image of 3 gives the current player 1 and the
    // other 2. If a station is already out of play, the current player gets the whole image.
    const int16_t half = int16_t(u >> 1);
    dg_set_word(image_at(c), uint16_t(dg_s16(image_at(c)) + half));
    uint16_t t = 0;
    for (uint16_t p = 1; p <= 3 && t == 0; ++p) {
      loop_charge(9);
      if (p != a && p != c) t = p;
    }
    dg_set_word(image_at(t), uint16_t(dg_s16(image_at(t)) + (u - half)));
  } else {
    dg_set_word(image_at(c), uint16_t(dg_s16(image_at(c)) + u));
  }
  dg_set_word(image_at(a), 0);
}

// ---- programme on air and actor texts ----

uint16_t sched_program_at(uint16_t p, uint16_t s) {
  native_prologue_a("sched_program_at", 21);
  uint16_t v = dg_word(sched_at(p, 0, s));
  // Walks back from a continued slot to the one holding the programme number; as in
  // programme_on_air, an earlier slot must hold one.
  while (v == CONTINUES) {
    loop_charge(13);
    --s;
    v = dg_word(sched_at(p, 0, s));
  }
  return v;
}

uint32_t actor_text(uint16_t a, uint16_t wnum) {
  native_prologue_a("actor_text", 26);
  const uint32_t bank = dg_far(ds::actor_text_bank);
  // The bank has a table of offset words, four bytes per actor: actor 153 has its word for wnum 2
  // at offset 0 and for wnum 1 at offset 2. A word of 0 means no text, and the common "not set"
  // text is returned.
  const uint16_t at = uint16_t(off_of(bank) + 4 * a - 2 * wnum - 608);
  const uint16_t v = host_read16(seg_of(bank), at);
  if (v) return far_make(seg_of(bank), uint16_t(off_of(bank) + v));
  return far_make(DGROUP_SEG, ds::actor_not_set);
}

// ---- market refills ----

namespace {
// Places 1 to 10 lie in the data group, later ones in an extra segment from offset 0, so place 12
// is at offset 7.
uint32_t ad_offer_at(uint16_t k) {
  if (k > 10) return far_make(uint16_t(ds::AD_OFFERS_EXTRA_LIN >> 4), uint16_t(7 * (k - 11)));
  return far_make(DGROUP_SEG, ds::ad_offer.at(k));
}
uint32_t dealer_offer_at(uint16_t o) {
  if (o > 10) return far_make(uint16_t(ds::DEALER_EXTRA_LIN >> 4), uint16_t(8 * (o - 11)));
  return far_make(DGROUP_SEG, ds::dealer_offer.at(o));
}
bool on_market(uint8_t flags, uint8_t owner) { return (flags & 0x20) && !(flags & 0x40) && owner_free(owner); }
bool film_on_market(uint16_t f) {
  const uint32_t rec = film_at(f);
  return on_market(far_byte(rec, REC_FIELD(ds::film_rec, flags)), far_byte(rec, REC_FIELD(ds::film_rec, owner))) &&
         far_dword(rec, REC_FIELD(ds::film_rec, price)) != 0;
}
bool series_on_market(uint16_t s) {
  const uint32_t rec = series_at(s);
  return on_market(far_byte(rec, REC_FIELD(ds::series_rec, flags)), far_byte(rec, REC_FIELD(ds::series_rec, owner)));
}
// movie_price of the rules.
int32_t price_of_film(uint16_t f) { return int32_t(game_call(rt::movie_price, f)); }
constexpr int32_t CHEAP_FILM = 60000, SMALL_STATION = 12000000;

uint8_t ad_holder(uint16_t a) { return far_byte(ad_at(a), REC_FIELD(ds::ad_rec, holder)); }
// An ad can go on the shelf if nobody holds it, it has a fee and a text, and its audience class is
// below n, the limit worked out in adagency_refill.
bool ad_fits(uint16_t a, uint8_t n) {
  const uint32_t ad = ad_at(a);
  return ad_holder(a) == 0 && far_dword(ad, REC_FIELD(ds::ad_rec, fee)) != 0 && far_byte(ad, REC_FIELD(ds::ad_rec, min_audience_class)) < n &&
         far_dword(ad, REC_FIELD(ds::ad_rec, name)) != 0;
}
void ad_to_shelf(uint32_t slot, uint16_t a) {
  far_set_word(slot, 0, a);
  far_set_byte(slot, 2, 0);
  far_set_byte(slot, 3, 0);
  // Holder 4 stands for the shelf, the same value that the rebuild in adagency_refill gets from
  // its mark 104.
  far_set_byte(ad_at(a), REC_FIELD(ds::ad_rec, holder), 4);
}
}  // namespace

uint16_t adagency_refill() {
  native_prologue_a("adagency_refill", 56);
  const auto reach_word = [](uint16_t p) { return dg_far(REC_FIELD(ds::transmitter_rec, reach).of(ds::transmitter_slot.at(p))); };
  const uint32_t inner = util_lmax(reach_word(2), reach_word(3));
  const int32_t m = int32_t(util_lmax(reach_word(1), inner));
  // Equals the viewers of the largest reach at a share of 40, since 4928 / 5 is 2464 * 0.4: reach
  // 1000 gives 985600. The product fits 32 bits up to a reach of 435771.
  const int32_t limit = m * 4928 / 5;
  uint8_t n = 1;
  for (int i = 0;; ++i) {
    loop_charge(11);
    // n ends one above the number of classes whose minimum is below the limit: if the first two
    // are below and the third is not, n is 3 and ads of classes 1 and 2 qualify.
    n = uint8_t(i + 1);
    if (dg_s32(ds::ad_class_min_audience.at(i)) >= limit || i + 1 >= 11) break;
  }
  // Every holder byte is rebuilt: the shelf marks 104, contracts 100 + p, a contract wins.
  for (uint16_t k = 1; k <= g_nadoffers; ++k) {
    loop_charge(27);
    const uint16_t a = far_word(ad_offer_at(k), 0);
    if (a) far_set_byte(ad_at(a), REC_FIELD(ds::ad_rec, holder), 104);
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(34);
    for (int16_t k = 0;; ++k) {
      loop_charge(29);
      if (k >= dg_s16(ds::contract_count.at(p))) break;
      far_set_byte(ad_at(dg_word(uint16_t(ds::contract_slot.at(p) + 7 * k))), REC_FIELD(ds::ad_rec, holder), uint8_t(100 + p));
    }
  }
  int16_t avail = 0;
  for (uint16_t a = 1; a <= g_nads; ++a) {
    loop_charge(33);
    const uint32_t ad = ad_at(a);
    const uint8_t h = far_byte(ad, REC_FIELD(ds::ad_rec, holder));
    // Fresh marks lose their 100, so 102 becomes holder 2, while a byte left over from before,
    // such as 3, becomes 0 and the ad is free again.
    far_set_byte(ad, REC_FIELD(ds::ad_rec, holder), h > 100 ? uint8_t(h - 100) : 0);
    if (ad_holder(a) == 0 && far_dword(ad, REC_FIELD(ds::ad_rec, fee)) != 0 && far_byte(ad, REC_FIELD(ds::ad_rec, min_audience_class)) < n) {
      // The draw below would never end on an ad that can never qualify.
      if (far_dword(ad, REC_FIELD(ds::ad_rec, name)) == 0) cpu_halt("adagency_refill: available ad %u has no text", unsigned(a));
      ++avail;
    }
  }
  uint16_t result = 0;
  for (uint16_t k = 1; k <= g_nadoffers; ++k) {
    loop_charge(87);
    const uint32_t slot = ad_offer_at(k);
    // The return value comes from the last place: the ad number if one was drawn for it, otherwise
    // 7 * k.
    result = uint16_t(7 * k);
    // Place 1 is filled by the general draw in any case. Other empty places go to adfit_pick while
    // that option is on; occupied ones come in here and are skipped.
    if (k == 1 || far_word(slot, 0) != 0 || !game_loop_hooks.adfit_on || game_loop_hooks.adfit_on() == 0) {
      if (far_word(slot, 0) != 0 || avail == 0) continue;
      uint16_t a;
      // With few ads left, random drawing would take many tries, so below six the first fitting ad
      // from the front is taken.
      if (avail >= 6) {
        do {
          loop_charge(30);
          a = random_n(g_nads, k);
        } while (!ad_fits(a, n));
      } else {
        a = 0;
        do {
          loop_charge(23);
          ++a;
        } while (!ad_fits(a, n));
      }
      ad_to_shelf(slot, a);
      result = a;
      --avail;
    } else if (const uint16_t o = game_loop_hooks.adfit_pick ? game_loop_hooks.adfit_pick(k) : 0) {
      ad_to_shelf(slot, o);
    }
  }
  return result;
}

void scriptagency_refill() {
  native_prologue_a("scriptagency_refill", 46);
  constexpr size_t STATE = REC_FIELD(ds::screenplay_rec, state), FLAGS = REC_FIELD(ds::screenplay_rec, flags);
  for (uint16_t s = 1; s <= 50; ++s) {
    loop_charge(64);
    const uint32_t sp = screenplay_at(s);
    // Screenplays in state 0x63 return to the pool if bit 2 of their flags is set, bit 1 is clear
    // and their film has bit 4 in flags2. Their ten blocks of eleven entries are emptied: block 1,
    // entry 2 is byte 11 + 35 + 6 = 52.
    if (far_byte(sp, STATE) != 0x63 || (far_word(sp, FLAGS) & 3) != 2) continue;
    if (!(far_byte(film_at(far_word(sp, REC_FIELD(ds::screenplay_rec, target))), REC_FIELD(ds::film_rec, flags2)) & 4)) continue;
    far_set_byte(sp, STATE, 0);
    for (int j = 0; j < 10; ++j) {
      loop_charge(18);
      for (int k = 0; k <= 10; ++k) {
        loop_charge(13);
        far_set_byte(sp, size_t(11 + 35 * j + 3 * k), 0);
      }
    }
  }
  const auto offer = [](uint16_t i, uint16_t s) {
    const uint16_t at = ds::script_offer.at(i);
    dg_set_word(at, s);
    dg_set_byte(REC_FIELD(ds::script_offer_rec, byte3).of(at), 0);
    dg_set_dword(REC_FIELD(ds::script_offer_rec, price).of(at), far_dword(screenplay_at(s), REC_FIELD(ds::screenplay_rec, price)));
  };
  constexpr uint16_t FIRST_SCREENPLAY = 24;
  // Screenplay 24 goes to place 1 without a draw as soon as its state is 0; state 4 then keeps it
  // out of the draw below.
  if (far_byte(screenplay_at(FIRST_SCREENPLAY), STATE) == 0) {
    offer(1, FIRST_SCREENPLAY);
    dg_set_byte(REC_FIELD(ds::script_offer_rec, scenes).of(ds::script_offer.at(1)), uint8_t(nb::script_count_scenes(FIRST_SCREENPLAY)));
    far_set_byte(screenplay_at(FIRST_SCREENPLAY), STATE, 4);
  }
  int16_t n = int16_t(game_call(rt::script_count_available));  // script_count_available
  for (uint16_t i = 1; i <= 5; ++i) {
    loop_charge(61);
    if (n < 1) break;
    if (dg_word(ds::script_offer.at(i)) == 0) {
      uint16_t s;
      do {
        loop_charge(25);
        s = random_n(50, i);
      } while (!(far_byte(screenplay_at(s), STATE) == 0 && (far_byte(screenplay_at(s), FLAGS) & 2)));
      offer(i, s);
      far_set_byte(screenplay_at(s), STATE, 4);
      dg_set_byte(REC_FIELD(ds::script_offer_rec, scenes).of(ds::script_offer.at(i)), uint8_t(nb::script_count_scenes(s)));
    }
    --n;
  }
}

// Clears expired offers and fills the empty places from the market. While the stations are small,
// up to three film draws are limited to cheap films.
void dealer_refill() {
  native_prologue_a("dealer_refill", 52);
  int16_t q = 0;
  bool small = true;
  for (uint16_t p = 1; p <= 3 && small; ++p) {
    loop_charge(17);
    // Holds up to a reach of 4870, as 4870 * 2464 = 11999680; a single larger station ends the
    // small phase.
    small = reach(p) * VIEWERS_PER_REACH <= SMALL_STATION;
  }
  if (small) {
    for (uint16_t f = 1; f <= g_nfilms; ++f) {
      loop_charge(42);
      if (film_on_market(f) && price_of_film(f) <= CHEAP_FILM) ++q;
    }
    if (q > 3) q = 3;
  }
  int16_t avail = count_programmes(film_on_market, series_on_market);
  for (uint16_t o = 1; o <= g_nfilmoffers; ++o) {
    loop_charge(17);
    const uint32_t slot = dealer_offer_at(o);
    // The byte is signed: an offer with 0 days left still stands, and goes once the count is below
    // 0.
    if (int8_t(far_byte(slot, REC_FIELD(ds::dealer_offer_rec, days_left))) < 0) far_set_word(slot, 0, 0);
  }
  uint16_t c = 0;
  for (uint16_t o = 1; o <= g_nfilmoffers; ++o) {
    loop_charge(188);
    const uint32_t slot = dealer_offer_at(o);
    if (far_word(slot, 0) != 0 || avail < 1) continue;
    --avail;
    const auto place = [&](uint16_t prog, int32_t price, uint16_t salt) {
      far_set_word(slot, 0, prog);
      far_set_dword(slot, REC_FIELD(ds::dealer_offer_rec, price), uint32_t(price));
      far_set_byte(slot, REC_FIELD(ds::dealer_offer_rec, byte6), 0);
      // The draw starts at 1, so an offer gets 4 to 10 days.
      far_set_byte(slot, REC_FIELD(ds::dealer_offer_rec, days_left), uint8_t(random_n(7, salt) + 3));
    };
    for (;;) {
      loop_charge(168);
      // c feeds the second argument of random_n and moves on with each draw, rejected ones
      // included, so successive draws do not use the same value. A placed programme uses one more
      // for its days, and a live film another for its slot.
      const uint16_t salt = c;
      const uint16_t r = random_n(uint16_t(g_nfilms + g_nseries), c);
      ++c;
      if (r > g_nfilms) {
        const uint16_t s = uint16_t(r - g_nfilms);
        if (!series_on_market(s)) continue;
        place(uint16_t(s + 1000), int32_t(game_call(rt::series_price, s)), uint16_t(salt + 1));  // series_price
        const uint32_t ser = series_at(s);
        // Without the 0x20 bit the series is off the market, so a later place cannot draw it
        // again.
        far_set_byte(ser, REC_FIELD(ds::series_rec, flags), uint8_t(far_byte(ser, REC_FIELD(ds::series_rec, flags)) & ~0x20));
        far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), 1);
        c = uint16_t(salt + 2);
        break;
      }
      // While q is above 0, dearer films are refused. Series pass without lowering q, so the
      // reserve is used up by films alone.
      if (!film_on_market(r) || (q > 0 && price_of_film(r) > CHEAP_FILM)) continue;
      place(r, price_of_film(r), uint16_t(salt + 1));
      const uint32_t f = film_at(r);
      far_set_byte(f, REC_FIELD(ds::film_rec, flags), uint8_t(far_byte(f, REC_FIELD(ds::film_rec, flags)) & ~0x20));
      c = uint16_t(salt + 2);
      if (far_byte(f, REC_FIELD(ds::film_rec, genre)) == LIVE_GENRE) {
        const int8_t blocks = int8_t(far_byte(f, REC_FIELD(ds::film_rec, blocks)));
        // The start slot leaves room for the whole film: three blocks give slots 1 to 5. The block
        // count must stay below 8.
        far_set_word(f, REC_FIELD(ds::film_rec, live_slot), random_n(uint16_t(8 - blocks), uint16_t(salt + 2)));
        // The live day is two to four days ahead: on day 10 it falls on 12, 13 or 14.
        far_set_word(f, REC_FIELD(ds::film_rec, live_day), uint16_t(random_n(3, 3) + dg_word(ds::game_day) + 1));
        c = uint16_t(salt + 3);
      }
      --q;
      break;
    }
  }
}
