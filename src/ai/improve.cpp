// The stronger transmitter answer of the computer players (--ai-improve): an engine addition with
// no clock of its own (it spends the clock only through the routines it calls), off while the
// differential tester runs. Each computer station watches the humans' largest reach, reacts to a
// tenth more with a drawn delay and target, and buys through its goal-4 transmitter work with site
// rules of its own; a scan of all sites is spread over turns on the station's own coverage copy.
#include <cstdio>
#include <cstring>

#include "ai/ai.h"
#include "state_hash.h"
#include "core/events.h"
#include "core/options.h"
#include "game/seats.h"
#include "game/savegame.h"
#include "host/script.h"
#include "rules/rules_seats.h"

using namespace ai;

namespace {

// Slot numbers double as satellite names: slot 1 is the west satellite and slot 2 the east one, so
// ground transmitters use slots 3 to 32. Slot 0 is read as the station's total.
constexpr int SLOTS = 32, FIRST_TOWER = 3, WEST = 1, EAST = 2, BOUGHT_TODAY = 1, SOLD_TODAY = 2;
// The grid has 50 x 30 = 1500 sites; entries 1500 and 1501 are the west and east satellites. At 30
// sites a turn one scan takes 50 turns.
constexpr int SITES = 1500, ENTRIES = 1502, GRID_W = 50, GRID = 3, PER_TURN = 30;
constexpr int MAP_BYTES = 42 * 109;
// Follows from the factor in millions(): 406 x 2464 is about 1,000,400 viewers.
constexpr uint32_t MILLION = 406;  // one million viewers in population units
constexpr uint16_t SALT_CHARACTER = 65, SALT_DELAY = 66, SALT_FACTOR = 67, SALT_FOLLOW = 68;
// A station's block is 4 bytes of flags, pending and factor plus six 32-bit values, 28 in all. The
// record is two leading bytes and three blocks: 2 + 3 x 28 = 86. A new field has to change both
// sizes, the save and the load.
constexpr size_t RECORD_SIZE = 86, STATION_BLOCK = 28;

// Delays are in game minutes, 480 to a day, and factors in thousandths of the human reach. The
// purchases are the most that one reaction may make before it ends or is followed up.
struct level {
  uint16_t delay_min, delay_max, factor_min, factor_max;
  uint8_t purchases;
};
// Indexed by the option value. Row 0 is not reached, because lvl() gives row 1 for anything below
// 2.
constexpr level level_of[3] = {{0, 0, 0, 0, 0}, {480, 1200, 500, 800, 1}, {240, 720, 800, 1020, 2}};

// One reaction moves from idle to waiting (until due) to pending (purchases left) and back to
// idle. The reference is the human reach last dealt with, and seen is the reach that set off the
// present reaction. The follow field has one bit for each slot bought here.
struct imp_rec {
  uint8_t init, ambitious, waiting, pending;
  uint16_t factor;
  uint32_t reference, seen, noticed, due, target, follow;
};
// Lives across turns: pos is the next site to measure, and cov is the coverage as it stood when
// the scan began. The reach and price entries are a complete set once pos has come to 1500.
struct scan_rec {
  uint16_t pos;
  uint32_t reach[ENTRIES], price[ENTRIES];
  uint8_t cov[MAP_BYTES];
};
// Holds the game's own map and half sums for the length of one ai_improve_scan call.
struct shared_rec {
  uint8_t cov[MAP_BYTES];
  uint32_t west, east;
};

imp_rec imp[4];
scan_rec scan[4];
shared_rec shared;

const level& lvl() { return level_of[ai_improve_opt > 1 ? 2 : 1]; }
bool strong() { return ai_improve_opt > 1; }

// Counts minutes from a day that starts at 17:00 and has 480 of them, so hours after midnight
// belong to the same day. Day 3 at 00:30 gives 3 * 480 + (0 - 17 + 24) * 60 + 30 = 1890.
uint32_t now() {
  const int16_t h = dg_s16(ds::game_hour), m = dg_s16(ds::game_minute);
  return uint32_t(dg_word(ds::game_day)) * 480 + uint32_t((h - 17 + (h < 17 ? 24 : 0)) * 60 + m);
}

struct when_text {
  char s[48];
};
// The inverse of now(): 1890 is day 3 with 450 minutes left over, and 450 / 60 - 7 gives hour 0,
// so 00:30. The first 420 minutes of a day are the hours 17 to 23.
when_text when(uint32_t m) {
  when_text t;
  const uint32_t r = m % 480;
  std::snprintf(t.s, sizeof t.s, "day %u %02u:%02u", unsigned(m / 480), unsigned(r < 420 ? r / 60 + 17 : r / 60 - 7),
                unsigned(m % 60));
  return t;
}

double millions(uint64_t units) { return double(units) * 2464 / 1000000; }
const char* character(int p) { return imp[p].ambitious ? "ambitious" : "cautious"; }

// Clock, salt, station and a random_n value go into one 64-bit input. The salts differ in their
// low three bits and 16 * s touches bits 4 and 5, so no two pairs of station 1 to 3 and salt give
// the same low part.
uint64_t mixed(int s, uint16_t salt) {
  const uint64_t r = aic::random_n(32767, salt);
  return ai_improve_splitmix((uint64_t(now()) << 8) ^ ((uint64_t(salt) ^ uint64_t(16 * s)) | (r << 32)));
}

uint16_t draw(uint16_t lo, uint16_t hi, bool upper, int s, uint16_t salt) { return ai_improve_draw(lo, hi, upper, s, salt); }

uint32_t total_reach(int p) { return uint32_t(tx_slot_reach(p, 0)); }
// Held at 0 once the target is reached, as the unsigned difference would otherwise wrap to a huge
// gap.
uint32_t gap(int p) {
  const uint32_t own = total_reach(p);
  return own >= imp[p].target ? 0 : imp[p].target - own;
}

// The humans' largest reach and its station (the first of equals); 0 when no human is in play.
struct human_reach {
  int station = 0;
  uint32_t reach = 0;
  bool buys = false;  // a purchase the transmitter map has not committed yet
};
// Leaves the station at 0 when no human is in play, which callers test before they trust the
// reach. The buys flag is set by a fresh purchase of any human still in play, not just of the one
// with the largest reach.
human_reach humans() {
  human_reach h;
  for (int s = 1; s <= 3; ++s) {
    if (!mp_is_human(s) || out_of_play(s)) continue;
    // The first human found is taken even with a reach of 0; after that the comparison is strict,
    // so the lower station number wins a tie.
    if (!h.station || total_reach(s) > h.reach) h.station = s, h.reach = total_reach(s);
    for (int k = 1; k <= SLOTS; ++k)
      if (tx_slot_status(s, k) == BOUGHT_TODAY && tx_slot_reach(s, k) != 0) h.buys = true;
  }
  return h;
}

// How many more satellites the station may buy, measured against the leading human. The strong
// level matches the human's count and the normal level stays one below: with two human satellites
// and none of its own, strong wants 2 and normal 1. The result can be negative, so callers compare
// it with 0 or 1.
int sats_wanted(int p) {
  const int l = humans().station;
  int h = 0;
  if (l) {
    for (int s : {WEST, EAST})
      if (tx_slot_reach(l, s) != 0 && tx_slot_status(l, s) == 0) ++h;
    if (!strong()) --h;
  }
  // A satellite bought today already counts as the station's own, which keeps a second purchase of
  // the same reaction from exceeding the number wanted.
  int o = 0;
  for (int s : {WEST, EAST})
    if (tx_slot_reach(p, s) != 0 && tx_slot_status(p, s) != SOLD_TODAY) ++o;
  return h - o;
}

// Returns 0 when slots 3 to 32 are taken. That cannot be mistaken for a free slot, since 0 is the
// total.
int free_slot(int p) {
  for (int s = FIRST_TOWER; s <= SLOTS; ++s)
    if (tx_slot_reach(p, s) < 1) return s;
  return 0;
}

// Ends the reaction. The reference moves up to the reach that caused it, so the next reaction
// needs a further tenth on top: after a seen reach of 4000 it starts at 4400.
void finish(int p, const char* reason) {
  imp_rec& r = imp[p];
  std::fprintf(stderr, "[ai-improve] %s player %u: reaction over (%s), reference %.1f M\n", when(now()).s, unsigned(p),
               reason, millions(r.seen));
  r.pending = 0;
  r.reference = r.seen;
}

// Called when the last purchase is made. The station waits again if the gap is at least a million
// and above 15 percent of the target: with a target of 10000, a gap of 1500 ends the reaction and
// 1501 goes on. Seen and factor stay as they are, so ai_improve_step works out the same target
// when the new wait is over.
bool follow_up(int p) {
  imp_rec& r = imp[p];
  const uint32_t g = gap(p);
  if (g < MILLION || uint64_t(g) * 100 <= uint64_t(r.target) * 15) return false;
  const level& l = lvl();
  const uint16_t j = draw(l.delay_min, l.delay_max, !r.ambitious, p, SALT_FOLLOW);
  r.waiting = 1;
  r.pending = 0;
  // The draw counts half minutes, so a follow-up waits half as long as a first reaction. That is
  // also why the log line divides by 120 to get hours.
  r.due = now() + (j >> 1);
  std::fprintf(stderr, "[ai-improve] %s player %u: gap still %.1f M (%.0f %% of the target), follows up after %u:%02u h at %s\n",
               when(now()).s, unsigned(p), millions(g), r.target ? double(g) * 100 / r.target : 0.0, unsigned(j / 120),
               unsigned((j >> 1) % 60), when(r.due).s);
  return true;
}

// The coverage map and half sums as they were before the turn.
uint32_t coverage() { return dg_far(ds::coverage_map); }
void copy_out(uint8_t* to) {
  const uint32_t cov = coverage();
  for (int k = 0; k < MAP_BYTES; ++k) to[k] = far_byte(cov, uint16_t(k));
}
void copy_in(const uint8_t* from) {
  const uint32_t cov = coverage();
  for (int k = 0; k < MAP_BYTES; ++k) far_set_byte(cov, uint16_t(k), from[k]);
}
// Pairs with shared_back(). Whatever the scan writes into the map in between, including the stamp
// of a purchase, is replaced when the saved state goes back.
void shared_take() {
  copy_out(shared.cov);
  shared.west = uint32_t(dg_s32(ds::half_sum_west));
  shared.east = uint32_t(dg_s32(ds::half_sum_east));
}
void shared_back() {
  copy_in(shared.cov);
  dg_set_dword(ds::half_sum_west, shared.west);
  dg_set_dword(ds::half_sum_east, shared.east);
}

// The population of a satellite's half of the map.
int32_t half_population(int s) {
  const uint32_t pop = dg_far(ds::population_map);
  return s == WEST ? aic::map_sum_population(0, 84, pop) : aic::map_sum_population(84, 168, pop);
}

// The reach a satellite would add: given for the moment, measured, and taken back.
int32_t satellite_gain(int p, int s) {
  const uint16_t slot = tx_slot_at(p, s);
  const uint16_t reach_at = REC_FIELD(ds::transmitter_rec, reach).of(slot),
                 status_at = REC_FIELD(ds::transmitter_rec, day_status).of(slot);
  // Recalculates before the first reading, so that x and y differ by the satellite alone and not
  // by a total that was out of date.
  aic::transmitters_recalc(uint16_t(p));
  const int32_t x = tx_slot_reach(p, 0);
  const uint32_t reach = uint32_t(dg_s32(reach_at));
  const uint16_t status = dg_word(status_at);
  dg_set_dword(reach_at, uint32_t(half_population(s)));
  dg_set_word(status_at, 0);
  aic::transmitters_recalc(uint16_t(p));
  const int32_t y = tx_slot_reach(p, 0);
  // The slot's old reach and status go back before the last recalculation, so the total is again
  // that of the real slots.
  dg_set_dword(reach_at, reach);
  dg_set_word(status_at, status);
  aic::transmitters_recalc(uint16_t(p));
  const int32_t t = int32_t(uint32_t(y) - uint32_t(x));
  return t < 0 ? 0 : t;
}

// Site k of the 50 x 30 grid lies at map cell (site_x, site_y).
uint16_t site_x(int k) { return uint16_t(k % GRID_W * GRID); }
// Site 123 lies at x = 123 % 50 * 3 = 69 and y = 123 / 50 * 3 = 6. The last one, 1499, lies at
// 147, 87.
uint16_t site_y(int k) { return uint16_t(k / GRID_W * GRID); }

// Entry k beats the best b so far on price per reach (the first of equals stays).
bool cheaper(const scan_rec& sc, int k, int b) {
  // Compares price / reach by cross-multiplying in 64 bits, which avoids rounding and division by
  // a zero reach. With b at 200 units for 50000 and k at 300 for 60000, 200 * 60000 is less than
  // 300 * 50000, so k wins.
  return b < 0 || uint64_t(sc.reach[b]) * sc.price[k] < uint64_t(sc.reach[k]) * sc.price[b];
}

void state_lines(const char* word) {
  for (int s = 1; s <= 3; ++s) {
    const imp_rec& r = imp[s];
    if (!r.init) continue;
    std::fprintf(stderr,
                 "[ai-improve] %s %s player %d: %s, reference %lu, waiting %d, seen %lu, due %lu, factor %u, pending %d, "
                 "target %lu, follow %08lx\n",
                 when(now()).s, word, s, character(s), (unsigned long)r.reference, int(r.waiting), (unsigned long)r.seen,
                 (unsigned long)r.due, unsigned(r.factor), int(r.pending), (unsigned long)r.target,
                 (unsigned long)r.follow);
  }
}

// These four go byte by byte, low byte first, so a saved record and the hashes don't depend on the
// host's byte order or alignment.
void put16(uint8_t* b, uint16_t v) { b[0] = uint8_t(v), b[1] = uint8_t(v >> 8); }
void put32(uint8_t* b, uint32_t v) { put16(b, uint16_t(v)), put16(b + 2, uint16_t(v >> 16)); }
uint16_t get16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t get32(const uint8_t* b) { return get16(b) | uint32_t(get16(b + 2)) << 16; }

// The hash of 32-bit values as their little-endian bytes.
uint64_t hash_values(const uint32_t* v, size_t n) {
  uint64_t h = zorbel::kStateHashStart;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b[4];
    put32(b, v[i]);
    h = zorbel::state_hash_update(h, b, 4);
  }
  return h;
}

