// Door checks with their result tables, the intruder's bounty, room-board places, labels and the
// master key.
#include "rules_fixture.h"
#include <cstdio>
#include <sstream>

#include "game/strings.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Sets up one door of an emulated game, asks the door routines about it and compares the answer,
// the time charged and the bytes changed in the data segment. The table rows share that segment,
// so reset() has to run before a row's own setup and the call. Setups use door() and inside() to
// change only what differs from the baseline, which is a station 1 office with figure 0 in front
// of it. The later tests turn to board coordinates, label texts and the master key bits, and make
// a few calls through the game's own entry stubs.
constexpr int F = 3, K = 2;  // the door under test: floor 3, place 2

// The helpers are static so that the table's captureless lambdas, stored as plain function
// pointers, can call them.
struct Doors : Rules {
  void SetUp() override {
    Rules::SetUp();
    reset();
  }
  // Puts back what the entry checks read, because rows leave doors, figures, flags and bounties
  // changed. Cash is not touched, so tests that look at it set it or measure a difference.
  static void reset() {
    calls.clear();
    for (int b = 0; b < 122; ++b) dg_set_byte(uint16_t(ds::floors.at(F) + b), 0);
    door(180, 1, 1);
    for (int j = 0; j < 6; ++j) {
      for (int b = 0; b < 30; ++b) dg_set_byte(uint16_t(ds::figures.at(j) + b), 0);
      // Zero would read as place 0, so 0xFFFF keeps the six figures away from the doors until a
      // test places them.
      dg_set_word(fig(j, 18), 0xFFFF);
    }
    for (int p = 0; p <= 6; ++p) dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
    dg_set_word(ds::event_stage, 0), dg_set_word(ds::event_floor, 0), dg_set_word(ds::event_door, 0);
    for (int j = 1; j <= 12; ++j) dg_set_byte(uint16_t(ds::studios.at(j) + 14), 0);
    // Different amounts, 10000, 20000 and 30000, let a payment show whose manager was caught.
    for (int p = 1; p <= 3; ++p) dg_set_dword(uint16_t(ds::intruder_bounty.at(p)), uint32_t(10000 * p));
    // Figures count from 0 and stations from 1, so station 1's own figure is 0. The out-of-play
    // rows rely on the same step of one.
    dg_set_word(ds::current_player, 1), dg_set_word(ds::own_figure, 0);
    fix_mask = 0;
    // Figure 0 (station 1) walks to the door.
    dg_set_word(fig(0, 2), F), dg_set_word(fig(0, 18), K);
  }
  static uint16_t fig(int j, int field) { return uint16_t(ds::figures.at(j) + field); }
  // The floor record holds parallel byte tables indexed by place: the door code from offset 0, the
  // room from 30, the owner from 70. With K = 2 the three bytes land at 2, 32 and 72.
  static void door(uint8_t x, uint8_t room, uint8_t owner) {
    dg_set_byte(uint16_t(ds::floors.at(F) + K), uint8_t(x));
    dg_set_byte(uint16_t(ds::floors.at(F) + 30 + K), uint8_t(room));
    dg_set_byte(uint16_t(ds::floors.at(F) + 70 + K), uint8_t(owner));
  }
  // Makes figure j count as standing in the room. The floor must be in both fields 2 and 6 and
  // field 16 must be zero: the rows that set field 16 to 1 or field 6 to F + 1 expect nobody to be
  // found.
  static void inside(int j) {
    dg_set_word(fig(j, 2), F), dg_set_word(fig(j, 6), F), dg_set_word(fig(j, 16), 0), dg_set_word(fig(j, 18), K), dg_set_word(fig(j, 24), 2);
  }
};

