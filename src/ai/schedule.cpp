// The computer players' own programme schedule: the office step (live films, contract bookings,
// then one open hour per call), the planner of goal 8, the replacement of weak films, and the
// counts the filling asks for. Every choice is scored by the audience estimate.
#include "ai/ai.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// A programme's number stands in its first slot and 9999 in the slots it runs on into. A two-block
// film at slot 3 leaves its number in 3 and 9999 in 4, so finding the programme of a slot means
// walking back past the 9999s.
constexpr int16_t SERIES = 1000, CONTINUES = 9999;
constexpr int SERIES_LIST = day::SERIES_LIST, LIVE_LIST = 7, LIVE_GENRE = 7, LAST_SLOT = 14;
constexpr uint8_t NOT_FOR_AI = 2, LATE_ONLY = 8;
constexpr uint16_t LIVE_RANGE = 0x2F89;  // what the live placement leaves where the filling reads its range

// Slots 1 to 7 are today and 8 to 14 tomorrow; slot 10 is tomorrow's third hour.
int first_of_day(int s) { return s <= 7 ? 1 : 8; }
int last_of_day(int s) { return s <= 7 ? 7 : 14; }
uint8_t film_flags2(int16_t id) { return uint8_t(film_byte(id, REC_FIELD(ds::film_rec, flags2))); }
uint8_t series_flags2(int16_t id) { return uint8_t(series_byte(id, REC_FIELD(ds::series_rec, flags2))); }
int8_t film_blocks(int16_t id) { return film_byte(id, REC_FIELD(ds::film_rec, blocks)); }
int8_t series_blocks(int16_t id) { return series_byte(id, REC_FIELD(ds::series_rec, blocks)); }
int8_t film_genre(int16_t id) { return film_byte(id, REC_FIELD(ds::film_rec, genre)); }
int8_t film_topicality(int16_t id) { return film_byte(id, REC_FIELD(ds::film_rec, topicality)); }
int8_t episode_topicality(int16_t series, int e) {
  // Episode data lies three bytes apart, so episode 4 is read 12 bytes further on than the bare
  // field offset.
  return series_byte(series, size_t(3 * e + REC_FIELD(ds::series_episode, topicality)));
}
// Genres count from 1 and mask bits from 0: genre 1 is bit 0. Only the low byte of the answer is
// meaningful.
bool genre_allowed(int p, int g) { return (bit_test(allowed_genres(p), uint16_t(g - 1)) & 0xFF) != 0; }
int16_t ceiling(int g, int d) { return int16_t(dg_byte(uint16_t(ds::genre_hour_ceiling.at(uint16_t(g)) + d))); }
uint16_t fill_counter_at(int i) { return uint16_t(ds::ai_rebuild_count.at(i)); }
uint16_t step_counter_at(int i) { return uint16_t(ds::ai_step_count.at(i)); }
// Each station has one count per day, today's at p and tomorrow's at 4 + p.
uint16_t odd_count_at(int p, int s) { return uint16_t(ds::odd_length_count.at(s <= 7 ? p : 4 + p)); }

// Empty slots of row 0 from x on, up to a filled slot, slot 15 or the next day's first slot.
int empty_run(int p, int x, uint32_t charge) {
  // The run stops at the end of the day, so from slot 6 with everything empty it is 2, never 9.
  const int end = x <= 7 ? 8 : 15;
  int n = 0;
  for (int s = x; s < end && sched_prog(p, s) == 0; ++s) {
    loop_charge(charge);
    ++n;
  }
  return n;
}

// A candidate of the hour filling.
struct cand {
  int entry = 0, list = 0, genre = 0;
  int16_t id = 0;
  int8_t blocks = 0, topicality = 0;
};

void place(const cand& c, int x, int p) {
  aic::place_program(uint16_t(c.entry), uint16_t(c.list), uint16_t(x), uint16_t(p));
  // Counts programmes with an odd number of blocks for the slot's day. The filling reads this
  // count, so placing without it would change which odd lengths it accepts later.
  if (c.blocks & 1) {
    const uint16_t odd = odd_count_at(p, x);
    dg_set_byte(odd, uint8_t(dg_byte(odd) + 1));
  }
  // With the wait switched on, the filling halts after each placement until a key is read; 0xFFFF
  // is the answer for no key.
  if (dg_s8(ds::ai_fill_key_wait) > 0)
    while (rtl_key_read() == 0xFFFF) loop_charge(3);
}

}  // namespace

