// The save/load screen: its boxes and modes, a save under a typed name (cancelled, empty, failed,
// refused), and loads from the office and from the setup screen.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "game/savegame.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;
using F = ds::figure_rec;

constexpr rec::Routine kSaveNeighbours[] = {
    {"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off},    {"res_exists", rt::res_exists.seg, rt::res_exists.off},
    {"rtl_res_create", rt::rtl_res_create.seg, rt::rtl_res_create.off},       {"savegame_names_store", rt::savegame_names_store.seg, rt::savegame_names_store.off},
    {"savegame_names_load", rt::savegame_names_load.seg, rt::savegame_names_load.off},  {"game_save", rt::game_save.seg, rt::game_save.off},
    {"game_load", rt::game_load.seg, rt::game_load.off},            {"ui_input_text", rt::ui_input_text.seg, rt::ui_input_text.off},
    {"rtl_strlen_w", rt::rtl_strlen_w.seg, rt::rtl_strlen_w.off},         {"game_frame", rt::game_frame.seg, rt::game_frame.off},
    {"game_clock_update", rt::game_clock_update.seg, rt::game_clock_update.off},    {"ui_status_text", rt::ui_status_text.seg, rt::ui_status_text.off},
    {"tv_family_update", rt::tv_family_update.seg, rt::tv_family_update.off},     {"figures_load_sprites", rt::figures_load_sprites.seg, rt::figures_load_sprites.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},        {"ui_draw_viewers", rt::ui_draw_viewers.seg, rt::ui_draw_viewers.off},
    {"ui_draw_vizar_meter", rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off},  {"panel_restore_strip", rt::panel_restore_strip.seg, rt::panel_restore_strip.off},
    {"ui_draw_player_icons", rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off}, {"text_draw", rt::text_draw.seg, rt::text_draw.off},
    {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},           {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},
    {"save_insert_disk_box", rt::save_insert_disk_box.seg, rt::save_insert_disk_box.off}, {"save_not_found_box", rt::save_not_found_box.seg, rt::save_not_found_box.off},
    {"save_overlay_box", rt::save_overlay_box.seg, rt::save_overlay_box.off},     {"mem_free", rt::mem_free.seg, rt::mem_free.off},
};

// Copies byte by byte and adds the closing zero itself. The caller must keep the text within the
// buffer: a slot name has 41 bytes, so 40 characters and the zero.
void put_text(uint32_t p, const char* s) {
  uint16_t i = 0;
  for (; s[i]; ++i) wb(seg_of(p), uint16_t(off_of(p) + i), uint8_t(s[i]));
  wb(seg_of(p), uint16_t(off_of(p) + i), 0);
}
// A point inside slot n's field.
void at_slot(int n) {
  // Slots run down two columns of five, with r counted from 1. Slot 3 gives c = 0, r = 3 and the
  // point (69, 61); slot 7 gives c = 1, r = 2 and the point (187, 44).
  const int c = (n - 1) / 5, r = n - 5 * c;
  dg_set_word(ds::cursor_x, uint16_t(64 + 118 * c + 5)), dg_set_word(ds::cursor_y, uint16_t(17 * r + 10));
}

struct SaveLoad : RoomClicks {
  std::vector<std::string> stored;  // slot 3's name at each names_store
  std::string typed = "NEW";
  uint16_t input_result = 0;
  void SetUp() override {
    RoomClicks::SetUp();
    also(kSaveNeighbours);
    dg_set_far(ds::room_slots.at(1), far_make(0x5000, 0x10));
    // Slot 3 is the one saved over, slot 7 the one loaded, and the others hold empty names, which
    // is what the empty-slot test relies on for slot 4.
    for (int n = 1; n <= 10; ++n) {
      const uint32_t p = mem_calloc(41, 1);
      dg_set_dword(ds::slot_names.at(n - 1), p);
      put_text(p, n == 3 ? "OLD" : n == 7 ? "SEVEN" : "");
    }
    // The length has to be the real one, because the click decides by it whether a typed name is
    // empty.
    r.act["rtl_strlen_w"] = [](const rec::Call& c) { return uint32_t(far_text(c.w[0], c.w[1]).size()); };
    // The buffer's offset comes in word 3 and its segment in word 4. The typed text is written
    // even when the answer is Esc, so a cancelled save has a changed name to undo.
    r.act["ui_input_text"] = [this](const rec::Call& c) { return put_text(far_make(c.w[4], c.w[3]), typed.c_str()), input_result; };
    // Notes the name as it stands at the moment of the call. A later change in memory doesn't
    // alter the entry, so a store followed by a restoring store shows up as NEW, then OLD.
    r.act["savegame_names_store"] = [this](const rec::Call&) {
      const uint32_t p = dg_far(ds::slot_names.at(2));
      return stored.push_back(far_text(off_of(p), seg_of(p))), 0u;
    };
    dg_set_word(ds::current_room, 58), dg_set_word(ds::game_state, 3), dg_set_word(ds::save_failed, 0);
    // These two flags are plain variables outside the emulated data segment, so they are reset by
    // hand here.
    save_refused = 0, load_refused = 0;
  }
  // Clears the flags again, so a refusal planted by one test can't reach the next one, even when
  // an expectation failed.
  void TearDown() override {
    save_refused = 0, load_refused = 0;
    RoomClicks::TearDown();
  }
  // Runs one click and returns the emulated time it took. The old calls are dropped first, so
  // r.find and calls() see this click only; planted actions and the cursor's position stay as they
  // were.
  uint64_t click(int mode, int hot = 0) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot));
    r.calls.clear();
    const uint64_t t0 = T;
    room_saveload_click();
    return T - t0;
  }
  std::string name(int n) const {
    const uint32_t p = dg_far(ds::slot_names.at(n - 1));
    return far_text(off_of(p), seg_of(p));
  }
};

