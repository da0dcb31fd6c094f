// Three small goal actions of the computer players: news for the station's show, a present bought
// and given to Vizar, and the sabotage that swaps the room board's labels under the day's event.
#include <utility>

#include "ai/ai.h"
#include "core/events.h"
#include "game/seats.h"
#include "ai/natives.h"

using namespace ai;

namespace {

constexpr int ACC_GIFTS = 1, ACC_NEWS = 3;
// A show item worth 150 or more is never replaced, because the search for the weakest starts from
// this value.
constexpr int16_t WEAK_NEWS = 150;
constexpr int NEWS_SHOW_SLOTS = 3, PURCHASES = 3;
constexpr int PRESENT_FIRST = 3, PRESENT_LAST = 9;
constexpr int32_t GIFT_BUDGET_MIN = 30001;
constexpr int STUDIOS = 12, BOARD_ROWS = 13, BOARD_COLUMNS = 4;
constexpr int ROOM_OFFICE = 1, ROOM_NEWSROOM = 2, ROOM_ARCHIVE = 4, ROOM_STUDIO = 5;

// Items are 30 bytes long, in the show slots and in the inbox alike, which is what lets
// ai_buy_news() copy one over the other.
uint16_t slot_value_at(int p, int s) { return REC_FIELD(ds::news_item_rec, value).of(ds::news_slots.at(p) + 30 * s); }
uint16_t inbox_at(int p, int j) { return uint16_t(ds::news_inbox.at(p) + 30 * j); }
// The address of byte f in a present's record; the code below uses the price at 2, the value at 6
// and a count of gifts at 7.
uint16_t present_at(int k, int f) { return uint16_t(ds::present_table.at(k) + f); }
// Board slot (row r, column c): floor and door bytes.
uint16_t board_at(int r, int c) { return uint16_t(ds::door_index.at(r) + 2 * c); }

int16_t call_news_price(uint16_t cls) { return int16_t(game_call(rt::news_price, cls)); }
void call_news_inbox_delete(uint16_t p, uint16_t j) { game_call(rt::news_inbox_delete, p, j); }
void call_news_rate_player(uint16_t p) { game_call(rt::news_rate_player, p, uint16_t(0)); }

// Where building_find_room puts a room: floor 0 when it is not in the building.
std::pair<int16_t, int16_t> find_room(uint16_t room, uint16_t owner, uint16_t studio) {
  // The room's place comes back as two low-high byte pairs, which are joined here into signed
  // 16-bit numbers.
  uint8_t f[2] = {}, d[2] = {};
  building_find_room(room, owner, studio, f, d);
  return {int16_t(f[0] | f[1] << 8), int16_t(d[0] | d[1] << 8)};
}

// The column of the n-th (from 0) non-empty slot of a board row, or -1.
int board_column(int r, int n) {
  for (int c = 0; c < BOARD_COLUMNS; ++c) {
    loop_charge(17);
    // The counter drops only on a non-empty slot, because the left test is made first. With floor
    // bytes 3, 0, 5 and n = 1, column 0 lowers n to 0, column 1 is passed over and column 2 is
    // returned.
    if (dg_byte(board_at(r, c)) != 0 && n-- == 0) return c;
  }
  return -1;
}

}  // namespace

// Compares the whole-number average of the three show items with the threshold: 200, 150 and 101
// add up to 451, which gives 150 and just meets a threshold of 150. The sum is kept in 16 bits.
uint16_t ai_news_good_enough(uint16_t p, uint16_t t) {
  native_prologue_a("ai_news_good_enough", 22);
  int16_t sum = dg_s16(slot_value_at(p, 1));
  loop_charge(16);
  sum = int16_t(sum + dg_s16(slot_value_at(p, 2)));
  loop_charge(16);
  sum = int16_t(sum + dg_s16(slot_value_at(p, 3)));
  return sum / 3 >= int16_t(t) ? 1 : 0;
}

