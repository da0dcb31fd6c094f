// The computer players' money: seven budget accounts that every income and cost is split over by
// percentages planned anew each day from how the station stands against its rivals; the daily
// step and the set-up at a new game.
#include "ai/ai.h"
#include "core/events.h"
#include "game/seats.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Keeps seven accounts per station and divides amounts over them by percentage shares.
// ai_plan_budget compares the station with two rivals, turns the standings into factors and the
// factors into shares, and ai_budget_distribute then applies those shares. ai_new_day renews the
// averages, ratings, ad plan rows and shares of both computer stations, while ai_init_players sets
// up the opening balances. The shares must be planned before anything is distributed, because
// set-up leaves them at 0.
constexpr int ACCOUNTS = 7;
constexpr int ACC_PROGRAMMES = 2, ACC_NEWS = 3, ACC_PRODUCTION = 4, ACC_TRANSMITTERS = 5;
constexpr int32_t TRANSMITTER_START = 49500;
constexpr uint16_t CONTINUES = day::CONTINUES;
constexpr int RUDAR_NEWS = 1, RUDAR_SHOWS = 3;

int32_t account(int p, int k) { return dg_s32(account_at(p, k)); }
void set_account(int p, int k, int32_t v) { dg_set_dword(account_at(p, k), uint32_t(v)); }
// Reads the station's first transmitter slot, the one that holds the totals.
int32_t reach(int p) { return dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(ds::transmitter_slot.at(p))); }
// Signed 32-bit division where the game's divisor is never 0 in play: a 0 divisor answers 0.
int32_t div_or_zero(int32_t a, int32_t d) {
  if (d == 0) return 0;
  // Dividing the lowest 32-bit value by -1 overflows, so the negation is done unsigned and wraps.
  if (d == -1) return int32_t(0u - uint32_t(a));
  return a / d;
}

// The factor of an award category: the image rank while the award's period is young, else by
// yesterday's audience.
uint8_t award_factor(int category, int rank, bool beats) {
  if (dg_s16(ds::rudar_state) == category && uint16_t(nb::rudar_daily_update()) < 2) return uint8_t(rank);
  return beats ? 1 : 2;
}

uint16_t schedule_yesterday(int p, int h) {
  return dg_word(uint16_t(ds::day_schedule_yesterday.at(p) + REC_FIELD(ds::day_schedule_rec, programme) + 2 * h));
}

}  // namespace

// A negative c means the amount belongs to no contract. Otherwise the amount counts as 0 until the
// contract's aired spots reach the required number. Each part is cut towards zero and the
// remainder goes to no account: 999 at a share of 33 adds 329. A negative amount is taken off in
// the same way.
void ai_budget_distribute(uint16_t p, uint16_t lo, uint16_t hi, uint16_t c) {
  native_prologue_a("ai_budget_distribute", 58);
  int32_t a = int32_t(uint32_t(lo) | uint32_t(hi) << 16);
  if (int16_t(c) >= 0) {
    const uint16_t slot = uint16_t(ds::contract_slot.at(p) + 7 * c);
    const uint32_t ad = rec_ad(dg_word(REC_FIELD(ds::contract_rec, ad).of(slot)));
    const int8_t required = int8_t(far_byte(ad, REC_FIELD(ds::ad_rec, spots)));
    if (dg_s8(REC_FIELD(ds::contract_rec, spots_aired).of(slot)) < required) a = 0;
  }
  for (int k = 0; k < ACCOUNTS; ++k) {
    loop_charge(32);
    set_account(p, k, add32(account(p, k), mul32(a, dg_s8(share_at(p, k))) / 100));
  }
}