// A ground transmitter bought today into a slot.
void put_site(uint16_t slot, uint32_t reach, int32_t price, uint16_t x, uint16_t y) {
  dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot), reach);
  // The price is at the start of the slot's record, so the slot address serves as its address;
  // dg_s32(slot) reads it back elsewhere.
  dg_set_dword(slot, uint32_t(price));
  dg_set_word(REC_FIELD(ds::transmitter_rec, x).of(slot), x);
  dg_set_word(REC_FIELD(ds::transmitter_rec, y).of(slot), y);
  dg_set_word(REC_FIELD(ds::transmitter_rec, day_status).of(slot), BOUGHT_TODAY);
}

// A purchase of the choice: site entry k into free slot d, or a satellite entry.
void buy(int p, int k, int d, int rule, uint32_t g) {
  // Expects pending above 0 and, for a ground site, a free slot in d. It writes the slot, takes
  // the cash, refreshes the total and counts the purchase down; what follows is decided by
  // choose().
  imp_rec& r = imp[p];
  const scan_rec& sc = scan[p];
  char what[32];
  int32_t price;
  int s;
  if (k < SITES) {
    s = d;
    const uint16_t slot = tx_slot_at(p, s), x = site_x(k), y = site_y(k);
    // The sites were compared by their exact price, but the price paid and stored is rounded to
    // thousands.
    price = aic::round_to(int32_t(sc.price[k]), 1000);
    put_site(slot, sc.reach[k], price, x, y);
    set_cash(p, add32(cash(p), -price));
    aic::coverage_stamp(s, p, dg_far(ds::population_map), coverage());
    std::snprintf(what, sizeof what, "%u,%u", unsigned(x), unsigned(y));
  } else {
    s = k == SITES ? WEST : EAST;
    const uint16_t slot = tx_slot_at(p, s);
    // A satellite's slot carries its price before it is bought, so it is read and not written
    // here.
    price = dg_s32(slot);
    dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot), uint32_t(half_population(s)));
    dg_set_word(REC_FIELD(ds::transmitter_rec, day_status).of(slot), BOUGHT_TODAY);
    set_cash(p, add32(cash(p), -price));
    std::snprintf(what, sizeof what, "the %s satellite", s == WEST ? "west" : "east");
  }
  aic::transmitters_recalc(uint16_t(p));
  // Slots 3 to 32 take bits 0 to 29, west takes bit 30 and east bit 31; slot 5, for example, sets
  // bit 2. ai_improve_follow_fees() decodes the same layout, so both have to change together.
  r.follow |= s >= FIRST_TOWER ? 1u << (s - FIRST_TOWER) : s == WEST ? 1u << 30 : 1u << 31;
  for (int i = 0; i < 16; ++i) dg_set_byte(uint16_t(ds::tx_scan.at(p) + i), 0);
  --r.pending;
  std::fprintf(stderr,
               "[ai-improve] %s player %u: bought %s rule %d, new %.2f M for a gap of %.2f M (%.0f %%), price %lu, cash "
               "%ld, reach %.1f M\n",
               when(now()).s, unsigned(p), what, rule, millions(sc.reach[k]), millions(g),
               g ? double(sc.reach[k]) * 100 / g : 0.0, (unsigned long)uint32_t(price), long(cash(p)),
               millions(total_reach(p)));
}

