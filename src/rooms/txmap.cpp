// The transmitter map (room 25): satellites rented and given up, transmitters built by dragging
// onto the map, the own network browsed, one put on sale to the computer players or given up, and
// the other stations' networks and panels looked at.
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/trade.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;


// Runs the transmitter map as a small state machine: room_txmap_click reads room_mode and the
// clicked hotspot and hands over to a helper, which may set the next mode. The map leads to
// placing, the info panel or browsing, and browsing leads to selling and back. What lasts between
// clicks lives in the game's data segment: tx_shown for the station on the map, tx_selected for
// the browsed slot, tx_offers for the two bids. A slot counts as in use while its reach is not 0,
// so changes to reach and status come before the next slot search or redraw.
enum : int16_t { kMap = 0, kPlacing = 1, kInfoPanel = 2, kBrowsing = 3, kSelling = 4 };
// Places 1 and 2 belong to the satellites, whose hotspot number is also their slot number;
// searches for a free transmitter place start at 3 to leave them alone.
constexpr int kSlots = 32, kFirstTransmitter = 3;
// Byte offsets in a slot: two 32-bit values at 0 and 4, then three 16-bit words at 8, 10 and 12,
// 14 bytes in all.
constexpr uint16_t kPrice = 0, kReachAt = 4, kX = 8, kY = 10, kStatus = 12, kSlotSize = 14;
// The marks for today let a purchase be taken back, and a satellite's sale as well: a satellite
// marked sold keeps its reach, while a transmitter sold or given up has it set to 0.
enum : int16_t { kHeld = 0, kBoughtToday = 1, kSoldToday = 2 };
constexpr uint16_t kLedgerSale = 13, kNoFreeSlot = 98, kOnlyTransmitter = 99;
constexpr int16_t kMapX0 = 48, kMapY0 = 4, kMapX1 = 200, kMapY1 = 97;

uint16_t slot_at(uint16_t station, int s) { return uint16_t(ds::transmitter_slot.at(station) + kSlotSize * s); }
int32_t reach(uint16_t slot) { return dg_s32(uint16_t(slot + kReachAt)); }
int16_t status(uint16_t slot) { return dg_s16(uint16_t(slot + kStatus)); }
void put32(uint16_t at, int32_t v) { dg_set_dword(at, uint32_t(v)); }
uint16_t owner() { return dg_word(ds::room_owner); }
uint16_t me() { return dg_word(ds::current_player); }
bool out_of_play(int station) { return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(station))) != 0; }
int32_t call32(uint32_t v) { return int32_t(v); }

void draw_map(uint16_t selection) { call(rt::ui_draw_transmitter_map, selection); }
void recalc(uint16_t station) { call(rt::transmitters_recalc, station); }
// The viewers a value of v people brings in money terms, as the fee rule counts them.
int32_t viewers_value(int32_t v) { return int32_t(uint32_t(v) * 616u) / 10; }
int32_t fee_step(int32_t v) { return call32(call(rt::transmitter_fee_bracket, lo(v), hi(v))); }

// The first free transmitter place of a station, 3..32, at `each` a place examined; 0 when none.
int free_slot(uint16_t station, uint64_t each) {
  // Reach alone decides, so a place emptied by a sale today can be filled again at once, whatever
  // its status says.
  for (int s = kFirstTransmitter; s <= kSlots; ++s) {
    loop_charge(each);
    if (reach(slot_at(station, s)) == 0) return s;
  }
  return 0;
}

uint16_t next_slot(int16_t s) { return uint16_t(call(rt::tx_next_slot, uint16_t(s))); }
// The selected slot is the only one in use (or none is): it cannot be sold or given up.
bool only_one(int16_t sel) {
  // The scan begins behind sel and tests sel last, so getting sel back means that no other slot
  // qualifies. With sel 32 it starts at 33, which tx_next_slot turns into 1.
  const int16_t next = int16_t(next_slot(int16_t(sel + 1)));
  return next == sel || next == 0;
}

