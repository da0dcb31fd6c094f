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
#include "stubs/routine_addrs.h"

namespace roomfix {

using namespace scrfix;

// The game loop's, the clock's, the rules' and the room handlers' routines, by address.
inline constexpr rec::Routine kNeighbours[] = {
    {"room_enter", rt::room_enter.seg, rt::room_enter.off},
    {"room_return", rt::room_return.seg, rt::room_return.off},
    {"room_escape", rt::room_escape.seg, rt::room_escape.off},
    {"game_clock_stop", rt::game_clock_stop.seg, rt::game_clock_stop.off},
    {"game_clock_start", rt::game_clock_start.seg, rt::game_clock_start.off},
    {"game_clock_resume", rt::game_clock_resume.seg, rt::game_clock_resume.off},
    {"game_time_tick", rt::game_time_tick.seg, rt::game_time_tick.off},
    {"tv_update_picture", rt::tv_update_picture.seg, rt::tv_update_picture.off},
    {"tv_show_picture", rt::tv_show_picture.seg, rt::tv_show_picture.off},
    {"clock_hour", rt::clock_hour.seg, rt::clock_hour.off},
    {"ui_animate_toggle", rt::ui_animate_toggle.seg, rt::ui_animate_toggle.off},
    {"present_frame", rt::present_frame.seg, rt::present_frame.off},
    {"text_draw_center_to", rt::text_draw_center_to.seg, rt::text_draw_center_to.off},
    {"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off},
    {"tetris_draw", rt::tetris_draw.seg, rt::tetris_draw.off},
    {"ui_player_event_text", rt::ui_player_event_text.seg, rt::ui_player_event_text.off},
    {"gossip_say", rt::gossip_say.seg, rt::gossip_say.off},
    {"clip_reset", rt::clip_reset.seg, rt::clip_reset.off},
    {"text_draw_free", rt::text_draw_free.seg, rt::text_draw_free.off},
    {"random_n", rt::random_n.seg, rt::random_n.off},
    {"popup_open", rt::popup_open.seg, rt::popup_open.off},
    {"popup_close", rt::popup_close.seg, rt::popup_close.off},
    {"room_building_click", rt::room_building_click.seg, rt::room_building_click.off},
    {"room_office_click", rt::room_office_click.seg, rt::room_office_click.off},
    {"room_newsroom_click", rt::room_newsroom_click.seg, rt::room_newsroom_click.off},
    {"room_boss_click", rt::room_boss_click.seg, rt::room_boss_click.off},
    {"room_library_click", rt::room_library_click.seg, rt::room_library_click.off},
    {"room_studio_click", rt::room_studio_click.seg, rt::room_studio_click.off},
    {"room_filmagency_click", rt::room_filmagency_click.seg, rt::room_filmagency_click.off},
    {"room_scriptagency_click", rt::room_scriptagency_click.seg, rt::room_scriptagency_click.off},
    {"room_estateagent_click", rt::room_estateagent_click.seg, rt::room_estateagent_click.off},
    {"room_adagency_click", rt::room_adagency_click.seg, rt::room_adagency_click.off},
    {"room_supermarket_click", rt::room_supermarket_click.seg, rt::room_supermarket_click.off},
    {"room_roomboard_click", rt::room_roomboard_click.seg, rt::room_roomboard_click.off},
    {"room_vizar_click", rt::room_vizar_click.seg, rt::room_vizar_click.off},
    {"room_txmap_click", rt::room_txmap_click.seg, rt::room_txmap_click.off},
    {"room_planner_click", rt::room_planner_click.seg, rt::room_planner_click.off},
    {"room_saveload_click", rt::room_saveload_click.seg, rt::room_saveload_click.off},
    {"room_roomboard_goto_click", rt::room_roomboard_goto_click.seg, rt::room_roomboard_goto_click.off},
    {"room_shop_click", rt::room_shop_click.seg, rt::room_shop_click.off},
    {"room_porter_click", rt::room_porter_click.seg, rt::room_porter_click.off},
    {"room_newgame_click", rt::room_newgame_click.seg, rt::room_newgame_click.off},
};

struct RoomClicks : Screens {
  rec::Recorder r;
  void SetUp() override {
    Screens::SetUp();
    r.install(kNeighbours);
    dg_set_word(ds::current_player, 1), dg_set_word(ds::room_owner, 1);
    dg_set_word(ds::current_room, 0), dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::pause_request, 0), dg_set_word(ds::day_end_active, 0);
  }
  // The cursor's hot point (the arrow's first mode: no shift).
  static void at(int x, int y) { dg_set_word(ds::cursor_x, uint16_t(x)), dg_set_word(ds::cursor_y, uint16_t(y)); }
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
