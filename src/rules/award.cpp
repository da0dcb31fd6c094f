// The Rudar award: a three-day cycle of draw, competition and award, and the scores it compares.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/event_callees.h"
#include "rules/money_options.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint16_t MSG_NO_POINTS = 43, MSG_LOST = 344, MSG_WON = 345, MSG_TIE = 346;

// Gives the address of the points word, not its value.
uint16_t points_of(int p) { return ds::rudar_state.at(p); }
int16_t category() { return dg_s16(ds::rudar_category); }
int16_t vizar(int p) { return dg_s16(player_field(p, REC_FIELD(ds::player_rec, vizar_points))); }
int16_t bonus(int c) { return dg_s16(ds::rudar_image_bonus.at(c)); }

void to_humans(uint16_t msg, uint32_t a1, uint32_t a2) {
  for (int p = 1; p <= 3; ++p)
    if (rules_seats.is_human(p)) msg_post(msg, uint16_t(p), a1, a2, 0, 0, 0);
}

}  // namespace

// Vizar points only add to existing Rudar points; without those the score is 0. With 20 points and
// 9 Vizar points, categories 1 and 4 give 24, category 2 gives 29 and category 3 gives 23.
// Category 0 gives 0, so scores must be read before the category is cleared.
uint16_t rudar_score(uint16_t p) {
  native_prologue_a("rudar_score", 76);
  if (out_of_play(p)) return 0;
  const int16_t pts = dg_s16(points_of(p));
  if (pts == 0) return 0;
  switch (category()) {
    case 1:
    case 4: return uint16_t(pts + (vizar(p) >> 1));
    case 2: return uint16_t(pts + vizar(p));
    case 3: return uint16_t(pts + vizar(p) / 3);
    default: return 0;
  }
}

// Returns 0 both for a shared best score and when nobody has a positive score; rudar_daily_update
// tells the two apart.
uint16_t rudar_leader() {
  native_prologue_a("rudar_leader", 22);
  int16_t best = 0;
  uint16_t leader = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(26);
    if (out_of_play(p)) continue;
    const int16_t s = int16_t(rudar_score(uint16_t(p)));
    if (s > best) best = s, leader = uint16_t(p);
  }
  int same = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(20);
    if (!out_of_play(p) && int16_t(rudar_score(uint16_t(p))) == best) ++same;
  }
  return same > 1 ? 0 : leader;
}

// The division drops the remainder, so the three shares need not add up to 100: scores 20, 10 and
// 5 give 57, 28 and 14.
uint16_t rudar_score_pct(uint16_t p) {
  native_prologue_a("rudar_score_pct", 25);
  int16_t sum = 0;
  for (int k = 1; k <= 3; ++k) {
    loop_charge(9);
    sum = as_s16(sum + int16_t(rudar_score(uint16_t(k))));
  }
  if (sum == 0) return 0;
  return uint16_t(int16_t(as_s16(int16_t(rudar_score(p)) * 100) / sum));
}

uint16_t rudar_daily_update() {
  native_prologue_a("rudar_daily_update", 177);
  int n = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(13);
    if (!out_of_play(p)) ++n;
  }
  const int16_t counter = dg_s16(ds::award_counter);
  const int d = counter % 3;
  const int16_t c = category();
  // The counter modulo 3 is the day of the cycle. A new category is drawn only when none is set,
  // and the old points are cleared with it.
  if (d == 0 && c == 0) {
    const uint16_t day = uint16_t(today());
    dg_set_word(ds::rudar_category, callee::random_n(today() > 4 ? 4 : 2, day));
    for (int p = 1; p <= 3; ++p) {
      loop_charge(6);
      dg_set_word(points_of(p), 0);
    }
    return 0;
  }
  if (d != 2 || c == 0) return uint16_t(d);
  const uint16_t w = rudar_leader();
  // Looking at stations 1 and 2 is enough: a tie needs two stations, so at least one of them is in
  // it, and a station 3 scoring alone would be the leader.
  if (w == 0 && (rudar_score(1) != 0 || rudar_score(2) != 0)) {
    // Equal best scores: the day counts as a competition day again.
    dg_set_word(ds::award_counter, uint16_t(counter - 1));
    to_humans(MSG_TIE, 0, 0);
    return uint16_t(int16_t(counter - 1) % 3);
  }
  if (w == 0) {
    to_humans(MSG_NO_POINTS, uint32_t(c), 0);
    dg_set_word(ds::rudar_category, 0);
    return 2;
  }
  dg_set_word(ds::rudar_winner, w);
  // One little-endian word per station at 2 * p; word 0 stays zero.
  uint8_t delta[8] = {};
  for (int p = 1; p <= 3; ++p) {
    loop_charge(43);
    int16_t change = 0;
    if (p == w) {
      // From here on the points words serve as the winner mark, 1 or 0, which the message loop
      // below reads.
      dg_set_word(points_of(p), 1);
      if (n >= 2) change = bonus(c);
    } else {
      dg_set_word(points_of(p), 0);
      // With three stations in play a bonus of 6 gives +6, -3 and -3; with two the full 6 is taken
      // off. A station playing alone gets no change.
      if (n >= 2) change = as_s16(-(n != 2 ? bonus(c) >> 1 : bonus(c)));
    }
    delta[2 * p] = uint8_t(change), delta[2 * p + 1] = uint8_t(uint16_t(change) >> 8);
  }
  image_apply_deltas(delta);
  rudar_pay(w, c);
  for (int p = 1; p <= 3; ++p) {
    if (!rules_seats.is_human(p)) continue;
    if (dg_word(points_of(p)) == 1)
      msg_post(MSG_WON, uint16_t(p), uint32_t(c), rudar_prize(c), 0, 0, 0);
    else
      msg_post(MSG_LOST, uint16_t(p), uint32_t(c), w, 0, 0, 0);
  }
  // Cleared last, so that the next first day of a cycle draws a new category.
  dg_set_word(ds::rudar_category, 0);
  return 2;
}
