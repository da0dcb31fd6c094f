// What the room-click tests share: the screens' fixture (display, screen bitmap, arrow, font, the
// kit's data image with the hotspot table) and recording stand-ins over the neighbours the clicks
// reach, planted always so the tests follow this module's own steps.
#pragma once
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "../game/recorder.h"
#include "../screens/screens_fixture.h"

namespace roomfix {

using namespace scrfix;

// The game loop's, the clock's, the rules' and the room handlers' routines, by address.
inline constexpr rec::Routine kNeighbours[] = {
    {"room_enter", 0x0054, 0x0E5F},
    {"room_return", 0x0054, 0x0D03},
    {"room_escape", 0x0054, 0x2741},
    {"game_clock_stop", 0x0D5E, 0x0280},
    {"game_clock_start", 0x0D5E, 0x02B1},
    {"game_clock_resume", 0x0D5E, 0x0773},
    {"game_time_tick", 0x0054, 0x20E0},
    {"tv_update_picture", 0x0054, 0x3738},
    {"tv_show_picture", 0x0054, 0x3855},
    {"clock_hour", 0x1DA8, 0x1EC6},
    {"ui_animate_toggle", 0x0AA4, 0x2AB7},
    {"present_frame", 0x0ED7, 0x08B8},
    {"text_draw_center_to", 0x0DDD, 0x01BC},
    {"draw_sprite", 0x105E, 0x0D3B},
    {"tetris_draw", 0x2B74, 0x069E},
    {"ui_player_event_text", 0x2B74, 0x1E56},
    {"gossip_say", 0x2B74, 0x0D49},
    {"clip_reset", 0x105E, 0x11B5},
    {"text_draw_free", 0x0DDD, 0x0071},
    {"random_n", 0x0D5E, 0x0229},
    {"popup_open", 0x105E, 0x058C},
    {"popup_close", 0x105E, 0x06EA},
    {"room_building_click", 0x05FF, 0x1B1D},
    {"room_office_click", 0x05FF, 0x23D8},
    {"room_newsroom_click", 0x05FF, 0x25A4},
    {"room_boss_click", 0x0AA4, 0x000E},
    {"room_library_click", 0x05FF, 0x090A},
    {"room_studio_click", 0x05FF, 0x3DDF},
    {"room_filmagency_click", 0x05FF, 0x0359},
    {"room_scriptagency_click", 0x05FF, 0x380B},
    {"room_estateagent_click", 0x05FF, 0x3AB7},
    {"room_adagency_click", 0x05FF, 0x33F6},
    {"room_supermarket_click", 0x0AA4, 0x0D65},
    {"room_roomboard_click", 0x05FF, 0x1D23},
    {"room_vizar_click", 0x0AA4, 0x1DC0},
    {"room_txmap_click", 0x05FF, 0x2C02},
    {"room_planner_click", 0x05FF, 0x0D0E},
    {"room_saveload_click", 0x05FF, 0x44F4},
    {"room_roomboard_goto_click", 0x05FF, 0x21C0},
    {"room_shop_click", 0x0AA4, 0x10CC},
    {"room_porter_click", 0x05FF, 0x4957},
    {"room_newgame_click", 0x0AA4, 0x0AC5},
};

struct RoomClicks : Screens {
  rec::Recorder r;
  void SetUp() override {
    Screens::SetUp();
    r.install(kNeighbours);
    set(ds::current_player, 1), set(ds::room_owner, 1);
    set(ds::current_room, 0), set(ds::room_mode, 0);
    set(ds::pause_request, 0), set(ds::day_end_active, 0);
  }
  // The cursor's hot point (the arrow's first mode: no shift).
  static void at(int x, int y) { set(ds::cursor_x, uint16_t(x)), set(ds::cursor_y, uint16_t(y)); }
  // Names of the recorded calls, in order.
  std::vector<std::string> calls() const { return r.names(); }
  // Recorders over a room's own neighbours as well.
  void also(std::span<const rec::Routine> more) {
    std::vector<rec::Routine> all(std::begin(kNeighbours), std::end(kNeighbours));
    all.insert(all.end(), more.begin(), more.end());
    r.install(all);
  }
};

// A zero-ended text in emulated memory (at most 80 characters).
inline std::string far_text(uint16_t off, uint16_t seg) {
  std::string s;
  for (uint16_t i = 0; i < 80 && rb(seg, uint16_t(off + i)); ++i) s += char(rb(seg, uint16_t(off + i)));
  return s;
}

}  // namespace roomfix
