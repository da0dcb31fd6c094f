// The boss's room: every row of the dialog table (credit, haggling, paying back with and without
// the repay fix, quitting), the arrows, the end of the dialog, the day-start speech (day 1, the
// pieces, a firing) and the dialog's drawing; the speech boxes' cells and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Calls to these routines are recorded under the quoted names, and the tests use the same strings
// in r.act, r.find and calls(). A name spelled differently here would make those lookups miss.
constexpr rec::Routine kBossNeighbours[] = {
    {"boss_say", rt::boss_say.seg, rt::boss_say.off},          {"boss_dialog_draw", rt::boss_dialog_draw.seg, rt::boss_dialog_draw.off},
    {"rudar_daily_update", rt::rudar_daily_update.seg, rt::rudar_daily_update.off}, {"player_fired_sequence", rt::player_fired_sequence.seg, rt::player_fired_sequence.off},
    {"rtl_snd_room_music_stop", rt::rtl_snd_room_music_stop.seg, rt::rtl_snd_room_music_stop.off}, {"ledger_add", rt::ledger_add.seg, rt::ledger_add.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},
};
// The speech boxes' own callees.
constexpr rec::Routine kBoxNeighbours[] = {
    {"ui_box", rt::ui_box.seg, rt::ui_box.off},
    {"text_draw_wrap", rt::text_draw_wrap.seg, rt::text_draw_wrap.off},
    {"text_draw_wrap_free", rt::text_draw_wrap_free.seg, rt::text_draw_wrap_free.off},
};

// The pointer is read afresh at each call, so cash() follows whatever record current_player_record
// points at. SetUp has to set that pointer before any of these helpers is used.
uint32_t rec_at() { return dg_far(ds::current_player_record); }
int32_t cash() { return far_s32(rec_at(), offsetof(ds::player_rec, cash)); }
int32_t credit() { return dg_s32(ds::boss_credit); }

// Fixture for the boss's room. SetUp lays out one player, the dialog's texts and a neutral game
// state, then replaces the speech box with a recorder. A test sets the state words, calls click()
// and compares the recorded calls, the texts in said, and the money.
struct Boss : RoomClicks {
  std::vector<std::string> said;  // boss_say's texts, "-" for a close
  uint16_t rudar_day = 1;
  uint64_t saved_fixes = 0;
  void SetUp() override {
    RoomClicks::SetUp();
    also(kBossNeighbours);
    // Tests start with no fixes switched on, so a row that leaves fixes at 0 checks the plain
    // behaviour. The old mask is kept for TearDown, because fix_mask is global and would otherwise
    // leak into other tests.
    saved_fixes = fix_mask, fix_mask = 0;
    // Each text holds its own number, so an expected string shows which text was picked. The #s
    // shows whether a name was put in: text 156 becomes "t156.Ann" when filled, while text 72 is
    // still "t72.#s" when shown as it is.
    for (int n : {22, 23, 24, 25, 44, 50, 60, 61, 72, 154, 155, 156, 157, 160, 161, 162, 163, 165, 166, 167, 168, 169,
                  170, 171, 172, 173, 174, 178, 179, 182, 183, 184, 185, 186, 190, 191, 192, 193, 194, 195, 199, 200,
                  201, 202, 261, 340, 341, 342, 343, 82, 175, 176, 177, 180, 181, 187, 188, 189, 196, 197, 198,
                  52, 56, 58}) {
      dg_set_far(ds::game_texts.at(n), heap_text(("t" + std::to_string(n) + ".#s").c_str()));
    }
    // Texts 158 and 159 take a number instead of a string: three empty programmes turn the first
    // into "t158.3".
    dg_set_far(ds::game_texts.at(158), heap_text("t158.#d"));
    dg_set_far(ds::game_texts.at(159), heap_text("t159.#d"));
    dg_set_far(ds::game_texts.at(164), heap_text("t164.#s"));
    // Player 1's record serves as the current one. Its first field is a far pointer to the name,
    // which is why "Ann" is stored at the very address the record pointer holds.
    const uint32_t rec = far_make(DGROUP_SEG, ds::player_record.at(1));
    dg_set_dword(ds::current_player_record, rec);
    dg_set_far(ds::player_record.at(1), heap_text("Ann"));
    r.act["boss_say"] = [this](const rec::Call& c) {
      if (c.w[0] == 1) return said.push_back("-"), 0u;
      said.push_back(far_text(c.w[1], c.w[2]));
      mem_free(c.w[1], c.w[2]);
      return 0u;
    };
    // The member is read when the call happens, so a test can change rudar_day after SetUp and
    // still steer the next click.
    r.act["rudar_daily_update"] = [this](const rec::Call&) { return uint32_t(rudar_day); };
    // The room belongs to the current player, and day 5 keeps clear of the special cases of day 1.
    // Tests that need another day or owner overwrite these words themselves.
    dg_set_word(ds::current_room, 3), dg_set_word(ds::room_owner, 1), dg_set_word(ds::current_player, 1), dg_set_word(ds::game_day, 5);
    dg_set_word(ds::rudar_state, 2);
    dg_set_word(ds::fire_station, 0), dg_set_word(ds::rudar_winner, 0), dg_set_word(ds::boss_empty_programmes, 0),
        dg_set_word(ds::boss_empty_ads, 0), dg_set_word(ds::boss_quit_flag, 0), dg_set_word(ds::boss_speech_state, 0);
    set_money(50, 300000, 0);
  }
  void TearDown() override {
    fix_mask = saved_fixes;
    RoomClicks::TearDown();
  }
  // Image and cash live in the player's record, but the boss's credit is a single global. Cash is
  // written as a full 32-bit value, so negative amounts such as -230000 survive.
  static void set_money(int image, int32_t cash, int32_t credit) {
    far_set_word(rec_at(), offsetof(ds::player_rec, image), uint16_t(image));
    far_set_far(rec_at(), offsetof(ds::player_rec, cash), uint32_t(cash));
    dg_set_dword(ds::boss_credit, uint32_t(credit));
  }
  // Runs one click and returns how far the clock T moved. The recorded calls and texts are cleared
  // first, so checks made afterwards see this click alone; a test spanning several clicks has to
  // gather them itself.
  uint64_t click(int mode, int hot = 0) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot));
    r.calls.clear(), said.clear();
    const uint64_t t0 = T;
    room_boss_click();
    return T - t0;
  }
  // Read as signed, because the dialog uses -1 for "last reply given" and -2 for "ended".
  int16_t talk() const { return dg_s16(ds::boss_talk); }
};

