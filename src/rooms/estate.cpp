// The estate agent (room 10) and his building plan (room 62): a free studio rented or a rented
// one given back, each after a yes/no question, and the wealth level his room shows.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int16_t kAgent = 10, kPlan = 62;
constexpr int16_t kAgentSpot = 39, kYes = 36, kNo = 37;
constexpr int kFloors = 13, kStudios = 12;
enum : uint16_t { kPlanShown = 0, kGiveBackAsked = 1, kRentAsked = 2 };

template <uint16_t W>
ds::field_w<W> studio_field(int s, ds::field_w<W> field) { return {uint16_t(ds::studios.at(s) + field.off)}; }
template <uint16_t W>
int8_t studio_s8(int s, ds::field_w<W> field) { return dg_s8(studio_field(s, field)); }
uint8_t door_byte(int f, ds::field_at<1> field, int k) { return dg_byte(uint16_t(ds::floors.at(f) + field.off + k)); }

uint32_t format(uint16_t n, const uint16_t* words, uint16_t count) {
  return str_format_words(dg_far(ds::game_texts.at(n)), words, count);
}
void free_text(uint32_t t) { call(rt::mem_free, off_of(t), seg_of(t)); }
void show_plan() {
  call(rt::ui_draw_building_plan);
  call(rt::present_frame);
}

// The studio icon under the cursor asks its question: give back a studio of our own, rent a free one.
void ask(int s) {
  using S = ds::studio_rec;
  if (studio_s8(s, REC_FIELD(S, after)) > 0) return;  // another station waits for it
  const int8_t renter = studio_s8(s, REC_FIELD(S, renter));
  const uint16_t size = dg_byte(studio_field(s, REC_FIELD(S, size)));
  uint32_t text;
  uint16_t mode;
  if (renter == dg_s16(ds::current_player)) {
    text = format(116, &size, 1);
    mode = kGiveBackAsked;
  } else if (renter == -1) {
    const int32_t rent = dg_s32(studio_field(s, REC_FIELD(S, rent)));
    const int32_t asked = int32_t(int64_t(rent) * 3 / 2);
    const uint16_t words[] = {uint16_t(asked), uint16_t(uint32_t(asked) >> 16), size};
    text = format(118, words, 3);
    mode = kRentAsked;
  } else {
    return;
  }
  call(rt::ui_yesno_box, off_of(text), seg_of(text), 0);
  dg_set_word(ds::room_mode, mode);
}

void plan_click() {
  const int16_t cx = dg_s16(ds::cursor_x), cy = dg_s16(ds::cursor_y);
  // door_board_pos answers into two words of our frame; an x it cannot place stays as it was.
  R.SP = uint16_t(R.SP - 4);
  const uint16_t at_x = R.SP, at_y = uint16_t(R.SP + 2);
  host_write16(R.SS, at_x, 0), host_write16(R.SS, at_y, 0);
  for (int f = 1; f <= kFloors; ++f) {
    loop_charge(123);
    for (int k = 0;; ++k) {
      const uint8_t kind = door_byte(f, REC_FIELD(ds::floor_rec, door_kind), k);
      if (kind < 1 || kind > 3) break;
      loop_charge(118);
      call(rt::door_board_pos, uint16_t(f), uint16_t(k), at_x, R.SS, at_y, R.SS);
      const int16_t x = int16_t(host_read16(R.SS, at_x)), y = int16_t(host_read16(R.SS, at_y));
      if (cx < x || cx > x + 9 || cy < y || cy > y + 10) continue;
      const uint8_t s = door_byte(f, REC_FIELD(ds::floor_rec, studio), k);
      dg_set_word(ds::estate_studio, s);
      if (s != 0) ask(s);
    }
  }
  R.SP = uint16_t(R.SP + 4);
}

// The day word of a production's end: today, tomorrow or later.
uint16_t end_day_text(int s) {
  const uint16_t day = dg_word(studio_field(s, REC_FIELD(ds::studio_rec, end_day)));
  const uint16_t today = dg_word(ds::game_day);
  return day == today ? 206 : day == uint16_t(today + 1) ? 207 : 274;
}

void give_back(int s) {
  call(rt::studio_give_back, uint16_t(s));
  show_plan();
  if (studio_s8(s, REC_FIELD(ds::studio_rec, after)) != -1) return;
  if (!fix_on(FIX_ESTATE_TEXT)) {
    call(rt::ui_warning, 119);
    return;
  }
  const uint32_t day = dg_far(ds::game_texts.at(end_day_text(s)));
  const uint16_t words[] = {off_of(day), seg_of(day), dg_word(studio_field(s, REC_FIELD(ds::studio_rec, end_hour)))};
  const uint32_t text = format(242, words, 3);
  if (fix_on(FIX_PRODUCTION_TIME) && rooms::prodtime_end_text) rooms::prodtime_end_text(text, uint16_t(s));
  call(rt::ui_warning_str, off_of(text), seg_of(text));
  free_text(text);
}

void rent(int s) {
  const uint16_t me = dg_word(ds::current_player);
  R.AX = me;
  call(rt::studio_request_rent, me, uint16_t(s));
  show_plan();
  call(rt::ui_draw_money);
  if (studio_s8(s, REC_FIELD(ds::studio_rec, after)) != int16_t(me)) return;
  if (!fix_on(FIX_ESTATE_TEXT)) {
    call(rt::ui_warning, 120);
    return;
  }
  const uint16_t size = dg_byte(studio_field(s, REC_FIELD(ds::studio_rec, size)));
  const uint32_t text = format(113, &size, 1);
  call(rt::ui_message_str, off_of(text), seg_of(text));
  free_text(text);
}

// Level 1..10 by how far the studios' rents have grown past the start; no lower bound.
void wealth_update() {
  int32_t sum = 0;
  for (int s = 1; s <= kStudios; ++s) {
    loop_charge(13);
    sum = int32_t(uint32_t(sum) + dg_dword(studio_field(s, REC_FIELD(ds::studio_rec, rent))));
  }
  const int32_t base = dg_s32(ds::wealth_base);
  // A base too small to give a tenth has no steps: level 1.
  int16_t level = 1;
  if (const int32_t step = base / 10; step != 0)
    level = int16_t(int64_t(int32_t(uint32_t(sum) - uint32_t(base) + 1u)) / step + 1);
  dg_set_word(ds::estate_wealth, uint16_t(level > 10 ? 10 : level));
}

}  // namespace

void room_estateagent_click() {
  native_prologue_a("room_estateagent_click", 153);
  const int16_t room = dg_s16(ds::current_room), hot = dg_s16(ds::hotspot_id);
  if (room == kAgent) {
    if (hot == kAgentSpot) call(rt::room_enter, kPlan);
    return;
  }
  if (room != kPlan) return;
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode == kPlanShown) {
    plan_click();
  } else if ((mode == kGiveBackAsked || mode == kRentAsked) && (hot == kYes || hot == kNo)) {
    call(rt::ui_yesno_box, 0, 0, 1);
    if (hot == kYes) {
      const int s = dg_s16(ds::estate_studio);
      if (mode == kGiveBackAsked)
        give_back(s);
      else
        rent(s);
    }
    dg_set_word(ds::room_mode, kPlanShown);
  }
  wealth_update();
}
