// The ad agency (room 11): contracts taken from the offers into the case, given back in the same
// visit, and signed when the agent is clicked or the room is left.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/records.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rules/offer_hooks.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int16_t kAgent = 35, kDesk = 38, kCase = 33;
constexpr int kContracts = 10, kBagLayout = 3;
constexpr int8_t kTaken = 100;  // taken off an offer's state while the contract is in a case
// Fields of an offer (7 bytes), an ad (24 bytes) and a contract slot (7 bytes).
constexpr uint16_t kOfferAd = 0, kOfferState = 2, kOfferSize = 7;
constexpr uint16_t kAdAdvertiser = 0, kAdDays = 8, kAdClass = 10, kAdGenreRule = 12, kAdHolder = 15;
constexpr uint16_t kSlotAd = 0, kSlotFlag = 4, kSlotDeadline = 5;
enum : uint16_t { kIdle = 0, kOfferHeld = 1, kContractHeld = 2 };

uint16_t me() { return dg_word(ds::current_player); }
int16_t offer_ad(int b) { return int16_t(far_word(rec_ad_offer(uint16_t(b)), kOfferAd)); }
int8_t offer_state(int b) { return int8_t(far_byte(rec_ad_offer(uint16_t(b)), kOfferState)); }
void set_offer_state(int b, int v) { far_set_byte(rec_ad_offer(uint16_t(b)), kOfferState, uint8_t(v)); }
uint16_t slot_at(int k) { return uint16_t(ds::contract_slot.at(me()) + 7 * k); }

// The offer that holds ad id, 1..n; 0 when none does.
int offer_of(int16_t id) {
  for (int b = 1; b <= g_nadoffers; ++b) {
    loop_charge(13);
    if (offer_ad(b) == id) return b;
  }
  return 0;
}

// The dragged contract: a blank image 16 x 30 with the contract's picture.
void drag_begin() {
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  call(rt::ui_drag_begin, 16, 30, x - 4, y - 15, 0, 0, 11);
  const uint32_t e = room_sprite(2, 2);
  call(rt::drag_image_draw, off_of(e), seg_of(e));
}
uint16_t bag(uint16_t mode) {
  R.AX = 0;
  return uint16_t(call(rt::ui_draw_bag, mode, kBagLayout));
}

// The offer under the cursor: by the option's places with more than ten, else by the three piles.
int offer_at(int16_t x, int16_t y) {
  if (g_nadoffers > 10 && scr_offers.adoffer_at) return scr_offers.adoffer_at(x, y);
  const auto in = [x, y](int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
  if (in(111, 76, 132, 106)) return (x - 104) / 8;
  if (in(131, 61, 159, 91)) return (x - 124) / 8 + 3;
  if (in(157, 43, 178, 73)) return (x - 150) / 8 + 7;
  return 0;
}

// An offer taken when the station's image is good enough for the ad's audience.
void take_offer(int b) {
  const uint32_t ad = rec_ad(uint16_t(offer_ad(b)));
  const uint8_t cls = far_byte(ad, kAdClass);
  const uint32_t least = dg_far(ds::ad_class_min_audience.at(cls - 1));  // class c at 0xA4 + 4c
  const int32_t f = int32_t(dg_dword(REC_FIELD(ds::transmitter_rec, reach).of(ds::transmitter_slot.at(me()))) * 2464u);
  // A station without reach has no per cent of it: refused like an image too low.
  bool refused = f / 100 == 0;
  if (!refused) {
    const uint16_t pct = uint16_t(call(rt::viewers_to_pct, me(), uint16_t(least), uint16_t(least >> 16)));
    refused = (far_byte(ad, kAdGenreRule) != 0 && uint16_t(call(rt::player_image_at_least, me(), 20)) == 0) ||
              uint16_t(call(rt::player_image_at_least, me(), pct)) == 0;
  }
  if (refused) {
    const uint32_t who = far_far(ad, kAdAdvertiser);
    const uint16_t words[] = {off_of(who), seg_of(who)};
    const uint32_t text = str_format_words(dg_far(ds::game_texts.at(205)), words, 2);
    call(rt::ui_warning_str, off_of(text), seg_of(text));
    call(rt::mem_free, off_of(text), seg_of(text));
    return;
  }
  dg_set_word(ds::drag_ad, uint16_t(offer_ad(b)));
  set_offer_state(b, offer_state(b) - kTaken);
  drag_begin();
  call(rt::ui_draw_ad_offers);
  call(rt::present_frame);
  dg_set_word(ds::room_mode, kOfferHeld);
}

// A contract of this visit taken back out of the case; one of an earlier visit stays.
void take_contract_back(int k) {
  const int16_t id = dg_s16(uint16_t(slot_at(k) + kSlotAd));
  if (id == 0) return;
  if (offer_of(id) == 0) {
    call(rt::ui_warning, 105);
    return;
  }
  dg_set_word(ds::drag_ad, uint16_t(id));
  call(rt::contract_delete, me(), uint16_t(k));
  drag_begin();
  bag(2);
  call(rt::present_frame);
  dg_set_word(ds::room_mode, kContractHeld);
}

}  // namespace