// One step of the dialog: the situation before the click, then what must hold after it. reply is
// the text number handed to boss_dialog_draw, and winner is nonzero when player 1 won the Rudar.
struct Row {
  int state, answer, image;
  int32_t credit, cash;
  int day, winner;
  uint64_t fixes;
  int new_state, new_answer, reply;
  int32_t new_credit, new_cash;
};

// Repayment rows are the subtle ones. Answer 1 offers 50000, answer 2 offers 200000, and answer 3
// pays as many whole 50000s as fit: owing 130000 with plenty of cash, it pays 100000 and leaves
// 30000. With cash at -230000 and no fix, the division gives -4 steps, so credit grows by 200000
// and cash rises to -30000. With FIX_CREDIT_REPAY nothing moves in that case, and answer 2 stops
// at the amount owed.
TEST_F(Boss, EveryAnswerOfTheDialogTable) {
  const int32_t C = 300000;  // cash when it does not matter
  const Row rows[] = {
      // state 0: the greeting goes on to the main answers, the boss's text stays
      {0, 1, 50, 0, C, 5, 0, 0, 1, 1, 173, 0, C},
      // quitting: asked again when well regarded or the Rudar's winner
      {1, 1, 80, 0, C, 5, 0, 0, 2, 1, 179, 0, C},
      {1, 1, 74, 0, C, 5, 1, 0, 2, 1, 179, 0, C},
      {1, 1, 74, 0, C, 5, 0, 0, -1, 1, 178, 0, C},
      // credit by image and credit
      {1, 2, 9, 0, C, 5, 0, 0, -1, 2, 184, 0, C},
      {1, 2, 10, 0, C, 5, 0, 0, -1, 2, 185, 200000, C + 200000},
      {1, 2, 49, 150000, C, 3, 0, 0, 3, 1, 186, 150000, C},
      {1, 2, 30, 250000, C, 3, 0, 0, -1, 2, 193, 250000, C},  // above credit_haggle_max (200000)
      {1, 2, 30, 400000, C, 3, 0, 0, -1, 2, 193, 400000, C},
      {1, 2, 30, 100000, C, 1, 0, 0, -1, 2, 193, 100000, C},  // day 1
      {1, 2, 50, 0, C, 5, 0, 0, -1, 2, 194, 400000, C + 400000},
      {1, 2, 60, 400000, C, 5, 0, 0, 4, 1, 195, 400000, C},
      {1, 2, 60, 400001, C, 5, 0, 0, -1, 2, 193, 400001, C},
      {1, 3, 50, 100000, C, 5, 0, 0, 5, 1, 50, 100000, C},
      {1, 3, 50, 0, C, 5, 0, 0, 1, 1, 44, 0, C},
      {1, 4, 50, 0, C, 5, 0, 0, 1, 4, 0, 0, C},  // no such answer
      {2, 1, 80, 0, C, 5, 0, 0, -1, 1, 182, 0, C},
      {2, 2, 80, 0, C, 5, 0, 0, -1, 2, 183, 0, C},
      {3, 1, 30, 50000, C, 5, 1, 0, -1, 1, 190, 250000, C + 200000},
      {3, 1, 30, 50000, C, 5, 0, 0, -1, 1, 191, 50000, C},
      {3, 2, 30, 50000, C, 5, 0, 0, -1, 2, 192, 150000, C + 100000},
      {3, 3, 30, 50000, C, 5, 1, 0, -1, 3, 191, 50000, C},
      {4, 1, 60, 50000, C, 5, 1, 0, -1, 1, 199, 450000, C + 400000},
      {4, 1, 60, 50000, C, 5, 0, 0, -1, 1, 200, 50000, C},
      {4, 2, 60, 50000, C, 5, 0, 0, -1, 2, 201, 250000, C + 200000},
      {4, 3, 60, 50000, C, 5, 0, 0, -1, 3, 202, 50000, C},
      // paying back: as far as the cash reaches, in whole 50000s
      {5, 1, 50, 300000, 80000, 5, 0, 0, -1, 1, 61, 250000, 30000},
      {5, 1, 50, 300000, 30000, 5, 0, 0, -1, 1, 60, 300000, 30000},
      {5, 2, 50, 300000, 500000, 5, 0, 0, -1, 2, 61, 100000, 300000},
      {5, 3, 50, 130000, 500000, 5, 0, 0, -1, 3, 61, 30000, 400000},
      {5, 3, 50, 300000, -230000, 5, 0, FIX_CREDIT_REPAY, -1, 3, 60, 300000, -230000},
      {5, 3, 50, 300000, -230000, 5, 0, 0, -1, 3, 61, 500000, -30000},  // the boss lends the debt
      {5, 2, 50, 100000, 500000, 5, 0, FIX_CREDIT_REPAY, -1, 2, 61, 0, 400000},
      {5, 2, 50, 100000, 500000, 5, 0, 0, -1, 2, 61, -100000, 300000},  // more than owed
  };
  // All rows run on the same memory, so every input a row depends on is written again here. The
  // where string names the failing row.
  for (const Row& c : rows) {
    const std::string where = std::to_string(c.state) + "/" + std::to_string(c.answer) + " image " +
                              std::to_string(c.image) + " credit " + std::to_string(c.credit) + " cash " +
                              std::to_string(c.cash) + " fixes " + std::to_string(c.fixes);
    fix_mask = c.fixes;
    set_money(c.image, c.cash, c.credit);
    dg_set_word(ds::game_day, uint16_t(c.day)), dg_set_word(ds::rudar_winner, uint16_t(c.winner ? 1 : 0));
    // 173 is preset as the last text because the state 0 row expects the boss's current text to be
    // passed on unchanged.
    dg_set_word(ds::boss_talk, uint16_t(c.state)), dg_set_word(ds::boss_answer, uint16_t(c.answer)), dg_set_word(ds::boss_last_text, 173);
    dg_set_word(ds::boss_quit_flag, 0);
    // The clock cost must be the same 830 on every path, whichever answer is chosen and whether or
    // not money moves.
    EXPECT_EQ(click(2, 73), 830u) << where;
    EXPECT_EQ(talk(), c.new_state) << where;
    EXPECT_EQ(dg_s16(ds::boss_answer), c.new_answer) << where;
    EXPECT_EQ(credit(), c.new_credit) << where;
    EXPECT_EQ(cash(), c.new_cash) << where;
    const rec::Call* d = r.find("boss_dialog_draw");
    ASSERT_TRUE(d) << where;
    EXPECT_EQ(d->w[0], 2) << where;
    EXPECT_EQ(d->w[1], c.reply) << where;
    // 178 and 182 are the two replies that accept the resignation. 179 merely asks again, so it
    // must leave the flag at 0.
    EXPECT_EQ(dg_word(ds::boss_quit_flag), c.reply == 178 || c.reply == 182 ? 1 : 0) << where;
    // Money moves are booked: a grant as credit (13), a payment as repay (16), each with the money line.
    const rec::Call* l = r.find("ledger_add");
    // A repayment is booked even when nothing could be paid: with 30000 in cash the entry is made
    // with an amount of 0. Without the fix the amount can also be negative, as in the debt row,
    // where it is -200000.
    if (c.state == 5 && c.answer <= 3) {
      ASSERT_TRUE(l) << where;
      EXPECT_EQ(l->w[0], 16) << where;
      // The 32-bit amount arrives as two words, low word first: 200000 is 0x30D40, passed as
      // 0x0D40 and 3.
      EXPECT_EQ(int32_t(l->w[1] | l->w[2] << 16), c.credit - c.new_credit) << where;
    } else if (c.new_credit != c.credit) {
      ASSERT_TRUE(l) << where;
      EXPECT_EQ(l->w[0], 13) << where;
      EXPECT_EQ(int32_t(l->w[1] | l->w[2] << 16), c.new_credit - c.credit) << where;
    } else {
      EXPECT_FALSE(l) << where;
    }
    // The money line must be redrawn exactly when an entry is booked, so a refused request leaves
    // it alone.
    EXPECT_EQ(r.find("ui_draw_money") != nullptr, l != nullptr) << where;
  }
}

