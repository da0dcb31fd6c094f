// The building view's orders to the own figure, the office's spots and game buttons, and the
// porter's gossip texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/clock.h"
#include "core/events.h"
#include "game/strings.h"
#include "rooms_fixture.h"

namespace {

using namespace roomfix;
using F = ds::figure_rec;

// Every field is addressed in figure record 0, which the test makes the own figure by setting
// own_figure to 0; with another index the checks would read a record the click never touched.
uint16_t fig(size_t field) { return uint16_t(ds::figures.at(0) + field); }
// Read as signed, because -1 and -2 are real target values in the table and would otherwise
// compare as 65535 and 65534.
int16_t fget(size_t field) { return dg_s16(fig(field)); }
// Position and kind are single bytes in two parallel arrays of the floor record, so k must index
// both alike and an x above 255 would be cut off.
void door(int floor, int k, int x, int kind) {
  dg_set_byte(uint16_t(ds::floors.at(floor) + offsetof(ds::floor_rec, door_x) + k), uint8_t(x));
  dg_set_byte(uint16_t(ds::floors.at(floor) + offsetof(ds::floor_rec, door_kind) + k), uint8_t(kind));
}

// hot to state are set up before the click; floor to elevator_after are compared after it. A row
// of 9, 9, 9 with back 7 repeats the starting values and so means that the click wrote nothing.
struct BuildCase {
  int hot, x, y, elevator, state;
  int floor, tx, door, back, elevator_after;  // the order given; tx -1 with door -1: none taken
  int doors;                                  // doors examined
};

// Covers the whole decision of a building click: the floor comes from y, then the shaft, a door or
// a bare point of the floor gives the target x, and the elevator state decides whether the order
// is taken.
TEST_F(RoomClicks, BuildingClicksOrderTheOwnFigure) {
  // Floor 3 (the figure's): doors at 80 and 90 overlap, a door at 150 of a kind that takes no clicks.
  door(3, 0, 80, 1), door(3, 1, 90, 2), door(3, 2, 150, 4);
  // A single door on floor 4, so clicks at y 19 examine one door where those on floor 3 examine
  // three. Its kind 10 does take clicks, unlike kind 4 above.
  door(4, 0, 80, 10);
  // A door's target x is its own x plus 4: a click at 85 hits only the door at 80 and gives 84,
  // while 92 lies in both doors and gives 94 from the one at 90. The shaft rows keep back_x at 7,
  // as that order leaves it alone, whereas a door order sets it to 0. A point on another floor is
  // kept in back_x (120) while the figure first heads for the elevator at 152.
  const BuildCase cases[] = {
      {26, 160, 49, 0, 0, 3, 153, -2, 7, 0, 0},     // the shaft: the elevator of the clicked floor
      {26, 160, 109, 0, 0, 1, 153, -2, 7, 0, 0},    // camera 0: y 109 is floor 1
      {26, 160, 80, 0, 0, 1, 153, -2, 7, 0, 0},     // y 80 as well
      {26, 160, 78, 0, 0, 2, 153, -2, 7, 0, 0},     // y 78 is floor 2
      {27, 92, 49, 1, 0, 3, 94, 1, 0, 0, 3},        // overlapping doors: the last wins
      {27, 85, 49, 0, 0, 3, 84, 0, 0, 0, 3},
      {27, 150, 49, 0, 0, 3, 150, -1, 0, 0, 3},     // a door that takes no clicks: a point of the floor
      {27, 250, 49, 1, 0, 3, 236, -1, 0, 0, 3},     // right of 236 on the own floor
      {27, 120, 19, 0, 0, 4, 152, -1, 120, 0, 1},   // between doors on another floor: the elevator first
      {27, 120, 19, 1, 0, 4, -1, -1, 120, 1, 1},    // in the elevator's care: no x
      {27, 85, 19, 1, 0, 4, 153, 0, 0, 1, 1},       // a door on another floor
      {27, 85, 49, 2, 0, 9, 9, 9, 7, 2, 0},         // in the elevator: ignored
      {27, 85, 49, 0, 2, 9, 9, 9, 7, 0, 0},         // busy: ignored
      {30, 85, 49, 0, 0, 9, 9, 9, 7, 0, 0},         // another hotspot: nothing
  };
  // The y values in the table hold for camera 0 only; another camera would move the floors under
  // the same clicks.
  dg_set_word(ds::own_figure, 0), dg_set_word(ds::bld_camera, 0);
  for (const BuildCase& c : cases) {
    // The figure is put back on floor 3 for each row, because whether a click at y 49 or y 19
    // means the own floor or another one depends on it.
    dg_set_word(fig(offsetof(F, floor)), 3), dg_set_word(fig(offsetof(F, x)), 100);
    // 9 stands for "not written": no row orders floor, x or door 9, so a leftover 9 can't be
    // mistaken for a result.
    dg_set_word(fig(offsetof(F, target_floor)), 9), dg_set_word(fig(offsetof(F, target_x)), 9);
    dg_set_word(fig(offsetof(F, target_door)), 9), dg_set_word(fig(offsetof(F, back_x)), 7);
    dg_set_word(fig(offsetof(F, elevator)), uint16_t(c.elevator)), dg_set_word(fig(offsetof(F, state)), uint16_t(c.state));
    // Starts at a nonzero value so that the clearing done by an accepted order can be seen.
    dg_set_word(ds::building_message, 5);
    dg_set_word(ds::hotspot_id, uint16_t(c.hot));
    at(c.x, c.y);
    const uint64_t t0 = T;
    room_building_click();
    const std::string where = std::to_string(c.hot) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
    // The time proves how many doors were looked at: 113 for the shaft or an ignored click, 113 +
    // 53 = 166 on floor 4, and 113 + 3 * 53 = 272 on floor 3. The search doesn't stop at a hit,
    // which is why the last overlapping door wins.
    EXPECT_EQ(T - t0, 113u + 53u * c.doors) << where;
    EXPECT_EQ(fget(offsetof(F, target_floor)), c.floor) << where;
    EXPECT_EQ(fget(offsetof(F, target_x)), c.tx) << where;
    EXPECT_EQ(fget(offsetof(F, target_door)), c.door) << where;
    EXPECT_EQ(fget(offsetof(F, back_x)), c.back) << where;
    EXPECT_EQ(fget(offsetof(F, elevator)), c.elevator_after) << where;
    // Only an accepted order clears the message; a click that is ignored must leave the 5
    // standing.
    const bool ordered = c.floor != 9;
    EXPECT_EQ(dg_word(ds::building_message), ordered ? 0 : 5) << where;
  }
}

// enabled, pending and delay go into quaddle_enabled, the owner's event_pending and
// quaddle_interval. calls is the exact sequence of recorded routines, so an extra redraw fails a
// row just as a lost one does.
struct OfficeCase {
  int mode, hot, enabled, humans, pending, delay;
  std::vector<std::string> calls;
  int mode_after, cmd, delay_after;
};

// The same hotspot can mean different things by room mode: 29 closes the event text in mode 1 but
// enters a room in mode 0. The click itself costs 155 in every row, whatever it leads to.
TEST_F(RoomClicks, OfficeSpotsAndGameButtons) {
  const OfficeCase cases[] = {
      {1, 29, 1, 0, 0, 5, {"present_frame"}, 0, 0, 5},  // the event text: any click closes it
      {2, 69, 1, 0, 0, 5, {"draw_sprite", "present_frame"}, 2, 2, 5},
      {2, 72, 1, 0, 0, 5, {"draw_sprite", "present_frame"}, 2, 4, 5},
      {2, 74, 1, 0, 0, 5, {}, 2, 5, 5},
      {0, 73, 0, 0, 0, 5, {}, 0, 0, 5},  // the game cannot start while not enabled
      {0, 73, 1, 0, 0, 5, {"tetris_draw", "present_frame"}, 2, 0, 5},
      {2, 62, 1, 0, 0, 5, {}, 2, 0, 4},
      {2, 62, 1, 0, 0, 1, {}, 2, 0, 1},  // never below 1
      {0, 54, 1, 0, 0, 5, {}, 0, 0, 5},
      {0, 54, 1, 0, 1, 5, {"ui_player_event_text"}, 1, 0, 5},
      {0, 28, 1, 0, 0, 5, {"room_enter"}, 0, 0, 5},
      {0, 29, 1, 0, 0, 5, {"room_enter"}, 0, 0, 5},
      {0, 30, 1, 0, 0, 5, {"draw_sprite", "present_frame", "room_enter"}, 0, 0, 5},
      {0, 30, 1, 1, 0, 5, {}, 0, 0, 5},  // human seats: no save/load
      {0, 68, 1, 0, 0, 5, {"room_escape"}, 0, 0, 5},
  };
  // draw_sprite is recorded, so no picture is needed behind this pointer; its address is what the
  // sprite check below computes from.
  dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10));
  // Ties two things together: the pending word set at index 2 and the 2 expected as the argument
  // of ui_player_event_text.
  dg_set_word(ds::room_owner, 2);
  for (const OfficeCase& c : cases) {
    r.calls.clear();
    dg_set_word(ds::room_mode, uint16_t(c.mode)), dg_set_word(ds::hotspot_id, uint16_t(c.hot));
    // The state starts at 30 so that the game start through hotspot 73 can be seen to reset it to
    // 0.
    dg_set_word(ds::quaddle_enabled, uint16_t(c.enabled)), dg_set_word(ds::quaddle_cmd, 0), dg_set_word(ds::quaddle_state, 30);
    dg_set_word(ds::quaddle_interval, uint16_t(c.delay));
    dg_set_word(ds::event_pending.at(2), uint16_t(c.pending));
    // Set just for the click and put back to 0 straight after it, so that the row's human seats
    // don't outlive the call.
    seats_humans = c.humans;
    const uint64_t t0 = T;
    room_office_click();
    seats_humans = 0;
    EXPECT_EQ(T - t0, 155u) << c.hot;
    EXPECT_EQ(calls(), c.calls) << c.hot;
    EXPECT_EQ(dg_word(ds::room_mode), c.mode_after) << c.hot;
    EXPECT_EQ(dg_word(ds::quaddle_cmd), c.cmd) << c.hot;
    EXPECT_EQ(dg_word(ds::quaddle_interval), c.delay_after) << c.hot;
    if (const rec::Call* k = r.find("draw_sprite")) {
      // The pressed button's picture follows from the hotspot: 69 gives entry 18 and 72 gives
      // entry 21, while the save/load spot 30 uses entry 1. Entries are 8 bytes apart with entry 1
      // at bank + 2, so entry 18 lies at 0x10 + 144 - 6 = 0x9A.
      const int entry = c.hot == 30 ? 1 : 18 + c.hot - 69;
      EXPECT_EQ(far_make(k->w[1], k->w[0]), far_make(0x5000, uint16_t(0x10 + 8 * entry - 6))) << c.hot;
    }
    if (const rec::Call* k = r.find("room_enter")) {
      EXPECT_EQ(k->w[0], c.hot == 28 ? 25 : c.hot == 29 ? 31 : 58);
    }
    if (const rec::Call* k = r.find("ui_player_event_text")) {
      EXPECT_EQ(k->w[0], 2);
    }
    if (c.hot == 73 && c.enabled) {
      EXPECT_EQ(dg_word(ds::quaddle_state), 0);
      EXPECT_EQ(r.find("tetris_draw")->w[0], 0);
    }
  }
}