// Does one small step per call. Live films are placed first so that the filling finds their slots
// taken; then either one slot is filled or one contract is looked at.
void ai_office_book_spots() {
  native_prologue_a("ai_office_book_spots", 162);
  const int i = acting_slot(), p = slot_station(i);
  const int16_t n = contract_count(p);
  const int16_t h = nb::clock_hour();
  nb::sched_mark_scheduled();
  aic::place_live_programs();
  // From minute 6 on the current hour no longer counts and the next slot is the one that must not
  // be empty.
  const int next = h + (dg_s16(ds::game_minute) > 5 ? 1 : 0);
  // A fill counter other than 0 means a filling is under way. It keeps the calls on this branch
  // until the filling has gone through all slots and set the counter back to 0.
  if ((aic::contracts_all_booked() & 0xFF) != 0 || sched_prog(p, next) == 0 || dg_s16(fill_counter_at(i)) != 0) {
    aic::fill_program_slot();
    return;
  }
  const int16_t g = dg_s16(step_counter_at(i));
  if (g < n) {
    const uint16_t ad = dg_word(contract_at(p, g));
    if (ad != 0 && ad_min_viewers(ad) >= 1) {
      const int8_t wanted = int8_t(plan_field(p, g, REC_FIELD(ds::ad_plan_rec, want_today)) +
                                   plan_field(p, g, REC_FIELD(ds::ad_plan_rec, want_tomorrow)));
      const int8_t booked = int8_t(plan_field(p, g, REC_FIELD(ds::ad_plan_rec, booked_today)) +
                                   plan_field(p, g, REC_FIELD(ds::ad_plan_rec, booked_tomorrow)));
      // The call gets the total wanted over both days, not the number still lacking.
      if (booked < wanted) aic::book_programs_for_contract(uint16_t(g), uint16_t(uint8_t(wanted)));
    }
  }
  // Moves on even if the contract was skipped, so one that needs nothing cannot hold up the round.
  // After the last contract the counter returns to 0 and the next goal is taken.
  dg_set_word(step_counter_at(i), uint16_t(g + 1));
  if (int16_t(g + 1) == n) {
    dg_set_word(step_counter_at(i), 0);
    aic::next_goal();
  }
}