// The steps that bring the names back from disk and show them again: a sprite and a text for each
// of the ten slots, then one frame, between two cursor changes. That makes 3 + 20 + 2 = 25 calls.
const std::vector<std::string> kReload = {
    "cursor_shape_push", "game_clock_start", "savegame_names_load", "draw_sprite", "text_draw", "draw_sprite",
    "text_draw",         "draw_sprite",      "text_draw",           "draw_sprite", "text_draw", "draw_sprite",
    "text_draw",         "draw_sprite",      "text_draw",           "draw_sprite", "text_draw", "draw_sprite",
    "text_draw",         "draw_sprite",      "text_draw",           "draw_sprite", "text_draw", "present_frame",
    "cursor_shape_push"};

// One click on a box: the mode, hotspot and game state before it, and the calls and mode expected
// after it.
struct BoxCase {
  int mode, hot, state;
  uint32_t names_size;  // what res_exists answers
  std::vector<std::string> calls;
  int mode_after;
};

TEST_F(SaveLoad, BoxesLeadToSavingOrLoading) {
  // Mode 5 asks for the names and goes to mode 2 if they exist, else to mode 1, where hotspot 36
  // creates them and 37 leaves. In mode 2, hotspot 57 leads to saving (3) and 58 to loading (4).
  // The rows with no calls show that a hotspot does nothing outside its own mode, as with 36 in
  // mode 2.
  const BoxCase cases[] = {
      {5, 0, 3, 400, {"res_exists", "save_insert_disk_box", "save_overlay_box"}, 2},
      {5, 12, 3, 0xFFFF, {"res_exists", "save_insert_disk_box", "save_not_found_box"}, 1},
      {1, 37, 3, 0, {"room_escape"}, 1},
      {1, 36, 3, 0,
       {"cursor_shape_push", "rtl_res_create", "savegame_names_store", "cursor_shape_push", "save_not_found_box",
        "save_overlay_box"},
       2},
      {1, 36, 1, 0,
       {"cursor_shape_push", "rtl_res_create", "savegame_names_store", "cursor_shape_push", "save_not_found_box"},
       4},  // from the setup screen: straight to loading
      {1, 57, 3, 0, {}, 1},
      {2, 57, 3, 0, {"save_overlay_box"}, 3},
      {2, 58, 3, 0, {"save_overlay_box"}, 4},
      {2, 36, 3, 0, {}, 2},
      {0, 57, 3, 0, {}, 0},
  };
  for (const BoxCase& c : cases) {
    const std::string where = std::to_string(c.mode) + "/" + std::to_string(c.hot);
    const uint32_t size = c.names_size;
    // Captured by value, so the action doesn't depend on the case it was made from.
    r.act["res_exists"] = [size](const rec::Call&) { return size; };
    dg_set_word(ds::game_state, uint16_t(c.state));
    // The cost is the same whether the click makes six calls or none, so the recorded neighbours
    // add no time of their own.
    EXPECT_EQ(click(c.mode, c.hot), 126u) << where;
    EXPECT_EQ(calls(), c.calls) << where;
    EXPECT_EQ(dg_word(ds::room_mode), c.mode_after) << where;
    // The resource number must arrive both as the first argument word and in ax, so both are
    // checked.
    if (const rec::Call* k = r.find("res_exists")) {
      EXPECT_EQ(k->w[0], 209) << where;
      EXPECT_EQ(k->ax, 209) << where;
    }
    if (const rec::Call* k = r.find("rtl_res_create")) {
      EXPECT_EQ(std::vector<uint16_t>(k->w, k->w + 3), (std::vector<uint16_t>{209, 400, 0})) << where;
      EXPECT_EQ(k->ax, 209) << where;
    }
    // The index counts from 0, so 1 asks for the second call. Shape 3 is set before the names are
    // created and shape 0 after them.
    if (const rec::Call* k = r.find("cursor_shape_push", 1)) {
      EXPECT_EQ(r.find("cursor_shape_push")->w[0], 3) << where;
      EXPECT_EQ(k->w[0], 0) << where;
    }
    // The box of the mode closes (1); another opens (0).
    if (const rec::Call* k = r.find("save_insert_disk_box")) {
      EXPECT_EQ(k->w[0], 1) << where;
    }
    // Coming from mode 5 this box opens, so 0 is expected; leaving mode 1 closes it, so 1.
    if (const rec::Call* k = r.find("save_not_found_box")) {
      EXPECT_EQ(k->w[0], c.mode == 1 ? 1 : 0) << where;
    }
    // Entering mode 2 opens the overlay with 0, and leaving it for mode 3 or 4 closes it with 1.
    if (const rec::Call* k = r.find("save_overlay_box")) {
      EXPECT_EQ(k->w[0], c.mode == 2 ? 1 : 0) << where;
    }
  }
}