TEST_F(Doors, CheckEntryResults) {
  // player is the answer for figure 0 with the second argument 0, event_figure the one for figure
  // 5 with that argument 1. An event at stage 2, for example, answers 305 to figure 0 but 0 to
  // figure 5.
  struct {
    const char* name;
    void (*setup)();
    uint16_t player, event_figure;
  } rows[] = {
      {"free", [] {}, 0, 0},
      {"event stage 1", [] { dg_set_word(ds::event_stage, 1), dg_set_word(ds::event_floor, F), dg_set_word(ds::event_door, K); }, 304, 0},
      {"event stage 2", [] { dg_set_word(ds::event_stage, 2), dg_set_word(ds::event_floor, F), dg_set_word(ds::event_door, K); }, 305, 0},
      {"event stage 3", [] { dg_set_word(ds::event_stage, 3), dg_set_word(ds::event_floor, F), dg_set_word(ds::event_door, K); }, 306, 0},
      {"event stage 4", [] { dg_set_word(ds::event_stage, 4), dg_set_word(ds::event_floor, F), dg_set_word(ds::event_door, K); }, 311, 0},
      {"filming", [] { dg_set_byte(uint16_t(ds::floors.at(F) + 110 + K), 5), dg_set_byte(uint16_t(ds::studios.at(5) + 14), 1); }, 244, 2},
      {"rival in another's office", [] { door(180, 1, 3), inside(1); }, 299, 1},
      {"wanderer inside", [] { door(180, 9, 0), inside(4); }, 299, 1},
      {"inside but still walking", [] { door(180, 9, 0), inside(4), dg_set_word(fig(4, 16), 1); }, 0, 0},
      {"inside on another floor", [] { door(180, 9, 0), inside(4), dg_set_word(fig(4, 6), F + 1); }, 0, 0},
      {"manager of a station out of play", [] { door(180, 9, 0), inside(2), dg_set_byte(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, out_of_play)), 1); }, 0, 0},
      {"figure 4 passed over at the stride", [] { door(180, 9, 0), inside(4), dg_set_byte(uint16_t(ds::player_record.at(5) + offsetof(ds::player_rec, out_of_play)), 1); }, 0, 0},
      {"another's boss room", [] { door(180, 3, 2); }, 1, 0},
      {"own boss room", [] { door(180, 3, 1); }, 0, 0},
      {"destroyed", [] { door(180, 54, 0); }, 303, 2},
      {"owner out of play", [] { door(180, 9, 2), dg_set_byte(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, out_of_play)), 1); }, 73, 2},
  };
  for (const auto& r : rows) {
    for (uint16_t e : {0, 1}) {
      reset();
      r.setup();
      const uint16_t entering = e ? 5 : 0;
      if (e) dg_set_word(fig(5, 2), F), dg_set_word(fig(5, 18), K);
      uint16_t got = 0;
      const uint64_t spent = cost([&] { got = door_check_entry(entering, e); });
      EXPECT_EQ(got, e ? r.event_figure : r.player) << r.name << (e ? " (event figure)" : "");
      // The event answers for figure 0 and the filming answer come before the six figures are
      // scanned, so only 166 is charged. The other cases pay 166 + 6 * 128 = 934, including 303
      // for a destroyed room and the event rows when figure 5 asks.
      const bool early = (!e && r.player >= 304) || r.player == 244;
      EXPECT_EQ(spent, 166u + (early ? 0 : 6 * 128)) << r.name;
    }
  }
}

TEST_F(Doors, IntruderCaughtInTheOwnOffice) {
  inside(1);  // station 2's manager stands in station 1's office
  dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 500);
  // Doubling 150000 would give 300000, so this start value makes the cap of 200000 visible.
  dg_set_dword(uint16_t(ds::intruder_bounty.at(2)), 150000);
  uint16_t got = 0;
  EXPECT_EQ(cost([&] { got = door_check_entry(0, 0); }), 166u + 6 * 128 + LEDGER_ADD + UI_DRAW_MONEY);
  // In the entering station's own office the answer is 302 with a payment; the same figure found
  // in station 3's office gave 299.
  EXPECT_EQ(got, 302);
  EXPECT_EQ(dg_word(ds::caught_station), 2);
  EXPECT_EQ(dg_s32(ds::caught_amount), 150000);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), 150500);
  EXPECT_EQ(dg_s32(uint16_t(ds::intruder_bounty.at(2))), 200000);  // doubled, capped
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 13 150000", "ui_draw_money"}));
  calls.clear();
  // Figure 1 is still inside, so a second check catches it again and pays the raised bounty:
  // 150500 + 200000 = 350500.
  door_check_entry(0, 0);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), 350500);
}

