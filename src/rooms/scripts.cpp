// The screenplay agency (room 9) and the studio (room 5): screenplays bought into the case and
// given back in the same visit, put into a studio, taken out, swapped or thrown away; the studio's
// menu of shopping lists, the production start and the estimate; and the shop's panel of lists.
#include <algorithm>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/records.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/trade.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;


// Hotspot numbers. kCase is the screenplay case in both rooms, while the door, the desk and the
// agent are asked for in the agency alone.
constexpr int16_t kDoor = 68, kDesk = 38, kCase = 33, kAgent = 35;
// The menu button, the slot and the bin are answered on the studio's picture; the four lines after
// them only while its menu is open.
constexpr int16_t kMenuButton = 40, kSlot = 41, kBin = 10, kDropList = 36, kNewListLine = 42, kStartLine = 43,
                  kEstimateLine = 75;
constexpr int kShown = 5, kCaseSize = 5, kAgencyRecords = 10;
// Subtracted from an offer's state when it is bought and added when it is given back. States 0 to
// 99 turn negative, so the sign alone tells a taken offer and the old state survives.
constexpr int8_t kTaken = 100;
constexpr uint8_t kThrownAway = 99;
constexpr uint16_t kLedgerScript = 4, kBagAgency = 4, kBagStudio = 5;
constexpr int16_t kRoomStarted = -4;
// Fields: an offer (9 bytes), a case entry (5), a studio (16), a screenplay's episode block (35).
constexpr uint16_t kOfferId = 0, kOfferState = 2, kOfferPrice = 4, kOfferScenes = 8;
constexpr uint16_t kEntryId = 0, kEntryScenes = 2, kEntryNext = 3;
constexpr uint16_t kStudioScript = 0, kStudioSize = 2, kStudioEpisode = 4, kStudioListed = 5, kStudioEndDay = 10,
                   kStudioEndHour = 12;
// Episode n's block starts at 8 + 35 * (n - 1): episode 1 at 8, episode 3 at 78.
constexpr uint16_t kScriptState = 4, kScriptFlags = 5, kScriptTarget = 6, kBlocks = 8, kBlockSize = 35;

uint16_t me() { return dg_word(ds::current_player); }
uint32_t offer(int j) { return far_make(DGROUP_SEG, ds::script_offer.at(j)); }
// Entries count from 0, so the list's count is also the index of the first free entry.
uint16_t entry(int k) { return uint16_t(ds::script_list.at(me()) + 5 * k); }
int16_t list_count() { return dg_s16(ds::script_list_count.at(me())); }
// Worked out from current_studio at each call, so nothing here keeps a stale address when the
// studio changes.
uint16_t studio() { return ds::studios.at(dg_word(ds::current_studio)); }
int8_t studio_byte(uint16_t field) { return dg_s8(uint16_t(studio() + field)); }
void set_mode(uint16_t m) { dg_set_word(ds::room_mode, m); }
bool in_rect(int x0, int y0, int x1, int y1) { return uint16_t(call(rt::mouse_in_rect, x0, y0, x1, y1)) != 0; }
void list_delete(int k) { call(rt::script_list_delete, me(), uint16_t(k)); }
void begin_drag(int x, int y, uint32_t picture) { drag_tape(x, y, picture); }
// The drag of a screenplay out of the studio: grabbed near the cursor, the first bank's picture.
void studio_drag() { begin_drag(dg_s16(ds::cursor_x) - 4, dg_s16(ds::cursor_y) - 15, room_sprite(1, 2)); }

// The case's new last entry.
void append(int16_t id, int16_t next, bool scenes) {
  // The entry is filled in at index count before the count is raised. The scenes byte is written
  // only when drag_aux holds scenes; in a drag from the studio it holds an episode number instead.
  const int16_t count = list_count();
  const uint16_t e = entry(count);
  dg_set_word(uint16_t(e + kEntryId), uint16_t(id));
  if (scenes) dg_set_byte(uint16_t(e + kEntryScenes), uint8_t(dg_word(ds::drag_aux)));
  dg_set_word(uint16_t(e + kEntryNext), uint16_t(next));
  dg_set_word(ds::script_list_count.at(me()), uint16_t(count + 1));
}