void satellite(int id) {
  const uint16_t slot = slot_at(owner(), id);
  // Money is tested for a new rental; giving up a satellite or taking that back goes through
  // without the test.
  if (reach(slot) == 0 && status(slot) != kSoldToday && !afford(owner(), dg_s32(uint16_t(slot + kPrice))))
    return;
  if (reach(slot) != 0) {
    if (status(slot) == kSoldToday) {
      dg_set_word(uint16_t(slot + kStatus), kHeld);
    } else if (status(slot) == kBoughtToday) {
      // Dropping today's purchase sets reach back to 0, which makes the place empty again.
      dg_set_word(uint16_t(slot + kStatus), kHeld);
      put32(uint16_t(slot + kReachAt), 0);
    } else {
      // A network of this satellite alone would have no reach left to divide by.
      if (only_one(int16_t(id))) {
        call(rt::ui_warning, kOnlyTransmitter);
        return;
      }
      // Reach stays, so that another click can restore the satellite; until then tx_next_slot
      // skips the slot by its status.
      dg_set_word(uint16_t(slot + kStatus), kSoldToday);
    }
  } else {
    const uint32_t map = dg_far(ds::population_map);
    // The two satellites sum separate strips 84 wide: id 1 passes 0 to 83 and id 2 passes 84 to
    // 167, both with 0 to 109 as the other range.
    const uint32_t people = call(rt::map_sum_population, 84 * id - 84, 0, 84 * id - 1, 109, off_of(map), seg_of(map));
    dg_set_far(uint16_t(slot + kReachAt), people);
    dg_set_word(uint16_t(slot + kStatus), kBoughtToday);
  }
  dg_set_word(ds::tx_shown, me());
  recalc(me());
  draw_map(0);
  call(rt::present_frame);
  draw_money();
}

void browse() {
  dg_set_word(ds::room_mode, uint16_t(kBrowsing));
  dg_set_word(ds::tx_shown, owner());
  // Starts at 1, so a rented satellite can be the first selection. When no slot matches,
  // tx_selected keeps its former value.
  for (int j = 1; j <= kSlots; ++j) {
    loop_charge(29);
    const uint16_t slot = slot_at(owner(), j);
    if (reach(slot) > 0 && status(slot) != kSoldToday) {
      dg_set_word(ds::tx_selected, uint16_t(j));
      break;
    }
  }
  draw_map(dg_word(ds::tx_selected));
  call(rt::present_frame);
}

void build() {
  // Tested before the drag begins, so the player does not carry a transmitter that place() could
  // not store.
  if (free_slot(owner(), 17) == 0) {
    call(rt::ui_warning, kNoFreeSlot);
    return;
  }
  // tx_shown also picks the drag picture below (station 1 gives picture 3), so it must name the
  // owner before the sprite is fetched.
  if (dg_word(ds::tx_shown) != owner()) {
    dg_set_word(ds::tx_shown, owner());
    draw_map(0);
    recalc(me());
  }
  call(rt::ui_drag_begin, 16, 16, dg_word(ds::cursor_x), dg_word(ds::cursor_y), 0, 0, 11);
  const uint32_t e = room_sprite(2, dg_word(ds::tx_shown) + 2);
  call(rt::drag_image_draw, off_of(e), seg_of(e));
  // With the cursor held inside these bounds, place() gets 0 to 152 for x and 0 to 93 for y once
  // it has taken off the map's corner.
  const uint16_t bounds[] = {uint16_t(kMapX0), uint16_t(kMapY0), uint16_t(kMapX1), uint16_t(kMapY1)};
  for (int i = 0; i < 4; ++i) dg_set_word(ds::cursor_bounds.at(i), bounds[i]);
  dg_set_word(ds::room_mode, uint16_t(kPlacing));
}