TEST_F(SaveLoad, SavingIntoSlotThreeStoresAllNamesAndLeaves) {
  at_slot(3);
  // The slots' redraw is this room's own: its cost counts.
  EXPECT_EQ(click(3), 126u + 126u * 2 + 121u * 10 + 8u + 46u * 2 + 41u * 10);
  // The order matters: the clock stands still only while the name is typed, the new name is on
  // screen before anything is written, and the names are stored before the game itself. Leaving
  // the room comes last, once the save is through.
  EXPECT_EQ(calls(), (std::vector<std::string>{"draw_sprite", "game_clock_stop", "ui_input_text", "rtl_strlen_w",
                                               "cursor_shape_push", "game_clock_start", "draw_sprite", "text_draw",
                                               "draw_sprite", "text_draw", "draw_sprite", "text_draw", "draw_sprite",
                                               "text_draw", "draw_sprite", "text_draw", "draw_sprite", "text_draw",
                                               "draw_sprite", "text_draw", "draw_sprite", "text_draw", "draw_sprite",
                                               "text_draw", "draw_sprite", "text_draw", "present_frame",
                                               "savegame_names_store", "game_save", "cursor_shape_push", "room_escape"}));
  // The input starts at the left edge of slot 3's column, x = 64, and at y = 17 * 3 + 8 = 59.
  const rec::Call* in = r.find("ui_input_text");
  EXPECT_EQ(std::vector<uint16_t>(in->w, in->w + 3), (std::vector<uint16_t>{64, 59, 10}));
  // Slot n's game goes under 209 + n, right after the names under 209: slot 3 gives 212, and the
  // load of slot 7 below gives 216.
  EXPECT_EQ(r.find("game_save")->w[0], 212);
  EXPECT_EQ(r.find("game_save")->ax, 212);
  EXPECT_EQ(stored, std::vector<std::string>{"NEW"});
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  // The slots redrawn: slot 7's name in the second column, second row.
  const rec::Call* seventh = r.find("text_draw", 6);
  // Slot 7 has c = 1 and r = 2, so x = 64 + 118 = 182 and y = 17 * 2 = 34.
  EXPECT_EQ(seventh->w[0], 182);
  EXPECT_EQ(seventh->w[1], 34);
  EXPECT_EQ(far_text(seventh->w[2], seventh->w[3]), "SEVEN");
}