void buy(int j) {
  const uint32_t o = offer(j);
  const int32_t price = int32_t(far_far(o, kOfferPrice));
  // Checked before anything changes, so a purchase the player cannot afford leaves the offer, the
  // cash and the mode alone.
  if (!afford(me(), price)) return;
  dg_set_word(ds::drag_script, far_word(o, kOfferId));
  // In the agency drag_aux carries the scenes byte; in the studio the same word carries the
  // episode to produce next.
  dg_set_word(ds::drag_aux, far_byte(o, kOfferScenes));
  begin_drag(7 * j + 99, 35, room_sprite(2, 6));
  // Cash falls while the ledger takes the price as a positive expense. script_return_to_agency
  // books both with the opposite sign.
  add_cash(-price);
  ledger(kLedgerScript, price);
  // State 2 becomes -98, which agency_idle reads as taken and script_return_to_agency turns back
  // into 2.
  far_set_byte(o, kOfferState, uint8_t(int8_t(far_byte(o, kOfferState)) - kTaken));
  call(rt::ui_draw_script_offers);
  draw_money();
  call(rt::present_frame);
  set_mode(1);
}

void agency_idle(int16_t hot) {
  if (hot == kDoor) {
    // Closes the purchases before the room is left: the taken offers are wiped, so they can no
    // longer be given back on a later visit.
    call(rt::script_agency_finalize);
    call(rt::room_escape);
    return;
  }
  for (int j = 1; j <= kShown; ++j) {
    loop_charge(44);
    const uint32_t o = offer(j);
    // Each offer is a strip 7 pixels wide, offer 1 at x 106 to 112, and each next strip ends one
    // pixel higher. Taken offers and those without an id are passed over.
    if (!in_rect(7 * j + 99, 35, 7 * j + 105, 64 - j) || int8_t(far_byte(o, kOfferState)) < 0 ||
        far_word(o, kOfferId) == 0)
      continue;
    buy(j);
    return;
  }
  if (hot == kCase) {
    // Entries lie 9 pixels apart from x 26, so a cursor at x 45 picks entry 2.
    const int k = (dg_s16(ds::cursor_x) - 26) / 9;
    const int16_t id = dg_s16(uint16_t(entry(k) + kEntryId));
    dg_set_word(ds::drag_script, uint16_t(id));
    if (id < 0) return;
    bool offered = false;
    // Giving back finds the price through the offer with the same id. A screenplay that no longer
    // stands among the shown offers therefore stays in the case, with warning 42.
    for (int j = 1; j <= kShown && !offered; ++j) {
      loop_charge(13);
      offered = int16_t(far_word(offer(j), kOfferId)) == id;
    }
    if (!offered) {
      call(rt::ui_warning, 42);
      return;
    }
    // Read before list_delete removes the entry. script_to_bag writes the scenes back from
    // drag_aux if the screenplay is dropped into the case again.
    dg_set_word(ds::drag_aux, dg_byte(uint16_t(entry(k) + kEntryScenes)));
    begin_drag(9 * k + 26, 65, room_sprite(2, 6));
    list_delete(k);
    draw_bag(2, kBagAgency);
    call(rt::present_frame);
    // Mode 1 is a drag from the offers and mode 2 one from the case; the click handler treats them
    // alike.
    set_mode(2);
  } else if (hot == kAgent) {
    set_mode(3);
  }
}

