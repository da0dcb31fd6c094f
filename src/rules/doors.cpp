// Doors: whether a figure may enter, where a door stands on the room board, a door's label, and
// the master key.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "core/options.h"
#include "game/seats.h"
#include "game/strings.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint16_t LEDGER_BOUNTY = 13;
constexpr int32_t BOUNTY_CAP = 200000;
constexpr int ROOM_OFFICE = 1, ROOM_BOSS = 3, ROOM_DESTROYED = 54;

uint8_t door_byte(int f, ds::field_at<1> field, int k) { return dg_byte(uint16_t(ds::floors.at(f) + field.off + k)); }
template <uint16_t W>
ds::field_w<W> figure_field(int j, ds::field_w<W> field) { return {uint16_t(ds::figures.at(j) + field.off)}; }
// The test of a station's managers, applied at the same stride past the records to figures 3..5.
bool figure_out_of_play(int j) { return dg_byte(player_field(j + 1, REC_FIELD(ds::player_rec, out_of_play))) != 0; }
bool knocks_on() { return knock_opt && seats_humans; }

// Pays the bounty on figure j's station to the loaded station and doubles it for the next catch,
// up to the cap: 50000 is paid, then 100000, then 200000 from there on. The amount is read before
// the doubling, so the payment uses the old value.
void pay_bounty(int j) {
  const uint16_t bounty = uint16_t(ds::intruder_bounty.at(j + 1));
  const int32_t amount = dg_s32(bounty);
  dg_set_word(ds::caught_station, uint16_t(j + 1));
  dg_set_dword(ds::caught_amount, amount);
  set_cash(local_station(), int32_t(uint32_t(cash(local_station())) + uint32_t(amount)));
  callee::ledger_add(LEDGER_BOUNTY, amount);
  callee::ui_draw_money();
  const int32_t doubled = int32_t(uint32_t(amount) * 2);
  dg_set_dword(bounty, doubled > BOUNTY_CAP ? BOUNTY_CAP : doubled);
}

}  // namespace

// Returns 0 when figure i may enter. For e = 0 a refusal is mostly a text number and the call has
// effects: it may pay a bounty or report a knock. For other e it only answers, 1 for an occupied
// or held door and 2 for a room out of use. The order of the tests decides which reason wins.
uint16_t door_check_entry(uint16_t i, uint16_t e) {
  native_prologue_a("door_check_entry", 166);
  const int f = dg_s16(figure_field(i, REC_FIELD(ds::figure_rec, floor)));
  const int k = dg_s16(figure_field(i, REC_FIELD(ds::figure_rec, target_door)));
  const uint8_t room = door_byte(f, REC_FIELD(ds::floor_rec, room), k);
  const uint8_t owner = door_byte(f, REC_FIELD(ds::floor_rec, owner), k);
  const int16_t stage = dg_s16(ds::event_stage);
  // Event doors are refused only for e = 0; stages 1..4 pick the text, so stage 4 gives 311.
  if (e == 0 && stage >= 1 && stage <= 4 && dg_s16(ds::event_floor) == f && dg_s16(ds::event_door) == k) {
    static const uint16_t event_text[4] = {304, 305, 306, 311};
    return event_text[stage - 1];
  }
  const uint8_t studio = door_byte(f, REC_FIELD(ds::floor_rec, studio), k);
  if (studio && dg_byte(REC_FIELD(ds::studio_rec, running).of(ds::studios.at(studio))))
    return e == 0 ? 244 : 2;
  if (knocks_on() && rules_seats.knock_held(i, f, k)) return e == 0 ? 299 : 1;
  // Later figures overwrite what earlier ones decided.
  uint16_t result = 0;
  for (int j = 0; j < 6; ++j) {
    loop_charge(128);
    if (j == int(i) || figure_out_of_play(j)) continue;
    // An occupant is a figure of kind 2 that no longer walks and whose target is this very door.
    if (dg_s16(figure_field(j, ds::figure_kind)) != 2 || dg_s16(figure_field(j, REC_FIELD(ds::figure_rec, walking))) != 0 ||
        dg_s16(figure_field(j, REC_FIELD(ds::figure_rec, target_door))) != k ||
        dg_s16(figure_field(j, REC_FIELD(ds::figure_rec, target_floor))) != f)
      continue;
    result = 1;
    if (e != 0) continue;
    // Stations count from 1 and figures from 0, so figure i owns the room when owner is i + 1.
    if (owner == i + 1) {
      // With the fix on, the bounty goes to a catch by the player's own figure, otherwise to one
      // by figure 0.
      const uint16_t bounty_figure = fix_on(FIX_CATCH_BOUNTY) ? dg_word(ds::own_figure) : 0;
      if (i == bounty_figure) pay_bounty(j);
      // A human caught in another station's room hears of it whoever caught it, paid or not.
      if (j + 1 != local_station() && rules_seats.is_human(j + 1)) rules_seats.catch_human(j + 1, i + 1);
      result = 302;
    } else {
      if (knocks_on()) rules_seats.knock(i + 1, j + 1, f, k, room);
      result = 299;
    }
  }
  if (result) return result;
  if (room == ROOM_BOSS && e == 0 && owner != i + 1) return 1;
  if (room == ROOM_DESTROYED) return e == 0 ? 303 : 2;
  if (owner >= 1 && owner <= 3 && out_of_play(owner)) return e == 0 ? 73 : 2;
  return 0;
}

