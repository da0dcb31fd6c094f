// The computer players' own productions: screenplay, studio, the screenplay into the studio, the
// cast and items of each episode's shopping list, and the start; the production status says which
// step comes next. Money comes from budget account 4.
#include "ai/ai.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Offers 1 to 5 can be chosen, while the clean-up after a purchase goes through 10 records.
constexpr int STUDIOS = 12, OFFERS = 5, OFFER_RECORDS = 10, ITEMS = 10, POOL_SIZE = 16;
constexpr int ACC_PRODUCTION = 4;
constexpr int SERIES_LIST = day::SERIES_LIST;
constexpr uint16_t SPARE_STUDIO = 13;
constexpr int BLOCK0 = REC_FIELD(ds::screenplay_rec, block), BLOCK = sizeof(ds::episode_block);
constexpr int ROLE_POOL = REC_FIELD(ds::screenplay_rec, role_category);  // + kind: one past the fit's byte
constexpr int ROLE_KIND_MAX = 15, POOL_SHARED = 8, POOL_SKIPPED = 5;

uint16_t studio_at(int s) { return uint16_t(ds::studios.at(s)); }
// Keeps the field's width in the type of the result, so the read and write helpers get the same
// width as for the field itself.
template <uint16_t W>
ds::field_w<W> studio_field(int s, ds::field_w<W> f) { return {uint16_t(studio_at(s) + f.off)}; }
int8_t studio_renter(int s) { return dg_s8(studio_field(s, REC_FIELD(ds::studio_rec, renter))); }
// Carried scripts count from 0, so the index equal to carried_count() is the next free entry.
uint16_t carried_at(int p, int k) { return uint16_t(ds::script_list.at(p) + sizeof(ds::script_carried_rec) * k); }
int16_t carried_count(int p) { return dg_s16(uint16_t(ds::script_list_count.at(p))); }
int32_t account4(int p) { return dg_s32(account_at(p, ACC_PRODUCTION)); }
uint8_t sp_byte(uint32_t rec, int off) { return far_byte(rec, size_t(off)); }

// A production cost: cash, account 4 and the history entry now written, then the average anew.
void pay(int i, int p, int32_t x) {
  // Takes the same amount from three places, which have to stay in step. The average comes last so
  // that it is worked out from the reduced history entry.
  set_cash(p, add32(cash(p), -x));
  dg_set_dword(account_at(p, ACC_PRODUCTION), uint32_t(add32(account4(p), -x)));
  // History entry n lies 4 * n bytes past PLAN_AVG, so budget slot 2 is 8 bytes on. PLAN_AVG
  // itself holds the average that ai_rent_studio() reads.
  const uint16_t h = plan_byte_at(p, PLAN_AVG + 4 * dg_s8(uint16_t(ds::ai_budget_slot.at(i))));
  dg_set_dword(h, uint32_t(add32(dg_s32(h), -x)));
  ai_avg_studio_budget(uint16_t(p));
}

uint16_t call_items_bought(uint16_t sp, uint16_t e) { return uint16_t(game_call(rt::script_items_bought, sp, e)); }
uint16_t call_episode_count(uint16_t sp) { return uint16_t(game_call(rt::script_episode_count, sp)); }
uint16_t call_count_scenes(uint16_t sp) { return uint16_t(game_call(rt::script_count_scenes, sp)); }
int16_t call_role_match(uint16_t sp, uint16_t e, uint16_t item, uint16_t actor) {
  return int16_t(game_call(rt::script_role_match_pct, sp, e, item, actor));
}
void call_request_rent(uint16_t p, uint16_t s) { day::call_ax(rt::studio_request_rent, p, p, s); }
void call_new_shopping_list(uint16_t s) { game_call(rt::studio_new_shopping_list, s); }
void call_start_studio(uint16_t s) { game_call(rt::studio_start_production, s); }
uint16_t call_library_contains(uint16_t p, uint16_t list, uint16_t id) { return uint16_t(game_call(rt::library_contains, p, list, id)); }
void call_script_list_delete(uint16_t p, uint16_t k) { game_call(rt::script_list_delete, p, k); }
void call_scriptagency_refill() { game_call(rt::scriptagency_refill); }