// Handles the one slot the fill counter points at, then advances the counter. Candidates from all
// library lists must fit the empty run and pass the rules on repeats, flags and odd lengths; the
// remaining ones are compared by hour ceiling times topicality.
void ai_fill_program_slot() {
  native_prologue_a("ai_fill_program_slot", 183);
  const int i = acting_slot(), p = slot_station(i);
  int8_t u = int8_t(next_hour(5));
  if (u == 0) u = 1;
  // Pulls the counter forward to the first hour still open, so slots already past are not filled.
  if (dg_s16(fill_counter_at(i)) < u) dg_set_word(fill_counter_at(i), uint16_t(int16_t(u)));
  const int w8 = dg_s8(fill_counter_at(i));
  if (w8 <= LAST_SLOT && sched_prog(p, w8) == 0) {
    // j is the most blocks that fit here, and d the hour within the day: slot 10 gives 3.
    const int j = empty_run(p, w8, 21);
    const int d = w8 <= 7 ? w8 : w8 - 7;
    int lo, hi;
    if (fix_on(FIX_AI_ODD_RANGE)) {
      lo = first_of_day(w8), hi = last_of_day(w8);
    } else {
      // Without the option the range comes from shared state, the first slot in the low byte and
      // the last in the high byte, both signed. A series candidate further down replaces it with
      // the day's own range.
      lo = int8_t(ai_stale_range), hi = int8_t(ai_stale_range >> 8);
    }
    const int8_t rating = dg_s8(uint16_t(ds::ai_rating_quality.at(p)));
    const uint16_t odd = odd_count_at(p, w8);
    bool have_best = false, gap = false, reject = false;
    cand best, c;
    for (int k = 1; k <= SERIES_LIST; ++k) {
      loop_charge(482);
      if (lib_count(p, k) < 1) continue;
      for (int e = 0; e < lib_count(p, k); ++e) {
        loop_charge(477);
        const int16_t v = lib_id(p, k, e);
        c.entry = e, c.list = k, c.id = v;
        if (v != 0 && k == SERIES_LIST) {
          reject = false;
          // A series already scheduled anywhere on this day is not taken a second time.
          for (int s = first_of_day(w8); s < first_of_day(w8) + 7; ++s) {
            loop_charge(22);
            if (sched_prog(p, s) == int16_t(v + SERIES)) reject = true;
          }
          const int ep = int16_t(aic::series_episode_at(uint16_t(p), uint16_t(v), uint16_t(w8)));
          c.blocks = series_blocks(v);
          c.topicality = episode_topicality(v, ep);
          // The offset of 10 keeps series genres apart from film genres: series genre 2 becomes
          // 12.
          c.genre = series_byte(v, REC_FIELD(ds::series_rec, genre)) + 10;
          lo = first_of_day(w8), hi = last_of_day(w8);
        } else if (v != 0) {
          const uint8_t f2 = film_flags2(v);
          // Both flags are waived for slot u, the next one due, where any film that fits is better
          // than a hole. Elsewhere the second flag bars a film from the first three hours of a
          // day.
          reject = w8 != u && ((f2 & NOT_FOR_AI) || (d <= 3 && (f2 & LATE_ONLY)));
          c.blocks = film_blocks(v);
          c.topicality = film_topicality(v);
          c.genre = k;
        }
        if (c.blocks > j) continue;
        if ((c.blocks & 1) && !reject) {
          const int8_t y = dg_s8(odd);
          // The first odd-length film of a day must reach the station's rating; series are exempt
          // from this test.
          if (k != SERIES_LIST && y == 0) reject = rating > c.topicality;
          if ((y & 1) || j == 0) {
            reject = reject || rating > c.topicality;
            for (int s = lo; s <= hi; ++s) {
              loop_charge(34);
              // Looks for empty slots other than those the candidate would cover. From slot 3 with
              // one block, an empty slot 4 counts as a gap.
              if (sched_prog(p, s) == 0 && (s < w8 || s > w8 + c.blocks - 1)) gap = true;
            }
            if (gap) {
              const int8_t n = int8_t(aic::count_short_programs());
              // While gaps remain, an odd length is allowed only with enough one-block programmes
              // in the library to even things out: at least four for a one-block candidate, at
              // least three for a longer one.
              if (n <= (c.blocks == 1 ? 3 : 2)) reject = true;
            }
          }
        }
        if (reject || v == 0) continue;
        if (v < SERIES + 1 && film_genre(v) == LIVE_GENRE) continue;
        // The first candidate to pass the rules is taken without an audience test, so the slot is
        // filled whenever anything suits. Later ones have to earn the place.
        if (!have_best) best = c, have_best = true;
        const int hour = fix_on(FIX_AI_FILL_HOUR) ? w8 : k;
        const uint16_t asked = uint16_t(k == SERIES_LIST ? v + SERIES : v);
        const int32_t viewers = aic::estimate(uint16_t(hour), asked, 1);
        const int g = fix_on(FIX_AI_FILL_GENRE) ? c.genre : best.list;
        if (viewers <= needed_viewers(p) || !genre_allowed(p, g)) continue;
        const int r = fix_on(FIX_AI_FILL_GENRE) ? best.genre : best.list;
        // Only a strictly lower product loses, so the later candidate wins a tie: a ceiling of 60
        // with topicality 50 replaces 40 with 75, both 3000.
        if (int16_t(ceiling(c.genre, d) * c.topicality) < int16_t(ceiling(r, d) * best.topicality)) continue;
        best = c;
        // A programme that fills the run exactly ends the whole search, even if a stronger one
        // would follow.
        if (c.blocks == j) goto placed;
      }
    }
    if (!have_best) goto next;
  placed:
    place(best, w8, p);
  }
next:
  // Advances by one slot whatever was placed. A slot covered by a longer programme is no longer
  // empty and is simply passed on its own call. At 15 both days are done, and the 0 tells the
  // office step that no filling is running.
  dg_set_word(fill_counter_at(i), uint16_t(dg_s16(fill_counter_at(i)) + 1));
  if (dg_s16(fill_counter_at(i)) >= 15) {
    dg_set_word(fill_counter_at(i), 0);
    aic::next_goal();
  }
}

