// The room board's labels taken, dropped, swapped and put back; the board as a destination
// chooser; the estate agent's plan with its questions, answers and the wealth level.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "rooms/rooms.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;
using F = ds::figure_rec;
using S = ds::studio_rec;

// The screens' and the rules' routines the board and the plan reach, besides the fixture's.
constexpr rec::Routine kBoardNeighbours[] = {
    {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},       {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
    {"ui_draw_info_board", rt::ui_draw_info_board.seg, rt::ui_draw_info_board.off},  {"door_label_text", rt::door_label_text.seg, rt::door_label_text.off},
    {"door_board_pos", rt::door_board_pos.seg, rt::door_board_pos.off},      {"ui_yesno_box", rt::ui_yesno_box.seg, rt::ui_yesno_box.off},
    {"ui_draw_building_plan", rt::ui_draw_building_plan.seg, rt::ui_draw_building_plan.off}, {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},
    {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},          {"ui_message_str", rt::ui_message_str.seg, rt::ui_message_str.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},       {"studio_give_back", rt::studio_give_back.seg, rt::studio_give_back.off},
    {"studio_request_rent", rt::studio_request_rent.seg, rt::studio_request_rent.off}, {"mem_free", rt::mem_free.seg, rt::mem_free.off},
};

void floor_byte(int f, size_t field, int k, int v) {
  dg_set_byte(uint16_t(ds::floors.at(f) + field + k), uint8_t(v));
}
uint16_t slot(int r, int c) { return uint16_t(ds::door_index.at(r) + 2 * c); }
void put_slot(int r, int c, int f, int d) {
  dg_set_byte(slot(r, c), uint8_t(f));
  dg_set_byte(uint16_t(slot(r, c) + 1), uint8_t(d));
}
std::array<uint8_t, 8 * 13> board() {
  std::array<uint8_t, 8 * 13> b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = dg_byte(uint16_t(ds::door_index.at(1) + i));
  return b;
}
// A point inside slot (r, c).
void at_slot(int r, int c) {
  const int x0 = 80 + 75 * c + (c >= 2 ? 9 : 0) - 74;
  dg_set_word(ds::cursor_x, uint16_t(x0 + 3)), dg_set_word(ds::cursor_y, uint16_t(110 - 8 * r + 2));
}

struct Board : RoomClicks {
  void SetUp() override {
    RoomClicks::SetUp();
    also(kBoardNeighbours);
    // The drag image exists between the screens' begin and end.
    r.act["ui_drag_begin"] = [](const rec::Call&) { return dg_set_far(ds::drag_image, far_make(0x6000, 0)), 0u; };
    r.act["ui_drag_end"] = [](const rec::Call&) { return dg_set_dword(ds::drag_image, 0), 0u; };
    r.act["door_label_text"] = [](const rec::Call& c) { return far_make(0x6100, uint16_t(16 * c.w[0] + c.w[1])); };
    dg_set_dword(ds::drag_image, 0);
    // Floors 2 and 3: signed doors (floor 3's door 1 a station's), a studio without a sign, a
    // door without a label; row r of the board is floor r, door k in column k.
    for (int f = 0; f <= 13; ++f)
      for (int k = 0; k < 10; ++k)
        for (size_t field : {offsetof(ds::floor_rec, sign), offsetof(ds::floor_rec, room),
                             offsetof(ds::floor_rec, owner), offsetof(ds::floor_rec, door_x)})
          floor_byte(f, field, k, 0);
    for (int r = 1; r <= 13; ++r)
      for (int c = 0; c < 4; ++c) put_slot(r, c, 0, 0);
    const int xs[] = {80, 116, 180, 216};
    for (int f : {2, 3})
      for (int k = 0; k < 4; ++k) floor_byte(f, offsetof(ds::floor_rec, door_x), k, xs[k]), put_slot(f, k, f, k);
    floor_byte(2, offsetof(ds::floor_rec, sign), 0, 40), floor_byte(2, offsetof(ds::floor_rec, room), 0, 14);
    floor_byte(3, offsetof(ds::floor_rec, sign), 1, 41), floor_byte(3, offsetof(ds::floor_rec, room), 1, 20);
    floor_byte(3, offsetof(ds::floor_rec, owner), 1, 2);
    floor_byte(2, offsetof(ds::floor_rec, room), 2, 5);  // a studio: on the board without a sign
    dg_set_word(ds::current_room, 13), dg_set_word(ds::room_mode, 0);
  }
  uint64_t click() {
    r.calls.clear();
    const uint64_t t0 = T;
    room_roomboard_click();
    return T - t0;
  }
  // The right click's put-back as the room's escape writes it: the carried door and the floor of
  // the displaced word into every marked slot.
  static void escape() {
    for (int r = 1; r <= 13; ++r)
      for (int c = 0; c < 4; ++c)
        if (dg_s8(uint16_t(slot(r, c) + 1)) >= 100) {
          dg_set_byte(slot(r, c), uint8_t(dg_word(ds::roomboard_carried_floor)));
          dg_set_byte(uint16_t(slot(r, c) + 1), uint8_t(dg_word(ds::roomboard_carried_door)));
        }
    dg_set_dword(ds::drag_image, 0);
    dg_set_word(ds::room_mode, 0);
  }
};

TEST_F(Board, TakingALabelMarksItsSlotAndDropsOnItsOwnSlotGiveTheBoardBack) {
  const auto before = board();
  at_slot(3, 1);
  EXPECT_EQ(click(), 44u + 195u * 3 + 187u * 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"door_label_text", "ui_drag_begin", "ui_draw_info_board", "present_frame"}));
  const rec::Call* d = r.find("ui_drag_begin");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 7),
            (std::vector<uint16_t>{72, 8, 81, 86, uint16_t(16 * 3 + 1), 0x6100, 3}));  // a station's: owner + 1
  EXPECT_EQ(r.find("door_label_text")->w[0], 3);
  EXPECT_EQ(dg_byte(uint16_t(slot(3, 1) + 1)), 101);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(dg_word(ds::board_carry_floor), 3);
  EXPECT_EQ(dg_word(ds::roomboard_carried_door), 1);
  EXPECT_EQ(dg_word(ds::roomboard_carried_floor), 3);  // the slot's floor, not the row less one
  EXPECT_EQ(dg_word(ds::board_slot_a), 1);
  EXPECT_EQ(dg_word(ds::board_slot_b), 3);

  // Carrying: a second click on the marked slot drops the label back and empties the hand.
  EXPECT_EQ(click(), 44u + 232u * 3 + 225u * 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ui_draw_info_board", "present_frame"}));
  EXPECT_EQ(board(), before);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(dg_word(ds::roomboard_carried_floor), 0);
}

