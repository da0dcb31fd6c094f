// The hourly ranking of the stations and the image changes it brings, kept summing to 100.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

uint16_t image_of(int p) { return player_field(p, REC_FIELD(ds::player_rec, image)); }
uint16_t vizar_of(int p) { return player_field(p, REC_FIELD(ds::player_rec, vizar_points)); }
// One rank byte per station and hour slot, the slots counted from 17 o'clock.
uint16_t hour_rank(int p, int h) { return uint16_t(ds::hour_rank_table.at(p) + h); }
uint16_t rank_value(int p) { return uint16_t(ds::rank_value.at(p)); }

int in_play_count() {
  int n = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(13);
    if (!out_of_play(p)) ++n;
  }
  return n;
}

// Entry p lies at byte 2p, low byte first, so the table starts with an entry 0 that the station
// loops skip. Going byte by byte makes this independent of the pointer's alignment.
int16_t get(const uint8_t* d, int p) { return int16_t(d[2 * p] | d[2 * p + 1] << 8); }
void put(uint8_t* d, int p, int16_t v) { d[2 * p] = uint8_t(v), d[2 * p + 1] = uint8_t(uint16_t(v) >> 8); }

}  // namespace

// AX at entry is not read.
void rating_rank_hour(uint16_t) {
  native_prologue_a("rating_rank_hour", 54);
  const int n = in_play_count();
  // Hour 17 is slot 0, 23 is slot 6, 0 is slot 7 and 16 is slot 23.
  const int16_t h = dg_s16(ds::game_hour) < 17 ? int16_t(dg_s16(ds::game_hour) + 7) : int16_t(dg_s16(ds::game_hour) - 17);
  // A single station left has nobody to compete with: it gets rank 1 and no image changes.
  if (n == 1) {
    dg_set_byte(hour_rank(local_station(), h), 1);
    return;
  }
  for (int p = 1; p <= 3; ++p) {
    loop_charge(25);
    const uint16_t rec = uint16_t(ds::hourly_broadcast.at(p));
    // A station whose record has a nonzero word at offset 8 competes with 0.
    dg_set_word(rank_value(p), dg_word(uint16_t(rec + 8)) ? 0 : dg_word(rec));
  }
  bool tie = false;
  for (int j = 1; j <= 3; ++j) {
    loop_charge(49);
    for (int l = 1; l <= 3; ++l) {
      loop_charge(32);
      if (l == j) continue;
      // Equal values on any two stations in play make the whole hour a tie, even below the leader:
      // 5, 3, 3 is one. Stations out of play are skipped, so their 0xFFFF marker cannot cause a
      // tie.
      if (!out_of_play(j) && !out_of_play(l) && dg_word(rank_value(j)) == dg_word(rank_value(l))) tie = true;
    }
    if (out_of_play(j)) dg_set_word(rank_value(j), 0xFFFF);
  }
  // In a tie all three stations get rank 1 and an image change of 0. The call at the end still
  // runs and can correct the images' sum.
  if (tie) {
    for (int p = 1; p <= 3; ++p) {
      loop_charge(24);
      dg_set_word(uint16_t(ds::rank_place.at(p - 1)), 0);
      dg_set_byte(hour_rank(p, h), 1);
      dg_set_word(uint16_t(ds::image_delta.at(p)), 0);
    }
  } else {
    for (int k = 0; k < 3; ++k) {
      loop_charge(45);
      int pick = 0;
      // The middle place carries a change of 0, so the two stations in play end up at +1 and -1.
      if (n == 2 && k == 1) {
        // With two in play the one out of play stands in the middle.
        for (int p = 1; p <= 3 && !pick; ++p) {
          if (!out_of_play(p)) {
            loop_charge(10);
            continue;
          }
          pick = p;
        }
      } else {
        // The comparison is signed: 0xFFFF (out of play) reads as -1 and 0xFFFE (already placed)
        // as -2, so neither beats the starting -1.
        int16_t best = -1;
        for (int p = 1; p <= 3; ++p) {
          loop_charge(13);
          if (dg_s16(rank_value(p)) > best) best = dg_s16(rank_value(p)), pick = p;
        }
        if (pick) dg_set_word(rank_value(pick), 0xFFFE);
      }
      dg_set_word(uint16_t(ds::rank_place.at(k)), uint16_t(pick));
    }
    for (int k = 0; k < 3; ++k) {
      loop_charge(21);
      dg_set_byte(hour_rank(dg_word(uint16_t(ds::rank_place.at(k))), h), uint8_t(k));
    }
    for (int k = 0; k < 3; ++k) {
      loop_charge(10);
      // Places 0, 1 and 2 bring +1, 0 and -1.
      dg_set_word(uint16_t(ds::image_delta.at(dg_word(uint16_t(ds::rank_place.at(k))))), uint16_t(1 - k));
    }
  }
  image_apply_deltas(host_addr(DGROUP_SEG, ds::image_delta));
}