// The choice after the last site: satellites measured, then rules 1..3; 1 when the scan goes on.
bool choose(int p) {
  // Needs the 1500 site entries filled by the scan. Three rules are tried in order, a later one
  // only when the earlier found nothing. The result true means that another scan is to start for
  // the next purchase; false means that this round of purchases is over.
  imp_rec& r = imp[p];
  scan_rec& sc = scan[p];
  const uint32_t g = gap(p);
  const int want = sats_wanted(p);
  for (int s : {WEST, EAST}) {
    const int k = SITES + s - 1;
    int32_t t = 0;
    if (want >= 1 && (tx_slot_reach(p, s) == 0 || tx_slot_status(p, s) == SOLD_TODAY)) {
      t = satellite_gain(p, s);
      // Overshooting both 1.3 times the gap and the human reach seen: not wanted.
      if (int64_t(t) * 10 > 13 * int64_t(g) && int64_t(r.seen) < int64_t(t) + total_reach(p)) t = 0;
    }
    // A reach of 0 shuts the entry out of the rules below, so a satellite that is not wanted needs
    // no separate mark.
    sc.reach[k] = uint32_t(t);
    sc.price[k] = uint32_t(dg_s32(tx_slot_at(p, s)));
  }
  // The largest gain on offer, needed by rule 3.
  uint32_t m = 0;
  for (int k = 0; k < ENTRIES; ++k) m = sc.reach[k] > m ? sc.reach[k] : m;
  int best = -1, rule = 0;
  for (int k = 0; k < ENTRIES; ++k) {
    // Rule 1 takes the cheapest entry per viewer whose gain is 0.8 to 1.3 times the gap. For a gap
    // of 1000 that is 800 to 1300, compared in tenths to stay in whole numbers.
    const uint64_t w10 = uint64_t(sc.reach[k]) * 10;
    if (sc.reach[k] && 8 * uint64_t(g) <= w10 && w10 <= 13 * uint64_t(g) && cheaper(sc, k, best)) best = k, rule = 1;
  }
  // Rule 2 looks at ground sites that overshoot 1.3 times the gap. The strong level takes the
  // cheapest per viewer, the normal level the one with the smallest gain.
  if (best < 0) {
    for (int k = 0; k < SITES; ++k) {
      if (uint64_t(sc.reach[k]) * 10 <= 13 * uint64_t(g)) continue;
      const bool better = strong() ? cheaper(sc, k, best) : best < 0 || sc.reach[k] < sc.reach[best];
      if (better) best = k, rule = 2;
    }
  }
  // Rule 3 covers the case where no site comes near the gap: the cheapest per viewer among entries
  // with at least half the largest gain. With a best gain of 600, anything from 300 up takes part.
  if (best < 0) {
    for (int k = 0; k < ENTRIES; ++k)
      if (sc.reach[k] && 2 * uint64_t(sc.reach[k]) >= m && cheaper(sc, k, best)) best = k, rule = 3;
  }
  int d = 0;
  for (int s = FIRST_TOWER; s <= SLOTS && !d; ++s)
    if (tx_slot_reach(p, s) <= 0) d = s;
  if (best < 0) {
    finish(p, "no site with new viewers");
    return false;
  }
  // A satellite has its fixed slot, so lack of a free transmitter slot stops ground sites only.
  if (best < SITES && d == 0) {
    finish(p, "no free slot");
    return false;
  }
  buy(p, best, d, rule, g);
  if (r.pending > 0) {
    if (gap(p) >= MILLION && (free_slot(p) || sats_wanted(p) > 0)) {
      // The purchase changed what other sites would add, so the entries have to be measured again
      // from the first site.
      sc.pos = 0;
      return true;
    }
    finish(p, gap(p) < MILLION ? "gap closed" : "no free slot");
    return false;
  }
  if (!follow_up(p)) finish(p, "bought");
  return false;
}

