// The engine's option state: one global per command-line option, named after it, set by the
// command line and (with --settings) the settings file. Start values are those of a plain run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// --- run and program ---
extern int host_headless;       // --headless
extern std::string script_path; // --script
extern std::string game_dir;    // --game (".")
extern std::string exe_path;    // --exe (empty: built-in data image)
extern std::string data_image_path;  // --data-image: a data image file instead of QLM_U.EXE
extern double mips_opt;         // --mips (0: not given)
extern int mips_given;
extern int scale;               // --scale, window scale factor (3)
extern std::string wav_path;    // --wav
extern std::string game_args;   // --args: the game program's command tail
extern int game_args_given;
extern int notice_german;       // the engine's notices in German (--args beginning d/D)
extern std::string record_path; // --record
extern std::string dos_program_name;  // what the emulated DOS reports ("QLM.EXE")

// --dump-on SEG:OFF:DIR and --clamp SEG:OFF:MIN (SEG relative to the load segment)
extern int dump_on_given;
extern uint32_t dump_on_lin;
extern std::string dump_on_dir;
struct clamp_opt {
  uint32_t lin;
  int min;
};
extern std::vector<clamp_opt> clamp_list;

// --- seats and network ---
extern int seat_station[3];
extern std::string mp_server;   // --mp HOST[:PORT]
extern int mp_seat;             // --seat (-1)
extern int host_view_seat;      // --view-seat
extern std::string mp_save_dir; // --mp-save
extern std::vector<uint8_t> mp_load_data;  // --mp-load: the whole network savegame
extern uint64_t mp_load_size;
extern uint64_t mp_load_hash;
extern int mp_load_opt;
extern std::string net_key;     // --mp-key

// --- display and input ---
extern int display_fullscreen;
extern int display_square;      // 0 4:3, 1 square, 2 stretch
extern int display_filter;      // 0 sharp, 1 nearest, 2 linear, 3 mmpx, 4 hr-pixel
extern int display_integer;
extern std::string ai_pictures_path;
extern int mouse_free;
extern int mouse_system;

// --- game options (-1: the game's own value) ---
extern int cast_fit_opt;
extern long start_money_opt;
extern long credit_line_opt;
extern long terror_damage_opt;
extern long rudar_prize_opt[4];  // news, culture, shows, series
extern int fourth_speed_opt;
extern int skip_intro_opt;
extern int tv_back_opt;
extern int ai_improve_opt;
extern int ad_offers_opt;
extern int film_offers_opt;
extern int auction_lots_opt;
extern int series_top_opt;
extern int orig_scripts_opt;
extern int ad_fit_opt;
extern int new_game_opt;
extern int difficulty_opt;
extern char new_game_names[3][9];
extern long seed_opt;
extern int knock_opt;
extern int load_slot_opt;

// --settings[=FILE]
extern int settings_given;
extern std::string settings_file_opt;

// Options kept by the components they steer: use_native, trace_calls (dispatch.h), difftest_on,
// seats_n, seats_humans, fast_rooms (events.h), insns_per_us, logical_time (clock.h), idle_skip_on
// (idle_skip.h), stackchk_on
// (stackchk.h), stk_who_on (machine.h), dos_trace (dos.h), bios_trace (bios.h), adlib_enabled
// (adlib.h), fix_spec (core/fixes.h).

// The command line that sets these, the settings file's mapping and the checks after them are the
// start's (app/cmdline.h).
// The build identifier, 12 lower-case hex digits.
extern const char qlm_build[];