TEST_F(Boss, ArrowsStepThroughTheAnswersAndWrap) {
  // Hotspot 36 steps back and 37 steps forward, wrapping at the number of answers the state has.
  // State 1 has three, so back from 1 gives 3; state 2 has two, so forward from 2 gives 1. State 0
  // ignores the arrows.
  const struct {
    int state, answer, hot, shown;
  } cases[] = {{1, 1, 36, 3}, {1, 3, 37, 1}, {1, 2, 37, 3}, {2, 2, 37, 1}, {2, 1, 36, 2}, {0, 1, 37, 1}};
  for (const auto& c : cases) {
    dg_set_word(ds::boss_talk, uint16_t(c.state)), dg_set_word(ds::boss_answer, uint16_t(c.answer));
    click(2, c.hot);
    EXPECT_EQ(dg_word(ds::boss_answer), c.shown) << c.state << "/" << c.answer;
    if (c.state >= 1) {
      EXPECT_EQ(calls(), (std::vector<std::string>{"boss_dialog_draw", "present_frame"}));
      // 0xFFFF stands in place of a text number, since moving between answers brings no new reply
      // from the boss.
      EXPECT_EQ(r.find("boss_dialog_draw")->w[1], 0xFFFF);
    } else {
      EXPECT_TRUE(calls().empty());
    }
  }
}