TEST_F(Board, RightClickAfterATakePutsTheLabelBackUnchanged) {
  for (const auto& [row, col] : {std::pair{2, 0}, std::pair{3, 1}, std::pair{2, 2}}) {
    const auto before = board();
    at_slot(row, col);
    click();
    ASSERT_EQ(dg_word(ds::room_mode), 1) << row << col;
    escape();
    EXPECT_EQ(board(), before) << row << col;
  }
}

TEST_F(Board, DroppingOnAnotherLabelSwapsAndCarriesTheOther) {
  at_slot(2, 0);
  click();
  at_slot(3, 1);
  EXPECT_EQ(click(), 44u + 232u * 13 + 225u * 52);  // the hand is full again: the scan runs on
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"ui_drag_end", "door_label_text", "ui_drag_begin", "ui_draw_info_board", "present_frame"}));
  const rec::Call* d = r.find("ui_drag_begin");
  EXPECT_EQ(d->w[2], 0xFFFF);  // grabbed where the cursor is
  EXPECT_EQ(d->w[3], 0);
  EXPECT_EQ(d->w[6], 3);
  EXPECT_EQ(dg_byte(slot(3, 1)), 2);
  EXPECT_EQ(dg_byte(uint16_t(slot(3, 1) + 1)), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(dg_word(ds::board_carry_floor), 3);
  EXPECT_EQ(dg_word(ds::roomboard_carried_door), 1);

  // The displaced label goes into the first one's marked slot: the two have swapped.
  at_slot(2, 0);
  click();
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(dg_byte(slot(2, 0)), 3);
  EXPECT_EQ(dg_byte(uint16_t(slot(2, 0) + 1)), 1);

  // A right click after a displacing drop puts the carried label into the marked slot.
  at_slot(3, 1);
  click();
  at_slot(2, 2);
  click();  // the studio's slot takes the drop; floor 3's label is carried
  escape();
  EXPECT_EQ(dg_byte(slot(3, 1)), 2);
  EXPECT_EQ(dg_byte(uint16_t(slot(3, 1) + 1)), 2);
  EXPECT_EQ(dg_byte(slot(2, 2)), 2);
  EXPECT_EQ(dg_byte(uint16_t(slot(2, 2) + 1)), 0);
}

