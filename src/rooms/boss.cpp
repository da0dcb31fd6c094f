// The boss's office (room 3): the day-start speech, one box per click, and the dialog of quitting,
// credit and paying back; and the small speech boxes of the boss, Vizar, the gossip and the porter
// that other rooms open.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rules/money_options.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Hotspot ids of the dialog: the box with the player's answer, and the two arrows that step
// through the answers.
constexpr int16_t kAnswerBox = 73, kUp = 36, kDown = 37;
// The first two are values of room_mode, the last two of boss_talk. In boss_talk 0 is the opening
// text and 1 to 5 are questions; the closing states are negative so that the tests d > 0 and d >=
// 1 leave them out.
constexpr int16_t kSpeaks = 1, kDialog = 2, kReplyShown = -1, kOver = -2;
constexpr uint16_t kLedgerCredit = 13, kLedgerRepay = 16, kWrap = 1, kRoomVizarSpeech = uint16_t(-6);

uint16_t me() { return dg_word(ds::current_player); }
uint32_t rec() { return dg_far(ds::current_player_record); }
int16_t image() { return int16_t(far_word(rec(), REC_FIELD(ds::player_rec, image))); }
int32_t cash() { return int32_t(far_far(rec(), REC_FIELD(ds::player_rec, cash))); }
void set_cash(int32_t v) { far_set_far(rec(), REC_FIELD(ds::player_rec, cash), uint32_t(v)); }
int32_t credit() { return dg_s32(ds::boss_credit); }
int16_t talk() { return dg_s16(ds::boss_talk); }
void set_talk(int16_t state, int16_t answer) {
  dg_set_word(ds::boss_talk, uint16_t(state));
  dg_set_word(ds::boss_answer, uint16_t(answer));
}

// Game text n formatted with the manager's name; a new heap block.
uint32_t with_name(uint16_t n) {
  const uint32_t name = far_far(rec());
  const uint16_t words[] = {off_of(name), seg_of(name)};
  return str_format_words(scr::game_text(n), words, 2);
}
// The address of the parameter itself serves as the one-word argument list.
uint32_t with_number(uint16_t n, uint16_t v) { return str_format_words(scr::game_text(n), &v, 1); }
// The speech boxes free the text they are given, so a fixed game text has to go to them as a heap
// copy.
uint32_t copy_of(uint16_t n) { return call(rt::text_dup, n); }
// The category's name is text 339 plus rudar_state, put into text 164; state 2 gives text 341.
uint32_t category_text() {
  const uint32_t name = scr::game_text(uint16_t(339 + dg_word(ds::rudar_state)));
  const uint16_t words[] = {off_of(name), seg_of(name)};
  return str_format_words(scr::game_text(164), words, 2);
}
// Stands for a piece that is left out. set() compares the address and not the characters, so the
// loops that free the pieces pass over this static text.
uint32_t empty() { return far_make(DGROUP_SEG, ds::text_empty); }
bool set(uint32_t piece) { return piece != empty(); }
// Room for three far pointers, offset word before segment word, so n may be 3 at most. The pieces
// stay the caller's to free; the joined text is a block of its own.
uint32_t join(uint16_t tpl, const uint32_t* pieces, int n) {
  uint16_t words[6];
  for (int k = 0; k < n; ++k) words[2 * k] = off_of(pieces[k]), words[2 * k + 1] = seg_of(pieces[k]);
  return str_format_words(far_make(DGROUP_SEG, tpl), words, uint16_t(2 * n));
}

// The box takes over the text and frees it. Mode 1 closes the box before the text is looked at,
// which is why 0 will do there.
uint16_t say(uint16_t mode, uint32_t text = 0) { return uint16_t(call(rt::boss_say, mode, off_of(text), seg_of(text))); }
uint16_t present() { return uint16_t(call(rt::present_frame)); }

// The room music stops before a firing: with the fix for the room and its owner, else with what
// the game's call left in DI and SI.
void stop_music() {
  if (fix_on(FIX_BOSS_MUSIC))
    call(rt::rtl_snd_room_music_stop, dg_word(ds::current_room), dg_word(ds::room_owner));
  else
    call(rt::rtl_snd_room_music_stop, R.DI, R.SI);
}

uint16_t leave() {
  dg_set_word(ds::room_mode, 0);
  return uint16_t(call(rt::room_escape));
}