// The studio's estimate of the episode in work: game text 352 while a list or a choice is missing,
// else the rating's text and the advice on roles or things.
uint32_t estimate_text() {
  const int8_t episode = studio_byte(kStudioEpisode);
  // Fewer lists than the episode's number means this episode has none yet. The text is duplicated
  // because the caller hands the result to a routine that frees it, so every way out must return
  // an allocated string.
  if (studio_byte(kStudioListed) < episode) return call(rt::text_dup, 352);
  const uint16_t script = dg_word(uint16_t(studio() + kStudioScript));
  const uint32_t block = far_plus(rec_screenplay(script), uint16_t(kBlocks + kBlockSize * (episode - 1)));
  int16_t role_sum = 0, role_weight = 0, thing_sum = 0, thing_weight = 0;
  for (int i = 1; i <= 10; ++i) {
    loop_charge(123);
    // Each item takes three bytes, kind, weight and choice, from offset 4. Item 10 sits at 31 to
    // 33, inside the 35-byte block.
    const uint16_t at = uint16_t(1 + 3 * i);
    const uint8_t kind = far_byte(block, at), weight = far_byte(block, uint16_t(at + 1)),
                  choice = far_byte(block, uint16_t(at + 2));
    // An empty item is skipped and does not end the list, but one used item without a choice gives
    // up the whole estimate.
    if (kind == 0) continue;
    if (choice == 0) return call(rt::text_dup, 352);
    if (kind <= 15) {
      const int16_t fit = int16_t(call(rt::script_role_match_pct, script, uint16_t(episode), uint16_t(i), choice));
      // Each role is rounded down on its own before it is summed: weight 30 with a fit of 75
      // percent adds 22.
      role_sum = int16_t(role_sum + int16_t(weight * fit) / 100);
      role_weight = int16_t(role_weight + weight);
    } else if (kind < 128) {
      const uint8_t level = dg_byte(uint16_t(ds::studio_item_levels.at(kind) + choice));
      // A level above the item's weight earns no more than the weight: weight 20 with level 35
      // adds 20. Kinds from 128 up count neither here nor among the roles.
      thing_sum = int16_t(thing_sum + std::min(weight, level));
      thing_weight = int16_t(thing_weight + weight);
    }
  }
  // Without weights or quality there is nothing to rate: those ratios count as 0.
  const int16_t q = int8_t(far_byte(block));
  const int16_t weights = int16_t(role_weight + thing_weight);
  // With sums of 40 and 20, q 50 and weights of 100, x is 30, w is 3700 and the rating 74. Apart
  // from the rounding q cancels out, so shortening the formula would shift results: 60 * 125 / 100
  // alone gives 75.
  const int16_t x = weights == 0 ? 0 : int16_t(int16_t((role_sum + thing_sum) * q) / weights);
  const int16_t w = int16_t(int16_t(x * 125 / 100) * 100);
  const int16_t rating = q == 0 ? 0 : int16_t(w / q);
  uint32_t a, b;
  // The pointer a goes into the table of game texts and must not be freed; b is a string of its
  // own on both branches and is freed below.
  if (rating > 80) {
    a = dg_far(ds::game_texts.at(353));
    b = call(rt::text_dup, 360);
  } else {
    a = dg_far(ds::game_texts.at(rating > 60 ? 354 : rating > 40 ? 355 : 356));
    // Each group's share of its own weights in percent. Text 358 is used when roles score higher
    // and 359 otherwise, also when the two are equal.
    const int32_t roles = role_weight == 0 ? 0 : int32_t(role_sum) * 100 / role_weight;
    const int32_t things = thing_weight == 0 ? 0 : int32_t(thing_sum) * 100 / thing_weight;
    const uint32_t advice = dg_far(ds::game_texts.at(roles > things ? 358 : 359));
    const uint16_t words[] = {off_of(advice), seg_of(advice)};
    b = str_format_words(dg_far(ds::game_texts.at(357)), words, 2);
  }
  const uint16_t words[] = {off_of(a), seg_of(a), off_of(b), seg_of(b)};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::estimate_tpl.off), words, 4);
  call(rt::mem_free, off_of(b), seg_of(b));
  return text;
}

void start_production() {
  const uint16_t s = dg_word(ds::current_studio);
  const uint16_t script = dg_word(uint16_t(studio() + kStudioScript));
  // The refusals run in order: no screenplay, no shopping list for the episode, items not all
  // bought. Each leaves the studio and the mode as they were.
  if (script == 0) return void(call(rt::ui_warning, 66));
  if (studio_byte(kStudioListed) < studio_byte(kStudioEpisode)) return void(call(rt::ui_warning, 243));
  if (uint16_t(call(rt::script_items_bought, script, uint16_t(studio_byte(kStudioEpisode)))) == 0)
    return void(call(rt::ui_warning, 241));
  // Only the answer 1 means started; after any other the menu stays open and nothing is announced
  // here.
  if (uint16_t(call(rt::studio_start_production, s)) != 1) return;
  call(rt::ui_studio_menu, 1);
  const uint16_t day = dg_word(uint16_t(studio() + kStudioEndDay)), today = dg_word(ds::game_day);
  // Ending today takes text 206, tomorrow 207 and any later day 274: on day 11 an end on day 12
  // gives 207.
  const uint32_t when = dg_far(ds::game_texts.at(day == today ? 206 : day == uint16_t(today + 1) ? 207 : 274));
  const uint16_t words[] = {off_of(when), seg_of(when), dg_word(uint16_t(studio() + kStudioEndHour))};
  const uint32_t text = str_format_words(dg_far(ds::game_texts.at(242)), words, 3);
  // The hook is optional, so the pointer is tested as well as the fix. It gets the text before the
  // message is shown.
  if (fix_on(FIX_PRODUCTION_TIME) && rooms::prodtime_end_text) rooms::prodtime_end_text(text, s);
  call(rt::ui_message_str, off_of(text), seg_of(text));
  call(rt::mem_free, off_of(text), seg_of(text));
  dg_set_word(ds::current_room, uint16_t(kRoomStarted));
  set_mode(0);
  R.AX = 0;
  call(rt::room_anim_update, 2);
}