TEST_F(Board, SlotsWithoutALabelAreNeitherTakenNorDropTargets) {
  const auto before = board();
  at_slot(2, 1);  // a door without sign or studio
  EXPECT_EQ(click(), 44u + 195u * 13 + 187u * 52);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  at_slot(5, 3);  // an empty slot
  click();
  EXPECT_TRUE(calls().empty());
  at_slot(3, 1);
  click();
  at_slot(2, 1);  // carrying: no target there, the hand stays full
  click();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  // A marked slot cannot be taken again in mode 0 (its door byte is 100 or more).
  escape();
  EXPECT_EQ(board(), before);
  dg_set_byte(uint16_t(slot(3, 1) + 1), 101);
  at_slot(3, 1);
  click();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(dg_word(ds::board_slot_a), 101);
}

struct GotoCase {
  int row, col;
  int floor, door, x;  // the order; floor -1: none
  int doors;           // doors compared
};

TEST_F(Board, ChooserSendsTheFigureToTheDoorAtTheSlotsPlace) {
  // Floor 3's labels moved: slot (3, 0) holds floor 2's door 0; floor 4 has a door off the columns.
  put_slot(3, 0, 2, 0), put_slot(2, 0, 3, 0);
  floor_byte(4, offsetof(ds::floor_rec, door_x), 0, 99), floor_byte(4, offsetof(ds::floor_rec, door_x), 4, 60);
  put_slot(4, 1, 3, 1);
  floor_byte(1, offsetof(ds::floor_rec, door_x), 0, 30), floor_byte(1, offsetof(ds::floor_rec, door_x), 3, 230);
  const GotoCase cases[] = {
      {1, 0, 1, 0, 34, 0},    // the ground floor's outer slots need no label
      {1, 3, 1, 3, 234, 0},
      {1, 1, -1, 0, 0, 0},    // an empty slot elsewhere: nothing
      {3, 0, 3, 0, 84, 1},    // the place counts, not the label hanging there
      {2, 2, 2, 2, 184, 3},   // a studio
      {2, 1, -1, 0, 0, 0},    // no label
      {4, 1, 4, 4, 64, 4},    // no door at the column's x: door 4
  };
  dg_set_word(ds::current_room, 61), dg_set_word(ds::own_figure, 0);
  r.act["room_return"] = [](const rec::Call&) { return dg_set_word(ds::current_room, 0), 0u; };
  for (const GotoCase& c : cases) {
    dg_set_word(ds::current_room, 61);
    for (size_t f : {offsetof(F, target_floor), offsetof(F, target_door), offsetof(F, target_x)})
      dg_set_word(uint16_t(ds::figures.at(0) + f), 0xFFFF);
    at_slot(c.row, c.col);
    r.calls.clear();
    const uint64_t t0 = T;
    room_roomboard_goto_click();
    const std::string where = std::to_string(c.row) + "," + std::to_string(c.col);
    const int examined = c.floor < 0 ? 52 : 4 * (c.row - 1) + c.col + 1;
    EXPECT_EQ(T - t0, 38u + 168u * (c.floor < 0 ? 13 : c.row) + 161u * examined + 14u * c.doors) << where;
    EXPECT_EQ(calls(), c.floor < 0 ? std::vector<std::string>{} : std::vector<std::string>{"room_return"}) << where;
    EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(0) + offsetof(F, target_floor))), c.floor) << where;
    if (c.floor < 0) continue;
    EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(0) + offsetof(F, target_door))), c.door) << where;
    EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(0) + offsetof(F, target_x))), c.x) << where;
  }
}