// Makes up to three swaps, each putting the most valuable affordable inbox item in place of the
// weakest show item. It stops early when the money or the inbox is empty, the show meets the
// threshold or no swap would improve it.
void ai_buy_news() {
  native_prologue_a("ai_buy_news", 47);
  const int p = slot_station(acting_slot());
  const int16_t t = dg_s16(uint16_t(ds::ai_news_threshold.at(dg_byte(plan_byte_at(p, PLAN_RANK)))));
  for (int n = 0; n < PURCHASES; ++n) {
    loop_charge(196);
    const int32_t budget = dg_s32(account_at(p, ACC_NEWS));
    if (budget < 1 || ai_news_good_enough(uint16_t(p), uint16_t(t)) || dg_s16(uint16_t(ds::news_inbox_count.at(p))) == 0) break;
    int weakest = 0;
    int16_t m = WEAK_NEWS;
    for (int s = 1; s <= NEWS_SHOW_SLOTS; ++s) {
      loop_charge(31);
      // Since m starts at 150 and the test is strict, weakest stays 0 when no item is below 150;
      // among equals the first slot is kept.
      if (dg_s16(slot_value_at(p, s)) < m) weakest = s, m = dg_s16(slot_value_at(p, s));
    }
    int best = -1;
    int16_t best_value = 0;
    int16_t best_price = 0;
    for (int j = 0; j < dg_s16(uint16_t(ds::news_inbox_count.at(p))); ++j) {
      loop_charge(54);
      const int16_t price = call_news_price(dg_byte(REC_FIELD(ds::news_item_rec, price_class).of(inbox_at(p, j))));
      const int16_t value = dg_s16(REC_FIELD(ds::news_item_rec, value).of(inbox_at(p, j)));
      // The price must be below the budget, so the account stays above zero after the purchase.
      // Items worth 0 or less are never taken.
      if (price < budget && value > best_value) best = j, best_value = value, best_price = price;
    }
    // Here m is the value of the item to be replaced, so an equal one is not bought.
    if (weakest == 0 || best < 0 || best_value <= m) break;
    dg_set_dword(account_at(p, ACC_NEWS), uint32_t(add32(budget, -best_price)));
    const uint16_t to = uint16_t(ds::news_slots.at(p) + 30 * weakest);
    // The copy has to come before the delete, which removes the very entry being read.
    for (int k = 0; k < 30; ++k) dg_set_byte(uint16_t(to + k), dg_byte(uint16_t(inbox_at(p, best) + k)));
    call_news_inbox_delete(uint16_t(p), uint16_t(best));
  }
  // The rating is done once after the loop, also when nothing was bought.
  call_news_rate_player(uint16_t(p));
  ai_next_goal();
}

// Chooses a present and notes its number under the acting slot, not under the station;
// ai_give_vizar_gift() reads it from the same place. With nothing suitable, the flag and the
// account stay as they were.
void ai_buy_vizar_gift() {
  native_prologue_a("ai_buy_vizar_gift", 72);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int32_t budget = dg_s32(account_at(p, ACC_GIFTS));
  if (budget >= GIFT_BUDGET_MIN) {
    int choice = 0;
    int32_t best = 0;
    // Runs from the highest number down, and an equal ratio does not replace the present already
    // chosen.
    for (int k = PRESENT_LAST; k >= PRESENT_FIRST; --k) {
      loop_charge(91);
      const int32_t price = dg_s32(present_at(k, 2));
      const int8_t value = dg_s8(present_at(k, 6));
      // A value of 0 has to be passed over before the division below. Repeated giving can bring a
      // present there.
      if (price >= budget || value == 0) continue;
      const int32_t ratio = price / value;
      if (ratio > int16_t(best)) choice = k, best = ratio;  // the best kept as its low 16 bits
    }
    if (choice) {
      dg_set_dword(account_at(p, ACC_GIFTS), uint32_t(add32(budget, -dg_s32(present_at(choice, 2)))));
      dg_set_byte(uint16_t(ds::vizar_present_flag.at(i)), uint8_t(choice));
    }
  }
  ai_next_goal();
}

// Hands over the present noted earlier, if there is one. The station gains the present's value in
// points, and the present is worth less to whoever gives it next.
void ai_give_vizar_gift() {
  native_prologue_a("ai_give_vizar_gift", 112);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int k = dg_byte(uint16_t(ds::vizar_present_flag.at(i)));
  if (k != 0) {
    const uint16_t points = player_at(p, REC_FIELD(ds::player_rec, vizar_points));
    const int8_t value = dg_s8(present_at(k, 6));
    dg_set_word(points, uint16_t(dg_s16(points) + value));
    // Whole-number steps of seven tenths: a present worth 10 falls to 7, 4, 2, 1 and then 0, after
    // which ai_buy_vizar_gift() no longer considers it.
    dg_set_byte(present_at(k, 6), uint8_t(int8_t(value * 7 / 10)));
    dg_set_byte(present_at(k, 7), uint8_t(dg_byte(present_at(k, 7)) + 1));
    dg_set_byte(uint16_t(ds::vizar_present_flag.at(i)), 0);
    // Points can't go beyond the station's image, so the cap is applied after the gain is added.
    if (dg_s16(points) > image(p)) dg_set_word(points, uint16_t(image(p)));
  }
  ai_next_goal();
}