void studio_menu(int16_t hot) {
  const uint16_t s = dg_word(ds::current_studio);
  if (hot == kDropList) {
    if (studio_byte(kStudioListed) < studio_byte(kStudioEpisode)) return;
    const uint16_t script = dg_word(uint16_t(studio() + kStudioScript));
    for (int i = dg_s16(ds::shopping_list_count.at(me())); i >= 0; --i) {
      loop_charge(18);
      // A list is 15 bytes long and starts with its screenplay's id. The search runs downwards, so
      // the match nearest the end is deleted and the loop stops there.
      if (dg_word(uint16_t(ds::shopping_list.at(me()) + 15 * i)) == script) {
        call(rt::shoplist_delete, me(), uint16_t(i));
        break;
      }
    }
    // With episode 3 listed the counter falls from 3 to 2, and the start and the estimate refuse
    // until a new list is made.
    dg_set_byte(uint16_t(studio() + kStudioListed), uint8_t(studio_byte(kStudioListed) - 1));
    call(rt::ui_studio_menu, 2);
  } else if (hot == kNewListLine) {
    if (uint16_t(call(rt::studio_new_shopping_list, s)) == 1) call(rt::ui_studio_menu, 2);
  } else if (hot == kStartLine) {
    start_production();
  } else if (hot == kEstimateLine) {
    R.AX = 0;
    call(rt::ui_box, 0, 11, 3, 31, 9, 2);
    const uint32_t text = estimate_text();
    const uint32_t screen = dg_far(ds::screen_bitmap);
    // The string from estimate_text is handed over to this routine, so it is not freed here.
    call(rt::text_draw_ex_free, 96, 24, off_of(text), seg_of(text), 19, 1, off_of(screen), seg_of(screen));
    call(rt::present_frame);
    set_mode(4);
  }
}

}  // namespace

void room_scriptagency_click() {
  native_prologue_a("room_scriptagency_click", 193);
  const int16_t hot = dg_s16(ds::hotspot_id);
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode == 0) return agency_idle(hot);
  // Outside modes 0, 1 and 2 the room's clicks are ignored.
  if (mode != 1 && mode != 2) return;
  if (hot == kDesk) {
    call(rt::script_return_to_agency);
  } else if (hot == kCase) {
    // With five screenplays in the case the drag goes on and the mode stays, so the player can
    // still drop this one on the desk.
    if (list_count() < kCaseSize)
      call(rt::script_to_bag);
    else
      call(rt::ui_warning, 102);
  }
}

void script_agency_finalize() {
  native_prologue_a("script_agency_finalize", 13);
  // Runs over all ten records, not only the five on show.
  for (int i = 1; i <= kAgencyRecords; ++i) {
    loop_charge(22);
    const uint32_t o = offer(i);
    // The top bit is the sign that kTaken left in the state. Wiping the record also clears its id,
    // and it happens before the refill is called.
    if ((far_byte(o, kOfferState) & 0x80) == 0) continue;
    for (uint16_t b = 0; b < ds::script_offer.width; ++b) far_set_byte(o, b, 0);
  }
  draw_bag(1, kBagAgency);
  call(rt::scriptagency_refill);
}

uint16_t script_return_to_agency() {
  native_prologue_a("script_return_to_agency", 48);
  drag_end();
  // The dragged screenplay is one of the shown offers; a stray id gives nothing back.
  for (int j = 1; j <= kShown; ++j) {
    loop_charge(11);
    const uint32_t o = offer(j);
    // Matched by id, the only link from the dragged screenplay back to its offer and price.
    if (far_word(o, kOfferId) != dg_word(ds::drag_script)) continue;
    // Undoes the mark from buy, for example -98 + 100 = 2, so the offer can be bought again.
    far_set_byte(o, kOfferState, uint8_t(int8_t(far_byte(o, kOfferState)) + kTaken));
    const int32_t price = int32_t(far_far(o, kOfferPrice));
    add_cash(price);
    ledger(kLedgerScript, -price);
    break;
  }
  call(rt::ui_draw_script_offers);
  draw_money();
  const uint16_t ax = uint16_t(call(rt::present_frame));
  set_mode(0);
  return ax;
}