// Works in three passes: it sums what can really be won and lost, evens out the two sides by
// rewriting the deltas in d, then applies them and repairs the total. The caller's table is
// therefore changed whenever the sides differ.
void image_apply_deltas(uint8_t* d) {
  native_prologue_a("image_apply_deltas", 65);
  if (in_play_count() == 1) return;
  int16_t gain = 0, loss = 0, n_neg = 0, n_pos = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(97);
    const int16_t dp = get(d, p), img = dg_s16(image_of(p));
    if (out_of_play(p) || dp == 0) continue;
    // Each side counts only what the 0..100 range allows: image 0 cannot lose and image 100 cannot
    // gain.
    if (dp < 0) {
      ++n_neg;
      loss = as_s16(loss + (dp > -img ? dp : -img));
    } else {
      ++n_pos;
      gain = as_s16(gain + (as_s16(img + dp) >= 101 ? 100 - img : dp));
    }
  }
  if (gain != as_s16(-loss)) {
    // Both sides shrink to the smaller amount, shared equally within each side. With +1 on image
    // 100 and -1 on image 30, gain is 0 and loss -1, so m is 0 and neither image moves.
    const int16_t m = gain < as_s16(-loss) ? gain : as_s16(-loss);
    for (int p = 1; p <= 3; ++p) {
      loop_charge(32);
      const int16_t dp = get(d, p);
      if (dp < 0) put(d, p, native_div<int16_t>(as_s16(-m), n_neg));
      else if (dp > 0) put(d, p, native_div<int16_t>(m, n_pos));
    }
  }
  for (int p = 1; p <= 3; ++p) {
    loop_charge(89);
    int16_t img = as_s16(dg_s16(image_of(p)) + get(d, p));
    img = img < 0 ? 0 : img > 100 ? 100 : img;
    dg_set_word(image_of(p), uint16_t(img));
    // vizar_points may not exceed the image, so it is pulled down with it.
    if (dg_s16(vizar_of(p)) > img) dg_set_word(vizar_of(p), uint16_t(img));
  }
  const int16_t sum = as_s16(dg_s16(image_of(1)) + dg_s16(image_of(2)) + dg_s16(image_of(3)));
  if (sum == 100) return;
  // The highest image absorbs the difference; with none above 0, record 0 takes it.
  int top = 0;
  // The strict comparison gives equal images to the lowest station number. Images 50, 30 and 19
  // sum to 99, so station 1 goes to 51.
  for (int p = 1; p <= 3; ++p) {
    loop_charge(23);
    if (dg_s16(image_of(p)) > 0 && (top == 0 || dg_s16(image_of(p)) > dg_s16(image_of(top)))) top = p;
  }
  dg_set_word(image_of(top), uint16_t(dg_s16(image_of(top)) + 100 - sum));
}

uint16_t player_image_at_least(uint16_t p, uint16_t v) {
  native_prologue_a("player_image_at_least", 18);
  // The answer is a 16-bit mask, all bits set for yes; v is compared as signed.
  return dg_s16(image_of(p)) >= int16_t(v) ? 0xFFFF : 0;
}