bool series_target(uint32_t rec) { return (sp_byte(rec, REC_FIELD(ds::screenplay_rec, flags)) & 1) != 0; }
uint16_t target_of(uint32_t rec) { return far_word(rec, REC_FIELD(ds::screenplay_rec, target)); }

// A role's candidates: the first within the allowance wins when its fit is above 0; `last` is the
// cost of the last candidate looked at.
struct pick {
  bool chosen = false;
  uint8_t choice = 0;
  int32_t last = 0;
};
// Weighs one candidate and records its cost in r.last even when it is too dear. The fit is asked
// for k, which is the same for every candidate of a role, so the strict comparison keeps the first
// one that scored.
void consider(pick& r, int16_t& best, int v, int32_t fee, int8_t mult, int32_t allowance, uint16_t sp, int e, int item, int k) {
  const int32_t cost = mul32(mult, fee);
  r.last = cost;
  if (cost > allowance) return;
  const int16_t score = call_role_match(sp, uint16_t(e), uint16_t(item), uint16_t(k));
  if (score > best) best = score, r.chosen = true, r.choice = uint8_t(v);
}
// Pool entries are 12 bytes long with the fee at offset 2.
int32_t pool_fee(int m, int v) { return dg_s32(uint16_t(ds::actor_pool.at(m) + 12 * v + 2)); }

// Finds an actor for one role. Category m below 8 names its own pool, and entries without a
// positive fee are passed over. From 8 up, the role may be filled from pools 1 to 7 except pool 5.
pick cast_role(int m, int8_t mult, int32_t allowance, uint16_t sp, int e, int item, int k) {
  pick r;
  int16_t best = 0;
  if (m < POOL_SHARED) {
    for (int v = 0; v < POOL_SIZE; ++v) {
      loop_charge(87);
      if (pool_fee(m, v) > 0) consider(r, best, v, pool_fee(m, v), mult, allowance, sp, e, item, k);
    }
    return r;
  }
  // Goes through entry v of the pools before moving on to v + 1. The result keeps v alone, not the
  // pool it came from.
  for (int v = 0; v < POOL_SIZE; ++v) {
    loop_charge(92);
    for (int pool = 1; pool <= 7; ++pool) {
      loop_charge(87);
      if (pool == POOL_SKIPPED || pool_fee(pool, v) == 0) continue;
      consider(r, best, v, pool_fee(pool, v), mult, allowance, sp, e, item, k);
    }
  }
  return r;
}

// Tries quality level 3 first and goes down until one fits the allowance. With a multiplier of 2
// and prices of 100, 200 and 400 the costs are 200, 400 and 800, so an allowance of 500 gets level
// 2.
pick buy_item(int k, int8_t mult, int32_t allowance) {
  pick r;
  int32_t cost[4] = {};
  for (int level = 1; level <= 3; ++level) {
    loop_charge(35);
    cost[level] = mul32(mult, dg_s32(uint16_t(ds::studio_item_prices.at(k) + 4 * level)));
  }
  for (int level = 3; level >= 1 && !r.chosen; --level)
    if (cost[level] <= allowance) r.chosen = true, r.choice = uint8_t(level);
  r.last = cost[3];
  return r;
}

}  // namespace