// State -1 means the last reply is on screen. The next click closes the dialog and then either
// leaves the room or, if quitting was accepted, stops the music and fires the player.
TEST_F(Boss, TheClickAfterTheLastReplyEndsTheDialogOrFiresTheQuitter) {
  for (const uint64_t fixes : {uint64_t(0), uint64_t(FIX_BOSS_MUSIC)}) {
    fix_mask = fixes;
    dg_set_word(ds::boss_talk, uint16_t(-1)), dg_set_word(ds::boss_quit_flag, 0);
    click(2, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"boss_dialog_draw", "room_escape"}));
    EXPECT_EQ(r.find("boss_dialog_draw")->w[0], 1);
    EXPECT_EQ(talk(), -2);
    EXPECT_EQ(dg_word(ds::room_mode), 0);

    // Owner 2 differs from the current player, 1, so the check on the music call proves that the
    // room's owner is what gets passed.
    dg_set_word(ds::boss_talk, uint16_t(-1)), dg_set_word(ds::boss_quit_flag, 1), dg_set_word(ds::fire_station, 0);
    dg_set_word(ds::current_room, 3), dg_set_word(ds::room_owner, 2);
    // Recognisable values are put in DI and SI because, without FIX_BOSS_MUSIC, the music routine
    // receives whatever those registers hold. With the fix it gets the room and its owner, 3 and
    // 2.
    R.DI = 0x1234, R.SI = 0x5678;
    click(2, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"boss_dialog_draw", "rtl_snd_room_music_stop", "player_fired_sequence"}));
    EXPECT_EQ(dg_word(ds::boss_quit_flag), 0);
    EXPECT_EQ(dg_word(ds::fire_station), 1);
    const rec::Call* m = r.find("rtl_snd_room_music_stop");
    EXPECT_EQ(m->w[0], fixes ? 3 : 0x1234);
    EXPECT_EQ(m->w[1], fixes ? 2 : 0x5678);
  }
}