// Reads byte by byte up to the terminating 0. The offset wraps within the segment and there is no
// length limit, so the text must be terminated.
std::string far_string(uint16_t off, uint16_t seg) {
  std::string s;
  for (uint16_t i = 0; rb(seg, uint16_t(off + i)) != 0; ++i) s += char(rb(seg, uint16_t(off + i)));
  return s;
}

// Kind 3 picks its text by target: the current player himself, another player (the one text with
// two names) or 8, which names nobody besides the speaker. The other kinds tested share text 317.
TEST_F(RoomClicks, PorterTellsTheGossipOfTheDaysEvent) {
  dg_set_far(ds::game_texts.at(314), heap_text("A:#s"));
  dg_set_far(ds::game_texts.at(315), heap_text("B:#s/#s"));
  dg_set_far(ds::game_texts.at(316), heap_text("C:#s"));
  dg_set_far(ds::game_texts.at(317), heap_text("D:#s"));
  for (int p = 1; p <= 3; ++p) dg_set_far(ds::player_record.at(p), heap_text(p == 1 ? "Ann" : p == 2 ? "Bo" : "Cy"));
  // Player 1 is the current player, so "Ann" fills the first place of each text and target 1 means
  // the player himself.
  dg_set_far(ds::current_player_record, far_make(DGROUP_SEG, ds::player_record.at(1)));
  struct Case {
    int kind, target;
    const char* text;
  };
  const Case cases[] = {{3, 1, "A:Ann"}, {3, 2, "B:Ann/Bo"}, {3, 8, "C:Ann"}, {1, 1, "D:Ann"}, {4, 8, "D:Ann"}};
  for (const Case& c : cases) {
    r.calls.clear();
    dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::npc_event_kind, uint16_t(c.kind)), dg_set_word(ds::raid_target, uint16_t(c.target));
    room_porter_click();
    ASSERT_EQ(calls(), std::vector<std::string>{"gossip_say"});
    const rec::Call& g = r.calls[0];
    EXPECT_EQ(g.w[0], 0);
    // The recorder keeps only the far pointer, so the text is read from memory here, before the
    // second click runs.
    EXPECT_EQ(far_string(g.w[1], g.w[2]), c.text);
    EXPECT_EQ(dg_word(ds::room_mode), 1);
    // The next click closes the box.
    r.calls.clear();
    room_porter_click();
    ASSERT_EQ(calls(), std::vector<std::string>{"gossip_say"});
    EXPECT_EQ(r.calls[0].w[0], 1);
    EXPECT_EQ(dg_word(ds::room_mode), 0);
  }
}