void place() {
  const uint16_t x = uint16_t(dg_s16(ds::cursor_x) - kMapX0), y = uint16_t(dg_s16(ds::cursor_y) - kMapY0);
  // A spot that adds no reach would give a slot with reach 0, which reads as empty. The click is
  // ignored and the drag goes on.
  if (call32(call(rt::transmitter_new_reach, x, y)) < 1) return;
  // The price comes from transmitter_reach, not from the new reach: 1,000 people count as 61,600
  // before the fee bracket is applied.
  const int32_t potential = fee_step(viewers_value(call32(call(rt::transmitter_reach, x, y))));
  int32_t check = potential;
  // With FIX_TX_PRICE on, the amount tested is the potential price worked out above; with it off,
  // it is the value of the new reach alone, passed through round_to with 1000.
  if (!fix_on(FIX_TX_PRICE)) {
    const int32_t v = viewers_value(call32(call(rt::transmitter_new_reach, x, y)));
    check = call32(call(rt::round_to, lo(v), hi(v), 1000, 0));
  }
  if (!afford(owner(), check)) return;
  // Nothing has been written up to here, so a refused spot leaves slots, mode and drag as they
  // were.
  const int s = free_slot(owner(), 22);
  if (s == 0) return;
  const uint16_t slot = slot_at(owner(), s);
  dg_set_far(uint16_t(slot + kReachAt), call(rt::transmitter_new_reach, x, y));
  put32(uint16_t(slot + kPrice), fee_step(viewers_value(call32(call(rt::transmitter_reach, x, y)))));
  dg_set_word(uint16_t(slot + kX), x);
  dg_set_word(uint16_t(slot + kY), y);
  dg_set_word(uint16_t(slot + kStatus), kBoughtToday);
  dg_set_word(ds::room_mode, uint16_t(kMap));
  drag_end();
  draw_map(0);
  call(rt::present_frame);
  draw_money();
  recalc(me());
}

void redraw_selection() {
  dg_set_word(ds::tooltip_refresh, 1);
  draw_map(dg_word(ds::tx_selected));
  call(rt::present_frame);
}

void sell() {
  const int16_t sel = dg_s16(ds::tx_selected);
  if (only_one(sel)) {
    call(rt::ui_warning, kOnlyTransmitter);
    return;
  }
  const uint16_t own = slot_at(owner(), sel);
  // A transmitter bought today is simply taken back: no bids are asked for and the room stays in
  // browsing mode.
  if (status(own) == kBoughtToday) {
    put32(uint16_t(own + kReachAt), 0);
    dg_set_word(uint16_t(own + kStatus), kHeld);
    // Reach is already 0 here, so the search cannot return the slot just emptied, and only_one has
    // made sure that there is another.
    dg_set_word(ds::tx_selected, next_slot(int16_t(sel + 1)));
    dg_set_word(ds::tooltip_refresh, 1);
    draw_map(dg_word(ds::tx_selected));
    recalc(me());
    call(rt::present_frame);
    draw_money();
    return;
  }
  const uint16_t slot = slot_at(me(), sel);
  const uint16_t x = dg_word(uint16_t(slot + kX)), y = dg_word(uint16_t(slot + kY));
  // Both bids must be stored before the dialog opens, because it draws them from tx_offers;
  // accept_offer later pays out the same stored values.
  for (uint16_t k = 0; k < 2; ++k) dg_set_far(ds::tx_offers.at(k), call(rt::ai_transmitter_bid, k, x, y));
  call(rt::transmitter_sale_dialog, 0, ds::tx_offers.off, DGROUP_SEG);
  call(rt::present_frame);
  dg_set_word(ds::room_mode, uint16_t(kSelling));
}

void accept_offer(uint16_t k) {
  const int32_t offer = dg_s32(ds::tx_offers.at(k));
  if (offer <= 0) return;  // -1 no offer; 0 an offer without an amount
  const uint16_t buyer = dg_byte(ds::computer_stations.at(k));
  int to = 0;
  for (int s = kFirstTransmitter; s <= kSlots && to == 0; ++s) {
    loop_charge(16);
    if (reach(slot_at(buyer, s)) == 0) to = s;
  }
  // A buyer whose network filled up since its offer cannot take the transmitter.
  if (to == 0) return;
  // Cash moves only once a place at the buyer is known, so the early returns above leave money and
  // slots unchanged.
  add_cash(offer);
  ledger(kLedgerSale, offer);
  const uint16_t from = slot_at(me(), dg_s16(ds::tx_selected)), dest = slot_at(buyer, to);
  // Copies price, reach, position and status in one go. It has to run before the seller's reach is
  // cleared, or the buyer would receive a slot that reads as empty.
  for (uint16_t i = 0; i < kSlotSize; ++i)
    dg_set_byte(uint16_t(dest + i), dg_byte(uint16_t(from + i)));
  put32(uint16_t(from + kReachAt), 0);
  dg_set_word(uint16_t(from + kStatus), kSoldToday);
  call(rt::txmap_after_sale);
}

