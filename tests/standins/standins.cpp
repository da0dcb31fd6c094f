// Stand-ins for game routines this build lacks (see standins.h).
#include "standins.h"

#include <cstddef>
#include <cstdio>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/options.h"
#include "game/ds_map.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "stubs/natives.h"
#include "stubs/stub.h"

// Drawing and the rest: only the time of a call; a result reads as 0.
void standins_charge_only() {
  native_charge(20);
  native_poll();
  R.AX = 0, R.DX = 0;
  R.SP = uint16_t(R.SP + 4);
}

namespace {

void bitmap_put_fn(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  native_prologue_a("bitmap_put", 24);
  // The put's parameter record, below the stack as the game's routine builds it.
  const uint16_t at = uint16_t(R.SP - 16);
  const uint16_t rec[6] = {off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(int16_t(x) / 8), y};
  for (int i = 0; i < 6; ++i) host_write16(R.SS, uint16_t(at + 2 * i), rec[i]);
  rtl_bitmap_put(far_make(R.SS, at));
}
void bitmap_put_standin() { stub_run<"llww", 0>(bitmap_put_fn); }

// The own figure arrives where it was going.
void figure_to_target() {
  const uint16_t f = ds::figures.at(dg_word(ds::own_figure));
  const auto word = [f](size_t field) { return uint16_t(f + field); };
  dg_set_word(word(offsetof(ds::figure_rec, x)), dg_word(word(offsetof(ds::figure_rec, target_x))));
  dg_set_word(word(offsetof(ds::figure_rec, floor)), dg_word(word(offsetof(ds::figure_rec, target_floor))));
  dg_set_word(word(offsetof(ds::figure_rec, walking)), 0);
}

// The game frame: the frame's time passes (the host presents it), the mouse buttons become the
// frame's click, the own figure arrives, no door is reached.
uint16_t game_frame_fn() {
  native_prologue_a("game_frame", 25);
  const uint64_t frame = frame_no();
  while (frame_no() == frame) {
    native_charge(100);
    native_poll();
  }
  dg_set_word(ds::frame_click, mouse_buttons & 1 ? 1 : mouse_buttons & 2 ? 2 : 0);
  figure_to_target();
  return 0;
}
void game_frame_standin() { stub_run<"", 16>(game_frame_fn); }

void bld_update_frame_fn() {
  native_prologue_a("bld_update_frame", 20);
  figure_to_target();
}
void bld_update_frame_standin() { stub_run<"", 0>(bld_update_frame_fn); }

// The figures' step of the building view: the own figure arrives.
void fig_think_fn() {
  native_prologue_a("fig_think", 20);
  figure_to_target();
}
void fig_think_standin() { stub_run<"", 0>(fig_think_fn); }

// The routines the room loop and the rooms reach; those without a routine of their own only take time.
constexpr standin_routine QUIET[] = {
{"game_clock_pause", 0x0D5E, 0x073B},
{"game_clock_resume", 0x0D5E, 0x0773},
{"game_clock_start", 0x0D5E, 0x02B1},
{"game_clock_stop", 0x0D5E, 0x0280},
{"game_clock_get", 0x0D5E, 0x02D6},
{"cursor_hide", 0x105E, 0x01AE},
{"cursor_show", 0x105E, 0x000E},
{"rtl_snd_room_music_stop", 0x35F8, 0x058F},
{"snd_room_music_start", 0x35F8, 0x037C},
{"room_free_assets", 0x0054, 0x1DB7},
{"room_load_assets", 0x0054, 0x0F79},
{"room_anim_update", 0x105E, 0x17D1},
{"present_frame", 0x0ED7, 0x08B8},
{"bitmap_alloc", 0x382C, 0x000E},
{"res_cache_unpack", 0x0D5E, 0x0558},
{"clock_hour", 0x1DA8, 0x1EC6},
{"bld_render_floors", 0x193D, 0x000F},
{"bld_update_frame", 0x193D, 0x0C1C},
{"game_frame", 0x0ED7, 0x0004},
{"screen_transition", 0x0054, 0x3481},
{"screen_wipe", 0x0054, 0x34BD},
{"clip_reset", 0x105E, 0x11B5},
{"room_enter", 0x0054, 0x0E5F},
{"room_return", 0x0054, 0x0D03},
{"draw_sprite", 0x105E, 0x0D3B},
{"elevator_queue_remove", 0x105E, 0x1078},
{"figures_load_sprites", 0x0D5E, 0x05BC},
{"ui_on_left_click", 0x05FF, 0x000A},
{"lang_prompt_box", 0x2B74, 0x0BDD},
{"mouse_bounds_full", 0x0ED7, 0x0BBE},
{"mem_free", 0x0D5E, 0x0729},
{"ui_draw_money", 0x26A7, 0x00E4},
{"save_not_found_box", 0x2B74, 0x24E8},
{"save_overlay_box", 0x2B74, 0x2578},
{"save_insert_disk_box", 0x2B74, 0x0A6D},
{"game_time_tick", 0x0054, 0x20E0},
{"tetris_draw", 0x2B74, 0x069E},
{"ui_draw_news_slots", 0x26A7, 0x2363},
{"ui_draw_news_inbox", 0x26A7, 0x25CD},
{"ui_draw_news_agencies", 0x26A7, 0x22BD},
{"ui_drag_end", 0x26A7, 0x1DF8},
{"room_boss_click", 0x0AA4, 0x000E},
{"boss_dialog_draw", 0x2B74, 0x0447},
{"ui_genre_count_popup", 0x2B74, 0x0267},
{"ui_series_info", 0x26A7, 0x1742},
{"library_film_to_shelf", 0x0AA4, 0x24C3},
{"library_film_to_bag", 0x0AA4, 0x2491},
{"script_to_bag_from_studio", 0x0AA4, 0x2884},
{"studio_insert_script", 0x0AA4, 0x28F2},
{"ui_studio_menu", 0x26A7, 0x38EA},
{"ui_box", 0x2B74, 0x0D96},
{"filmagency_return_film", 0x0AA4, 0x2586},
{"ui_draw_auction_board", 0x26A7, 0x2F27},
{"ui_draw_bag", 0x26A7, 0x10B9},
{"cursor_shape_push", 0x0ED7, 0x0DE2},
{"filmagency_film_to_bag", 0x0AA4, 0x2546},
{"script_return_to_agency", 0x0AA4, 0x2761},
{"script_to_bag", 0x0AA4, 0x2807},
{"porter_say", 0x2B74, 0x0E17},
{"ad_return_offer", 0x0AA4, 0x267A},
{"ad_take_contract", 0x0AA4, 0x26CD},
{"ui_supermarket_menu", 0x26A7, 0x3A31},
{"ui_gift_catalog", 0x26A7, 0x42B2},
{"present_return_to_shop", 0x0AA4, 0x1D7F},
{"present_store_in_bag", 0x0AA4, 0x1D27},
{"ui_draw_info_board", 0x26A7, 0x2047},
{"vizar_greeting", 0x2B74, 0x1791},
{"present_store_in_bag_vizar", 0x0AA4, 0x1D53},
{"ui_transmitter_info", 0x26A7, 0x2B9D},
{"ui_draw_transmitter_map", 0x26A7, 0x0C7B},
{"txmap_after_sale", 0x0AA4, 0x2B55},
{"ui_draw_planner_rows", 0x26A7, 0x03C6},
{"ui_library_genre_popup", 0x26A7, 0x0AC0},
{"ui_contract_popup", 0x26A7, 0x1E94},
{"txt_film_cache_load", 0x048C, 0x025B},
{"txt_series_cache_load", 0x048C, 0x0B69},
{"ui_draw_planner", 0x26A7, 0x02A2},
{"ui_yesno_box", 0x26A7, 0x35D8},
{"shop_redraw", 0x0AA4, 0x20C1},
{"gossip_say", 0x2B74, 0x0D49},
{"ui_message_box", 0x26A7, 0x0097},
{"txt_news_cache_free", 0x048C, 0x020F},
{"news_rate_player", 0x1C18, 0x0BCB},
{"text_draw_full", 0x0DDD, 0x02D9},
{"auction_commit_bids", 0x1C18, 0x0C1B},
{"dealer_refill", 0x24B8, 0x04B9},
{"bag_unload_to_library", 0x222A, 0x061E},
{"script_agency_finalize", 0x0AA4, 0x2439},
{"ad_agency_sign_contracts", 0x0AA4, 0x23B5},
{"shoplists_book_costs", 0x222A, 0x0424},
{"tx_commit_day", 0x222A, 0x02A1},
{"room_draw_border", 0x105E, 0x07D9},
{"vizar_say", 0x2B74, 0x03EF},
{"txt_film_cache_free", 0x048C, 0x0AB5},
{"txt_series_cache_free", 0x048C, 0x131B},
{"txt_script_cache_free_all", 0x048C, 0x16C8},
    {"panel_build", 0x105E, 0x14CA}, {"panel_show_wipe", 0x0ED7, 0x0A8C},
    {"ui_draw_player_icons", 0x2B74, 0x11D8}, {"ui_draw_viewers", 0x26A7, 0x3654},
    {"ui_draw_vizar_meter", 0x26A7, 0x01DF}, {"door_check_entry", 0x1DA8, 0x3643},
    {"ui_status_text", 0x26A7, 0x013C},
    // The building view's neighbours: the elevator, the figures' steps and pictures, the overlays.
    {"elevator_update", 0x193D, 0x1B63}, {"fig_animate", 0x193D, 0x0D62},
    {"bld_draw_overlays", 0x193D, 0x1DF9},
    // The game frame's: the computer players, the day's event, tooltips and the TV family.
    {"ai_tick", 0x2DD9, 0x000C}, {"npc_event_update", 0x1DA8, 0x2905}, {"tooltip_update", 0x14E1, 0x000E},
    {"tvfam_tick", 0x105E, 0x3F58},
    // The rooms' screens as their assets are loaded.
    {"ui_draw_studio_items", 0x26A7, 0x3749}, {"dealer_draw_pose", 0x105E, 0x4107},
    {"office_draw_paper_pile", 0x105E, 0x3FB7}, {"office_draw_letter", 0x105E, 0x40B0},
    {"ui_draw_studio", 0x26A7, 0x36C8}, {"scriptagency_draw_scripts", 0x105E, 0x3F64},
    {"estate_draw_wealth", 0x105E, 0x415C}, {"ui_draw_vizar_office", 0x26A7, 0x43AD},
    {"save_slots_draw", 0x2B74, 0x09F1}, {"ui_draw_actor_card", 0x26A7, 0x3B04},
    {"ui_draw_shopping_lists", 0x2B74, 0x0006}, {"newgame_draw_setup", 0x2B74, 0x12CC},
    // The TV family's drawers.
    {"tvfam_draw_room", 0x105E, 0x3B14}, {"tvfam_draw_viewer0", 0x105E, 0x3BAC},
    {"tvfam_draw_viewer1", 0x105E, 0x3CE8}, {"tvfam_draw_viewer2", 0x105E, 0x3D79},
    {"tvfam_draw_viewer3", 0x105E, 0x3E3B}, {"tvfam_draw_viewer4", 0x105E, 0x3EB5},
    // The night's: the computer players' daily step reaches their ad plan.
    {"ai_ad_requirements", 0x348B, 0x02A3},
};

// The intro between the counts of far-heap blocks in use: every block it takes is back at its end.
void intro_probe() {
  const int before = standins_blocks_in_use();
  stub_run<"", 0>(intro_play);
  std::fprintf(stderr, "[standins] intro left %d blocks in use\n", standins_blocks_in_use() - before);
}

void plant_if_absent(uint16_t rel_seg, uint16_t off, native_fn fn) {
  if (!native_lookup_any(uint16_t(LOADSEG + rel_seg), off)) native_plant(rel_seg, off, fn, 1);
}

}  // namespace

void standins_plant() {
  plant_if_absent(0x0ED7, 0x0004, game_frame_standin);
  plant_if_absent(0x193D, 0x0C1C, bld_update_frame_standin);
  plant_if_absent(0x193D, 0x12FA, fig_think_standin);
  plant_if_absent(0x105E, 0x0ED3, bitmap_put_standin);
  for (const standin_routine& q : QUIET) plant_if_absent(q.seg, q.off, standins_charge_only);
}

std::span<const standin_routine> standins_room_routines() { return QUIET; }

void standins_plant_intro_probe() { native_plant(0x365F, 0x03F2, intro_probe, 1); }

int standins_blocks_in_use() {
  const uint32_t first = dg_far(ds::rt_heap_first), brk = dg_far(ds::rt_break);
  if (seg_of(first) == 0) return 0;
  uint32_t at = lin_addr(seg_of(first), off_of(first));
  const uint32_t end = lin_addr(seg_of(brk), off_of(brk));
  int n = 0;
  while (at < end) {
    const uint32_t size = host_read32(uint16_t(at >> 4), uint16_t(at & 15));
    if (size & 1) ++n;
    if ((size & ~1u) == 0) break;
    at += size & ~1u;
  }
  return n;
}