// Derives a status from 1 to 6 from the station's studios and carried scripts. Work in a rented
// studio goes first; scripts and empty studios matter only when no studio asks for anything. The
// status and the studio or count go into neighbouring bytes.
void ai_production_status(uint16_t p) {
  native_prologue_a("ai_production_status", 80);
  int status = -1, empty = 0;
  for (int s = 1; s <= STUDIOS; ++s) {
    loop_charge(46);
    if (studio_renter(s) != int16_t(p)) continue;
    const uint16_t sp = dg_word(studio_field(s, REC_FIELD(ds::studio_rec, screenplay)));
    if (sp == 0) {
      ++empty;
      continue;
    }
    // Status 5 means that the episode still lacks items, and 6 that it has them but has neither an
    // end day nor the running mark. Other studios with a screenplay are left alone.
    if (call_items_bought(sp, uint16_t(dg_s8(studio_field(s, REC_FIELD(ds::studio_rec, episode))))) == 0)
      status = 5;
    else if (dg_word(studio_field(s, REC_FIELD(ds::studio_rec, end_day))) == 0 && dg_byte(studio_field(s, REC_FIELD(ds::studio_rec, running))) == 0)
      status = 6;
    else
      continue;
    // ai_buy_cast() and ai_start_production() take their studio from this byte, so the status has
    // to be worked out before they run. With several candidates the last studio wins.
    dg_set_byte(production_studio_at(p), uint8_t(s));
  }
  // Four cases: scripts and an empty studio give 4; neither gives 2; only empty studios give 3
  // with their number; only scripts give 1 with theirs.
  if (status == -1) {
    const int n = carried_count(p);
    const uint16_t count = uint16_t(production_studio_at(p) + 1);
    if (n != 0 && empty != 0) status = 4;
    else if (n == 0 && empty == 0) status = 2;
    else if (empty != 0) status = 3, dg_set_byte(count, uint8_t(empty));
    else status = 1, dg_set_byte(count, uint8_t(n));
  }
  dg_set_byte(uint16_t(production_studio_at(p) + 2), uint8_t(status));
}

// Looks for a free studio whose rent is at most a tenth of the average budget and takes the one
// with the highest rent per unit of size, the first among equals.
void ai_rent_studio() {
  native_prologue_a("ai_rent_studio", 58);
  const int p = slot_station(acting_slot());
  const int32_t limit = dg_s32(plan_byte_at(p, PLAN_AVG)) / 10;
  int found = 0;
  int32_t best = 0;
  for (int s = 1; s <= STUDIOS; ++s) {
    loop_charge(47);
    if (dg_byte(studio_field(s, REC_FIELD(ds::studio_rec, renter))) != 0) continue;
    const int32_t rent = dg_s32(studio_field(s, REC_FIELD(ds::studio_rec, rent)));
    const int8_t size = dg_s8(studio_field(s, REC_FIELD(ds::studio_rec, size)));
    if (rent > limit || size == 0) continue;  // a studio without room is passed over
    const int32_t ratio = rent / size;
    if (found == 0 || ratio > best) found = s, best = ratio;
  }
  if (found) call_request_rent(uint16_t(p), fix_on(FIX_AI_STUDIO) ? uint16_t(found) : SPARE_STUDIO);
  ai_next_goal();
}

// Buys the best script on offer that costs at most 30 percent of account 4, is no worse than the
// station's own quality mark and belongs to a list with at most three library entries. With an
// account of 100000 the limit is 30000.
void ai_buy_script() {
  native_prologue_a("ai_buy_script", 199);
  for (int k = 0; k < 12; ++k) loop_charge(27);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int32_t budget = mul32(account4(p), 3) / 10;
  const int8_t own = dg_s8(uint16_t(ds::ai_scripts_quality.at(p)));
  int choice = 0;
  int8_t best = 0;
  for (int j = 1; j <= OFFERS; ++j) {
    loop_charge(81);
    const uint16_t offer = uint16_t(ds::script_offer.at(j));
    if (dg_s8(REC_FIELD(ds::script_offer_rec, byte2).of(offer)) != 0) continue;
    const uint16_t sp = dg_word(offer);
    const uint32_t rec = day::screenplay_at(sp);
    // A series is counted under one list of its own, a single film under the genre of the film it
    // is to become.
    const int list = series_target(rec) ? SERIES_LIST : far_byte(day::film_at(target_of(rec)), REC_FIELD(ds::film_rec, genre));
    if (dg_s32(REC_FIELD(ds::script_offer_rec, price).of(offer)) > budget) continue;
    if (dg_s8(day::library_count_at(uint16_t(p), uint16_t(list))) > 3) continue;
    const int8_t q = int8_t(script_avg_quality(sp));
    if (q >= best && q >= own) choice = j, best = q;  // among equals the later offer
  }
  if (choice) {
    const uint16_t offer = uint16_t(ds::script_offer.at(choice));
    const int16_t n = carried_count(p);
    // The new script goes behind the last one and starts at episode 1; the count is raised after
    // the entry has been filled.
    const uint16_t entry = carried_at(p, n);
    dg_set_word(entry, dg_word(offer));
    dg_set_byte(REC_FIELD(ds::script_carried_rec, scenes).of(entry), dg_byte(REC_FIELD(ds::script_offer_rec, scenes).of(offer)));
    dg_set_word(REC_FIELD(ds::script_carried_rec, episode).of(entry), 1);
    dg_set_word(uint16_t(ds::script_list_count.at(p)), uint16_t(n + 1));
    pay(i, p, dg_s32(REC_FIELD(ds::script_offer_rec, price).of(offer)));
    const uint16_t state = REC_FIELD(ds::script_offer_rec, byte2).of(offer);
    // The chosen offer had 0 here, so taking off 100 leaves 156, which has the top bit set. The
    // loop below uses that bit to find the records to clear, and it must do so before the agency
    // refills.
    dg_set_byte(state, uint8_t(dg_byte(state) - 100));
    for (int j = 1; j <= OFFER_RECORDS; ++j) {
      loop_charge(24);
      const uint16_t o = uint16_t(ds::script_offer.at(j));
      if (dg_byte(REC_FIELD(ds::script_offer_rec, byte2).of(o)) & 0x80)
        for (size_t k = 0; k < sizeof(ds::script_offer_rec); ++k) dg_set_byte(uint16_t(o + k), 0);
    }
    call_scriptagency_refill();
  }
  ai_next_goal();
}