void give_up() {
  const uint16_t slot = slot_at(me(), dg_s16(ds::tx_selected));
  // Leaves the slot as a sale does, but with no cash and no ledger entry. It must be cleared
  // before txmap_after_sale looks for the next one.
  dg_set_word(uint16_t(slot + kStatus), kSoldToday);
  put32(uint16_t(slot + kReachAt), 0);
  call(rt::txmap_after_sale);
}

// One line of an offer: the buyer's logo and name, and the amount when there is one.
void offer_line(int k, uint32_t offers, uint32_t screen) {
  loop_charge(79);
  const int32_t offer = int32_t(far_far(offers, uint16_t(4 * k)));
  if (offer == -1) return;
  const uint16_t station = dg_byte(ds::computer_stations.at(k));
  const uint32_t logo = room_sprite(2, station + 18);
  call(rt::draw_sprite_to, off_of(logo), seg_of(logo), off_of(screen), seg_of(screen), 88, k == 0 ? 51 : 62);
  const uint32_t name = dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(station)));
  call(rt::text_draw_to, 90, k == 0 ? 45 : 56, off_of(name), seg_of(name), off_of(screen), seg_of(screen));
  if (offer <= 0) return;
  // The formatter takes 16-bit words, low half first: 70,000 goes in as 4,464 and 1.
  const uint16_t words[] = {lo(offer), hi(offer)};
  const uint32_t text = str_format_words(dg_far(ds::game_texts.at(370)), words, 2);
  call(rt::text_draw_to_free, 128, k == 0 ? 45 : 56, off_of(text), seg_of(text), off_of(screen), seg_of(screen));
}

void text_at(uint16_t n, int x, int y, uint32_t screen) {
  const uint32_t t = dg_far(ds::game_texts.at(n));
  call(rt::text_draw_to, x, y, off_of(t), seg_of(t), off_of(screen), seg_of(screen));
}

}  // namespace

// Hotspot numbers change meaning with the mode: 4 and 5 show stations 1 and 2 on the map, but
// accept offers 0 and 1 while selling. A number the current mode does not handle is ignored.
void room_txmap_click() {
  native_prologue_a("room_txmap_click", 620);
  const int16_t hot = dg_s16(ds::hotspot_id);
  switch (dg_s16(ds::room_mode)) {
    case kMap:
      if (hot == 1 || hot == 2) {
        satellite(hot);
      } else if (hot >= 4 && hot <= 6) {
        if (out_of_play(hot - 3)) return;
        dg_set_word(ds::tx_shown, uint16_t(hot - 3));
        draw_map(0);
        call(rt::present_frame);
        recalc(uint16_t(hot - 3));
      } else if (hot >= 7 && hot <= 9) {
        if (out_of_play(hot - 6)) return;
        dg_set_word(ds::tx_shown, uint16_t(hot - 6));
        draw_map(0);
        call(rt::present_frame);
        R.AX = 0;
        call(rt::ui_transmitter_info, uint16_t(hot - 6), 0);
        dg_set_word(ds::room_mode, uint16_t(kInfoPanel));
      } else if (hot == 17) {
        browse();
      } else if (hot == 22) {
        build();
      }
      return;
    case kPlacing:
      // The mode is not changed here, since place() may refuse the spot; it returns to kMap itself
      // once the transmitter is stored.
      if (hot == 3) place();
      return;
    case kInfoPanel:
      if (hot < 7 || hot > 9) return;
      dg_set_word(ds::tx_shown, uint16_t(hot - 6));
      R.AX = 0;
      call(rt::ui_transmitter_info, uint16_t(hot - 6), 1);
      dg_set_word(ds::room_mode, uint16_t(kMap));
      return;
    case kBrowsing:
      if (hot == 18) {
        // From slot 1 this passes 0, which tx_prev_slot turns into 32.
        dg_set_word(ds::tx_selected, uint16_t(call(rt::tx_prev_slot, uint16_t(dg_s16(ds::tx_selected) - 1))));
        redraw_selection();
      } else if (hot == 19) {
        dg_set_word(ds::tx_selected, next_slot(int16_t(dg_s16(ds::tx_selected) + 1)));
        redraw_selection();
      } else if (hot == 20) {
        sell();
      }
      return;
    case kSelling:
      if (hot == 4 || hot == 5) accept_offer(uint16_t(hot - 4));
      else if (hot == 21) give_up();
      return;
    default:
      return;
  }
}