// Turns the day's event into a room and perhaps an owner, then looks for that room's label on the
// board. Both results are 16-bit values stored low byte first. Without a match they are left
// untouched, so the caller has to clear them beforehand.
void event_find_target_sign(uint8_t* row, uint8_t* ordinal) {
  native_prologue_a("event_find_target_sign", 41);
  const uint16_t target = dg_word(ds::raid_target);
  uint16_t room = 0, owner = 0;
  switch (dg_word(ds::npc_event_kind)) {
    case 1: room = 19; break;
    case 2: room = 18; break;
    case 3:
      // Targets below 4 are taken as a station number and mean that station's office; larger ones
      // are room numbers and match with any owner.
      if (int16_t(target) < 4) room = ROOM_OFFICE, owner = target;
      else room = target;
      break;
    case 4: room = ROOM_ARCHIVE, owner = target; break;
    default: break;
  }
  for (int r = 1; r <= BOARD_ROWS; ++r) {
    loop_charge(89);
    for (int c = 0; c < BOARD_COLUMNS; ++c) {
      loop_charge(84);
      const int f = dg_byte(board_at(r, c)), k = dg_byte(uint16_t(board_at(r, c) + 1));
      if (door_byte(f, REC_FIELD(ds::floor_rec, room), k) != room) continue;
      if (owner != 0 && door_byte(f, REC_FIELD(ds::floor_rec, owner), k) != owner) continue;
      int n = 0;
      // Converts the column into a position among the non-empty slots, the form that
      // board_column() turns back. With floor bytes 3, 0, 5 and a match in column 2, n is 2 and
      // the ordinal 1.
      for (int j = 0; j <= c; ++j) {
        loop_charge(16);
        n += dg_byte(board_at(r, j)) != 0;
      }
      // The search goes on after a match, so the last matching slot of the board is the one
      // reported.
      row[0] = uint8_t(r), row[1] = 0;
      ordinal[0] = uint8_t(n - 1), ordinal[1] = uint8_t((n - 1) < 0 ? 0xFF : 0);
    }
  }
}

// Picks a room that belongs to the victim or is drawn at random, finds its label and swaps it with
// the label of the event's target. Each way out goes to the next goal, whether or not labels were
// swapped.
void ai_swap_signs_sabotage() {
  native_prologue_a("ai_swap_signs_sabotage", 211);
  const int v = seats_humans ? mp_leading_human() : int(dg_word(ds::current_player));
  const uint16_t uv = uint16_t(v);
  // The draw sets the kind of room: 1 to 5 a random one, 6 and 7 the victim's archive, 8 and 9 a
  // studio, 10 the newsroom.
  const uint16_t d = aic::random_n(10, 1);
  std::pair<int16_t, int16_t> at{0, 0};
  if (d >= 1 && d <= 5) {
    // A room number that isn't in the building gives floor 0, so up to 20 draws are made before
    // giving up.
    for (int n = 0; n < 20 && at.first == 0; ++n) {
      loop_charge(27);
      at = find_room(uint16_t(15 + aic::random_n(9, 1)), 0, 0);
    }
  } else if (d == 6 || d == 7) {
    at = find_room(ROOM_ARCHIVE, uv, 0);
  } else if (d == 8 || d == 9) {
    for (int s = 1; s <= STUDIOS; ++s) {
      loop_charge(33);
      const uint16_t st = uint16_t(ds::studios.at(s));
      // A studio whose first word is set is preferred; the second loop accepts any studio the
      // victim rents. In both, the last match stays.
      if (dg_s8(REC_FIELD(ds::studio_rec, renter).of(st)) == v && dg_word(st) != 0) at = find_room(ROOM_STUDIO, uv, uint16_t(s));
    }
    if (at.first == 0)
      for (int s = 1; s <= STUDIOS; ++s) {
        loop_charge(25);
        if (dg_s8(REC_FIELD(ds::studio_rec, renter).of(ds::studios.at(s))) == v) at = find_room(ROOM_STUDIO, uv, uint16_t(s));
      }
  } else if (d == 10) {
    at = find_room(ROOM_NEWSROOM, uv, 0);
  }
  if (at.first == 0) {
    ai_next_goal();
    return;
  }
  const int vc = board_column(at.first, at.second);
  uint8_t row[2] = {}, ord[2] = {};
  event_find_target_sign(row, ord);
  const int r = int16_t(row[0] | row[1] << 8), e = int16_t(ord[0] | ord[1] << 8);
  const int g = e >= 0 ? board_column(r, e) : -1;
  // Row 0 means that no target label was found and a negative column that a slot is missing;
  // swapping a slot with itself is left out too.
  if (r != 0 && !(r == at.first && g == vc) && g >= 0 && vc >= 0) {
    const uint16_t a = board_at(at.first, vc), t = board_at(r, g);
    // One word holds both the floor and the door byte, so the two always move together.
    const uint16_t x = dg_word(a);
    dg_set_word(a, dg_word(t));
    dg_set_word(t, x);
  }
  ai_next_goal();
}
