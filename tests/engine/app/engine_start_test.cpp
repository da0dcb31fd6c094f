// The shipped engine's start on the test game, in a child process as qlm-dec runs it (command line,
// emulated PC, every installer, program image): every hook and service that the game, its screens,
// rooms and seats read is set, so no feature waits on a hook only the unit tests plant.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "app/engine_main.h"
#include "core/program_image.h"
#include "core/routine_tables.h"
#include "core/events.h"
#include "app/net_client.h"
#include "game/seats.h"
#include "core/vga.h"
#include "game/loop.h"
#include "game/savegame.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "host/ki_make/ki_make.h"
#include "host/pixels.h"
#include "host/script.h"
#include "kit.h"
#include "rooms/rooms.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "rules/offer_hooks.h"
#include "rules/rules_seats.h"

namespace {

#define HOOK(p) {#p, (p) != nullptr}

struct hook_row {
  const char* name;
  bool set;
};

std::vector<hook_row> game_hooks() {
  return {
      HOOK(game_loop_hooks.mpsave_load_start), HOOK(game_loop_hooks.mp_loaded), HOOK(game_loop_hooks.tarvisk_sign),
      HOOK(game_loop_hooks.prodtime_door_check), HOOK(game_loop_hooks.castfit_room_enter),
      HOOK(game_loop_hooks.series_top_window_buf),
      HOOK(scr_offers.film_offers), HOOK(scr_offers.film_prepare), HOOK(scr_offers.film_draw),
      HOOK(scr_offers.ad_offers), HOOK(scr_offers.ad_offer_pos), HOOK(scr_offers.auction_lot_at_place),
      HOOK(scr_offers.auction_board_dx), HOOK(scr_offers.auction_page_reset), HOOK(scr_offers.auction_tab_shown),
      HOOK(scr_offers.auction_tab_draw), HOOK(scr_offers.auction_tab_click), HOOK(scr_offers.filmoffer_at_cursor),
      HOOK(scr_offers.adoffer_at), HOOK(scr_offers.case_slot_ok), HOOK(scr_offers.series_top_on),
      HOOK(scr_offers.series_top_bar), HOOK(scr_offers.series_top_layout), HOOK(scr_offers.castfit_draw),
      HOOK(save_svc.saverules_needed), HOOK(save_svc.saverules_text), HOOK(save_svc.saverules_apply),
      HOOK(save_svc.saverules_after_load), HOOK(save_svc.speed4_after_load), HOOK(save_svc.origscripts_after_load),
      HOOK(save_svc.ai_improve_save_size), HOOK(save_svc.ai_improve_save), HOOK(save_svc.ai_improve_load),
      HOOK(save_svc.filmoffers_clear), HOOK(save_svc.auction_lots_clear),
      HOOK(save_svc.filmoffers_return_to_market), HOOK(save_svc.auction_lot_return_to_market),
      HOOK(save_svc.auction_lots_drop_ai_bids),
      HOOK(mp_state_hooks.prodtime), HOOK(mp_state_hooks.auction_lots), HOOK(mp_state_hooks.cast_fit),
      HOOK(mp_state_hooks.ai_improve),
      HOOK(rules_seats.is_human), HOOK(rules_seats.enter), HOOK(rules_seats.leave), HOOK(rules_seats.for_other_humans),
      HOOK(rules_seats.catch_human), HOOK(rules_seats.knock), HOOK(rules_seats.knock_held),
      HOOK(rules_seats.bailiff_target), HOOK(rules_seats.nobody_watches), HOOK(rules_ai.improve_on),
      HOOK(rules_ai.follow_fees),
      HOOK(seat_prodtime_door_check), HOOK(seat_room_minute_update), HOOK(seat_saved_part_apply),
      HOOK(rooms::prodtime_end_text),
      HOOK(seat_pass_fn), HOOK(seat_sound_seat_fn), HOOK(seat_joined_fn), HOOK(seat_window_of_fn),
      HOOK(rtl_calloc_fn), HOOK(rtl_free_fn), HOOK(rtl_ki_draw), HOOK(ki_tape_maker),
      HOOK(hr_seat_heap_peak), HOOK(hr_seat_buf_range),
      HOOK(snd_host.heard_seat), HOOK(snd_host.start), HOOK(snd_host.run),
      HOOK(runtime_hooks.host_present), HOOK(runtime_hooks.seat_sound_frame), HOOK(runtime_hooks.seat_disk_pass),
      HOOK(runtime_hooks.adlib_flush), HOOK(runtime_hooks.host_poll), HOOK(runtime_hooks.host_sleep_until_T),
      HOOK(bios_int_fn), HOOK(bios_stub_fn), HOOK(vga_read8), HOOK(vga_write8), HOOK(net_poll_fn),
      HOOK(difftest_call_fn), HOOK(difftest_native_halt_fn), HOOK(difftest_abort_fn),
      HOOK(builtin_image.load_callback), HOOK(native_table), HOOK(src_native_table),
      HOOK(host_hooks.net_minute), HOOK(host_hooks.pointer_step), HOOK(host_hooks.script_frame),
      HOOK(host_hooks.system_pointer), HOOK(host_hooks.draw_drag), HOOK(host_hooks.draw_notice),
      HOOK(host_hooks.notice), HOOK(host_hooks.screenshot), HOOK(host_hooks.net_game), HOOK(host_hooks.net_started),
      HOOK(host_hooks.net_seat), HOOK(host_hooks.net_send), HOOK(host_hooks.net_timing), HOOK(host_hooks.net_connect),
      HOOK(host_hooks.net_ready), HOOK(host_hooks.net_frame), HOOK(host_hooks.net_away), HOOK(host_hooks.state_parts_take),
      HOOK(host_hooks.state_parts_now), HOOK(host_hooks.state_parts_dump), HOOK(host_hooks.state_hash),
      HOOK(host_game_hooks.game_room), HOOK(host_game_hooks.tv_panel_up), HOOK(host_game_hooks.drag_hot),
      HOOK(host_game_hooks.cursor), HOOK(host_game_hooks.cursor_still), HOOK(host_game_hooks.mouse_limits_changed),
      HOOK(host_game_hooks.seat_gone), HOOK(host_game_hooks.seat_view),
      HOOK(script_game_hooks.export_data), HOOK(script_game_hooks.reload_data), HOOK(script_game_hooks.txbuy),
      HOOK(script_game_hooks.seat_out), HOOK(script_game_hooks.seat_mark_gone), HOOK(script_game_hooks.seat_is_gone),
  };
}

// The 4x renderer's: its decoders' hooks and, with a diagnostic switched on, the frame hook.
std::vector<hook_row> hr_hooks() {
  return {HOOK(rtl_hr_stale), HOOK(rtl_hr_bank_begin), HOOK(rtl_hr_bank_done), HOOK(hr_frame_hook)};
}

#undef HOOK

// In the child: the engine's start with these arguments, then a line naming every hook left empty,
// exit 0 only when there is none.
[[noreturn]] void start_and_check(const std::string& config, std::vector<std::string> args, bool hr) {
  // The settings file the start reads (and writes when missing) stays in the test's folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = engine_start(int(args.size()), argv.data());
  if (status >= 0) {
    std::fprintf(stderr, "the start ended with status %d\n", status);
    std::_Exit(2);
  }
  std::vector<hook_row> rows = game_hooks();
  if (hr)
    for (const hook_row& r : hr_hooks()) rows.push_back(r);
  std::string empty;
  for (const hook_row& r : rows)
    if (!r.set) empty += std::string(" ") + r.name;
  std::fprintf(stderr, "empty hooks:%s\n", empty.empty() ? " none" : empty.c_str());
  std::fflush(stderr);
  std::_Exit(empty.empty() ? 0 : 1);
}

struct EngineStart : ::testing::Test {
  kit::TempDir dir{"engine_start"};
  std::string game = (dir.path / "game").string(), config = (dir.path / "config").string();
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(kit::make_test_game(dir.path / "game"));
  }
};

TEST_F(EngineStart, EveryHookTheGameReadsIsInstalled) {
  EXPECT_EXIT(start_and_check(config, {"qlm-dec", "--headless", "--nosound", "--args", "e", "--game", game}, false),
              ::testing::ExitedWithCode(0), "empty hooks: none");
}

// The 4x renderer's start with its self-test switched on.
[[noreturn]] void start_hr_selftest(const std::string& config, const std::string& game) {
  setenv("HR_SELFTEST", "1", 1);
  start_and_check(config, {"qlm-dec", "--headless", "--nosound", "--filter", "hr-pixel", "--args", "e", "--game", game},
                  true);
}

TEST_F(EngineStart, TheFourTimesRendererHooksItsFrameDiagnostics) {
  // The self-test runs on every emulated frame through the host's frame hook, not only on frames
  // the 4x picture is made for.
  EXPECT_EXIT(start_hr_selftest(config, game), ::testing::ExitedWithCode(0), "empty hooks: none");
}

}  // namespace