// Station 2's human catches station 1's manager in its office: paid with the fix, not without.
TEST_F(Doors, CatchBountyFix) {
  // Both passes return 302, so the fix changes the payment and not the answer. With it station 2
  // goes from 0 to 10000 and station 1's bounty doubles to 20000; without it both stay as they
  // were.
  for (bool on : {true, false}) {
    reset();
    fix_mask = on ? uint64_t(FIX_CATCH_BOUNTY) : 0;
    dg_set_word(ds::current_player, 2), dg_set_word(ds::own_figure, 1);
    door(116, 1, 2);
    dg_set_word(fig(0, 18), 0xFFFF);
    dg_set_word(fig(1, 2), F), dg_set_word(fig(1, 18), K);
    inside(0);
    dg_set_dword(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, cash)), 0);
    EXPECT_EQ(door_check_entry(1, 0), 302) << on;
    EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, cash))), on ? 10000 : 0) << on;
    EXPECT_EQ(dg_s32(uint16_t(ds::intruder_bounty.at(1))), on ? 20000 : 10000) << on;
  }
}

// A human intruder is told in its own seat whoever catches it, paid or not (stations 1 and 2 are
// humans'; catch-bounty off, so only figure 0 collects); the local human and a computer's figure are not.
TEST_F(Doors, CaughtHumanIsTold) {
  // The catches waiting in the humans' request queues, as "caught station by catcher station".
  static const auto told = [] {
    char text[4096];
    mp_state_text(text, sizeof text);
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      int k = 0, n = 0;
      // sscanf does not count %n in its result, so 1 means the seat number was read and a nonzero
      // n that the colon matched too. The items begin at n.
      if (std::sscanf(line.c_str(), "requests %d:%n", &k, &n) != 1 || !n) continue;
      std::istringstream items(line.substr(size_t(n)));
      for (std::string item; items >> item;)
        if (item.rfind("4,", 0) == 0) out.push_back(num(seat_station[k]) + " by " + item.substr(2));
    }
    return out;
  };
  // catcher and intruder are figure numbers, while local and told use stations. In the second row
  // figure 2 finds figure 1, so station 2 is told "2 by 3" and nothing is paid.
  const struct {
    const char* name;
    int local, catcher, intruder;
    std::vector<std::string> told;
    int32_t paid;
  } rows[] = {
      {"by the bounty figure", 1, 0, 1, {"2 by 1"}, 20000},
      {"by a computer's figure", 1, 2, 1, {"2 by 3"}, 0},
      {"by a human without the bounty", 2, 1, 0, {"1 by 2"}, 0},
      {"the local human", 1, 2, 0, {}, 0},
      {"a computer's manager", 1, 0, 2, {}, 30000},
  };
  for (const auto& r : rows) {
    reset();
    dg_set_word(ds::current_player, uint16_t(r.local)), dg_set_word(ds::own_figure, uint16_t(r.local - 1));
    // reset() left figure 0 at the door, where it would stand beside a different catcher. The
    // lines below put it back when the row uses it.
    dg_set_word(fig(0, 18), 0xFFFF);
    door(180, 1, uint8_t(r.catcher + 1));
    dg_set_word(fig(r.catcher, 2), F), dg_set_word(fig(r.catcher, 18), K);
    inside(r.intruder);
    with_second_human([&r] {
      // paid is station 1's gain, taken as a difference because reset() leaves cash alone.
      const int32_t cash = dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)));
      EXPECT_EQ(door_check_entry(uint16_t(r.catcher), 0), 302) << r.name;
      EXPECT_EQ(told(), r.told) << r.name;
      EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))) - cash, r.paid) << r.name;
    });
  }
}