void ai_plan_budget(uint16_t s) {
  native_prologue_a("ai_plan_budget", 412);
  int r;
  if (seats_humans) {
    r = mp_third(s);
  } else if (fix_on(FIX_AI_RIVAL)) {
    r = slot_station(0) == int16_t(s) ? slot_station(1) : slot_station(0);
  } else {
    r = slot_station(acting_slot() == 0 ? 1 : 0);  // may be s itself
  }
  const int h = uint8_t(dg_word(ds::current_player));
  const int8_t q_s = int8_t(ai_library_avg_quality(s)), q_r = int8_t(ai_library_avg_quality(uint16_t(r))),
               q_h = int8_t(ai_library_avg_quality(uint16_t(h)));
  const int8_t e_s = int8_t(ai_eval_yesterday(0, s)), e_r = int8_t(ai_eval_yesterday(0, uint16_t(r))),
               e_h = int8_t(ai_eval_yesterday(0, uint16_t(h)));
  // Ties count against the station: an image equal to one rival's and above the other's gives rank
  // 2.
  const int rank = 1 + (image(s) <= image(r)) + (image(s) <= image(h));
  dg_set_byte(plan_byte_at(s, PLAN_RANK), uint8_t(rank));
  // Ranks 1, 2 and 3 give account 0 a share of 20, 10 and 0, but difficulty 3 always gives 0.
  const int8_t base0 = dg_s16(ds::difficulty) == 3 ? 0 : int8_t((3 - rank) * 10);
  dg_set_byte(share_at(s, 0), uint8_t(base0));
  // Being ahead of one rival is enough.
  const bool beats = e_s > e_r || e_s > e_h;
  uint8_t factor[7] = {};
  factor[1] = uint8_t(1 + (vizar_points(s) < vizar_points(r)) + (vizar_points(s) < vizar_points(h)));
  // Ranges from 1 to 3: 2 instead of 1 when neither rival's library is worse, and one more when it
  // holds fewer than 21 blocks.
  factor[2] = uint8_t((q_s <= q_r && q_s <= q_h ? 2 : 1) + (int8_t(aic::library_total_blocks(s)) < 21));
  const int32_t all = add32(add32(reach(s), reach(r)), reach(h));
  const int16_t t = int16_t(div_or_zero(mul32(reach(s), 100), all));  // no reach at all: share 0
  // The smaller the part of the three stations' joint reach, the larger the factor. Reaches of
  // 300, 500 and 400 give 300 * 100 / 1200 = 25, hence 2.
  factor[5] = t > 28 ? 1 : t >= 20 ? 2 : 3;
  factor[4] = award_factor(RUDAR_SHOWS, rank, beats);
  factor[3] = award_factor(RUDAR_NEWS, rank, beats);
  factor[6] = 1;
  for (int k = 1; k <= 6; ++k) dg_set_byte(plan_byte_at(s, PLAN_FACTORS + k - 1), factor[k]);
  int16_t sum = 0;
  for (int k = 1; k <= 6; ++k) {
    loop_charge(28);
    // A base share of 24 with base0 at 20 becomes 2400 / 120 = 20, which the factor then
    // multiplies.
    const int16_t base = int16_t(dg_s8(uint16_t(ds::ai_base_share.at(k))) * 100 / (100 + base0));
    const int8_t pct = int8_t(factor[k] * base);
    dg_set_byte(share_at(s, k), uint8_t(pct));
    sum = int16_t(sum + pct);
  }
  for (int k = 1; k <= 6; ++k) {
    loop_charge(14);
    // Rescales accounts 1 to 6 to percentages of their own sum; share 0 is not part of it. Values
    // of 20, 40 and 60 with the rest at 0 become 16, 33 and 50, so cutting can leave the total a
    // little under 100.
    dg_set_byte(share_at(s, k), uint8_t(native_div<int16_t>(int16_t(dg_s8(share_at(s, k)) * 100), sum)));
  }
  dg_set_byte(plan_byte_at(s, PLAN_RANK2), uint8_t(2 * rank));
}