// The plan: floor 2's doors 0..2 are studios 4 (ours), 5 (free), 6 (a rival's); door 3 is studio
// 7 (free, but another station waits for it); floor 9's door 0 is no studio.
struct Estate : Board {
  void SetUp() override {
    Board::SetUp();
    dg_set_word(ds::current_room, 62), dg_set_word(ds::current_player, 1);
    r.act["door_board_pos"] = [](const rec::Call& c) {
      ww(c.w[3], c.w[2], uint16_t(20 * c.w[1] + 5)), ww(c.w[5], c.w[4], uint16_t(10 * c.w[0]));
      return 0u;
    };
    for (int f = 1; f <= 13; ++f) floor_byte(f, offsetof(ds::floor_rec, door_kind), 0, 0);
    for (int k = 0; k < 4; ++k)
      floor_byte(2, offsetof(ds::floor_rec, door_kind), k, 1), floor_byte(2, offsetof(ds::floor_rec, studio), k, 4 + k);
    floor_byte(2, offsetof(ds::floor_rec, door_kind), 4, 0);
    floor_byte(9, offsetof(ds::floor_rec, door_kind), 0, 2), floor_byte(9, offsetof(ds::floor_rec, studio), 0, 0);
    for (int s = 1; s <= 12; ++s) studio(s, -1, 0, 0);
    studio(4, 1, 0, 0), studio(5, -1, 0, 0), studio(6, 3, 0, 0), studio(7, -1, 2, 0);
    dg_set_byte(uint16_t(ds::studios.at(5) + offsetof(S, size)), 3);
    dg_set_byte(uint16_t(ds::studios.at(4) + offsetof(S, size)), 2);
    dg_set_dword(uint16_t(ds::studios.at(5) + offsetof(S, rent)), 40001);
    dg_set_dword(ds::wealth_base, 1000000);
    text(116, "back #d?"), text(118, "rent #l #d?"), text(242, "#s at #d"), text(206, "today");
    text(207, "tomorrow"), text(274, "later"), text(113, "queued #d");
  }
  static void studio(int s, int renter, int after, int32_t rent) {
    dg_set_byte(uint16_t(ds::studios.at(s) + offsetof(S, renter)), uint8_t(renter));
    dg_set_byte(uint16_t(ds::studios.at(s) + offsetof(S, after)), uint8_t(after));
    dg_set_dword(uint16_t(ds::studios.at(s) + offsetof(S, rent)), uint32_t(rent));
  }
  static void text(int n, const char* s) { dg_set_far(ds::game_texts.at(n), heap_text(s)); }
  uint64_t click(int hot) {
    dg_set_word(ds::hotspot_id, uint16_t(hot));
    r.calls.clear();
    const uint64_t t0 = T;
    room_estateagent_click();
    return T - t0;
  }
  std::string said(const char* name) const {
    const rec::Call* c = r.find(name);
    return c ? far_text(c->w[0], c->w[1]) : "(none)";
  }
};

TEST_F(Estate, TheAgentLeadsToThePlan) {
  dg_set_word(ds::current_room, 10);
  EXPECT_EQ(click(39), 153u);
  EXPECT_EQ(calls(), std::vector<std::string>{"room_enter"});
  EXPECT_EQ(r.find("room_enter")->w[0], 62);
  EXPECT_EQ(click(36), 153u);
  EXPECT_TRUE(calls().empty());
}

struct AskCase {
  int door;
  std::string question;  // "" no question
  int mode;
};