// Places the live films due today or tomorrow at their fixed slot. A film for tomorrow's slot 5
// goes to 5 + 7 = 12; other days wait, and a live slot of 0 is skipped.
void ai_place_live_programs() {
  native_prologue_a("ai_place_live_programs", 36);
  const int p = slot_station(acting_slot());
  const int16_t today = dg_s16(ds::game_day);
  for (int e = 0; e < lib_count(p, LIVE_LIST); ++e) {
    loop_charge(95);
    const int16_t v = lib_id(p, LIVE_LIST, e);
    if (film_flags2(v) & NOT_FOR_AI) continue;
    const uint32_t f = day::film_at(uint16_t(v));
    const int16_t day = int16_t(far_word(f, REC_FIELD(ds::film_rec, live_day)));
    const uint16_t live = far_word(f, REC_FIELD(ds::film_rec, live_slot));
    int slot;
    if (day == today) slot = live;
    else if (day == int16_t(today + 1)) slot = live + 7;
    else continue;
    if (live == 0) continue;
    if (sched_prog(p, slot) == CONTINUES) {
      int s = slot;
      // The slot lies inside a longer programme, so it is followed back to its first slot and
      // cleared from there; clearing in the middle would not name the programme.
      while (sched_prog(p, s) == CONTINUES && s > 0) {
        loop_charge(14);
        --s;
      }
      aic::clear_slot(uint16_t(p), uint16_t(s));
    }
    aic::place_program(uint16_t(e), LIVE_LIST, uint16_t(slot), uint16_t(p));
    ai_stale_range = LIVE_RANGE;
    nb::sched_mark_scheduled();
  }
}