// The owner's next slot in use and not sold today, from s upward (after 32 comes 1); 0 when a
// whole turn finds none.
uint16_t tx_next_slot(uint16_t from) {
  native_prologue_a("tx_next_slot", 13);
  int16_t s = int16_t(from) >= 33 ? 1 : int16_t(from);
  // Exactly one turn: from 6 it tests 6 to 32 and then 1 to 5, so the slot before the start comes
  // last.
  for (int n = 0; n < kSlots; ++n) {
    loop_charge(31);
    const uint16_t slot = slot_at(owner(), s);
    if (reach(slot) != 0 && status(slot) != kSoldToday) return uint16_t(s);
    s = s == kSlots ? 1 : int16_t(s + 1);
  }
  return 0;
}

// Mirror of tx_next_slot: it walks downward, a start below 1 becomes 32, and 0 means that a whole
// turn found nothing.
uint16_t tx_prev_slot(uint16_t from) {
  native_prologue_a("tx_prev_slot", 13);
  int16_t s = int16_t(from) < 1 ? int16_t(kSlots) : int16_t(from);
  for (int n = 0; n < kSlots; ++n) {
    loop_charge(31);
    const uint16_t slot = slot_at(owner(), s);
    if (reach(slot) != 0 && status(slot) != kSoldToday) return uint16_t(s);
    s = s == 1 ? int16_t(kSlots) : int16_t(s - 1);
  }
  return 0;
}

// Shared ending of accept_offer and give_up, which must have cleared the sold slot first so that
// the search moves past it. The popup is closed before the map is redrawn and the frame presented.
uint16_t txmap_after_sale() {
  native_prologue_a("txmap_after_sale", 28);
  dg_set_word(ds::tooltip_refresh, 1);
  dg_set_word(ds::tx_selected, next_slot(int16_t(dg_s16(ds::tx_selected) + 1)));
  call(rt::transmitter_sale_dialog, 1, ds::tx_offers.off, DGROUP_SEG);
  dg_set_word(ds::room_mode, uint16_t(kBrowsing));
  draw_map(dg_word(ds::tx_selected));
  recalc(me());
  call(rt::present_frame);
  return draw_money();
}

// Mode 0 opens the popup and draws it, 2 draws the contents again without opening another, 1
// closes it; other values do nothing. The handle is kept in tx_sale_popup because opening and
// closing happen in separate calls.
void transmitter_sale_dialog(uint16_t mode, uint32_t offers) {
  native_prologue_a("transmitter_sale_dialog", 150);
  if (mode == 1) {
    R.AX = dg_word(ds::tx_sale_popup);
    call(rt::popup_close, dg_word(ds::tx_sale_popup));
    return;
  }
  if (mode != 0 && mode != 2) return;
  if (mode == 0) dg_set_word(ds::tx_sale_popup, uint16_t(call(rt::popup_open, 10, 3, 29, 12, 0, 0, 3)));
  const uint32_t screen = dg_far(ds::screen_bitmap);
  call(rt::ui_frame, 10, 3, 29, 12, off_of(screen), seg_of(screen), 2);
  const uint16_t slot = slot_at(me(), dg_s16(ds::tx_selected));
  const uint16_t price[] = {dg_word(uint16_t(slot + kPrice)), dg_word(uint16_t(slot + kPrice + 2))};
  const uint32_t text = str_format_words(dg_far(ds::game_texts.at(368)), price, 2);
  call(rt::text_draw_wrap_free, 88, 24, off_of(text), seg_of(text), 18, 1);
  call(rt::ui_band, 10, 40, 19, 10, 3);
  text_at(369, 88, 33, screen);
  for (int k = 0; k < 2; ++k) offer_line(k, offers, screen);
  call(rt::ui_band, 10, 73, 19, 10, 3);
  text_at(371, 90, 66, screen);
  const uint32_t give_up_button = room_sprite(2, 22);
  call(rt::draw_sprite_to, off_of(give_up_button), seg_of(give_up_button), off_of(screen), seg_of(screen), 88, 84);
  text_at(372, 90, 77, screen);
}