struct FailCase {
  uint16_t input;
  const char* typed;
  int failed, refused;
  std::vector<std::string> stored;
  std::string told;  // "" none, a number: ui_warning's text, else ui_warning_str's
  std::string name;  // slot 3's name after
};

TEST_F(SaveLoad, CancelledEmptyOrFailedSavesKeepTheOldName) {
  const FailCase cases[] = {
      {0xFFFF, "NEW", 0, 0, {}, "", "OLD"},  // Esc: names reloaded
      {0, "", 0, 0, {}, "", "OLD"},          // an empty name saves nothing
      {0, "NEW", 1, 0, {"NEW", "OLD"}, "427", "OLD"},
      {0, "NEW", 1, SAVE_REFUSED_COUNTS, {"NEW", "OLD"}, "refusal", "OLD"},
  };
  dg_set_word(ds::text_language, 1);
  for (const FailCase& c : cases) {
    const std::string where = c.typed + std::to_string(c.failed) + std::to_string(c.refused);
    // Stored names and slot 3's text carry over from the case before, so both are set back before
    // each click.
    stored.clear();
    put_text(dg_far(ds::slot_names.at(2)), "OLD");
    input_result = c.input, typed = c.typed;
    const int failed = c.failed, refused = c.refused;
    // Reports the outcome only through the two flags, as the click looks there and not at the
    // returned 0.
    r.act["game_save"] = [failed, refused](const rec::Call&) {
      dg_set_word(ds::save_failed, uint16_t(failed)), save_refused = refused;
      return 0u;
    };
    // The names on disk come back on a reload: here the last stored one, or OLD.
    r.act["savegame_names_load"] = [this](const rec::Call&) {
      return put_text(dg_far(ds::slot_names.at(2)), stored.empty() ? "OLD" : stored.back().c_str()), 0u;
    };
    at_slot(3);
    click(3);
    EXPECT_EQ(stored, c.stored) << where;
    std::string told;
    if (const rec::Call* k = r.find("ui_warning")) told = std::to_string(k->w[0]);
    if (r.find("ui_warning_str")) told = "refusal";  // the savegame code's own refusal text
    EXPECT_EQ(told, c.told) << where;
    EXPECT_EQ(name(3), c.name) << where;
    EXPECT_EQ(dg_word(ds::room_mode), 3) << where;  // the room stays open
    EXPECT_EQ(r.find("room_escape"), nullptr) << where;
    // The reload's steps follow the save's.
    const std::vector<std::string> all = calls();
    ASSERT_GE(all.size(), kReload.size()) << where;
    // The warning is shown after the reload, as the last call. With one expected, the 25 reload
    // calls therefore end one place before the end of the list.
    const size_t end = c.told.empty() ? all.size() : all.size() - 1;
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(end - kReload.size()), all.begin() + long(end)), kReload)
        << where;
  }
}

