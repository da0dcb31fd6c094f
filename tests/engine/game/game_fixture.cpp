// The small game behind the string and savegame tests, on the engine's own heap, files and
// resource table.
#include "game_fixture.h"

#include <cstring>
#include <string>

#include "../rtl/runtime_fixture.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "game/clock.h"
#include "core/ds_map.h"
#include "game/res.h"
#include "rtl/conv.h"
#include "app/natives.h"

namespace gfix {

namespace {

// Room for the larger counts some tests run the game with (the game sizes its tables by its counts).
constexpr uint16_t kFilmsRoom = 260, kSeriesRoom = 740, kScreenplays = 50;
uint32_t text_next = 0x4C00 * 16;

std::filesystem::path chosen_dir;

std::filesystem::path make_dir() {
  if (!chosen_dir.empty()) return chosen_dir;
  static kit::TempDir tmp("zorbel-game-fixture");
  return tmp.path;
}

std::filesystem::path first_file() {
  auto files = kit::rsc_files_in(game_dir());
  return files.empty() ? game_dir() / "SOURCE1.RSC" : files.front();
}

// The first file rewritten from its present entries, with change applied.
template <class F>
void rewrite_first(F&& change) {
  const std::filesystem::path p = first_file();
  kit::Rsc out;
  if (auto f = kit::read_rsc(kit::read_file(p)))
    for (int n = 0; n < kit::kRscEntries; ++n)
      if (f->has(n)) out.set(n, *kit::rsc_get(*f, n));
  change(out);
  kit::write_file(p, out.image());
  if (dg_word(ds::res_open_flag)) rtl_res_open_all();
}

}  // namespace

void use_game_dir(const std::filesystem::path& dir) { chosen_dir = dir; }

const std::filesystem::path& game_dir() {
  static const std::filesystem::path dir = make_dir();
  return dir;
}

void setup_game(bool write_files) {
  fresh_machine();
  clock_init();
  R.IF = 0;
  seat_cur = 0, seats_n = 0, seats_humans = 0;
  for (int s = 0; s < 3; ++s) seat_disk_depth[s] = seat_room_depth[s] = 0;
  seat_busy_update();
  state_drop();
  const kit::TestGame g = kit::build_test_game();
  if (write_files) {
    std::filesystem::remove_all(game_dir());
    kit::write_test_game(g, game_dir());
  }
  dos_init(game_dir().c_str(), "QLM_U.EXE");
  std::memset(M, 0, 0x80);  // the CPU's own vectors, which the tests never raise, read as a null text
  std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), DGROUP_SIZE);
  state_activate();
  heap_as_started(kHeapSeg, uint32_t(kHeapEndSeg) << 16);
  R.SS = kHeapEndSeg, R.SP = 0xFF00;
  const char pattern[] = "*.rsc";
  for (uint16_t i = 0; i < sizeof pattern; ++i) dg_host(uint16_t(ds::rt_rsc_pattern + i))[0] = uint8_t(pattern[i]);
  g_nfilms = 200, g_nseries = 50, g_nads = 50;
  g_nadoffers = g_nfilmoffers = g_nlots = 10;
  std::memset(M + 0xE8000, 0, 0x8000);  // the ads beyond 50

  // The start-up's loads: the resource table, the init data with the texts and the manager names,
  // then the content tables in their heap blocks.
  res_init();
  // As the game's main function sets it before its first load: every save keeps it, and a load
  // refuses an image without it as damaged.
  dg_set_word(ds::anim_rate, 12);
  dg_set_word(ds::text_language, 0);  // as the language prompt leaves it: German
  game_load_init_data(R.AX);
  dg_set_far(ds::films_ptr, mem_calloc(uint16_t((kFilmsRoom + 1) * 23), 1));
  dg_set_far(ds::series_ptr, mem_calloc(uint16_t((kSeriesRoom + 1) * 57), 1));
  dg_set_far(ds::screenplays_ptr, mem_calloc(uint16_t((kScreenplays + 1) * 435), 1));
  data_load_tables();
}

void teardown_game() {
  state_drop();
  std::memset(g_dgroup, 0, DGROUP_SIZE);
}

kit::Bytes resource(int n) {
  auto r = kit::read_resources(kit::rsc_files_in(game_dir()));
  if (!r) return {};
  auto b = r->get(n);
  return b ? *b : kit::Bytes{};
}

bool has_resource(int n) {
  auto r = kit::read_resources(kit::rsc_files_in(game_dir()));
  return r && r->get(n).has_value();
}

void set_resource(int n, const kit::Bytes& b) {
  rewrite_first([&](kit::Rsc& r) { r.set(n, b); });
}

void erase_resource(int n) {
  rewrite_first([&](kit::Rsc& r) { r.res.erase(n); });
}

uintmax_t first_file_size() {
  std::error_code ec;
  return std::filesystem::file_size(first_file(), ec);
}

uint8_t* record(uint16_t ds_ptr, uint16_t size, uint16_t i) {
  const uint32_t p = dg_far(ds_ptr);
  return host_addr(uint16_t(p >> 16), uint16_t(p + size * i));
}

uint8_t* film(uint16_t i) { return record(ds::films_ptr, 23, i); }

kit::Bytes far_bytes(uint32_t p, uint32_t n) {
  kit::Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = host_read8(uint16_t(p >> 16), uint16_t(p + i));
  return b;
}

void put_far(uint32_t p, const kit::Bytes& b) {
  for (uint32_t i = 0; i < b.size(); ++i) host_write8(uint16_t(p >> 16), uint16_t(p + i), b[i]);
}

void start_maps() {
  const kit::Bytes map = resource(164);
  dg_set_far(ds::population_map, mem_calloc(uint16_t(map.size()), 1));
  put_far(dg_far(ds::population_map), map);
  dg_set_far(ds::coverage_map, mem_calloc(uint16_t(map.size()), 1));
}

uint32_t far_text(const char* s) {
  uint32_t lin = text_next;
  size_t n = std::strlen(s) + 1;
  std::memcpy(M + lin, s, n);
  text_next += uint32_t((n + 15) & ~size_t(15));
  if (text_next >= 0x4F000) text_next = 0x4C00 * 16;
  return (lin >> 4) << 16 | (lin & 15);
}

}  // namespace gfix