// A rudar_day of 1 gives one text and then the close. With 0, a further box appears in between, so
// that pass needs one more click.
TEST_F(Boss, TheFirstDaysSpeechIsOneBox) {
  dg_set_word(ds::game_day, 1);
  for (const uint16_t rudar : {1, 0}) {
    rudar_day = rudar;
    dg_set_word(ds::boss_speech_state, 0), dg_set_word(ds::boss_entry_mode, 1);
    click(1);
    EXPECT_EQ(said, std::vector<std::string>{"t72.#s"});  // a copy: its escape stays
    click(1);
    if (rudar == 0) {
      EXPECT_EQ(said, std::vector<std::string>{"t164.t341.#s"});
      click(1);
    }
    // click() clears said each time, so this and the next check look at the closing click alone.
    EXPECT_EQ(said, std::vector<std::string>{"-"});
    EXPECT_EQ(r.find("room_escape") != nullptr, true);
    EXPECT_EQ(dg_word(ds::boss_speech_state), 0);
    EXPECT_EQ(dg_word(ds::boss_entry_mode), 2);
  }
}

TEST_F(Boss, TheDayStartSpeechPiecesAndTheFiring) {
  // image selects the opening and closing texts, while the other numbers select the pieces joined
  // in the second box. Image 75 with 2 empty programmes, 4 empty ads and player 2 as winner gives
  // texts 158, 159 and 160 in one string; a win by player 1 adds 163 instead.
  struct Case {
    int image, empty_prog, empty_ads, winner;
    std::vector<std::string> said;
    bool fired;
  };
  const Case cases[] = {
      {50, 0, 0, 0, {"t156.Ann", "t162.#s", "t166.Ann", "t169.Ann", "-"}, false},
      {14, 3, 0, 0, {"t155.Ann", "t158.3", "t165.Ann", "t168.Ann", "-"}, false},
      {19, 0, 0, 0, {"t156.Ann", "t161.#s", "t165.Ann", "t168.Ann", "-"}, false},
      {75, 2, 4, 2, {"t157.Ann", "t158.2t159.4t160.#s", "t167.Ann", "t170.Ann", "-"}, false},
      {60, 0, 0, 1, {"t156.Ann", "t162.#st163.#s", "t167.Ann", "t169.Ann", "-"}, false},
      // image below 5: fired; no pieces, the last step fires instead of leaving
      {4, 5, 5, 2, {"t154.Ann", "t165.Ann", "t168.Ann", "-"}, true},
  };
  // A nonzero rudar_day keeps the Rudar announcement out of these speeches; it has its own test
  // below.
  rudar_day = 1;
  for (const Case& c : cases) {
    set_money(c.image, 100000, 0);
    dg_set_word(ds::boss_empty_programmes, uint16_t(c.empty_prog)), dg_set_word(ds::boss_empty_ads, uint16_t(c.empty_ads));
    dg_set_word(ds::rudar_winner, uint16_t(c.winner)), dg_set_word(ds::fire_station, 0);
    dg_set_word(ds::boss_speech_state, 0), dg_set_word(ds::boss_entry_mode, 1);
    std::vector<std::string> all, names;
    // The speech state is 0 both before the first click and after the last, so the first click is
    // made unconditionally. The longest speech takes five clicks, four texts and a close, and the
    // limit keeps a stuck state from looping forever.
    for (int k = 0; k < 5 && (k == 0 || dg_word(ds::boss_speech_state) != 0); ++k) {
      click(1);
      all.insert(all.end(), said.begin(), said.end());
      for (const std::string& n : calls()) names.push_back(n);
    }
    EXPECT_EQ(all, c.said) << c.image;
    const bool fired = std::find(names.begin(), names.end(), "player_fired_sequence") != names.end();
    EXPECT_EQ(fired, c.fired) << c.image;
    EXPECT_EQ(std::find(names.begin(), names.end(), "room_escape") != names.end(), !c.fired) << c.image;
    EXPECT_EQ(dg_word(ds::fire_station), c.fired ? 1 : 0) << c.image;
    EXPECT_EQ(dg_word(ds::boss_entry_mode), 2) << c.image;
    EXPECT_EQ(dg_word(ds::room_mode), 0) << c.image;
  }
}