bool station_ok(int p) { return p >= 0 && p <= 3 && ai_improve_on(); }

// Keeps the half sums, and the coverage map where a purchase is tried, across a scripted purchase.
struct txbuy_keep {
  // A single static buffer, so two of these objects must not hold a saved map at the same time.
  static inline uint8_t keep[MAP_BYTES];
  int32_t west = dg_s32(ds::half_sum_west), east = dg_s32(ds::half_sum_east);
  bool map = false;
  // Call this before the first recalculation or commit. Without it the destructor leaves the map
  // alone and restores just the half sums, which were read when the object was made.
  void save_map() { copy_out(keep), map = true; }
  ~txbuy_keep() {
    if (map) copy_in(keep);
    dg_set_dword(ds::half_sum_west, uint32_t(west));
    dg_set_dword(ds::half_sum_east, uint32_t(east));
  }
};

}  // namespace

// The SplitMix64 generator step. It relies on unsigned 64-bit wrap-around, so equal input gives
// equal output on any host.
uint64_t ai_improve_splitmix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Draws from the upper or lower half of a range, and the middle belongs to both. For 480 to 1200
// the middle is 840: upper gives 840 to 1200, 361 values, and lower gives 480 to 840.
uint16_t ai_improve_draw(uint16_t lo, uint16_t hi, bool upper, int s, uint16_t salt) {
  const uint16_t mid = uint16_t((lo + hi) >> 1);
  const uint16_t from = upper ? mid : lo, to = upper ? hi : mid;
  const uint16_t n = uint16_t(to - from + 1);
  const uint64_t z = mixed(s, salt);
  // The count n wraps to 0 for a span of 65536 values; the test then avoids a remainder by zero.
  return n ? uint16_t(from + z % n) : from;
}