// Day 1: one box, then out.
uint16_t first_day_speech() {
  // Each click moves one state on. When rudar_daily_update returns nonzero there is no category to
  // announce, and the same click that ended the first box falls through to the exit.
  switch (dg_word(ds::boss_speech_state)) {
    case 0:
      dg_set_word(ds::boss_speech_state, 1);
      return say(0, copy_of(72));
    case 1:
      dg_set_word(ds::boss_speech_state, 2);
      if (uint16_t(call(rt::rudar_daily_update)) == 0) {
        say(2, category_text());
        return present();
      }
      [[fallthrough]];
    default: {
      say(1);
      dg_set_word(ds::boss_speech_state, 0);
      const uint16_t ax = leave();
      dg_set_word(ds::boss_entry_mode, kDialog);
      return ax;
    }
  }
}

// Boxes in the order greeting, remarks, outlook, closing words, exit; boss_speech_state holds the
// box due at the next click. A station marked in fire_station skips the remarks: state 1 falls
// into state 2, which sets 3.
uint16_t speech() {
  if (dg_s16(ds::game_day) == 1) return first_day_speech();
  const int16_t i = image();
  const uint16_t L = me();
  switch (dg_word(ds::boss_speech_state)) {
    case 0: {
      // Image below 5 gets text 154 and marks the station for firing, 5 to 14 gets 155, 15 to 74
      // gets 156 and from 75 on 157. The firing itself waits for the last click of the speech.
      uint16_t n = i < 15 ? 155 : i > 74 ? 157 : 156;
      if (i < 5) dg_set_word(ds::fire_station, L), n = 154;
      const uint16_t ax = say(0, with_name(n));
      dg_set_word(ds::boss_speech_state, 1);
      dg_set_word(ds::boss_remark_made, 0);
      return ax;
    }
    case 1:
      if (dg_word(ds::fire_station) != L) {
        uint32_t p[3] = {empty(), empty(), empty()};
        const auto remark = [] { dg_set_word(ds::boss_remark_made, 1); };
        const auto made = [] { return dg_word(ds::boss_remark_made) != 0; };
        // Piece 0 is about programmes, piece 1 about ads, piece 2 about the winner. The flag
        // records that there was something to remark on; only without it does piece 0 get the
        // general text 161 (image up to 19) or 162, so no block already there is overwritten.
        if (const uint16_t n = dg_word(ds::boss_empty_programmes)) p[0] = with_number(158, n), remark();
        if (const uint16_t n = dg_word(ds::boss_empty_ads)) p[1] = with_number(159, n), remark();
        const uint16_t winner = dg_word(ds::rudar_winner);
        if (winner != 0 && winner != L) p[2] = copy_of(160), remark();
        if (i <= 19 && !made()) p[0] = copy_of(161), remark();
        if (!made()) p[0] = copy_of(162);
        // Piece 2 is still unset here, since the line for another winner excludes L. With image
        // 30, nothing empty and L the winner, the box joins 162 and 163.
        if (winner == L) p[2] = copy_of(163);
        say(2, join(ds::boss_pieces_tpl, p, 3));
        // The box frees only the joined text, so the pieces are freed here, after join has copied
        // them.
        for (uint32_t piece : p) {
          loop_charge(21);
          if (set(piece)) call(rt::mem_free, off_of(piece), seg_of(piece));
        }
        dg_set_word(ds::boss_speech_state, 2);
        return present();
      }
      [[fallthrough]];
    case 2: {
      uint32_t p[2] = {empty(), with_name(i <= 19 ? 165 : i <= 59 ? 166 : 167)};
      // The update stands left of the && so that it runs for a station marked for firing too; only
      // its category text is withheld.
      if (uint16_t(call(rt::rudar_daily_update)) == 0 && dg_word(ds::fire_station) != L) p[0] = category_text();
      say(2, join(ds::boss_pair_tpl, p, 2));
      const uint16_t ax = present();
      for (uint32_t piece : p)
        if (set(piece)) call(rt::mem_free, off_of(piece), seg_of(piece));
      dg_set_word(ds::boss_speech_state, 3);
      return ax;
    }
    case 3:
      say(2, with_name(i <= 19 ? 168 : i <= 74 ? 169 : 170));
      dg_set_word(ds::boss_speech_state, 4);
      return present();
    default: {
      say(1);
      dg_set_word(ds::room_mode, 0);
      uint16_t ax;
      // fire_station may name another seat than the one listening. Then this player still has to
      // be taken out of the room, so leave() follows the sequence; for a player fired himself the
      // sequence is the end.
      if (const uint16_t fired = dg_word(ds::fire_station)) {
        stop_music();
        ax = uint16_t(call(rt::player_fired_sequence));
        if (fired != L) ax = leave();
      } else {
        ax = leave();
      }
      dg_set_word(ds::boss_speech_state, 0);
      dg_set_word(ds::boss_entry_mode, kDialog);
      return ax;
    }
  }
}