// Starting at state 2 skips the greeting and the pieces. The announcement is put in front of the
// usual text 166 in the same box, so no extra click is needed, and the state moves on to 3.
TEST_F(Boss, TheRudarsNewCategoryOpensTheSecondBox) {
  rudar_day = 0;
  set_money(30, 100000, 0);
  dg_set_word(ds::boss_speech_state, 2);
  click(1);
  EXPECT_EQ(said, std::vector<std::string>{"t164.t341.#st166.Ann"});
  EXPECT_EQ(dg_word(ds::boss_speech_state), 3);
}

// Here the drawing routines are called directly and their own callees are recorded, so the tests
// can check box cells, text positions and sprites.
struct BossDraw : Boss {
  void SetUp() override {
    Boss::SetUp();
    also(kBoxNeighbours);
    // The real routine's duty to free the text is kept. The return value 0x77 is arbitrary but
    // recognisable, which lets a test see when a caller passes it through.
    r.act["text_draw_wrap_free"] = [](const rec::Call& c) { return mem_free(c.w[2], c.w[3]), 0x77u; };
    // The sprite pointer starts at offset 0x10, which drawn() subtracts again, so sprite numbers
    // in the expected strings are offsets from the slot's start.
    dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10));
  }
  // Turns the recorded calls into short strings in call order. Boxes show all six arguments, texts
  // show position and the fifth argument, and calls such as present_frame appear by name alone.
  std::vector<std::string> drawn() const {
    std::vector<std::string> v;
    for (const rec::Call& c : r.calls) {
      std::string s = c.name;
      if (c.name == "ui_box")
        for (int k = 0; k < 6; ++k) s += " " + std::to_string(c.w[k]);
      if (c.name == "text_draw_wrap" || c.name == "text_draw_wrap_free")
        s += " " + std::to_string(c.w[0]) + "," + std::to_string(c.w[1]) + " " + std::to_string(c.w[4]);
      if (c.name == "draw_sprite")
        s += " " + std::to_string(c.w[0] - 0x10) + " " + std::to_string(c.w[2]) + "," + std::to_string(c.w[3]);
      v.push_back(s);
    }
    return v;
  }
};

TEST_F(BossDraw, TheDialogsBoxesArrowsAndTexts) {
  set_money(80, 100000, 0);
  // The greeting: both boxes, the answer box's fixed text, the boss's greeting by image.
  dg_set_word(ds::boss_talk, 0), dg_set_word(ds::boss_answers_closed, 1);
  r.calls.clear();
  // In mode 0 the result is that of the final text call, hence 0x77; in the mode 2 call below it
  // is the reply number passed in.
  EXPECT_EQ(boss_dialog_draw(0, 0), 0x77);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 0 19 1 38 8 1", "ui_box 0 19 9 38 13 2",
                                               "text_draw_wrap 176,76 15", "text_draw_wrap_free 156,12 18"}));
  EXPECT_EQ(dg_word(ds::boss_last_text), 174);
  // An answer: the arrows, the row's text, the reply.
  // The table's rows cost 23 each up to the one found: state 3 answer 2 is the seventh, 1/1 the first.
  dg_set_word(ds::boss_talk, 1), dg_set_word(ds::boss_answer, 1);
  // The first row's cost is measured rather than written out, so only the difference between two
  // searches is checked.
  uint64_t t0 = T;
  boss_dialog_draw(2, 186);
  const uint64_t first = T - t0;
  dg_set_word(ds::boss_talk, 3), dg_set_word(ds::boss_answer, 2);
  r.calls.clear();
  t0 = T;
  EXPECT_EQ(boss_dialog_draw(2, 186), 186);
  // States 1 and 2 hold three and two answers, so state 3 answer 2 comes after six rows, which
  // adds 6 * 23 = 138.
  EXPECT_EQ(T - t0, first + 6 * 23u);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 2 19 1 38 8 1", "ui_box 2 19 9 38 13 2",
                                               "draw_sprite 42 156,76", "draw_sprite 50 156,92",
                                               "text_draw_wrap 176,76 15", "text_draw_wrap_free 156,12 18"}));
  // The answer's text can still be read after the call because text_draw_wrap does not free it.
  // The boss's reply goes through the freeing variant and could not be inspected this way.
  const rec::Call* row = r.find("text_draw_wrap");
  EXPECT_EQ(far_text(row->w[2], row->w[3]), "t188.#s");
  EXPECT_EQ(dg_word(ds::boss_last_text), 186);
  // The last reply closes the answer box once; a later close leaves it.
  dg_set_word(ds::boss_talk, uint16_t(-1));
  r.calls.clear();
  boss_dialog_draw(2, 0xFFFF);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 2 19 1 38 8 1", "ui_box 1 19 9 38 13 2",
                                               "text_draw_wrap_free 156,12 18"}));
  // This flag is what makes the next close draw only the upper box. The greeting above started
  // with it at 1, and opening the answer box must have cleared it for the lower box to be closed
  // here.
  EXPECT_EQ(dg_word(ds::boss_answers_closed), 1);
  r.calls.clear();
  boss_dialog_draw(1, 0);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 1 19 1 38 8 1"}));
}

