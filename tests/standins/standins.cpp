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
#include "core/ds_map.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

// Drawing and the rest: only the time of a call; a result reads as 0.
void standins_charge_only() {
  native_charge(20);
  native_poll();
  // Both registers are cleared because a 32-bit result comes back in DX:AX; clearing AX alone
  // would leave a stale high word in a far pointer or long.
  R.AX = 0, R.DX = 0;
  // This function is planted directly, without stub_run, so it drops the far return address
  // itself: two words, offset and segment, 4 bytes. Arguments stay on the stack for the caller to
  // remove, which is why one function can serve routines with different argument lists. The cast
  // keeps SP wrapping within its 16-bit segment.
  R.SP = uint16_t(R.SP + 4);
}

namespace {

// Packs its arguments into a six-word record in the emulated stack segment and hands
// rtl_bitmap_put a far pointer to that record, so the copying itself is done by the runtime
// library's routine.
void bitmap_put_fn(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  native_prologue_a("bitmap_put", 24);
  // The put's parameter record, below the stack as the game's routine builds it.
  const uint16_t at = uint16_t(R.SP - 16);
  // Far pointers go in as offset, then segment, the order in which they lie in memory. The x
  // argument arrives unsigned, so it is made signed before the division: 0xFFF8 is -8 and gives
  // -1, stored as 0xFFFF, whereas an unsigned division would give 0x1FFF. The division rounds
  // towards zero, so -1 to -7 give 0. The y value is passed on unchanged.
  const uint16_t rec[6] = {off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(int16_t(x) / 8), y};
  for (int i = 0; i < 6; ++i) host_write16(R.SS, uint16_t(at + 2 * i), rec[i]);
  rtl_bitmap_put(far_make(R.SS, at));
}
// The signature string has to match the parameters of bitmap_put_fn in order: two 32-bit far
// pointers, then two words.
void bitmap_put_standin() { stub_run<"llww", 0>(bitmap_put_fn); }

// The own figure arrives where it was going.
void figure_to_target() {
  // own_figure holds an index, which is turned into the offset of that figure's record. It is read
  // again on each call, so a change of own figure takes effect at the next step.
  const uint16_t f = ds::figures.at(dg_word(ds::own_figure));
  // Adds a field's byte offset to the record's base and yields a plain 16-bit data-segment offset.
  // The accessors below therefore get a computed offset and not a named place, and the word width
  // has to be right by hand.
  const auto word = [f](size_t field) { return uint16_t(f + field); };
  // Position and floor are both copied, so the figure can't end up at the new x on its old floor.
  // The target fields keep their values, which makes a repeated call harmless: it copies the same
  // place again.
  dg_set_word(word(offsetof(ds::figure_rec, x)), dg_word(word(offsetof(ds::figure_rec, target_x))));
  dg_set_word(word(offsetof(ds::figure_rec, floor)), dg_word(word(offsetof(ds::figure_rec, target_floor))));
  // Once the figure stands at its target there is no way left to walk, so the flag is cleared with
  // the move; left set, it would still report a walk.
  dg_set_word(word(offsetof(ds::figure_rec, walking)), 0);
}

// The game frame: the frame's time passes (the host presents it), the mouse buttons become the
// frame's click, the own figure arrives, no door is reached.
uint16_t game_frame_fn() {
  native_prologue_a("game_frame", 25);
  // The number is taken once, and the loop runs until it differs, so a call that starts in the
  // middle of a frame waits only for the rest of that frame. Each pass charges time and polls;
  // without them nothing in the loop would bring the next frame nearer.
  const uint64_t frame = frame_no();
  while (frame_no() == frame) {
    native_charge(100);
    native_poll();
  }
  // Bit 0 is tested first and wins when both buttons are down: a state of 1 or 3 gives 1, 2 gives
  // 2, and 0 gives 0. The buttons are read after the wait, so changes picked up by its polls
  // count. The place is rewritten on every call, so a button held down reads as a click in each
  // frame and a release clears it.
  dg_set_word(ds::frame_click, mouse_buttons & 1 ? 1 : mouse_buttons & 2 ? 2 : 0);
  figure_to_target();
  return 0;
}
// The 16 goes with the uint16_t result of game_frame_fn; the void bodies here are wrapped with 0.
void game_frame_standin() { stub_run<"", 16>(game_frame_fn); }

// Unlike the game frame, this neither waits for the next frame nor touches frame_click; it only
// brings the own figure to its target.
void bld_update_frame_fn() {
  native_prologue_a("bld_update_frame", 20);
  figure_to_target();
}
void bld_update_frame_standin() { stub_run<"", 0>(bld_update_frame_fn); }

// The figures' step of the building view: the own figure arrives.
void fig_think_fn() {
  // Moves the own figure alone, whichever figure the caller is stepping, as the routine is wrapped
  // without arguments.
  native_prologue_a("fig_think", 20);
  figure_to_target();
}
void fig_think_standin() { stub_run<"", 0>(fig_think_fn); }

// The routines the room loop and the rooms reach; those without a routine of their own only take time.
constexpr standin_routine QUIET[] = {
{"game_clock_pause", rt::game_clock_pause.seg, rt::game_clock_pause.off},
{"game_clock_resume", rt::game_clock_resume.seg, rt::game_clock_resume.off},
{"game_clock_start", rt::game_clock_start.seg, rt::game_clock_start.off},
{"game_clock_stop", rt::game_clock_stop.seg, rt::game_clock_stop.off},
{"game_clock_get", rt::game_clock_get.seg, rt::game_clock_get.off},
{"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},
{"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
{"rtl_snd_room_music_stop", rt::rtl_snd_room_music_stop.seg, rt::rtl_snd_room_music_stop.off},
{"snd_room_music_start", rt::snd_room_music_start.seg, rt::snd_room_music_start.off},
{"room_free_assets", rt::room_free_assets.seg, rt::room_free_assets.off},
{"room_load_assets", rt::room_load_assets.seg, rt::room_load_assets.off},
{"room_anim_update", rt::room_anim_update.seg, rt::room_anim_update.off},
{"present_frame", rt::present_frame.seg, rt::present_frame.off},
{"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off},
{"res_cache_unpack", rt::res_cache_unpack.seg, rt::res_cache_unpack.off},
{"clock_hour", rt::clock_hour.seg, rt::clock_hour.off},
{"bld_render_floors", rt::bld_render_floors.seg, rt::bld_render_floors.off},
{"bld_update_frame", rt::bld_update_frame.seg, rt::bld_update_frame.off},
{"game_frame", rt::game_frame.seg, rt::game_frame.off},
{"screen_transition", rt::screen_transition.seg, rt::screen_transition.off},
{"screen_wipe", rt::screen_wipe.seg, rt::screen_wipe.off},
{"clip_reset", rt::clip_reset.seg, rt::clip_reset.off},
{"room_enter", rt::room_enter.seg, rt::room_enter.off},
{"room_return", rt::room_return.seg, rt::room_return.off},
{"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off},
{"elevator_queue_remove", rt::elevator_queue_remove.seg, rt::elevator_queue_remove.off},
{"figures_load_sprites", rt::figures_load_sprites.seg, rt::figures_load_sprites.off},
{"ui_on_left_click", rt::ui_on_left_click.seg, rt::ui_on_left_click.off},
{"lang_prompt_box", rt::lang_prompt_box.seg, rt::lang_prompt_box.off},
{"mouse_bounds_full", rt::mouse_bounds_full.seg, rt::mouse_bounds_full.off},
{"mem_free", rt::mem_free.seg, rt::mem_free.off},
{"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},
{"save_not_found_box", rt::save_not_found_box.seg, rt::save_not_found_box.off},
{"save_overlay_box", rt::save_overlay_box.seg, rt::save_overlay_box.off},
{"save_insert_disk_box", rt::save_insert_disk_box.seg, rt::save_insert_disk_box.off},
{"game_time_tick", rt::game_time_tick.seg, rt::game_time_tick.off},
{"tetris_draw", rt::tetris_draw.seg, rt::tetris_draw.off},
{"ui_draw_news_slots", rt::ui_draw_news_slots.seg, rt::ui_draw_news_slots.off},
{"ui_draw_news_inbox", rt::ui_draw_news_inbox.seg, rt::ui_draw_news_inbox.off},
{"ui_draw_news_agencies", rt::ui_draw_news_agencies.seg, rt::ui_draw_news_agencies.off},
{"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
{"room_boss_click", rt::room_boss_click.seg, rt::room_boss_click.off},
{"boss_dialog_draw", rt::boss_dialog_draw.seg, rt::boss_dialog_draw.off},
{"ui_genre_count_popup", rt::ui_genre_count_popup.seg, rt::ui_genre_count_popup.off},
{"ui_series_info", rt::ui_series_info.seg, rt::ui_series_info.off},
{"library_film_to_shelf", rt::library_film_to_shelf.seg, rt::library_film_to_shelf.off},
{"library_film_to_bag", rt::library_film_to_bag.seg, rt::library_film_to_bag.off},
{"script_to_bag_from_studio", rt::script_to_bag_from_studio.seg, rt::script_to_bag_from_studio.off},
{"studio_insert_script", rt::studio_insert_script.seg, rt::studio_insert_script.off},
{"ui_studio_menu", rt::ui_studio_menu.seg, rt::ui_studio_menu.off},
{"ui_box", rt::ui_box.seg, rt::ui_box.off},
{"filmagency_return_film", rt::filmagency_return_film.seg, rt::filmagency_return_film.off},
{"ui_draw_auction_board", rt::ui_draw_auction_board.seg, rt::ui_draw_auction_board.off},
{"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},
{"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off},
{"filmagency_film_to_bag", rt::filmagency_film_to_bag.seg, rt::filmagency_film_to_bag.off},
{"script_return_to_agency", rt::script_return_to_agency.seg, rt::script_return_to_agency.off},
{"script_to_bag", rt::script_to_bag.seg, rt::script_to_bag.off},
{"porter_say", rt::porter_say.seg, rt::porter_say.off},
{"ad_return_offer", rt::ad_return_offer.seg, rt::ad_return_offer.off},
{"ad_take_contract", rt::ad_take_contract.seg, rt::ad_take_contract.off},
{"ui_supermarket_menu", rt::ui_supermarket_menu.seg, rt::ui_supermarket_menu.off},
{"ui_gift_catalog", rt::ui_gift_catalog.seg, rt::ui_gift_catalog.off},
{"present_return_to_shop", rt::present_return_to_shop.seg, rt::present_return_to_shop.off},
{"present_store_in_bag", rt::present_store_in_bag.seg, rt::present_store_in_bag.off},
{"ui_draw_info_board", rt::ui_draw_info_board.seg, rt::ui_draw_info_board.off},
{"vizar_greeting", rt::vizar_greeting.seg, rt::vizar_greeting.off},
{"present_store_in_bag_vizar", rt::present_store_in_bag_vizar.seg, rt::present_store_in_bag_vizar.off},
{"ui_transmitter_info", rt::ui_transmitter_info.seg, rt::ui_transmitter_info.off},
{"ui_draw_transmitter_map", rt::ui_draw_transmitter_map.seg, rt::ui_draw_transmitter_map.off},
{"txmap_after_sale", rt::txmap_after_sale.seg, rt::txmap_after_sale.off},
{"ui_draw_planner_rows", rt::ui_draw_planner_rows.seg, rt::ui_draw_planner_rows.off},
{"ui_library_genre_popup", rt::ui_library_genre_popup.seg, rt::ui_library_genre_popup.off},
{"ui_contract_popup", rt::ui_contract_popup.seg, rt::ui_contract_popup.off},
{"txt_film_cache_load", rt::txt_film_cache_load.seg, rt::txt_film_cache_load.off},
{"txt_series_cache_load", rt::txt_series_cache_load.seg, rt::txt_series_cache_load.off},
{"ui_draw_planner", rt::ui_draw_planner.seg, rt::ui_draw_planner.off},
{"ui_yesno_box", rt::ui_yesno_box.seg, rt::ui_yesno_box.off},
{"shop_redraw", rt::shop_redraw.seg, rt::shop_redraw.off},
{"gossip_say", rt::gossip_say.seg, rt::gossip_say.off},
{"ui_message_box", rt::ui_message_box.seg, rt::ui_message_box.off},
{"txt_news_cache_free", rt::txt_news_cache_free.seg, rt::txt_news_cache_free.off},
{"news_rate_player", rt::news_rate_player.seg, rt::news_rate_player.off},
{"text_draw_full", rt::text_draw_full.seg, rt::text_draw_full.off},
{"auction_commit_bids", rt::auction_commit_bids.seg, rt::auction_commit_bids.off},
{"dealer_refill", rt::dealer_refill.seg, rt::dealer_refill.off},
{"bag_unload_to_library", rt::bag_unload_to_library.seg, rt::bag_unload_to_library.off},
{"script_agency_finalize", rt::script_agency_finalize.seg, rt::script_agency_finalize.off},
{"ad_agency_sign_contracts", rt::ad_agency_sign_contracts.seg, rt::ad_agency_sign_contracts.off},
{"shoplists_book_costs", rt::shoplists_book_costs.seg, rt::shoplists_book_costs.off},
{"tx_commit_day", rt::tx_commit_day.seg, rt::tx_commit_day.off},
{"room_draw_border", rt::room_draw_border.seg, rt::room_draw_border.off},
{"vizar_say", rt::vizar_say.seg, rt::vizar_say.off},
{"txt_film_cache_free", rt::txt_film_cache_free.seg, rt::txt_film_cache_free.off},
{"txt_series_cache_free", rt::txt_series_cache_free.seg, rt::txt_series_cache_free.off},
{"txt_script_cache_free_all", rt::txt_script_cache_free_all.seg, rt::txt_script_cache_free_all.off},
    {"panel_build", rt::panel_build.seg, rt::panel_build.off}, {"panel_show_wipe", rt::panel_show_wipe.seg, rt::panel_show_wipe.off},
    {"ui_draw_player_icons", rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off}, {"ui_draw_viewers", rt::ui_draw_viewers.seg, rt::ui_draw_viewers.off},
    {"ui_draw_vizar_meter", rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off}, {"door_check_entry", rt::door_check_entry.seg, rt::door_check_entry.off},
    {"ui_status_text", rt::ui_status_text.seg, rt::ui_status_text.off},
    // The building view's neighbours: the elevator, the figures' steps and pictures, the overlays.
    {"elevator_update", rt::elevator_update.seg, rt::elevator_update.off}, {"fig_animate", rt::fig_animate.seg, rt::fig_animate.off},
    {"bld_draw_overlays", rt::bld_draw_overlays.seg, rt::bld_draw_overlays.off},
    // The game frame's: the computer players, the day's event, tooltips and the TV family.
    {"ai_tick", rt::ai_tick.seg, rt::ai_tick.off}, {"npc_event_update", rt::npc_event_update.seg, rt::npc_event_update.off}, {"tooltip_update", rt::tooltip_update.seg, rt::tooltip_update.off},
    {"tvfam_tick", rt::tvfam_tick.seg, rt::tvfam_tick.off},
    // The rooms' screens as their assets are loaded.
    {"ui_draw_studio_items", rt::ui_draw_studio_items.seg, rt::ui_draw_studio_items.off}, {"dealer_draw_pose", rt::dealer_draw_pose.seg, rt::dealer_draw_pose.off},
    {"office_draw_paper_pile", rt::office_draw_paper_pile.seg, rt::office_draw_paper_pile.off}, {"office_draw_letter", rt::office_draw_letter.seg, rt::office_draw_letter.off},
    {"ui_draw_studio", rt::ui_draw_studio.seg, rt::ui_draw_studio.off}, {"scriptagency_draw_scripts", rt::scriptagency_draw_scripts.seg, rt::scriptagency_draw_scripts.off},
    {"estate_draw_wealth", rt::estate_draw_wealth.seg, rt::estate_draw_wealth.off}, {"ui_draw_vizar_office", rt::ui_draw_vizar_office.seg, rt::ui_draw_vizar_office.off},
    {"save_slots_draw", rt::save_slots_draw.seg, rt::save_slots_draw.off}, {"ui_draw_actor_card", rt::ui_draw_actor_card.seg, rt::ui_draw_actor_card.off},
    {"ui_draw_shopping_lists", rt::ui_draw_shopping_lists.seg, rt::ui_draw_shopping_lists.off}, {"newgame_draw_setup", rt::newgame_draw_setup.seg, rt::newgame_draw_setup.off},
    // The TV family's drawers.
    {"tvfam_draw_room", rt::tvfam_draw_room.seg, rt::tvfam_draw_room.off}, {"tvfam_draw_viewer0", rt::tvfam_draw_viewer0.seg, rt::tvfam_draw_viewer0.off},
    {"tvfam_draw_viewer1", rt::tvfam_draw_viewer1.seg, rt::tvfam_draw_viewer1.off}, {"tvfam_draw_viewer2", rt::tvfam_draw_viewer2.seg, rt::tvfam_draw_viewer2.off},
    {"tvfam_draw_viewer3", rt::tvfam_draw_viewer3.seg, rt::tvfam_draw_viewer3.off}, {"tvfam_draw_viewer4", rt::tvfam_draw_viewer4.seg, rt::tvfam_draw_viewer4.off},
    // The night's: the computer players' daily step reaches their ad plan.
    {"ai_ad_requirements", rt::ai_ad_requirements.seg, rt::ai_ad_requirements.off},
};

// The intro between the counts of far-heap blocks in use: every block it takes is back at its end.
void intro_probe() {
  // Counted before the intro runs, because blocks already in use must not be charged to it: 12
  // before and 14 after prints 2. A balanced intro prints 0, and a negative number means it freed
  // blocks that were there before.
  const int before = standins_blocks_in_use();
  // intro_play is passed as a C++ function and not called through its routine address. The probe
  // is planted at that address, so going through it would lead back into the probe.
  stub_run<"", 0>(intro_play);
  std::fprintf(stderr, "[standins] intro left %d blocks in use\n", standins_blocks_in_use() - before);
}

void plant_if_absent(uint16_t rel_seg, uint16_t off, native_fn fn) {
  // The two calls take different segments: the lookup wants the one in memory, with LOADSEG added,
  // while native_plant takes the one relative to the program's start. Passing the relative segment
  // to both would check the wrong address.
  if (!native_lookup_any(uint16_t(LOADSEG + rel_seg), off)) native_plant(rel_seg, off, fn, 1);
}

}  // namespace

void standins_plant() {
  plant_if_absent(rt::game_frame.seg, rt::game_frame.off, game_frame_standin);
  plant_if_absent(rt::bld_update_frame.seg, rt::bld_update_frame.off, bld_update_frame_standin);
  plant_if_absent(rt::fig_think.seg, rt::fig_think.off, fig_think_standin);
  plant_if_absent(rt::bitmap_put.seg, rt::bitmap_put.off, bitmap_put_standin);
  for (const standin_routine& q : QUIET) plant_if_absent(q.seg, q.off, standins_charge_only);
}

// The span views the constant table itself, so it stays valid for the whole run. It lists the
// entries whether or not standins_plant put anything there, and it lacks fig_think and bitmap_put,
// which are planted by name only.
std::span<const standin_routine> standins_room_routines() { return QUIET; }

// Planted without the check for an existing native, since the probe is meant to take the place of
// intro_play and run it from inside.
void standins_plant_intro_probe() { native_plant(rt::intro_play.seg, rt::intro_play.off, intro_probe, 1); }

// Walks the far heap from its first block to the break, header by header, and counts the blocks
// marked as in use. It only reads, so it can be called before and after a piece of code to
// compare.
int standins_blocks_in_use() {
  const uint32_t first = dg_far(ds::rt_heap_first), brk = dg_far(ds::rt_break);
  // A zero segment means that no heap has been set up yet, so there is nothing to walk.
  if (seg_of(first) == 0) return 0;
  // Linear addresses let the walk step over blocks that cross a 64 KB segment boundary, and they
  // make the comparison with the end a plain one. Segment and offset pairs would not do, as
  // several pairs can name the same byte.
  uint32_t at = lin_addr(seg_of(first), off_of(first));
  const uint32_t end = lin_addr(seg_of(brk), off_of(brk));
  int n = 0;
  while (at < end) {
    // The linear address is split back into a segment and an offset below 16: 0x12345 becomes
    // 0x1234:0x0005. The segment fits its 16 bits as long as the address is below 1 MB.
    const uint32_t size = host_read32(uint16_t(at >> 4), uint16_t(at & 15));
    // The header's lowest bit marks a block in use, and the remaining bits are its size: 0x31 is a
    // used block of 0x30 bytes, 0x30 a free one of the same size.
    if (size & 1) ++n;
    // A size of zero would leave the address where it is and loop for ever, so the walk ends
    // there. The block has already been counted if its bit was set.
    if ((size & ~1u) == 0) break;
    // The mark is masked off before stepping, or the next header would be read one byte too far
    // on. The size covers the header too, since adding it leads from one header straight to the
    // next.
    at += size & ~1u;
  }
  return n;
}