struct Sprite {
  int entry, x, y;
  bool operator==(const Sprite&) const = default;
};
// Turns a recorded entry address back into its number: offset 98 gives (98 - 16 + 6) / 8 = 11.
// This holds only for a bank at offset 0x10, which is why both screen tests set slot 0 that way.
std::vector<Sprite> sprites(const rec::Recorder& r) {
  std::vector<Sprite> v;
  for (const rec::Call& c : r.calls)
    if (c.name == "draw_sprite") v.push_back({(c.w[0] - 0x10 + 6) / 8, int16_t(c.w[2]), int16_t(c.w[3])});
  return v;
}

TEST_F(RoomClicks, FallingBlocksScreenDrawsWellPreviewNumbersAndFigure) {
  dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10));
  for (int i = 0; i < 200; ++i) dg_set_byte(uint16_t(ds::quaddle_well + i), 0);
  // The first and the last cell are filled, so the expected positions pin both corners of the
  // well: cell 199 is column 9 of row 19, at 137 + 45 = 182 and 8 + 95 = 103.
  dg_set_byte(ds::quaddle_well, 3);
  dg_set_byte(uint16_t(ds::quaddle_well + 199), 7);
  dg_set_word(ds::quaddle_next, 2), dg_set_word(ds::quaddle_state, 20);
  dg_set_word(ds::quaddle_lines, 3), dg_set_word(ds::quaddle_interval, 6), dg_set_word(ds::quaddle_score, 120), dg_set_word(ds::quaddle_best, 999);
  // The formatting takes its own time: measured on the same numbers.
  uint64_t t0 = T;
  // Same order and values as the screen's numbers: lines, level (9 - 6 = 3), score, best.
  for (const auto& [k, v] : {std::pair{0, 3}, std::pair{1, 3}, std::pair{2, 120}, std::pair{3, 999}}) {
    const uint16_t word = uint16_t(v);
    str_format_words(far_make(DGROUP_SEG, ds::quaddle_number_tpl.at(k)), &word, 1);
  }
  const uint64_t formatting = T - t0;
  t0 = T;
  tetris_draw(2, 0);
  // The 20 and 200 terms appear twice because the well is walked in two passes, and empty cells
  // are paid for like filled ones.
  EXPECT_EQ(T - t0, 210u + 20 * 34 + 200 * 29 + 20 * 43 + 200 * 38 + 4 * 47 + 16 * 42 + formatting);
  EXPECT_EQ(dg_word(ds::clip_rect.at(2)), 8);
  EXPECT_EQ(dg_word(ds::clip_rect.at(4)), 110);
  // Order matters here: sprite 17 is drawn for both filled cells, one pixel left and one down,
  // before any block, so that it never covers a neighbour. A block's entry is 11 plus the cell's
  // value.
  std::vector<Sprite> want = {{11, 103, 4}, {17, 136, 9}, {17, 181, 104}, {14, 137, 8}, {18, 182, 103}};
  // The outer index of the shape moves x and the inner one y, so its bytes run down the columns.
  const uint16_t shape = ds::quaddle_shapes.at(2);
  for (int l = 0; l < 4; ++l)
    for (int m = 0; m < 4; ++m)
      if (const uint8_t c = dg_byte(uint16_t(shape + 4 * l + m))) want.push_back({11 + c, 106 + 5 * l, 90 + 5 * m});
  want.push_back({23, 140, 30});
  EXPECT_EQ(sprites(r), want);
  std::vector<std::pair<int, std::string>> texts;
  for (const rec::Call& c : r.calls)
    if (c.name == "text_draw_free") {
      EXPECT_EQ(c.w[0], 108);
      texts.push_back({c.w[1], far_string(c.w[2], c.w[3])});
    }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], (std::pair<int, std::string>{49, "0003"}));
  EXPECT_EQ(texts[1].first, 29);
  EXPECT_NE(texts[1].second.find('3'), std::string::npos) << "level 9 - 6";
  EXPECT_EQ(texts[2], (std::pair<int, std::string>{9, "0120"}));
  EXPECT_EQ(texts[3], (std::pair<int, std::string>{69, "0999"}));
}