uint16_t ai_eval_yesterday(uint16_t kind, uint16_t s) {
  native_prologue_a("ai_eval_yesterday", 42);
  // Day 1 has no yesterday to judge, so fixed ratings stand in.
  if (dg_s16(ds::game_day) == 1) return kind == 0 ? 10 : 15;
  int16_t sum = 0;
  if (kind == 0) {
    for (int h = 1; h <= 7; ++h) {
      loop_charge(39);
      // The viewers are rated as a percentage of reach times 2464: a reach of 1000 gives
      // 2,464,000, of which 616,000 viewers are 25. The sum is divided by 7 even if some hours had
      // nobody.
      const int32_t d = mul32(reach(s), 2464);
      const int32_t v = dg_s32(uint16_t(ds::programme_viewers_yesterday.at(s) + 4 * h));
      int32_t term;
      if (fix_on(FIX_AI_RATING))
        term = d == 0 ? 0 : int32_t(uint64_t(uint32_t(v)) * 100 / uint32_t(d));
      else
        term = div_or_zero(mul32(v, 100), d);  // the product overflows above 21,474,836 viewers
      sum = int16_t(sum + term);
    }
    return uint16_t(sum / 7);
  }
  if (kind != 1) return 0;
  for (int h = 1; h <= 7; ++h) {
    loop_charge(82);
    int j = h;
    uint16_t id = schedule_yesterday(s, j);
    // A continued hour is judged by the programme that began earlier, so step back to its id.
    while (id == CONTINUES && j > 0) {
      loop_charge(16);
      id = schedule_yesterday(s, --j);
    }
    // An empty hour adds nothing but still counts in the division by 7.
    if (id == 0) continue;
    if (id < 1000)
      sum = int16_t(sum + int8_t(far_byte(day::film_at(id), REC_FIELD(ds::film_rec, quality))));
    else {
      // The episode is looked up for hour h itself, not for the hour j where the id was found.
      const uint16_t e = aic::series_episode_at(s, uint16_t(id - 1000), uint16_t(h));
      sum = int16_t(sum + int8_t(far_byte(day::series_at(uint16_t(id - 1000)), 3 * e)));
    }
  }
  return uint16_t(sum / 7);
}

void ai_avg_studio_budget(uint16_t p) {
  native_prologue_a("ai_avg_studio_budget", 33);
  int32_t sum = 0;
  for (int e = 0; e < 3; ++e) {
    loop_charge(19);
    sum = add32(sum, dg_s32(plan_byte_at(p, PLAN_AVG + 4 + 4 * e)));
  }
  // Always divides by three, so places still at 0 after set-up pull the average down: a lone 30000
  // gives 10000.
  dg_set_dword(plan_byte_at(p, PLAN_AVG), uint32_t(sum / 3));
}

// Despite its name it averages topicality, over eleven film lists and a twelfth list of series.
uint16_t ai_library_avg_quality(uint16_t p) {
  native_prologue_a("ai_library_avg_quality", 31);
  // Without the fix every list adds the place past its last entry too.
  const int extra = fix_on(FIX_AI_LIB_QUALITY) ? 0 : 1;
  int16_t sum = 0, n = 0;
  for (int g = 0; g < 12; ++g) {
    loop_charge(65);
    const int count = dg_s8(day::library_count_at(p, uint16_t(g)));
    for (int e = 0; e < count + extra; ++e) {
      const uint16_t id = dg_word(uint16_t(ds::library_lists.at(p) + 8 * g + 2 * e));
      if (g < 11) {
        loop_charge(30);
        sum = int16_t(sum + int8_t(far_byte(day::film_at(id), REC_FIELD(ds::film_rec, topicality))));
      } else {
        loop_charge(26);
        sum = int16_t(sum + aic::series_avg_topicality(id));
      }
      ++n;
    }
  }
  // With no entries the sum is 0 and is returned as it is, which keeps the division away from 0.
  return uint16_t(n <= 1 ? sum : int16_t(sum / n));
}

