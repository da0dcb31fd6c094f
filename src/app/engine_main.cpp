// The engine's start: command line, settings, checks, then the emulated PC in a fixed order, the
// program image and the run.
#include "app/engine_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/ai.h"
#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/difftest.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "app/mpsave.h"
#include "app/net_client.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "core/program_image.h"
#include "core/vga.h"
#include "game/seats.h"
#include "core/startup.h"
#include "app/state_parts.h"
#include "host/hooks.h"
#include "host/host.h"
#include "host/pixels.h"
#include "host/script.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "rtl/sound_host.h"
#include "rules/option_hooks.h"

void game_views_install() {
  host_game_hooks.game_room = game_room;
  host_game_hooks.tv_panel_up = game_panel_up;
  host_game_hooks.drag_hot = game_drag_hot;
  host_game_hooks.cursor = game_cursor;
  host_game_hooks.cursor_still = game_cursor_still;
}

namespace {

// The network game: checks and the game-parameter line; the lockstep client takes it from here.
int network_start() {
  if (!seats_humans || mp_seat < 0 || mp_seat >= seats_n) {
    std::fprintf(stderr, "--mp needs --humans and --seat K (0..%d)\n", seats_n - 1);
    return 2;
  }
  uint64_t files = dos_game_files_hash();
  if (!files) {
    std::fprintf(stderr, "--mp: SOURCE1.RSC and SOURCE2.RSC not found in the game directory\n");
    return 2;
  }
  std::string line = mp_param_line(files);
  if (line.empty()) return 2;
  // Connects, says HELLO with the line and waits for the start; a lost server ends the process.
  host_net_start(mp_server.c_str(), mp_seat, line.c_str());
  return -1;
}

void watch_entry_from_env() {
  const char* v = std::getenv("WATCH_ENTRY");
  unsigned seg = 0, off = 0;
  if (v && std::sscanf(v, "%x:%x", &seg, &off) == 2) watch_entry_lin = uint64_t(seg + LOADSEG) * 16 + off;
}

}  // namespace

// The picture-set maker (host/ki_make): a tool mode that needs no machine, window or sound.
int ki_make_main(int argc, char** argv);

// Every installer of the engine, in one place and in this order. The tools' part comes first: the
// tool modes (--make-ki) end before the machine exists. The machine's part follows once the host
// is up.
void engine_install_tools() {
  rules_tools_install();
}

void engine_install() {
  // The dispatcher's rows, before anything looks a routine up.
  routine_rows_install();
  // The clock's frame, host-step and sound hooks, and the host's own (script, notices, arrow).
  adlib_install();
  sound_host_install();
  host_install();
  // The machine's planar window and the blitters' picture-set watch, before any state is restored
  // or drawn.
  vga_install();
  rtl_pixels_install();
  rtl_heap_install();
  // The tester's hooks stay idle until --difftest or the script's fuzz command turns it on.
  difftest_install();
  builtin_image.load_callback = snd_code_init;
  net_client_install();
  state_parts_install();
  mpsave_install();
  rules_options_install();
  ai_improve_install();
  // The host reads the game's cursor, grab point, room and panel through views of the data
  // segment; they read it only when called, after the program image has set it up.
  game_views_install();
  seats_install();
  room_minute_install();
}

int engine_start(int argc, char** argv) {
  engine_install_tools();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--make-ki") == 0) return ki_make_main(argc - 1, argv + 1);

  int status = cmdline_parse(argc, argv);
  if (status >= 0) return status;
  settings_apply();
  status = startup_checks();
  if (status >= 0) return status;
  // The game's language, where the command line gives it, decides which texts it reads.
  const char lang = game_args_given && !game_args.empty() ? char(game_args[0] | 0x20) : 0;
  status = dos_game_files_check(game_dir.c_str(), exe_path.empty(), lang == 'd' || lang == 'e' ? lang : 0);
  if (status >= 0) return status;
  fix_log_on();

  machine_init();
  bios_init(M);
  clock_init();
  dos_init(game_dir.c_str(), dos_program_name.c_str());
  dos_rsc_saves_tidy();
  if (game_args_given && !game_args.empty()) {
    dos_set_args(game_args.c_str());
    notice_german = game_args[0] == 'd' || game_args[0] == 'D';
  }
  hw_init();
  adlib_init();
  if (!wav_path.empty()) adlib_wav_open(wav_path.c_str());
  host_init(host_headless, scale);
  engine_install();
  if (!record_path.empty()) host_record_open(record_path.c_str(), game_args.c_str(), argc, argv);
  if (!mp_server.empty()) {
    status = network_start();
    if (status >= 0) return status;
  }
  if (dump_on_given) host_dump_on(dump_on_lin, dump_on_dir.c_str());

  if (exe_path.empty() && use_native) {
    if (builtin_image_fetch() != 0) return 1;
    load_builtin(builtin_image);
  } else {
    load_exe(game_program_path().c_str());
  }

  engine_stats_init();
  watch_entry_from_env();
  interp_init_polls(image_bytes);
  return -1;
}

int engine_main(int argc, char** argv) {
  const int status = engine_start(argc, argv);
  if (status >= 0) return status;

  // The native start-up runs the program to its DOS exit; without natives the loaded program runs
  // from its own entry. With only the data image, the exit path's code-only routines get their
  // stand-ins. With seats the scheduler's first coroutine runs the entry.
  if (use_native) {
    if (!exe_code_loaded) rtl_exit_standins();
    if (seats_n) {
      seats_run(native_entry_point);
      return 0;
    }
    native_entry_point();
  }
  interp_run_forever();
}