bool ai_improve_on() { return ai_improve_opt > 0 && !difftest_on; }

// Advances one station by at most one state a call: first set-up, then idle, waiting and pending.
// Purchases are not made here; setting pending lets ai_improve_wants() and ai_improve_scan() do
// them.
void ai_improve_step(int p) {
  if (p < 1 || p > 3 || !ai_improve_on()) return;
  const human_reach h = humans();
  if (!h.station) return;
  imp_rec& r = imp[p];
  const level& l = lvl();
  if (!r.init) {
    r = imp_rec{};
    r.init = 1;
    r.ambitious = uint8_t(mixed(p, SALT_CHARACTER) & 1);
    // The character is drawn once and then kept in the saved record. It decides which half of each
    // range the later draws use.
    r.reference = h.reach;
    std::fprintf(stderr, "[ai-improve] %s player %u: %s, level %s, reference %.1f M\n", when(now()).s, unsigned(p),
                 character(p), strong() ? "strong" : "normal", millions(r.reference));
    // The first call just takes the present human reach as reference, so a lead that exists at the
    // start causes no reaction.
    return;
  }
  if (r.pending) return;
  if (r.waiting) {
    if (now() < r.due) return;
    r.waiting = 0;
    // Built on the reach noticed at the start of the wait, not on today's. A seen reach of 5000
    // with factor 650 gives a target of 3250.
    r.target = uint32_t(uint64_t(r.seen) * r.factor / 1000);
    const uint32_t g = gap(p);
    std::fprintf(stderr, "[ai-improve] %s player %u: due, target %.1f M (%.2f x %.1f M), own %.1f M, gap %.1f M\n",
                 when(now()).s, unsigned(p), millions(r.target), r.factor / 1000.0, millions(r.seen),
                 millions(total_reach(p)), millions(g));
    if (g < MILLION)
      finish(p, "gap under a million");
    else
      r.pending = l.purchases;
    return;
  }
  // Waits for open human purchases to be committed, then asks for a rise of a tenth: with a
  // reference of 4000, 4399 is ignored and 4400 starts a reaction.
  if (h.buys || uint64_t(h.reach) * 10 < uint64_t(r.reference) * 11) return;
  // The character turns the two draws opposite ways: an ambitious station waits in the shorter
  // half and aims in the higher half, a cautious one the reverse.
  const uint16_t delay = draw(l.delay_min, l.delay_max, !r.ambitious, p, SALT_DELAY);
  r.factor = draw(l.factor_min, l.factor_max, r.ambitious, p, SALT_FACTOR);
  r.seen = h.reach;
  r.noticed = now();
  r.due = r.noticed + delay;
  r.waiting = 1;
  std::fprintf(stderr,
               "[ai-improve] %s player %u (%s): noticed %.1f M (reference %.1f M), waits %u:%02u h until %s, factor %.3f\n",
               when(now()).s, unsigned(p), character(p), millions(r.seen), millions(r.reference), unsigned(delay / 60),
               unsigned(delay % 60), when(r.due).s, r.factor / 1000.0);
}