void ai_new_day() {
  native_prologue_a("ai_new_day", 21);
  dg_set_word(ds::ai_goals, 0xFFFF);
  for (int i = 0; i < 2; ++i) {
    loop_charge(247);
    const int p = slot_station(i);
    if (p == 0) continue;
    const uint16_t up = uint16_t(p);
    const int8_t c = dg_s8(uint16_t(ds::ai_budget_slot.at(i)));
    // Store the production balance before averaging. The place moves on through 1, 2, 3 and back
    // to 1, so the average covers the last three balances once the ring is full.
    dg_set_dword(plan_byte_at(p, PLAN_AVG + 4 * c), uint32_t(account(p, ACC_PRODUCTION)));
    dg_set_byte(uint16_t(ds::ai_budget_slot.at(i)), uint8_t(c + 1 >= 4 ? 1 : c + 1));
    ai_avg_studio_budget(up);
    dg_set_word(uint16_t(ds::ai_rating_audience.at(p)), ai_eval_yesterday(0, up));
    dg_set_word(uint16_t(ds::ai_rating_quality.at(p)), ai_eval_yesterday(1, up));
    dg_set_byte(uint16_t(ds::ai_tx_flag.at(p)), 0);
    dg_set_byte(uint16_t(ds::odd_length_count.at(p)), dg_byte(uint16_t(ds::odd_length_count.at(4 + p))));
    dg_set_byte(uint16_t(ds::odd_length_count.at(4 + p)), 0);
    for (int k = 0; k < 16; ++k) dg_set_byte(uint16_t(ds::tx_scan.at(p) + k), 0);
    const int16_t contracts = dg_s16(uint16_t(ds::contract_count.at(p)));
    for (int j = 0; j < contracts; ++j) {
      loop_charge(59);
      const uint16_t row = uint16_t(ds::ad_plan.at(p) + 7 * j);
      // Tomorrow's bookings become today's, so copy them before clearing. The two low flag bits
      // start afresh while the higher ones are kept.
      dg_set_byte(REC_FIELD(ds::ad_plan_rec, booked_today).of(row), dg_byte(REC_FIELD(ds::ad_plan_rec, booked_tomorrow).of(row)));
      dg_set_byte(REC_FIELD(ds::ad_plan_rec, booked_tomorrow).of(row), 0);
      dg_set_byte(REC_FIELD(ds::ad_plan_rec, flags).of(row), uint8_t(dg_byte(REC_FIELD(ds::ad_plan_rec, flags).of(row)) & ~3u));
      const uint8_t want = uint8_t(aic::contract_spots_per_day(uint16_t(j), up));
      dg_set_byte(REC_FIELD(ds::ad_plan_rec, want_today).of(row), want);
      dg_set_byte(REC_FIELD(ds::ad_plan_rec, want_tomorrow).of(row), want);
    }
    ai_plan_budget(up);
    dg_set_byte(uint16_t(ds::ai_scripts_quality.at(p)), uint8_t(aic::scripts_owned_avg_quality(up)));
    const uint16_t subs = player_at(p, REC_FIELD(ds::player_rec, subscription));
    for (int g = 1; g <= 3; ++g) {
      loop_charge(6);
      dg_set_byte(uint16_t(subs + g), 0);
    }
    const int16_t img = image(p);
    const int32_t news = account(p, ACC_NEWS);
    if (img >= 5) dg_set_byte(uint16_t(subs + 1), 1);
    // The balance must exceed the limit: image 12 with exactly 20000 for news gets only the first
    // level.
    if (img >= 10 && news > 20000) dg_set_byte(uint16_t(subs + 2), 1);
    if (img >= 15 && news > 40000) dg_set_byte(uint16_t(subs + 3), 1);
  }
  aic::ad_requirements();
}

void ai_init_players() {
  native_prologue_a("ai_init_players", 9);
  for (int i = 0; i < 2; ++i) {
    loop_charge(117);
    const int p = slot_station(i);
    if (p == 0) continue;
    for (int k = 0; k < ACCOUNTS; ++k) {
      loop_charge(9);
      dg_set_byte(share_at(p, k), 0);
      dg_set_byte(plan_byte_at(p, 35 + k), 1);
    }
    dg_set_byte(production_studio_at(p), 0);
    dg_set_byte(uint16_t(production_studio_at(p) + 1), 0);
    for (int e = 0; e < 4; ++e) {
      loop_charge(16);
      dg_set_dword(plan_byte_at(p, PLAN_AVG + 4 * e), 0);
    }
    dg_set_byte(uint16_t(ds::ai_budget_slot.at(i)), 0);
    dg_set_byte(plan_byte_at(p, PLAN_RANK), 3);
    const int32_t m = cash(p);
    // Cash of 500000 gives 400000 to programmes and 49500 to transmitters, and 50500 stays as
    // cash. Below 247500 the cash left is negative.
    set_account(p, ACC_PROGRAMMES, mul32(m, 4) / 5);
    set_account(p, ACC_TRANSMITTERS, TRANSMITTER_START);
    set_cash(p, add32(m / 5, -TRANSMITTER_START));
    ai_plan_budget(uint16_t(p));
    const int32_t left = cash(p);
    // The remaining cash is spread on top of the two opening balances, and the cash figure itself
    // is not reduced by it. 0xFFFF is -1 as a signed word, meaning no contract.
    ai_budget_distribute(uint16_t(p), uint16_t(left), uint16_t(uint32_t(left) >> 16), 0xFFFF);
  }
}