// Floors 8 and up stand in the left column, floors up to 7 in the right one, 160 further right and
// 105 higher. Floor 10 gives y = 219 - 150 = 69; floor 3 gives 174 - 105 = 69 as well, and a door
// at 80 there gets x = 38 + 160 = 198.
void door_board_pos(uint16_t f, uint16_t k, uint8_t* x, uint8_t* y) {
  native_prologue_a("door_board_pos", 53);
  int16_t yy = int16_t(219 - 15 * int16_t(f));
  int16_t xx = 0;
  bool placed = true;
  switch (door_byte(f, REC_FIELD(ds::floor_rec, door_x), k)) {
    case 80: xx = 38; break;
    case 116: xx = 61; break;
    case 180: xx = 106; break;
    case 216: xx = 129; break;
    default: placed = false;
  }
  if (int16_t(f) <= 7) {
    yy = int16_t(yy - 105);
    xx = int16_t(xx + 160);
  }
  // An unlisted door position leaves the caller's x as it was, while y is still written. Both go
  // out low byte first.
  if (placed) x[0] = uint8_t(xx), x[1] = uint8_t(uint16_t(xx) >> 8);
  y[0] = uint8_t(yy), y[1] = uint8_t(uint16_t(yy) >> 8);
}

uint32_t door_label_text(uint16_t f, uint16_t k) {
  native_prologue_a("door_label_text", 144);
  const uint8_t second = door_byte(f, REC_FIELD(ds::floor_rec, label), k);
  // The second label wins when it is set; otherwise the sign's text is used.
  const uint8_t n = second ? second : door_byte(f, REC_FIELD(ds::floor_rec, sign), k);
  const uint32_t label = dg_far(uint16_t(ds::game_texts.at(n)));
  const uint8_t owner = door_byte(f, REC_FIELD(ds::floor_rec, owner), k);
  if (!owner) return str_format_words(label, nullptr, 0);
  const bool office = door_byte(f, REC_FIELD(ds::floor_rec, room), k) == ROOM_OFFICE;
  const uint32_t name = dg_far(player_field(owner, office ? REC_FIELD(ds::player_rec, name) : REC_FIELD(ds::player_rec, second_name)));
  // The joining template has no place in the data segment: the formatter reads ours through a window.
  static uint8_t joined[] = "#s #s";
  const uint32_t tpl = host_handle(joined, sizeof joined);
  // The two far pointers for "#s #s", each with its offset before its segment. The window is
  // released only after the formatter has read the template.
  const uint16_t words[4] = {off_of(label), seg_of(label), off_of(name), seg_of(name)};
  const uint32_t text = str_format_words(tpl, words, 4);
  host_handle_release(tpl);
  return text;
}

// op 1 sets station p's bit, op 2 clears it and other values only ask; the result is the state
// afterwards. p = 2 with op 1 sets bit value 4 and returns 1.
uint16_t master_key(uint16_t p, uint16_t op) {
  native_prologue_a("master_key", 33);
  const int n = int8_t(p) & 31;
  // Only the low five bits of p count, and 16..31 have no bit in the word, so they change nothing
  // and return 0.
  const uint16_t bit = n < 16 ? uint16_t(1u << n) : 0;
  if (op == 1) dg_set_word(ds::master_key_bits, uint16_t(dg_word(ds::master_key_bits) | bit));
  if (op == 2) dg_set_word(ds::master_key_bits, uint16_t(dg_word(ds::master_key_bits) & ~bit));
  return (dg_word(ds::master_key_bits) & bit) ? 1 : 0;
}
