// A new game's starters: one series and three films for every station, and each human's first
// evening filled at random from its own programmes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/event_callees.h"
#include "rules/rules_data.h"
#include "rules/starters.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint8_t STARTER = 0x10, SCHEDULED = 0x02, FREE_ON_MARKET = 0x20;
constexpr uint16_t CONTINUES = 9999;

uint8_t film_owner(uint16_t f) { return film_byte(f, REC_FIELD(ds::film_rec, owner)); }
uint8_t series_owner(uint16_t s) { return series_byte(s, REC_FIELD(ds::series_rec, owner)); }
int film_blocks(uint16_t f) { return int8_t(film_byte(f, REC_FIELD(ds::film_rec, blocks))); }
int series_blocks(uint16_t s) { return int8_t(series_byte(s, REC_FIELD(ds::series_rec, blocks))); }
uint8_t film_flags2(uint16_t f) { return film_byte(f, REC_FIELD(ds::film_rec, flags2)); }
uint16_t slot(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 2 * k); }
uint16_t slot_row1(int p, int k) { return REC_FIELD(ds::day_schedule_rec, episode).of(slot(p, k)); }

// Something of p's still fits f hours into the evening.
bool something_fits(int p, int f) {
  // f is the number of hours already filled, of 7. A film must not be scheduled yet, whereas a
  // series has no such test and can fill several places in one evening.
  for (uint16_t m = 1; m <= g_nfilms; ++m)
    if (film_owner(m) == p && film_blocks(m) + f <= 7 && !(film_flags2(m) & SCHEDULED)) return true;
  if (g_nseries == 0) return false;
  for (uint16_t s = 1; s <= g_nseries; ++s)
    if (series_owner(s) == p && series_blocks(s) + f <= 7) return true;
  return false;
}

}  // namespace

// The loaded player's evening, slots 1..7 of today; the salt goes on from draw to draw.
void start_evening_fill(uint16_t* salt) {
  const int p = local_station();
  // b moves on only when a programme is placed; a failed draw just repeats with the next salt. The
  // something_fits test is what ends the loop when no draw could succeed any more.
  for (int b = 1; b < 8;) {
    loop_charge(150);
    const int f = b - 1;
    if (!something_fits(p, f)) break;
    // One draw covers both kinds: numbers up to g_nfilms are films, those above are series. With
    // 100 films, 103 means series 3.
    const uint16_t m = callee::random_n(uint16_t(g_nfilms + g_nseries), *salt);
    if (m > g_nfilms) {
      const uint16_t s = uint16_t(m - g_nfilms);
      const int blocks = series_blocks(s);
      if (series_owner(s) == p && f + blocks <= 7) {
        // A slot holds a film's own number, a series' number plus 1000, or 9999 where the
        // programme before it continues.
        dg_set_word(slot(p, b), uint16_t(s + 1000));
        const uint32_t rec = rec_series(s);
        // A series that has not started yet is set to its first episode.
        if (far_word(rec, REC_FIELD(ds::series_rec, next_episode)) == 0)
          far_set_word(rec, REC_FIELD(ds::series_rec, next_episode), 1);
        // A series of 2 blocks at slot 3 puts 9999 into slot 4 and moves b to 5. Only these
        // continuation slots get their episode word here.
        for (int j = b + 1; j <= b + blocks - 1; ++j) {
          loop_charge(25);
          dg_set_word(slot(p, j), CONTINUES);
          dg_set_word(slot_row1(p, j), callee::series_episode_at(uint16_t(p), s, uint16_t(j)));
        }
        b += blocks;
      }
    } else if (film_owner(m) == p && f + film_blocks(m) <= 7 && !(film_flags2(m) & SCHEDULED)) {
      const int blocks = film_blocks(m);
      dg_set_word(slot(p, b), m);
      for (int j = b + 1; j <= b + blocks - 1; ++j) {
        loop_charge(13);
        dg_set_word(slot(p, j), CONTINUES);
      }
      // Without this flag the same film could be drawn again for the same evening.
      film_set_byte(m, REC_FIELD(ds::film_rec, flags2), uint8_t(film_flags2(m) | SCHEDULED));
      b += blocks;
    }
    ++*salt;
  }
}

void newgame_starting_programs() {
  native_prologue_a("newgame_starting_programs", 35);
  std::vector<uint16_t> S, F;
  for (uint16_t s = 1; s <= g_nseries; ++s)
    if (series_byte(s, REC_FIELD(ds::series_rec, flags2)) & STARTER) S.push_back(s);
  for (uint16_t f = 1; f <= g_nfilms; ++f)
    if (film_flags2(f) & STARTER) F.push_back(f);
  // One salt runs through all draws, those of the evenings included, so repeated draws with the
  // same range get different inputs.
  uint16_t salt = 1;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(77);
    uint16_t series;
    for (;;) {
      loop_charge(15);
      bool free_starter = false;
      for (uint16_t s : S) free_starter = free_starter || series_owner(s) == 0;
      // The draw covers all starters, owned ones too, and is repeated until it hits a free one.
      // Once none is free, or S is empty, the choice falls to series 18..20; the test also keeps
      // an empty S from being indexed.
      series = free_starter ? S[callee::random_n(uint16_t(S.size()), salt) - 1]
                            : uint16_t(callee::random_n(3, salt) + 17);
      if (series_owner(series) == 0) break;
      ++salt;
    }
    prog_give_to_player(uint16_t(series + 1000), uint16_t(p), 0);
    for (int k = 0; k < 3; ++k) {
      uint16_t film;
      for (;;) {
        loop_charge(33);
        bool free_starter = false;
        for (uint16_t f : F) free_starter = free_starter || film_owner(f) == 0;
        if (free_starter) {
          film = F[callee::random_n(uint16_t(F.size()), salt) - 1];
          if (film_owner(film) == 0) break;
        } else {
          // With the starters used up, any unowned film of genre 6 that carries the FREE_ON_MARKET
          // flag will do; the draw repeats until one turns up.
          film = callee::random_n(g_nfilms, salt);
          if (film_owner(film) == 0 && film_byte(film, REC_FIELD(ds::film_rec, genre)) == 6 &&
              (film_byte(film, REC_FIELD(ds::film_rec, flags)) & FREE_ON_MARKET))
            break;
        }
        ++salt;
      }
      loop_charge(47);
      prog_give_to_player(film, uint16_t(p), 0);
    }
  }
  // The local station goes first, so the loop below leaves it out.
  start_evening_fill(&salt);
  // Other humans: only the current-player word changes, their seats are not entered.
  for (int k = 1; k <= 3; ++k) {
    if (k == local_station() || !rules_seats.is_human(k)) continue;
    const uint16_t saved = dg_word(ds::current_player);
    // start_evening_fill finds its station through this word. It must be restored before the next
    // round, because the loop's test compares k with the local station again.
    dg_set_word(ds::current_player, uint16_t(k));
    start_evening_fill(&salt);
    dg_set_word(ds::current_player, saved);
  }
}
