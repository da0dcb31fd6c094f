// The storage of the engine's options (declared in options.h). The command line and the settings
// file in app set them; every folder reads them, so they live in the bottom layer.
#include "core/options.h"

#include <algorithm>
#include <iterator>

#include "core/setting_opts.h"
#include "settings_schema.h"

int host_headless = 0;
std::string script_path;
std::string game_dir = ".";
std::string exe_path;
std::string data_image_path;
double mips_opt = 0;
int mips_given = 0;
int scale = 3;
std::string wav_path;
std::string game_args;
int game_args_given = 0;
int notice_german = 0;
std::string record_path;
std::string dos_program_name = "QLM.EXE";
int dump_on_given = 0;
uint32_t dump_on_lin = 0;
std::string dump_on_dir;
std::vector<clamp_opt> clamp_list;
int seat_station[3] = {0, 0, 0};
std::string mp_server;
int mp_seat = -1;
int host_view_seat = 0;
std::string mp_save_dir;
std::vector<uint8_t> mp_load_data;
uint64_t mp_load_size = 0;
uint64_t mp_load_hash = 0;
int mp_load_opt = 0;
std::string net_key;
int display_fullscreen = 0;
int display_square = 0;
int display_filter = 0;
int display_integer = 0;
std::string ai_pictures_path;
int mouse_free = 0;
int mouse_system = 0;
int cast_fit_opt = 0;
long start_money_opt = -1;
long credit_line_opt = -1;
long terror_damage_opt = -1;
long rudar_prize_opt[4] = {-1, -1, -1, -1};
int fourth_speed_opt = 0;
int skip_intro_opt = 0;
int tv_back_opt = 0;
int ai_improve_opt = 0;
int ad_offers_opt = 0;
int film_offers_opt = 0;
int auction_lots_opt = 0;
int series_top_opt = 0;
int orig_scripts_opt = 0;
int ad_fit_opt = 0;
int new_game_opt = 0;
int difficulty_opt = 0;
char new_game_names[3][9] = {};
long seed_opt = 0;
int knock_opt = 0;
int load_slot_opt = 0;
long setting_opts[zorbel::kSettingCount];
namespace {
// -1 from the start, as options_reset puts them back.
[[maybe_unused]] const bool setting_opts_start = [] {
  std::fill(std::begin(setting_opts), std::end(setting_opts), -1L);
  return true;
}();
}  // namespace
int settings_given = 0;
std::string settings_file_opt;