// A single film has one quality byte, returned as it is. For a series the episodes' bytes are
// averaged: 60 and 50 give 110 / 2 = 55.
uint16_t script_avg_quality(uint16_t sp) {
  native_prologue_a("script_avg_quality", 43);
  const uint32_t rec = day::screenplay_at(sp);
  if (!series_target(rec)) return uint16_t(int8_t(sp_byte(rec, BLOCK0)));
  const int16_t n = int16_t(call_episode_count(sp));
  uint8_t sum = 0;  // added in 8 bits
  for (int e = 1; e <= n; ++e) {
    loop_charge(14);
    sum = uint8_t(sum + sp_byte(rec, BLOCK0 + BLOCK * (e - 1)));
  }
  return n == 0 ? 0 : uint16_t(int16_t(int8_t(sum) / n));  // a series without episodes: 0
}

// With no carried scripts the result is 0, and the early return also keeps the division from a
// zero count.
uint16_t scripts_owned_avg_quality(uint16_t p) {
  native_prologue_a("scripts_owned_avg_quality", 30);
  const int16_t n = carried_count(p);
  if (n <= 0) return 0;
  int16_t sum = 0;
  for (int k = 0; k < n; ++k) {
    loop_charge(32);
    sum = int16_t(sum + int8_t(script_avg_quality(dg_word(carried_at(p, k)))));
  }
  return uint16_t(int8_t(sum / n));
}

// Serves one studio per call, the first that can use a new list: one whose screenplay has no end
// day set, or an empty one that the last carried script fits into.
void ai_next_shopping_list() {
  native_prologue_a("ai_next_shopping_list", 55);
  const int p = slot_station(acting_slot());
  const int16_t n = carried_count(p);
  const uint16_t c = n > 0 ? dg_word(carried_at(p, n - 1)) : 0;
  for (int s = 1; s <= STUDIOS; ++s) {
    loop_charge(95);
    if (studio_renter(s) != p) continue;
    const uint16_t sp_at = studio_field(s, REC_FIELD(ds::studio_rec, screenplay));
    if (dg_word(sp_at) != 0) {
      if (dg_word(studio_field(s, REC_FIELD(ds::studio_rec, end_day))) != 0) continue;
    } else {
      // An empty studio is passed over when there is no script to place or the script has more
      // scenes than the studio has room for.
      if (c == 0 || dg_s8(studio_field(s, REC_FIELD(ds::studio_rec, size))) < int16_t(call_count_scenes(c))) continue;
      const uint8_t next = uint8_t(dg_word(REC_FIELD(ds::script_carried_rec, episode).of(carried_at(p, n - 1))));
      dg_set_word(sp_at, c);
      dg_set_byte(studio_field(s, REC_FIELD(ds::studio_rec, episode)), next);
      // The lists made are set to one below the episode before call_new_shopping_list() runs, so a
      // script starting at episode 3 enters with 2.
      dg_set_byte(studio_field(s, REC_FIELD(ds::studio_rec, lists_made)), uint8_t(next - 1));
      dg_set_word(studio_field(s, REC_FIELD(ds::studio_rec, end_day)), 0);
      // Drops the script from the carried list, which may be done only after its number and
      // episode have been copied into the studio.
      call_script_list_delete(uint16_t(p), uint16_t(n - 1));
    }
    call_new_shopping_list(uint16_t(s));
    ai_next_goal();
    return;
  }
  ai_next_goal();
}