// A loan raises debt and cash by the same sum. The ledger takes the amount as low and high word:
// 200000 goes in as 0x0D40 and 3.
void grant(int32_t x) {
  dg_set_dword(ds::boss_credit, uint32_t(credit() + x));
  set_cash(cash() + x);
  call(rt::ledger_add, kLedgerCredit, uint16_t(x), uint16_t(uint32_t(x) >> 16));
  call(rt::ui_draw_money);
}

// Paying back answer a: the amount as far as the cash reaches, in whole 50000s; the reply.
uint16_t pay_back(int16_t a) {
  // Answer 3 offers the whole credit. Answer 2 with 170000 in cash becomes 170000 and is rounded
  // down to 150000, reply 61; with 40000 it comes to 0, reply 60.
  int32_t amount = a == 1 ? 100000 : a == 2 ? 200000 : credit();
  if (cash() <= amount) amount = cash();
  if (fix_on(FIX_CREDIT_REPAY)) {
    // With FIX_CREDIT_REPAY on, no more than the debt is taken, and a cash balance below zero
    // counts as nothing to pay.
    if (credit() < amount) amount = credit();
    if (amount < 0) amount = 0;
  }
  amount = amount / 50000 * 50000;
  set_cash(cash() - amount);
  call(rt::ledger_add, kLedgerRepay, uint16_t(amount), uint16_t(uint32_t(amount) >> 16));
  dg_set_dword(ds::boss_credit, uint32_t(credit() - amount));
  // answer() hands this reply straight on, so the closing state has to be set here and not by
  // final_reply.
  dg_set_word(ds::boss_talk, uint16_t(kReplyShown));
  call(rt::ui_draw_money);
  return amount != 0 ? 61 : 60;
}

// The answer said in dialog state d: the next state and answer, the money moved; the boss's reply.
uint16_t answer(int16_t d, int16_t a) {
  // Returns the number of the reply text, 0 for an answer the state does not know. Image, winner
  // and credit are read before any branch moves money.
  const int16_t i = image();
  const bool winner = dg_word(ds::rudar_winner) == me();
  const int32_t c = credit();
  // A question follows (its first answer shown), or the boss's reply is the last word.
  const auto to = [](int16_t state, uint16_t reply) {
    set_talk(state, 1);
    return reply;
  };
  const auto final_reply = [](uint16_t reply) {
    dg_set_word(ds::boss_talk, uint16_t(kReplyShown));
    return reply;
  };
  const auto granted = [final_reply](int32_t x, uint16_t reply) {
    grant(x);
    return final_reply(reply);
  };
  const auto quits = [final_reply](uint16_t reply) {
    // Only a flag: the reply is shown first, and dialog() carries out the quitting at the click
    // that closes it.
    dg_set_word(ds::boss_quit_flag, 1);
    return final_reply(reply);
  };
  switch (d) {
    case 0:
      // The last text is given again, so the boss's words stay while the first answers appear.
      return to(1, dg_word(ds::boss_last_text));
    case 1:
      // A station with image above 74 or today's winner is asked once more in state 2; the others
      // are let go at once.
      if (a == 1) return i > 74 || winner ? to(2, 179) : quits(178);
      if (a == 2) {
        if (i < 10) return final_reply(184);
        // Image 10 to 49: 200000 at once without a debt; with one, haggling in state 3, unless the
        // debt is above credit_haggle_max() or the day is not past 1.
        if (i < 50) {
          if (c == 0) return granted(200000, 185);
          if (c > int32_t(credit_haggle_max()) || dg_s16(ds::game_day) <= 1) return final_reply(193);
          return to(3, 186);
        }
        // From image 50 the first loan is 400000. A debt of exactly 400000 may still be haggled
        // over, and answer 2 in state 4 then brings it to 600000.
        if (c == 0) return granted(400000, 194);
        if (c >= 400001) return final_reply(193);
        return to(4, 195);
      }
      if (a == 3) return c != 0 ? to(5, 50) : to(1, 44);
      return 0;
    case 2:
      if (a == 1) return quits(182);
      if (a == 2) return final_reply(183);
      return 0;
    case 3:
      // The bold demand succeeds only for the winner. The second answer gets half that sum without
      // a condition, the third ends the talk without money.
      if (a == 1) return winner ? granted(200000, 190) : final_reply(191);
      if (a == 2) return granted(100000, 192);
      if (a == 3) return final_reply(191);
      return 0;
    case 4:
      if (a == 1) return winner ? granted(400000, 199) : final_reply(200);
      if (a == 2) return granted(200000, 201);
      if (a == 3) return final_reply(202);
      return 0;
    case 5:
      return a >= 1 && a <= 3 ? pay_back(a) : 0;
  }
  return 0;
}