// Tries to improve the programme at the slot in the step counter. It counts the hours in which the
// estimate stays within the limit and swaps in a programme of equal length only if that raises the
// count. The counter is read here but not advanced.
void ai_plan_programs() {
  native_prologue_a("ai_plan_programs", 58);
  const int i = acting_slot(), p = slot_station(i);
  const int x = dg_s16(step_counter_at(i));
  if (aic::clock_hour_round05() > x) return;
  const int16_t diff = dg_s16(ds::difficulty);
  // The difficulty sets the number of passes: none below 2, one with limit 2 at 2, and a second
  // with the stricter limit 1 at 3. Each pass works on what the one before left in the slot.
  for (int r = 2; r <= diff; ++r) {
    loop_charge(321);
    const int32_t limit = r == 2 ? 2 : 1;
    const int16_t k0 = sched_prog(p, x);
    if (k0 == CONTINUES) continue;
    int d = 0;
    // d is the length of what stands at x: the programme with its 9999 slots, or the empty run,
    // cut off at the end of the day.
    for (int s = x; s <= last_of_day(x) && (s == x || sched_prog(p, s) == (k0 != 0 ? CONTINUES : 0)); ++s) {
      loop_charge(20);
      ++d;
    }
    const int end = x + d;
    int n = 0;
    for (int h = x; h < end; ++h) {
      loop_charge(22);
      if (aic::estimate(uint16_t(h), 0, 2) <= limit) ++n;
    }
    // Every hour is already within the limit, so no swap could do better.
    if (n >= d) continue;
    int e;
    if (k0 == 0) e = last_of_day(x) - x + 2;
    else if (k0 >= SERIES) e = series_blocks(int16_t(k0 - SERIES));
    else e = film_blocks(k0);
    bool found = false;
    int best_entry = 0, best_list = 0;
    for (int k = 1; k <= SERIES_LIST; ++k) {
      loop_charge(200);
      if (lib_count(p, k) < 1) continue;
      for (int a = 0; a < lib_count(p, k); ++a) {
        loop_charge(195);
        const int16_t v = lib_id(p, k, a);
        int blocks, genre;
        uint16_t id;
        if (k == SERIES_LIST) {
          if (series_flags2(v) & NOT_FOR_AI) continue;
          blocks = series_blocks(v), genre = series_byte(v, REC_FIELD(ds::series_rec, genre)) + 10;
          id = uint16_t(v + SERIES);
        } else {
          const uint8_t f2 = film_flags2(v);
          if (k == LIVE_LIST || (f2 & NOT_FOR_AI) || ((f2 & LATE_ONLY) && x % 7 <= 3)) continue;
          blocks = film_blocks(v), genre = film_genre(v);
          id = uint16_t(v);
        }
        // Equal length keeps the programmes behind it in place. With k0 at 0, an empty slot, no
        // candidate gets past this line.
        if (k0 == 0 || blocks != e) continue;
        for (int s = x; s < x + e; ++s) {
          loop_charge(13);
          const uint16_t ad = dg_word(sched_ad_at(p, s));
          if (ad == 0) continue;
          // Only the first booked spot under the programme is checked; if the candidate's genre
          // does not suit its target group, the candidate is dropped.
          if ((aic::ad_target_group_ok(ad, uint16_t(genre)) & 0xFF) == 0) goto next_entry;
          break;
        }
        {
          int count = 0;
          for (int h = x; h < end; ++h) {
            loop_charge(21);
            if (aic::estimate(uint16_t(h), id, 2) <= limit) ++count;
          }
          // n starts with the current programme's count and rises with each find, so a replacement
          // must beat both the present programme and the best one so far.
          if (count > n) found = true, best_entry = a, best_list = k, n = count;
        }
      next_entry:;
      }
    }
    if (found) {
      aic::place_program(uint16_t(best_entry), uint16_t(best_list), uint16_t(x), uint16_t(p));
      nb::sched_mark_scheduled();
    }
  }
}

// Goes through the slots still to come and exchanges weak films for stronger ones of the same
// length, first releasing the advertising spots booked under them.
void ai_replace_weak_programs() {
  native_prologue_a("ai_replace_weak_programs", 67);
  const int p = slot_station(acting_slot());
  const int s0 = next_hour(5);
  if (s0 >= 15) return;
  const int16_t rating = rating_quality(p);
  // Shared by the whole call: once it turns false, the library loops no longer run, and no later
  // slot gets a replacement either.
  bool ok = true;
  for (int x = s0; x <= LAST_SLOT; ++x) {
    loop_charge(308);
    int start = x;
    int16_t v = sched_prog(p, start);
    while (v == CONTINUES && start > 0) {
      loop_charge(7);
      v = sched_prog(p, --start);
    }
    // Leaves alone empty slots, series, live films and whatever starts at or before the next open
    // hour.
    if (v < 1 || v >= SERIES || start <= s0 || film_genre(v) == LIVE_GENRE) continue;
    const int32_t viewers = aic::estimate(uint16_t(x), 0, 1);
    const int g = film_genre(v);
    // A film stays only if it passes all three tests: topicality, genre and audience.
    if (rating <= film_topicality(v) && genre_allowed(p, g) && viewers >= needed_viewers(p)) continue;
    const int8_t blocks = film_blocks(v);
    for (int k = 1; k <= 10 && ok; ++k) {
      loop_charge(184);
      for (int a = 0; a < lib_count(p, k) && ok; ++a) {
        loop_charge(179);
        const int16_t id = lib_id(p, k, a);
        const int32_t share = aic::estimate(uint16_t(x), uint16_t(id), 0);
        if (share < viewers && genre_allowed(p, g)) ok = false;
        // Stricter than the test for staying: with a rating of 50 a scheduled film of topicality
        // 50 may stay, but a replacement needs 51.
        if (id == 0 || rating >= film_topicality(id) || (film_flags2(id) & NOT_FOR_AI) || film_blocks(id) != blocks ||
            !ok || !genre_allowed(p, k))
          continue;
        for (int s = start; s < start + blocks; ++s) {
          loop_charge(77);
          const uint16_t ad = dg_word(sched_ad_at(p, s));
          if (ad == 0) continue;
          const int16_t n = contract_count(p);
          int c = 0;
          while (c < n && dg_word(contract_at(p, c)) != ad) {
            loop_charge(23);
            ++c;
          }
          // A spot is released only if its contract is found and has flag 4 clear. The schedule
          // word is emptied and the plan told with a 0, so the two agree. Otherwise the film stays
          // and the search ends.
          if (c < 10 && !(plan_flags(p, c) & 4)) {
            dg_set_word(sched_ad_at(p, s), 0);
            aic::ad_plan_book(uint16_t(s), uint16_t(c), 0, uint16_t(p));
          } else {
            ok = false;
          }
        }
        if (!ok) continue;
        aic::remove_program(uint16_t(p), uint16_t(x));
        aic::place_program(uint16_t(a), uint16_t(k), uint16_t(start), uint16_t(p));
        ok = true;
        goto next_slot;
      }
    }
  next_slot:;
  }
}