uint16_t script_to_bag() {
  native_prologue_a("script_to_bag", 45);
  // A screenplay from the agency enters the case with episode 1 as its next one.
  append(dg_s16(ds::drag_script), 1, true);
  drag_end();
  draw_bag(2, kBagAgency);
  const uint16_t ax = uint16_t(call(rt::present_frame));
  set_mode(0);
  return ax;
}

void room_studio_click() {
  native_prologue_a("room_studio_click", 512);
  const int16_t hot = dg_s16(ds::hotspot_id);
  const uint16_t mode = dg_word(ds::room_mode);
  const bool holds = dg_word(uint16_t(studio() + kStudioScript)) != 0;
  if (mode == 0) {
    if (hot == kCase) {
      // The case is drawn from x 250 here, again with 9 pixels to an entry: x 270 picks entry 2.
      const int k = (dg_s16(ds::cursor_x) - 250) / 9;
      const int16_t id = dg_s16(uint16_t(entry(k) + kEntryId));
      dg_set_word(ds::drag_script, uint16_t(id));
      if (id != 0) {
        const int16_t next = dg_s16(uint16_t(entry(k) + kEntryNext));
        // Values below 2 count as episode 1, so 0 becomes 1 and 3 stays 3. From here on drag_aux
        // holds this episode number.
        dg_set_word(ds::drag_aux, uint16_t(next < 2 ? 1 : next));
        begin_drag(9 * k + 250, 25, room_sprite(1, 2));
        list_delete(k);
        draw_bag(2, kBagStudio);
        call(rt::present_frame);
        set_mode(1);
        return;
      }
    } else if (hot == kMenuButton && holds) {
      call(rt::ui_studio_menu, 0);
      set_mode(3);
      return;
    }
    if (hot == kSlot && holds) {
      call(rt::studio_take_script);
      set_mode(2);
    }
  } else if (mode == 1 || mode == 2) {
    if (hot == kBin) {
      // The state byte 99 marks the record itself as thrown away. No money comes back, unlike a
      // return at the agency's desk.
      far_set_byte(rec_screenplay(dg_word(ds::drag_script)), kScriptState, kThrownAway);
      drag_end();
      set_mode(0);
    } else if (hot == kCase) {
      call(rt::script_to_bag_from_studio);
      set_mode(0);
    } else if (hot == kSlot) {
      // As many scenes as the studio's size still fit. With more, the warning leaves the drag and
      // the mode as they are; otherwise studio_swap_script sets the next mode itself.
      if (studio_byte(kStudioSize) < int16_t(call(rt::script_count_scenes, dg_word(ds::drag_script))))
        call(rt::ui_warning, 62);
      else
        call(rt::studio_swap_script);
    }
  } else if (mode == 3) {
    studio_menu(hot);
  }
}

uint16_t script_to_bag_from_studio() {
  native_prologue_a("script_to_bag_from_studio", 42);
  // Here drag_aux is the next episode, so it goes into that field and the scenes byte is not
  // written.
  append(dg_s16(ds::drag_script), dg_s16(ds::drag_aux), false);
  drag_end();
  draw_bag(2, kBagStudio);
  return uint16_t(call(rt::present_frame));
}

uint16_t studio_insert_script() {
  native_prologue_a("studio_insert_script", 33);
  const uint16_t aux = dg_word(ds::drag_aux);
  dg_set_word(uint16_t(studio() + kStudioScript), dg_word(ds::drag_script));
  dg_set_byte(uint16_t(studio() + kStudioEpisode), uint8_t(aux));
  // The lists are counted as one behind the episode: inserting episode 3 sets 2, so a shopping
  // list has to be made before production can start.
  dg_set_byte(uint16_t(studio() + kStudioListed), uint8_t(aux - 1));
  drag_end();
  call(rt::ui_draw_studio);
  draw_bag(2, kBagStudio);
  return uint16_t(call(rt::present_frame));
}

void studio_take_script() {
  native_prologue_a("studio_take_script", 64);
  const int8_t episode = studio_byte(kStudioEpisode);
  // The screenplay and its episode are noted before the production is cancelled and the studio's
  // slot is emptied.
  dg_set_word(ds::drag_script, dg_word(uint16_t(studio() + kStudioScript)));
  dg_set_word(ds::drag_aux, uint16_t(episode < 2 ? 1 : episode));
  call(rt::studio_cancel_production, dg_word(ds::current_studio));
  studio_drag();
  dg_set_word(uint16_t(studio() + kStudioScript), 0);
  // This room slot is used whole as one picture, not as a bank of entries, and covers the place
  // where the screenplay lay.
  const uint32_t empty = dg_far(ds::room_slots.at(3)), screen = dg_far(ds::screen_bitmap);
  call(rt::bitmap_put, off_of(empty), seg_of(empty), off_of(screen), seg_of(screen), 248, 83);
  call(rt::present_frame);
}

