// The computer players' audience estimate: one broadcast hour for all three stations at once, as
// the hourly evaluation would score it (genre ceilings by hour, a ceiling split among programmes of
// one genre, the news lead-in), answered as the acting station's share, viewers or rank.
#include "ai/ai.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Schedule entries from 1 to 999 are films and 1000 to 1999 series, stored with 1000 added;
// CONTINUES marks an hour in which an earlier programme still runs.
constexpr int16_t CONTINUES = 9999, SERIES = 1000, SERIES_END = 2000;
constexpr int32_t VIEWERS_PER_UNIT = 2464;

int16_t sched(int p, int s) { return dg_s16(day::sched_at(uint16_t(p), 0, uint16_t(s))); }

struct station_est {
  int16_t value = 0, genre = 0, share = 0, copy = 0;
  int32_t viewers = 0;
};

// Value and genre index of station p's programme in hour s (the candidate id for the acting one).
void programme_value(station_est& e, int p, int me, int s, uint16_t id) {
  int16_t prog;
  if (p == me && id != 0) {
    prog = int16_t(id);
  } else {
    int k = s;
    prog = sched(p, k);
    // Walks back to the hour where the programme starts, so a run of CONTINUES must have a start
    // before it.
    while (prog == CONTINUES) {
      loop_charge(13);
      prog = sched(p, --k);
    }
  }
  if (prog > 0 && prog < SERIES) {
    const uint32_t f = day::film_at(uint16_t(prog));
    e.value = int8_t(far_byte(f, REC_FIELD(ds::film_rec, topicality)));
    e.genre = int8_t(far_byte(f, REC_FIELD(ds::film_rec, genre)));
    // The acting station's own restricted film earns nothing in the early hours of either day.
    if (p == me && s % 7 <= 3 && (far_byte(f, REC_FIELD(ds::film_rec, flags2)) & 8)) e.value = 0;
  } else if (prog >= SERIES && prog < SERIES_END) {
    const uint32_t r = day::series_at(uint16_t(prog - SERIES));
    const uint16_t next = far_word(r, REC_FIELD(ds::series_rec, next_episode));
    e.value = int8_t(far_byte(r, REC_FIELD(ds::series_episode, topicality).of(3 * next)));
    e.genre = as_s16(int8_t(far_byte(r, REC_FIELD(ds::series_rec, genre))) + 10);
    // Episodes earlier the same day share the value.
    int c = prog == int16_t(id) ? 1 : 0;
    // Counts the showings from the day's first hour up to s, plus the candidate itself: a value of
    // 60 with two showings already there becomes 20.
    for (int k = s, first = s <= 7 ? 1 : 8; k >= first; --k) {
      loop_charge(17);
      if (sched(p, k) == prog) ++c;
    }
    e.value = native_div<int16_t>(e.value, int16_t(c ? c : 1));
  }
  // Trend factors are tenths, so 12 lifts a value of 50 to 60. The acting station's trend list is
  // applied to all three stations.
  for (int j = 0; j < 3; ++j) {
    loop_charge(43);
    if (dg_s16(uint16_t(ds::ai_trend_genres.at(acting_slot()) + 2 * j)) == e.genre)
      e.value = int16_t(uint16_t(uint16_t(e.value) * dg_word(uint16_t(ds::trend_table.at(j) + 2))) / 10);
  }
}

}  // namespace

// Mode 1 answers the acting station's viewers and mode 2 its rank from 1 to 3; other modes answer
// its share.
uint32_t ai_estimate_audience(uint16_t hour, uint16_t id, uint16_t mode_word) {
  native_prologue_a("ai_estimate_audience", 159);
  const int s = int16_t(hour), me = slot_station(acting_slot());
  const uint8_t mode = uint8_t(mode_word);
  if (id == 0 && s == nb::clock_hour() && dg_s16(ds::game_minute) > 4) {
    const uint16_t h = uint16_t(ds::hour_audience.at(me));
    return mode == 0 ? uint32_t(int32_t(dg_s16(h))) : uint32_t(dg_s32(uint16_t(h + 2)));
  }
  station_est e[4];
  for (int p = 1; p <= 3; ++p) {
    loop_charge(236);
    programme_value(e[p], p, me, s, id);
  }
  const int d = s <= 7 ? s : s - 7;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(146);
    if (e[p].genre == 0) {
      e[p].value = 0;
      continue;
    }
    int16_t sum = 0;
    for (int q = 1; q <= 3; ++q) {
      loop_charge(20);
      if (e[q].genre == e[p].genre) sum = as_s16(sum + e[q].value);
    }
    const int16_t h = int16_t(dg_byte(uint16_t(ds::genre_hour_ceiling.at(e[p].genre) + d)));
    // With stations 1 and 2 both at 50 in one genre under a ceiling of 60, station 1 gets 50 * 60
    // / 100 = 30, and the next line takes 60 percent of that, 18.
    if (h < sum) e[p].value = native_div<int16_t>(as_s16(e[p].value * h), sum);
    e[p].value = native_div<int16_t>(as_s16(e[p].value * h), 100);
    if (e[p].value != 0 && s <= 7) e[p].value = as_s16(e[p].value + native_div<int16_t>(int16_t(ai_news_leadin(uint16_t(p), uint16_t(s))), 5));
  }
  int16_t total = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(15);
    total = as_s16(total + e[p].value);
  }
  // Up to a total of 100 a share equals its value. Above that the shares are squeezed into 100:
  // values 80, 40 and 40 become 50, 25 and 25.
  const int16_t top = total > 100 ? 100 : total;
  for (int k = 1; k <= 3; ++k) {
    loop_charge(92);
    if (total == 0) continue;
    e[k].share = native_div<int16_t>(as_s16(top * e[k].value), total);
    const int32_t reach = dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(tx_slot_at(k, 0)));
    e[k].viewers = mul32(native_div<int32_t>(mul32(reach, e[k].share), 100), VIEWERS_PER_UNIT);
  }
  for (int k = 1; k <= 3; ++k) {
    loop_charge(23);
    e[k].copy = e[k].share;
  }
  if (mode == 1) return uint32_t(e[me].viewers);
  if (mode != 2) return uint32_t(int32_t(e[me].copy));
  if (e[1].share == 0 && e[2].share == 0 && e[3].share == 0) return 3;
  int rank = 1, off_air = 0;
  for (int k = 1; k <= 3; ++k) {
    loop_charge(49);
    // A tie counts against the acting station.
    if (!out_of_play(k) && k != me && e[k].share >= e[me].share) ++rank;
    if (out_of_play(k)) ++off_air;
  }
  // With one station out of play, second of two is last and is reported as 3.
  return uint32_t(off_air == 1 && rank == 2 ? 3 : rank);
}

// The news rating loses 15 percent for each hour between now and the asked hour, truncated each
// time (80, 68, 57), and is then weighted by that hour's percentage.
uint16_t ai_news_leadin(uint16_t p, uint16_t hour) {
  native_prologue_a("ai_news_leadin", 23);
  const int s = int16_t(hour);
  int16_t v = dg_s8(uint16_t(ds::news_rating.at(p)));
  for (int h = nb::clock_hour(); h < s; ++h) {
    loop_charge(10);
    v = native_div<int16_t>(as_s16(v * 85), 100);
  }
  return uint16_t(native_div<int16_t>(as_s16(v * dg_s8(uint16_t(ds::news_hour_weight.at(uint16_t(s))))), 100));
}