uint16_t dialog() {
  int16_t d = talk();
  const int16_t h = dg_s16(ds::hotspot_id);
  uint16_t ax = R.AX;
  // Once the last reply stands, a click anywhere closes the box, and the kOver test below ends the
  // visit in the same click.
  if (d == kReplyShown) {
    ax = uint16_t(call(rt::boss_dialog_draw, 1, 0));
    dg_set_word(ds::boss_talk, uint16_t(kOver));
  } else if ((h == kDown || h == kUp) && d >= 1) {
    const int16_t count = dg_s16(ds::boss_answer_counts.at(d));
    // The choice wraps at both ends: with three answers, down from 3 gives 1 and up from 1 gives
    // 3. The text 0xFFFF keeps the boss's words as they are.
    int16_t a = int16_t(dg_s16(ds::boss_answer) + (h == kDown ? 1 : -1));
    if (a > count) a = 1;
    if (a < 1) a = count;
    dg_set_word(ds::boss_answer, uint16_t(a));
    call(rt::boss_dialog_draw, 2, 0xFFFF);
    ax = present();
  } else if (h == kAnswerBox) {
    // answer() must come before the drawing, which reads the new state and answer from boss_talk
    // and boss_answer.
    const uint16_t r = answer(d, dg_s16(ds::boss_answer));
    call(rt::boss_dialog_draw, 2, r);
    ax = present();
  }
  if (talk() != kOver) return ax;
  // Quitting goes the way of a firing: the player's own station is entered in fire_station and the
  // sequence replaces leave().
  if (dg_word(ds::boss_quit_flag)) {
    dg_set_word(ds::boss_quit_flag, 0);
    dg_set_word(ds::fire_station, me());
    stop_music();
    dg_set_word(ds::room_mode, 0);
    return uint16_t(call(rt::player_fired_sequence));
  }
  return leave();
}

// A text of the speech boxes drawn wrapped from (x, y) and freed.
uint16_t wrap_free(uint16_t x, uint16_t y, uint32_t text, uint16_t cells) {
  return uint16_t(call(rt::text_draw_wrap_free, x, y, off_of(text), seg_of(text), cells, kWrap));
}

}  // namespace

uint16_t room_boss_click() {
  native_prologue_a("room_boss_click", 830);
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode == kSpeaks) return speech();
  if (mode == kDialog) return dialog();
  return R.AX;
}