TEST_F(Estate, StudioIconsAskToGiveBackOrToRent) {
  const AskCase cases[] = {
      {0, "back 2?", 1},
      {1, "rent 60001 3?", 2},  // the rent x 3 / 2
      {2, "", 0},               // a rival's studio
      {3, "", 0},               // another station queued for it
  };
  for (const AskCase& c : cases) {
    dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::cursor_x, uint16_t(20 * c.door + 5 + 9)), dg_set_word(ds::cursor_y, 20 + 10);
    // Doors of floor 2 (four and the end), floor 9's one: 123 a floor, 118 a door; 13 a studio
    // summed. A question's text takes the formatter's time as well.
    const uint64_t spent = click(0);
    if (c.question.empty()) {
      EXPECT_EQ(spent, 153u + 123u * 13 + 118u * 5 + 13u * 12) << c.door;
    }
    EXPECT_EQ(dg_word(ds::estate_studio), 4 + c.door) << c.door;
    EXPECT_EQ(said("ui_yesno_box"), c.question.empty() ? "(none)" : c.question) << c.door;
    if (!c.question.empty()) {
      EXPECT_EQ(r.find("ui_yesno_box")->w[2], 0);
    }
    EXPECT_EQ(dg_word(ds::room_mode), c.mode) << c.door;
  }
  // A door without a studio, and a point beside the icons.
  dg_set_word(ds::room_mode, 0), dg_set_word(ds::estate_studio, 9);
  dg_set_word(ds::cursor_x, 5), dg_set_word(ds::cursor_y, 90);
  click(0);
  EXPECT_EQ(dg_word(ds::estate_studio), 0);
  EXPECT_EQ(said("ui_yesno_box"), "(none)");
  dg_set_word(ds::cursor_x, 15), dg_set_word(ds::cursor_y, 31);
  click(0);
  EXPECT_EQ(said("ui_yesno_box"), "(none)");
}

struct AnswerCase {
  int mode, hot;
  uint64_t fixes;
  int after;       // the studio's queued byte the rules leave
  int end_day;     // the production's end day (today is 5)
  std::vector<std::string> calls;
  std::string told;  // the text of the warning or message ("" none)
};