TEST_F(Doors, BoardPositions) {
  // The rows fit y = 99 - 15 * ((floor - 1) % 7), so floor 8 starts again at the height of floor 1
  // and floor 13 gives 99 - 75 = 24. x depends on the floor as well as the code: code 80 gives 198
  // on floor 1 and 38 on floor 8.
  struct {
    uint16_t floor;
    uint8_t code;
    int16_t x, y;
  } rows[] = {{3, 180, 266, 69}, {8, 80, 38, 99}, {13, 216, 129, 24}, {7, 116, 221, 9}, {1, 80, 198, 99}};
  for (const auto& r : rows) {
    dg_set_byte(uint16_t(ds::floors.at(r.floor) + 4), uint8_t(r.code));
    // The results are 16-bit values written low byte first. The 0xEE filler shows whether x was
    // written at all.
    uint8_t x[2] = {0xEE, 0xEE}, y[2] = {0, 0};
    EXPECT_EQ(cost([&] { door_board_pos(r.floor, 4, x, y); }), 53u);
    EXPECT_EQ(int16_t(x[0] | x[1] << 8), r.x) << r.floor;
    EXPECT_EQ(int16_t(y[0] | y[1] << 8), r.y) << r.floor;
  }
  dg_set_byte(uint16_t(ds::floors.at(9) + 4), 99);  // no door code: x is left alone
  uint8_t x[2] = {0xEE, 0xEE}, y[2] = {0, 0};
  door_board_pos(9, 4, x, y);
  EXPECT_EQ(x[0], 0xEE);
  // y does not depend on a known code: floor 9 still gives 99 - 15 = 84.
  EXPECT_EQ(int16_t(y[0] | y[1] << 8), 84);
}

TEST_F(Doors, Labels) {
  const auto text = [](uint32_t p) {
    std::string s;
    for (uint16_t o = off_of(p); host_read8(seg_of(p), o); ++o) s.push_back(char(host_read8(seg_of(p), o)));
    return s;
  };
  const auto game_text = [&](int n) { return text(dg_far(uint16_t(ds::game_texts.at(n)))); };
  const auto name = [&](int p, int field) { return text(dg_far(uint16_t(ds::player_record.at(p) + field))); };
  dg_set_byte(uint16_t(ds::floors.at(F) + 40 + K), 20);
  // A nonzero second text number replaces the first, so the last row shows text 21 instead of 20.
  // The name added is the owner's field 0 for room 1 and field 4 for room 7, and there is none
  // when the owner is 0.
  struct {
    uint8_t room, owner, second;
    int text;
    int name_field;  // -1 none
  } rows[] = {{1, 2, 0, 20, 0}, {7, 2, 0, 20, 4}, {7, 0, 0, 20, -1}, {7, 3, 21, 21, 4}};
  for (const auto& r : rows) {
    door(180, r.room, r.owner);
    dg_set_byte(uint16_t(ds::floors.at(F) + 50 + K), uint8_t(r.second));
    const uint32_t p = door_label_text(F, K);
    const std::string want = game_text(r.text) + (r.name_field < 0 ? "" : " " + name(r.owner, r.name_field));
    EXPECT_EQ(text(p), want) << int(r.room) << " " << int(r.owner);
    // door_label_text hands over an allocated string, which the caller frees once it has been
    // compared.
    mem_free(off_of(p), seg_of(p));
  }
  // The call through the stub sees the door as the last row left it: room 7, owner 3, second text
  // 21.
  const uint32_t p = game_call(rt::door_label_text, F, K);
  EXPECT_EQ(text(p), game_text(21) + " " + name(3, 4));
}

// The second argument picks the action: 1 grants the key, 2 takes it back, 0 only asks. The calls
// share master_key_bits, so their order matters. Station 1's bit has the value 2.
TEST_F(Doors, MasterKey) {
  EXPECT_EQ(cost([] { EXPECT_EQ(master_key(2, 1), 1); }), 33u);
  EXPECT_EQ(master_key(2, 0), 1);
  EXPECT_EQ(master_key(3, 0), 0);
  EXPECT_EQ(master_key(2, 2), 0);
  EXPECT_EQ(master_key(2, 0), 0);
  EXPECT_EQ(uint16_t(game_call(rt::master_key, 1, 1)), 1);
  EXPECT_EQ(dg_word(ds::master_key_bits) & 2, 2);
}

}  // namespace