TEST_F(BossDraw, SpeechBoxesCellsTextsAndVizarsGreeting) {
  // These must be heap texts, and each is handed over once, because the recorded draw call frees
  // it.
  const uint32_t t = heap_text("hello"), x = heap_text("x");
  r.calls.clear();
  boss_say(0, off_of(x), seg_of(x));
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 0 19 1 38 13 2", "text_draw_wrap_free 156,12 18"}));
  EXPECT_EQ(r.calls[0].ax, 19);
  r.calls.clear();
  // Closing draws the box and no text, so a null pointer is passed.
  boss_say(1, 0, 0);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 1 19 1 38 13 2"}));
  r.calls.clear();
  // Unlike boss_say, this one also presents the frame after its text.
  gossip_say(0, off_of(t), seg_of(t));
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 0 26 2 38 12 1", "text_draw_wrap_free 212,20 11", "present_frame"}));
  r.calls.clear();
  // The porter's box takes a mode alone and finds its text itself.
  porter_say(2);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 2 2 2 18 7 1", "text_draw_wrap_free 20,20 13"}));
  r.calls.clear();
  vizar_say(2, 0, 0);  // mode 2 frames only
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 2 21 2 38 13 1", "present_frame", "room_enter"}));
  EXPECT_EQ(r.find("room_enter")->w[0], uint16_t(-6));
  // Vizar's greeting by points and play.
  const struct {
    int points, out;
    // 29 and 30 points sit on either side of a threshold, giving texts 24 and 25. Being out of
    // play overrides the points: with 0 points the greeting ends in text 261 instead of 23.
    const char* text;
  } greet[] = {{0, 0, "t22.#s Ann, t23.#s"}, {29, 0, "t22.#s Ann, t24.#s"}, {30, 0, "t22.#s Ann, t25.#s"},
               {0, 1, "t22.#s Ann, t261.#s"}};
  for (const auto& g : greet) {
    far_set_word(rec_at(), offsetof(ds::player_rec, vizar_points), uint16_t(g.points));
    far_set_byte(rec_at(), offsetof(ds::player_rec, out_of_play), uint8_t(g.out));
    std::string text;
    // The action is installed anew for each case because it writes into that case's own text
    // variable. The string is copied before the memory is released.
    r.act["text_draw_wrap_free"] = [&text](const rec::Call& c) { return text = far_text(c.w[2], c.w[3]), mem_free(c.w[2], c.w[3]), 0u; };
    r.calls.clear();
    vizar_greeting(0);
    EXPECT_EQ(text, g.text);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"ui_box 0 21 2 38 13 1", "text_draw_wrap_free 176,16 15", "present_frame"}));
  }
  // The last case leaves the player out of play, so the record is put back.
  far_set_byte(rec_at(), offsetof(ds::player_rec, out_of_play), 0);
}

}  // namespace