TEST_F(Estate, AnswersGiveBackOrRentAndTellWhatWaits) {
  const std::vector<std::string> give = {"ui_yesno_box", "studio_give_back", "ui_draw_building_plan", "present_frame"};
  const std::vector<std::string> rent = {"ui_yesno_box", "studio_request_rent", "ui_draw_building_plan", "present_frame",
                                         "ui_draw_money"};
  auto plus = [](std::vector<std::string> v, std::initializer_list<const char*> more) {
    for (const char* m : more) v.push_back(m);
    return v;
  };
  const AnswerCase cases[] = {
      {1, 36, FIX_ESTATE_TEXT, 0, 5, give, ""},  // given back at once
      {1, 36, FIX_ESTATE_TEXT, -1, 5, plus(give, {"ui_warning_str", "mem_free"}), "today at 21"},
      {1, 36, FIX_ESTATE_TEXT, -1, 6, plus(give, {"ui_warning_str", "mem_free"}), "tomorrow at 21"},
      {1, 36, FIX_ESTATE_TEXT, -1, 9, plus(give, {"ui_warning_str", "mem_free"}), "later at 21"},
      {1, 36, 0, -1, 5, plus(give, {"ui_warning"}), "119"},
      {2, 36, FIX_ESTATE_TEXT, 0, 5, rent, ""},  // taken over at once
      {2, 36, FIX_ESTATE_TEXT, 1, 5, plus(rent, {"ui_message_str", "mem_free"}), "queued 2"},
      {2, 36, 0, 1, 5, plus(rent, {"ui_warning"}), "120"},
      {1, 37, FIX_ESTATE_TEXT, 0, 5, {"ui_yesno_box"}, ""},
      {2, 37, FIX_ESTATE_TEXT, 0, 5, {"ui_yesno_box"}, ""},
      {2, 12, FIX_ESTATE_TEXT, 0, 5, {}, ""},  // another spot: the question stays
  };
  dg_set_word(ds::game_day, 5);
  for (const AnswerCase& c : cases) {
    const std::string where = std::to_string(c.mode) + "/" + std::to_string(c.hot) + "/" + std::to_string(c.after);
    fix_mask = c.fixes;
    dg_set_word(ds::room_mode, uint16_t(c.mode)), dg_set_word(ds::estate_studio, 4);
    dg_set_byte(uint16_t(ds::studios.at(4) + offsetof(S, after)), 0);
    dg_set_word(uint16_t(ds::studios.at(4) + offsetof(S, end_day)), uint16_t(c.end_day));
    dg_set_word(uint16_t(ds::studios.at(4) + offsetof(S, end_hour)), 21);
    const int after = c.after;
    r.act["studio_give_back"] = r.act["studio_request_rent"] = [after](const rec::Call&) {
      dg_set_byte(uint16_t(ds::studios.at(4) + offsetof(S, after)), uint8_t(after));
      return 0u;
    };
    const uint64_t spent = click(c.hot);
    if (c.told.empty() || c.told == "119" || c.told == "120") {
      EXPECT_EQ(spent, 153u + 13u * 12) << where;  // nothing formatted
    }
    EXPECT_EQ(calls(), c.calls) << where;
    if (const rec::Call* box = r.find("ui_yesno_box")) {
      EXPECT_EQ(box->w[2], 1) << where;
    }
    if (const rec::Call* k = r.find("studio_give_back")) {
      EXPECT_EQ(k->w[0], 4) << where;
    }
    if (const rec::Call* k = r.find("studio_request_rent")) {
      EXPECT_EQ(k->w[0], 1) << where;
      EXPECT_EQ(k->w[1], 4) << where;
      EXPECT_EQ(k->ax, 1) << where;
    }
    std::string told;
    if (const rec::Call* k = r.find("ui_warning")) told = std::to_string(k->w[0]);
    if (r.find("ui_warning_str")) told = said("ui_warning_str");
    if (r.find("ui_message_str")) told = said("ui_message_str");
    EXPECT_EQ(told, c.told) << where;
    if (const rec::Call* k = r.find("mem_free")) {
      const rec::Call* shown = r.find(r.find("ui_message_str") ? "ui_message_str" : "ui_warning_str");
      EXPECT_EQ(k->w[0], shown->w[0]) << where;  // the shown text is freed
      EXPECT_EQ(k->w[1], shown->w[1]) << where;
    }
    EXPECT_EQ(dg_word(ds::room_mode), c.hot == 12 ? c.mode : 0) << where;
  }
}

struct WealthCase {
  int32_t rents, base;
  int level;
};

TEST_F(Estate, WealthLevelFollowsTheRentsPastTheBase) {
  const WealthCase cases[] = {
      {1000000, 1000000, 1},   // (0 + 1) / 100000 = 0
      {1100000, 1000000, 2},   // 100001 / 100000 = 1
      {1099999, 1000000, 2},   // 100000 / 100000 = 1
      {1099998, 1000000, 1},
      {9000000, 1000000, 10},  // capped
      {500000, 1000000, -3},   // no lower bound: -499999 / 100000 = -4
      {50, 5, 1},              // a base without tenths: level 1
      {50, -5, 1},
      {-20, -20, 1},           // (0 + 1) / -2 = 0
      {-30, -20, 5},           // -9 / -2 = 4
  };
  for (const WealthCase& c : cases) {
    for (int s = 1; s <= 12; ++s) studio(s, -1, 0, 0);
    dg_set_dword(uint16_t(ds::studios.at(3) + offsetof(S, rent)), uint32_t(c.rents - c.rents / 2));
    dg_set_dword(uint16_t(ds::studios.at(12) + offsetof(S, rent)), uint32_t(c.rents / 2));
    dg_set_dword(ds::wealth_base, uint32_t(c.base));
    dg_set_word(ds::room_mode, 0), dg_set_word(ds::cursor_x, 300), dg_set_word(ds::cursor_y, 5);
    click(0);
    EXPECT_EQ(dg_s16(ds::estate_wealth), c.level) << c.rents << " " << c.base;
  }
}

}  // namespace