// Goes through the ten entries of the current episode's shopping list and spends a weighted share
// of the account on each. Entries that can't be paid for stay open without stopping the others.
void ai_buy_cast() {
  native_prologue_a("ai_buy_cast", 151);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int s = dg_s8(production_studio_at(p));
  const uint16_t sp = dg_word(studio_field(s, REC_FIELD(ds::studio_rec, screenplay)));
  const int e = dg_s8(studio_field(s, REC_FIELD(ds::studio_rec, episode)));
  const uint32_t rec = day::screenplay_at(sp);
  const int block = BLOCK0 + BLOCK * (e - 1);
  // List entries are 3 bytes, counted from 1: the kind, its weight and the choice made. A kind of
  // 0 marks an empty entry.
  auto item_at = [&](int it) { return block + int(REC_FIELD(ds::episode_block, item)) + 3 * (it - 1); };
  int16_t weights = 0;
  for (int it = 1; it <= ITEMS; ++it) {
    loop_charge(20);
    if (sp_byte(rec, item_at(it))) weights = int16_t(weights + int8_t(sp_byte(rec, item_at(it) + 1)));
  }
  // Weights adding up to 0 would otherwise divide by zero below.
  const int16_t divisor = weights == 0 || weights == 1 ? 1 : weights;
  // The base is fixed before the loop, so earlier payments don't shrink the shares of later items.
  const int32_t base = mul32(account4(p), 60) / 100;
  const int8_t mult = int8_t(sp_byte(rec, block + int(ds::episode_cost_multiplier)));
  for (int it = 1; it <= ITEMS; ++it) {
    loop_charge(457);
    const int k = sp_byte(rec, item_at(it));
    if (k == 0) continue;
    // The weight as a percentage of the sum. With weight 3 of 12 and an account of 100000, the
    // base is 60000, the share 25 and the allowance 15000.
    const int16_t share = int16_t(int16_t(int8_t(sp_byte(rec, item_at(it) + 1)) * 100) / divisor);
    const int32_t allowance = mul32(share, base) / 100;
    // Kinds up to 15 may be roles, and the screenplay names the pool for each. A pool of 0, or a
    // higher kind, is bought as an item with quality levels.
    const int m = k <= ROLE_KIND_MAX ? sp_byte(rec, ROLE_POOL + k) : 0;
    const pick r = m != 0 ? cast_role(m, mult, allowance, sp, e, it, k) : buy_item(k, mult, allowance);
    if (!r.chosen) continue;  // comes back to it on the next visit
    far_set_byte(rec, size_t(item_at(it) + 2), r.choice);
    pay(i, p, r.last);
  }
  ai_next_goal();
}

// Starts the studio noted by ai_production_status(), unless it is already running.
void ai_start_production() {
  native_prologue_a("ai_start_production", 110);
  const int p = slot_station(acting_slot());
  const int s = dg_s8(production_studio_at(p));
  const uint32_t rec = day::screenplay_at(dg_word(studio_field(s, REC_FIELD(ds::studio_rec, screenplay))));
  const bool open = dg_byte(studio_field(s, REC_FIELD(ds::studio_rec, running))) == 0;
  if (series_target(rec)) {
    if (open) call_start_studio(uint16_t(s));
  } else if (open) {
    const uint16_t film = target_of(rec);
    const uint16_t genre = far_byte(day::film_at(film), REC_FIELD(ds::film_rec, genre));
    // A single film is started only when the station's library doesn't hold it yet; a series is
    // started without that check.
    if (call_library_contains(uint16_t(p), genre, film) == 0) call_start_studio(uint16_t(s));
  }
  ai_next_goal();
}