void room_adagency_click() {
  native_prologue_a("room_adagency_click", 381);
  const int16_t hot = dg_s16(ds::hotspot_id), x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  if (dg_word(ds::room_mode) == kOfferHeld || dg_word(ds::room_mode) == kContractHeld) {
    if (hot == kDesk) {
      call(rt::ad_return_offer);
    } else if (hot == kCase) {
      if (dg_s16(ds::contract_count.at(me())) < kContracts)
        call(rt::ad_take_contract);
      else
        call(rt::ui_warning, 102);
    }
    return;
  }
  if (dg_word(ds::room_mode) != kIdle) return;
  if (const int b = offer_at(x, y); b > 0 && offer_state(b) >= 0 && offer_ad(b) != 0) {
    take_offer(b);
  } else if (x >= 228 && x <= 273 && y >= 32 && y <= 87) {
    take_contract_back((y - 32) / 32 * 5 + (x - 228) / 9);
  } else if (hot == kAgent) {
    call(rt::ad_agency_sign_contracts);
  }
}

uint16_t ad_take_contract() {
  native_prologue_a("ad_take_contract", 54);
  const uint16_t count = dg_word(ds::contract_count.at(me()));
  const uint16_t slot = slot_at(count);
  const int16_t id = dg_s16(ds::drag_ad);
  dg_set_word(uint16_t(slot + kSlotAd), uint16_t(id));
  const uint8_t days = far_byte(rec_ad(uint16_t(id)), kAdDays);
  dg_set_word(uint16_t(slot + kSlotDeadline), uint16_t(days + dg_word(ds::game_day)));
  dg_set_byte(uint16_t(slot + kSlotFlag), 0);
  dg_set_word(ds::contract_count.at(me()), uint16_t(count + 1));
  call(rt::ui_drag_end);
  bag(2);
  const uint16_t ax = uint16_t(call(rt::present_frame));
  dg_set_word(ds::room_mode, kIdle);
  return ax;
}

uint16_t ad_return_offer() {
  native_prologue_a("ad_return_offer", 17);
  const int b = offer_of(dg_s16(ds::drag_ad));
  call(rt::ui_drag_end);
  // The dragged ad is one of the offers; a stray id changes none.
  if (b != 0) set_offer_state(b, offer_state(b) + kTaken);
  call(rt::ui_draw_ad_offers);
  const uint16_t ax = uint16_t(call(rt::present_frame));
  dg_set_word(ds::room_mode, kIdle);
  return ax;
}

uint16_t ad_agency_sign_contracts() {
  native_prologue_a("ad_agency_sign_contracts", 13);
  for (int b = 1; b <= g_nadoffers; ++b) {
    loop_charge(40);
    if (offer_state(b) >= 0) continue;
    far_set_byte(rec_ad(uint16_t(offer_ad(b))), kAdHolder, uint8_t(me()));
    const uint32_t rec = rec_ad_offer(uint16_t(b));
    for (uint16_t i = 0; i < kOfferSize; ++i) far_set_byte(rec, i, 0);
  }
  bag(1);
  call(rt::present_frame);
  return uint16_t(call(rt::adagency_refill));
}