// Not a plain query: when the gap has closed or there is nowhere left to buy, it ends the reaction
// and so moves the reference.
int ai_improve_wants(int p) {
  if (!station_ok(p) || imp[p].pending == 0) return 0;
  if (gap(p) < MILLION) {
    finish(p, "gap closed");
    return 0;
  }
  if (free_slot(p) || sats_wanted(p) > 0) return 1;
  finish(p, "no free slot");
  return 0;
}

void ai_improve_rebuild(int p) {
  if (station_ok(p)) scan[p].pos = 0;
}

// Does one turn's share of a scan. The result 0 means that nothing is pending and nothing was
// touched; 1 means that the turn was used.
int ai_improve_scan(int p) {
  if (!station_ok(p) || imp[p].pending == 0) return 0;
  scan_rec& sc = scan[p];
  shared_take();
  // The first turn takes the station's coverage after a recalculation, and later turns put that
  // copy back in. Thus the 1500 sites are measured against one and the same state, whatever other
  // turns did to the shared map.
  if (sc.pos == 0) {
    aic::transmitters_recalc(uint16_t(p));
    copy_out(sc.cov);
  } else {
    copy_in(sc.cov);
  }
  for (int t = 0; t < PER_TURN && sc.pos < SITES; ++t, ++sc.pos) {
    const uint16_t x = site_x(sc.pos), y = site_y(sc.pos);
    const int32_t n = aic::new_reach(x, y);
    sc.reach[sc.pos] = uint32_t(n < 0 ? 0 : n);
    // The price is asked for only where there are new viewers; elsewhere a 0 is stored, and the
    // zero reach keeps the entry from being chosen.
    sc.price[sc.pos] = n > 0 ? uint32_t(aic::site_price(x, y)) : 0;
  }
  // choose() runs only when the last site is done, because the left side is tested first.
  if (sc.pos < SITES || choose(p)) {
    shared_back();
    return 1;
  }
  // The shared state goes back before the goal moves on, so next_goal() starts from the game's own
  // map.
  shared_back();
  dg_set_byte(uint16_t(ds::ai_tx_flag.at(p)), 0);
  aic::next_goal();
  return 1;
}