void studio_swap_script() {
  native_prologue_a("studio_swap_script", 65);
  const uint16_t held = dg_word(uint16_t(studio() + kStudioScript));
  if (held != 0) {
    // Parked in words of their own, because studio_insert_script overwrites the studio's
    // screenplay and episode with the dragged ones.
    dg_set_word(ds::swap_script, held);
    dg_set_word(ds::swap_episode, uint16_t(studio_byte(kStudioEpisode)));
    call(rt::studio_cancel_production, dg_word(ds::current_studio));
  } else {
    // Zero tells the code after the insertion that nothing has to go back onto the cursor.
    dg_set_word(ds::swap_script, 0);
  }
  call(rt::studio_insert_script);
  if (dg_word(ds::swap_script) == 0) return set_mode(0);
  // The old screenplay takes over the drag only now, after the insertion has read the drag words
  // and ended the first drag.
  dg_set_word(ds::drag_script, dg_word(ds::swap_script));
  dg_set_word(ds::drag_aux, dg_word(ds::swap_episode));
  studio_drag();
  set_mode(2);
}

void ui_draw_shopping_lists() {
  native_prologue_a("ui_draw_shopping_lists", 174);
  const uint16_t lists = ds::shopping_list.at(me());
  // Draws list i's row, 12 pixels high, with sprite 20 when all its items are bought and 19
  // otherwise. The number shown counts from 1.
  const auto mark = [&](int i, uint16_t tpl) {
    const uint16_t at = uint16_t(lists + 15 * i);
    const bool bought = uint16_t(call(rt::script_items_bought, dg_word(at), dg_word(uint16_t(at + 2)))) != 0;
    const uint32_t sprite = room_sprite(3, bought ? 20 : 19);
    call(rt::draw_sprite, off_of(sprite), seg_of(sprite), 53, 12 * i + 6);
    const uint16_t number[] = {uint16_t(i + 1)};
    const uint32_t text = str_format_words(far_make(DGROUP_SEG, tpl), number, 1);
    call(rt::text_draw_free, 55, 12 * i, off_of(text), seg_of(text));
  };
  for (int i = 0; i < dg_s16(ds::shopping_list_count.at(me())); ++i) {
    loop_charge(73);
    mark(i, ds::shop_list_number_tpl.off);
  }
  const uint32_t screen = dg_far(ds::screen_bitmap);
  call(rt::ui_frame_px, 60, 3, 306, 62, off_of(screen), seg_of(screen), 1);
  const int sel = dg_s16(ds::shopping_list_selected);
  // The selected row is drawn a second time with its own template, after the loop so that it lies
  // on top of the plain one.
  mark(sel, ds::shop_list_selected_tpl.off);
  const uint16_t at = uint16_t(lists + 15 * sel);
  const uint16_t script = dg_word(at), episode = dg_word(uint16_t(at + 2));
  const uint32_t rec = rec_screenplay(script);
  const uint16_t target = far_word(rec, kScriptTarget);
  uint32_t text;
  // Bit 0 of the flags marks an episode of a series. Otherwise the target is a film and the
  // screenplay's own title is shown with it.
  if (far_byte(rec, kScriptFlags) & 1) {
    const uint32_t title = call(rt::series_title, target), name = call(rt::series_episode_title, target, episode),
                   about = call(rt::series_episode_description, target, episode);
    // Each far pointer takes two words, offset first, so three texts and the episode number make
    // seven. The order has to match the placeholders of text 374.
    const uint16_t words[] = {off_of(title), seg_of(title), episode,       off_of(name),
                              seg_of(name),  off_of(about), seg_of(about)};
    text = str_format_words(dg_far(ds::game_texts.at(374)), words, 7);
  } else {
    const uint32_t film = call(rt::movie_title, target), title = call(rt::script_title, script);
    const uint16_t words[] = {off_of(film), seg_of(film), off_of(title), seg_of(title), episode};
    text = str_format_words(dg_far(ds::game_texts.at(373)), words, 5);
  }
  call(rt::text_draw_wrap_free, 70, 3, off_of(text), seg_of(text), 29, 1);
}