// One load from slot 7: the state before it, the hour clock_hour answers, and the song, waited
// frames and calls expected from it.
struct LoadCase {
  int state, fixes, busy, minute, hour;
  int song_after, frames;
  std::vector<std::string> tail;  // the calls after the clock's update
};

TEST_F(SaveLoad, LoadsFromTheOfficeAndFromTheSetupScreen) {
  // The time text is shown and then freed, in this order.
  const std::vector<std::string> shown = {"ui_status_text", "mem_free"};
  const std::vector<std::string> redraw = {"tv_update_picture", "figures_load_sprites", "ui_draw_money",
                                           "ui_draw_viewers", "ui_draw_vizar_meter", "panel_restore_strip",
                                           "ui_draw_player_icons", "cursor_shape_push"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // Minutes 5 and 55 lie on either side of the change in the family's argument. Hour 0 leaves the
  // family out, busy 4 makes the click wait, and state 1 leaves the setup screen before the time
  // is shown. Only the last row turns the music fix on, and there the requested song drops from 9
  // to 0.
  const LoadCase cases[] = {
      {3, 0, 0, 5, 1, 9, 0, join({shown, {"clock_hour", "tv_family_update"}, redraw})},
      {3, 0, 0, 55, 1, 9, 0, join({shown, {"clock_hour", "tv_family_update"}, redraw})},
      {3, 0, 0, 30, 0, 9, 0, join({shown, {"clock_hour"}, redraw})},  // before the evening: no family
      {3, 0, 4, 30, 1, 9, 3, join({shown, {"clock_hour", "tv_family_update"}, redraw})},
      {1, 0, 0, 30, 1, 9, 0, join({{"room_escape"}, shown, {"clock_hour", "tv_family_update"}, redraw})},
      {1, 1, 0, 30, 1, 0, 0, join({{"room_escape"}, shown, {"clock_hour", "tv_family_update"}, redraw})},
  };
  // Time of the latest load without waiting. The first case sets it, so the busy case can be
  // measured against it: three frames at 3 each add 9.
  uint64_t base_load_cost = 0;
  // The own figure (station 2's) stands at floor 4's door 2, a door of station 3.
  dg_set_word(ds::current_player, 2);
  // The owner field has a byte for each door. The load puts the figure at this door, so room_owner
  // must come out as 3.
  dg_set_byte(uint16_t(ds::floors.at(4) + offsetof(ds::floor_rec, owner) + 2), 3);
  for (const LoadCase& c : cases) {
    const std::string where = std::to_string(c.state) + "/" + std::to_string(c.minute) + "/" + std::to_string(c.busy);
    fix_mask = c.fixes ? uint64_t(FIX_LOAD_MUSIC) : uint64_t(0);
    dg_set_word(ds::game_state, uint16_t(c.state)), dg_set_word(ds::tvfam_busy, uint16_t(c.busy)), dg_set_word(ds::tvfam_switch, 0);
    // Wrong on purpose: the load has to replace owner 0 with 3 and figure 5 with 1, so leftovers
    // can't pass for results.
    dg_set_word(ds::song_requested, 9), dg_set_word(ds::day_change_flag, 1), dg_set_word(ds::room_owner, 0), dg_set_word(ds::own_figure, 5);
    dg_set_word(ds::game_hour, 21), dg_set_word(ds::game_minute, uint16_t(c.minute));
    const int hour = c.hour;
    r.act["clock_hour"] = [hour](const rec::Call&) { return uint32_t(hour); };
    // The family's redraw is done after three frames.
    int frames = 0;
    // Clearing the busy word on the third frame is what ends the wait; the counter starts at 0
    // again for each case.
    r.act["game_frame"] = [&frames](const rec::Call&) {
      if (++frames >= 3) dg_set_word(ds::tvfam_busy, 0);
      return 0u;
    };
    // Stands for the loaded data: it moves the figure only during the call, so the owner can be
    // right only if it is looked up after the load.
    r.act["game_load"] = [](const rec::Call&) {
      const uint16_t fig = ds::figures.at(1);
      dg_set_word(uint16_t(fig + offsetof(F, floor)), 4), dg_set_word(uint16_t(fig + offsetof(F, target_door)), 2);
      return 0u;
    };
    at_slot(7);
    // The clock text's formatting takes time of its own: only the frames waited are counted here.
    const uint64_t before = T;
    click(4);
    const uint64_t spent = T - before;
    if (c.busy == 0) base_load_cost = spent;
    EXPECT_EQ(spent, base_load_cost + 3u * c.frames) << where;
    const std::vector<std::string> all = calls();
    std::vector<std::string> head = {"cursor_shape_push"};
    for (int k = 0; k < c.frames; ++k) head.push_back("game_frame");
    head.insert(head.end(), {"game_load", "game_clock_update"});
    EXPECT_EQ(all, join({head, c.tail})) << where;
    EXPECT_EQ(r.find("game_load")->w[0], 216) << where;
    EXPECT_EQ(dg_word(ds::own_figure), 1) << where;
    EXPECT_EQ(dg_word(ds::room_owner), 3) << where;
    const rec::Call* status = r.find("ui_status_text");
    // Minutes below 10 get a leading zero, so hour 21 and minute 5 read 21:05.
    EXPECT_EQ(far_text(status->w[0], status->w[1]), "21:" + std::string(c.minute < 10 ? "0" : "") + std::to_string(c.minute))
        << where;
    EXPECT_EQ(status->w[2], 180) << where;
    if (const rec::Call* k = r.find("tv_family_update")) {
      // Minutes 5 to 54 give 1 and the rest 2: 5 and 30 give 1, 55 gives 2.
      EXPECT_EQ(k->w[0], c.minute >= 5 && c.minute <= 54 ? 1 : 2);
    }
    EXPECT_EQ(dg_word(ds::tv_titles_stale), 1) << where;
    EXPECT_EQ(dg_word(ds::song_requested), c.song_after) << where;
    EXPECT_EQ(dg_word(ds::game_state), 3) << where;
    if (c.state == 1) {
      // A load from the setup screen rebuilds the stack of rooms with two entries, 0 and then 1,
      // and clears the day change. From the office the mode stays 4 instead.
      EXPECT_EQ(dg_word(ds::room_stack_depth), 2) << where;
      EXPECT_EQ(dg_word(ds::room_stack.at(1)), 0) << where;
      EXPECT_EQ(dg_word(ds::room_stack.at(2)), 1) << where;
      EXPECT_EQ(dg_word(ds::day_change_flag), 0) << where;
      EXPECT_EQ(dg_word(ds::room_mode), 0) << where;
    } else {
      EXPECT_EQ(dg_word(ds::room_mode), 4) << where;  // the room stays open
    }
  }
}

TEST_F(SaveLoad, EmptySlotsAndRefusedLoadsChangeNothing) {
  at_slot(4);
  // The sum is 126 + 334 + 1620 = 2080. It counts ten slots although the cursor is on the fourth,
  // and an empty name then ends the click without a call.
  EXPECT_EQ(click(4), 126u + 167u * 2 + 162u * 10);
  EXPECT_TRUE(calls().empty());
  // The comma sets the flag and still returns 0, so the refusal is visible only in load_refused.
  r.act["game_load"] = [](const rec::Call&) { return load_refused = SAVE_REFUSED_DAMAGED, 0u; };
  dg_set_word(ds::own_figure, 5);
  at_slot(7);
  click(4);
  EXPECT_EQ(calls(), (std::vector<std::string>{"cursor_shape_push", "game_load", "cursor_shape_push", "ui_warning_str"}));
  // Figure 5 survives, which shows that the steps after a load are skipped once it is refused.
  EXPECT_EQ(dg_word(ds::own_figure), 5);
}

}  // namespace