TEST_F(RoomClicks, FallingBlocksScreenOpensClosesAndRestartsAfterGameOver) {
  dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10));
  // The handle 3 is followed through: stored in quaddle_popup at opening and handed to popup_close
  // at closing.
  r.act["popup_open"] = [](const rec::Call&) { return 3u; };
  tetris_draw(0, 0);
  const rec::Call* open = r.find("popup_open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ((std::vector<uint16_t>(open->w, open->w + 7)), (std::vector<uint16_t>{9, 0, 31, 14, 0, 0, 3}));
  EXPECT_EQ(dg_word(ds::quaddle_popup), 3);
  r.calls.clear();
  tetris_draw(1, 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"clip_reset", "popup_close"}));
  EXPECT_EQ(r.calls[1].w[0], 3);

  struct Case {
    int phase;
    std::vector<Sprite> figure;
    int phase_after;
  };
  // The phases on both sides of each change of picture: 0 to 13, 14 to 27 and 28 to 41 keep their
  // phase when drawn. From 43 drawing advances it by one, and 56 ends the sequence and starts a
  // new game.
  const Case cases[] = {{0, {{22, 143, 30}}, 0},  {13, {{22, 143, 30}}, 13}, {14, {{23, 140, 30}}, 14},
                        {27, {{23, 140, 30}}, 27}, {28, {{24, 152, 30}}, 28}, {41, {{24, 152, 30}}, 41},
                        {42, {}, 42},              {43, {{25, 143, 30}, {26, 146, 50}}, 44},
                        {56, {{25, 143, 30}, {26, 146, 50}}, 0}};
  r.act["random_n"] = [](const rec::Call&) { return 5u; };
  for (const Case& c : cases) {
    r.calls.clear();
    for (int i = 0; i < 200; ++i) dg_set_byte(uint16_t(ds::quaddle_well + i), i == 7 ? 2 : 0);
    dg_set_word(ds::quaddle_state, uint16_t(c.phase)), dg_set_word(ds::quaddle_next, 1), dg_set_word(ds::quaddle_best, 77);
    dg_set_word(ds::quaddle_score, 40), dg_set_word(ds::quaddle_lines, 4), dg_set_word(ds::quaddle_interval, 3);
    tetris_draw(2, 0);
    std::vector<Sprite> all = sprites(r);
    // The figure is drawn last, so only the end of the sprite list is compared; the list must be
    // at least as long as the figure.
    std::vector<Sprite> tail(all.end() - std::ptrdiff_t(c.figure.size()), all.end());
    EXPECT_EQ(tail, c.figure) << c.phase;
    EXPECT_EQ(dg_word(ds::quaddle_state), c.phase_after) << c.phase;
    // Only phase 56 resets the well, interval, score and next piece. The best score of 77 survives
    // it, and the next piece is the 5 returned by random_n.
    const bool fresh = c.phase == 56;
    EXPECT_EQ(dg_byte(uint16_t(ds::quaddle_well + 7)), fresh ? 0 : 2) << c.phase;
    EXPECT_EQ(dg_word(ds::quaddle_interval), fresh ? 8 : 3);
    EXPECT_EQ(dg_word(ds::quaddle_score), fresh ? 0 : 40);
    EXPECT_EQ(dg_word(ds::quaddle_next), fresh ? 5 : 1);
    EXPECT_EQ(dg_word(ds::quaddle_best), 77);
    if (fresh) {
      const rec::Call* rnd = r.find("random_n");
      ASSERT_NE(rnd, nullptr);
      EXPECT_EQ(rnd->w[0], 7);
      EXPECT_EQ(rnd->w[1], 1);
    }
  }
}

}  // namespace