// Counts the one-block programmes free for the computer players, films first and then series. The
// filling uses the number to decide whether an odd length can be evened out.
uint16_t ai_count_short_programs() {
  native_prologue_a("ai_count_short_programs", 28);
  const int p = slot_station(acting_slot());
  uint8_t n = 0;
  for (int k = 1; k <= 10; ++k) {
    loop_charge(42);
    for (int a = 0; a < lib_count(p, k); ++a) {
      loop_charge(37);
      const int16_t v = lib_id(p, k, a);
      if (film_blocks(v) == 1 && !(film_flags2(v) & NOT_FOR_AI)) ++n;
    }
  }
  for (int a = 0;; ++a) {
    loop_charge(38);
    if (a >= lib_count(p, SERIES_LIST)) break;
    const int16_t v = lib_id(p, SERIES_LIST, a);
    // The game tests a word of the count bytes here, not the series.
    const uint16_t tested = dg_word(uint16_t(day::library_count_at(uint16_t(p), 0) + 2 * a));
    if (series_blocks(v) == 1 && !(series_flags2(v) & NOT_FOR_AI) && tested != 0) ++n;
  }
  return n;
}

// Writes to out each slot from which at least n empty slots follow within the day, itself
// included, and returns how many. With slots 3 to 5 empty and n = 2 it reports 3 and 4. The
// caller's buffer needs room for up to 14 bytes.
uint16_t ai_find_schedule_gaps(uint8_t* out, uint16_t n) {
  native_prologue_a("ai_find_schedule_gaps", 28);
  const int p = slot_station(acting_slot());
  int s = next_hour(5);
  if (s == 0 || s == 1) s = 1;
  uint8_t count = 0;
  for (int x = s; x <= LAST_SLOT; ++x) {
    loop_charge(59);
    if (sched_prog(p, x) != 0) continue;
    if (empty_run(p, x, 20) >= int8_t(n)) out[count++] = uint8_t(x);
  }
  return count;
}

uint16_t series_avg_topicality(uint16_t id) {
  native_prologue_a("series_avg_topicality", 42);
  // Accepts both forms of number: 1012 and 12 both lead to series 12.
  const int16_t v = int16_t(id) >= SERIES + 1 ? int16_t(id - SERIES) : int16_t(id);
  const int8_t e = series_byte(v, REC_FIELD(ds::series_rec, episodes));
  // Without episodes the average is 0, and the division below is never reached with a zero.
  if (e == 0) return 0;
  // The option moves the window, not its length: five episodes are read as 1 to 5 with it and as 2
  // to 6 without.
  const int from = fix_on(FIX_SERIES_AVG) ? 1 : 2;
  int16_t sum = 0;
  for (int k = from; k < from + e; ++k) {
    loop_charge(22);
    sum = int16_t(sum + episode_topicality(v, k));
  }
  return uint16_t(native_div<int16_t>(sum, int16_t(e)));
}