// Adds up the stored prices of marked slots that still have a reach, so a slot whose reach is now
// 0 costs nothing although its bit stays set.
uint32_t ai_improve_follow_fees(int p) {
  if (p < 0 || p > 3 || !ai_improve_on()) return 0;
  const uint32_t f = imp[p].follow;
  uint32_t sum = 0;
  for (int s = WEST; s <= SLOTS; ++s) {
    const uint32_t bit = s >= FIRST_TOWER ? 1u << (s - FIRST_TOWER) : s == WEST ? 1u << 30 : 1u << 31;
    if ((f & bit) && tx_slot_reach(p, s) != 0) sum += uint32_t(dg_s32(tx_slot_at(p, s)));
  }
  return sum;
}

uint16_t ai_improve_save_size() { return ai_improve_on() ? uint16_t(RECORD_SIZE) : 0; }

// Writes exactly RECORD_SIZE bytes, so the buffer must hold that many. Scan progress is not saved;
// a load starts the scan from site 0.
void ai_improve_save(uint8_t* buf) {
  state_lines("saved");
  std::memset(buf, 0, RECORD_SIZE);
  buf[0] = 1;
  buf[1] = uint8_t(ai_improve_opt);
  for (int s = 1; s <= 3; ++s) {
    const imp_rec& r = imp[s];
    uint8_t* b = buf + 2 + STATION_BLOCK * (s - 1);
    b[0] = uint8_t(r.init | r.ambitious << 1 | r.waiting << 2);
    b[1] = r.pending;
    put16(b + 2, r.factor);
    put32(b + 4, r.reference), put32(b + 8, r.seen), put32(b + 12, r.noticed);
    put32(b + 16, r.due), put32(b + 20, r.target), put32(b + 24, r.follow);
  }
}

// A null pointer, a short record or another leading byte leaves the stations blank, and
// ai_improve_step() then sets them up afresh.
void ai_improve_load(const uint8_t* rec, uint16_t size) {
  // Every load passes here: the stale schedule range starts over as at start-up.
  ai_stale_range = 1;
  for (int s = 0; s < 4; ++s) imp[s] = imp_rec{}, scan[s].pos = 0;
  if (rec && size >= RECORD_SIZE && rec[0] == 1) {
    for (int s = 1; s <= 3; ++s) {
      imp_rec& r = imp[s];
      const uint8_t* b = rec + 2 + STATION_BLOCK * (s - 1);
      r.init = b[0] & 1, r.ambitious = b[0] >> 1 & 1, r.waiting = b[0] >> 2 & 1;
      // Limits the purchases left to the present level: a record saved with 2 pending gives 1 when
      // loaded at the normal level.
      r.pending = b[1] < lvl().purchases ? b[1] : lvl().purchases;
      r.factor = get16(b + 2);
      r.reference = get32(b + 4), r.seen = get32(b + 8), r.noticed = get32(b + 12);
      r.due = get32(b + 16), r.target = get32(b + 20), r.follow = get32(b + 24);
    }
  }
  if (ai_improve_on()) state_lines("loaded");
}