// Mode 1 closes the boxes and draws no text; the others draw the boss's words above and the chosen
// answer below. Text 0xFFFF means the one shown last.
uint16_t boss_dialog_draw(uint16_t mode, uint16_t text) {
  native_prologue_a("boss_dialog_draw", 203);
  if (text == 0xFFFF) text = dg_word(ds::boss_last_text);
  if (mode == 0) dg_set_word(ds::boss_answers_closed, 0);
  scr::box(mode, 19, 1, 38, 8, 1);
  uint16_t ax = R.AX;
  const int16_t d = talk();
  if (dg_word(ds::boss_answers_closed) == 0) {
    // A final reply has no answers, so the lower box is closed with it. The flag keeps later calls
    // off that box until mode 0 opens the dialog anew.
    const uint16_t n = d == kReplyShown ? 1 : mode;
    scr::box(n, 19, 9, 38, 13, 2);
    ax = R.AX;
    if (n == 1) dg_set_word(ds::boss_answers_closed, 1);
  }
  if (mode == 1) return ax;
  if (d > 0) {
    for (int k = 6; k <= 7; ++k) {
      const uint32_t arrow = room_sprite(1, k);
      ax = uint16_t(call(rt::draw_sprite, off_of(arrow), seg_of(arrow), 156, k == 6 ? 76 : 92));
    }
  }
  // The opening ignores the text passed in and chooses by image: below 10 text 172, up to 74 text
  // 173, above that 174. It is remembered because state 0 of answer() repeats it.
  if (d == 0) {
    const uint32_t t = scr::game_text(171);
    call(rt::text_draw_wrap, 176, 76, off_of(t), seg_of(t), 15, kWrap);
    const int16_t i = image();
    const uint16_t r = i < 10 ? 172 : i > 74 ? 174 : 173;
    ax = wrap_free(156, 12, with_name(r), 18);
    dg_set_word(ds::boss_last_text, r);
    return ax;
  }
  if (d > 0) {
    const int16_t a = dg_s16(ds::boss_answer);
    for (int k = 0; k < ds::boss_answer_table.count; ++k) {
      loop_charge(23);
      // A row is three words: state, answer, text number. A state of 0 ends the table early. The
      // text found belongs to the game, so it is drawn by the call that does not free it.
      const uint16_t row = ds::boss_answer_table.at(k);
      const int16_t state = dg_s16(row);
      if (state == 0) break;
      if (state != d || dg_s16(uint16_t(row + 2)) != a) continue;
      const uint32_t t = scr::game_text(dg_word(uint16_t(row + 4)));
      call(rt::text_draw_wrap, 176, 76, off_of(t), seg_of(t), 15, kWrap);
      break;
    }
  }
  wrap_free(156, 12, with_name(text), 18);
  dg_set_word(ds::boss_last_text, text);
  return text;
}

// Takes over the text in every mode but 1. Showing the frame is left to the caller.
uint16_t boss_say(uint16_t mode, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("boss_say", 31);
  scr::box(mode, 19, 1, 38, 13, 2, 19);
  if (mode == 1) return R.AX;
  return wrap_free(156, 12, far_make(t_seg, t_off), 18);
}

// The text is drawn, and thereby freed, only in mode 0. Each mode but 1 then goes on into the
// speech room.
uint16_t vizar_say(uint16_t mode, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("vizar_say", 37);
  scr::box(mode, 21, 2, 38, 13, 1, 21);
  if (mode == 1) return R.AX;
  if (mode == 0) wrap_free(176, 16, far_make(t_seg, t_off), 15);
  present();
  return uint16_t(call(rt::room_enter, kRoomVizarSpeech));
}

uint16_t vizar_greeting(uint16_t mode) {
  native_prologue_a("vizar_greeting", 90);
  scr::box(mode, 21, 2, 38, 13, 1, 21);
  if (mode == 1) return R.AX;
  const uint32_t r = rec();
  // Out of play gives 261 whatever the points; otherwise 0 points give 23, more than 29 give 25
  // and the rest 24.
  uint16_t last = 24;
  if (far_byte(r, REC_FIELD(ds::player_rec, out_of_play)) != 0) {
    last = 261;
  } else {
    const int16_t points = int16_t(far_word(r, REC_FIELD(ds::player_rec, vizar_points)));
    if (points == 0) last = 23;
    else if (points > 29) last = 25;
  }
  // The pieces belong to the game and the player's record and are not freed; only the joined block
  // is, by the drawing.
  const uint32_t pieces[3] = {scr::game_text(22), far_far(r), scr::game_text(last)};
  wrap_free(176, 16, join(ds::vizar_greeting_tpl, pieces, 3), 15);
  return present();
}

uint16_t gossip_say(uint16_t mode, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("gossip_say", 33);
  scr::box(mode, 26, 2, 38, 12, 1, 26);
  if (mode == 1) return R.AX;
  wrap_free(212, 20, far_make(t_seg, t_off), 11);
  return present();
}

void porter_say(uint16_t mode) {
  native_prologue_a("porter_say", 37);
  scr::box(mode, 2, 2, 18, 7, 1, 0);
  if (mode == 1) return;
  wrap_free(20, 20, copy_of(82), 13);
}