void ai_improve_state(text_cursor* t) {
  for (int s = 1; s <= 3; ++s) {
    const imp_rec& r = imp[s];
    const scan_rec& sc = scan[s];
    tout(t, "ai_improve %d %u %u %u %u %u %lu %lu %lu %lu %lu %lu\n", s, unsigned(r.init), unsigned(r.ambitious),
         unsigned(r.waiting), unsigned(r.pending), unsigned(r.factor), (unsigned long)r.reference,
         (unsigned long)r.seen, (unsigned long)r.noticed, (unsigned long)r.due, (unsigned long)r.target,
         (unsigned long)r.follow);
    tout(t, "ai_scan %d %u %016llx %016llx %016llx\n", s, unsigned(sc.pos),
         (unsigned long long)hash_values(sc.reach, ENTRIES), (unsigned long long)hash_values(sc.price, ENTRIES),
         (unsigned long long)tout_fnv(sc.cov, MAP_BYTES));
  }
  tout(t, "ai_shared %016llx %lu %lu\n", (unsigned long long)tout_fnv(shared.cov, MAP_BYTES),
       (unsigned long)shared.west, (unsigned long)shared.east);
}

// Buys for a station on behalf of a script: f of -1 or -2 means the west or east satellite, and
// other values are the highest fee allowed for a ground site. Returns 1 when something was bought.
// The keep object restores the map and half sums on every way out.
int game_test_txbuy(int a, int f) {
  if (a < 1 || a > 3) return 0;
  txbuy_keep keep;
  const uint16_t day = dg_word(ds::game_day);
  if (f == -1 || f == -2) {
    const int s = -f;
    if (tx_slot_reach(a, s) != 0 && tx_slot_status(a, s) != SOLD_TODAY) return 0;
    keep.save_map();
    aic::transmitters_recalc(uint16_t(a));
    const int32_t x = tx_slot_reach(a, 0);
    const uint16_t slot = tx_slot_at(a, s);
    dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot), uint32_t(half_population(s)));
    dg_set_word(REC_FIELD(ds::transmitter_rec, day_status).of(slot), BOUGHT_TODAY);
    aic::tx_commit_day(uint16_t(a));
    std::fprintf(stderr, "[human-plan] day %u player %d bought the %s satellite: new %.2f M, price %lu, reach %.1f M\n",
                 unsigned(day), a, s == WEST ? "west" : "east", millions(uint32_t(tx_slot_reach(a, 0) - x)),
                 (unsigned long)uint32_t(dg_s32(slot)), millions(total_reach(a)));
    return 1;
  }
  const int g = free_slot(a);
  if (!g) return 0;
  keep.save_map();
  aic::transmitters_recalc(uint16_t(a));
  int best = -1;
  int32_t best_reach = 0, best_fee = 0;
  for (int k = 0; k < SITES; ++k) {
    const uint16_t x = site_x(k), y = site_y(k);
    const int32_t n = aic::new_reach(x, y);
    // Gains that don't beat the best so far are dropped before the price is asked. The result is
    // the site with the most new viewers within the fee, the first among equals.
    if (n <= best_reach) continue;
    const int32_t fee = aic::site_price(x, y);
    if (fee <= f) best = k, best_reach = n, best_fee = fee;
  }
  if (best < 0) return 0;
  const uint16_t slot = tx_slot_at(a, g), x = site_x(best), y = site_y(best);
  const int32_t price = aic::round_to(best_fee, 1000);
  put_site(slot, uint32_t(best_reach), price, x, y);
  aic::tx_commit_day(uint16_t(a));
  std::fprintf(stderr, "[human-plan] day %u player %d bought %u,%u: new %.2f M, price %lu, reach %.1f M\n", unsigned(day),
               a, unsigned(x), unsigned(y), millions(uint32_t(best_reach)), (unsigned long)uint32_t(price),
               millions(total_reach(a)));
  return 1;
}

// Must run before the game saves, loads or asks for these rules, since the other modules reach
// this code through the hooks set here.
void ai_improve_install() {
  save_svc.ai_improve_save_size = ai_improve_save_size;
  save_svc.ai_improve_save = ai_improve_save;
  save_svc.ai_improve_load = ai_improve_load;
  script_game_hooks.txbuy = game_test_txbuy;
  rules_ai.improve_on = ai_improve_on;
  rules_ai.follow_fees = [](uint16_t p) { return int32_t(ai_improve_follow_fees(p)); };
  mp_state_hooks.ai_improve = ai_improve_state;
}
