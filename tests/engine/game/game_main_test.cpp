// The main routine's start-up and room loop over recording stand-ins planted at every routine it
// calls in a frame: the order of the calls, their frames on the emulated stack and the clock
// between them, the argument cases and the room loop's click, door and time rules.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/far.h"
#include "core/ds_map.h"
#include "game/loop.h"
#include "game/seats.h"
#include "rules/option_hooks.h"
#include "rules/production_time.h"
#include "../app/mpsave_file.h"
#include "core/options.h"
#include "res_fixture.h"
#include "rtl/blit.h"
#include "rtl/snd.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

struct Callee {
  const char* name;
  uint16_t seg, off;
};
// Every routine the main routine calls in a frame.
constexpr Callee kCallees[] = {
    {"mem_zero", rt::mem_zero.seg, rt::mem_zero.off},         {"res_init", rt::res_init.seg, rt::res_init.off},
    {"disk_access_end", rt::disk_access_end.seg, rt::disk_access_end.off},  {"disk_access_begin", rt::disk_access_begin.seg, rt::disk_access_begin.off},
    {"snd_init", rt::snd_init.seg, rt::snd_init.off},         {"timer_init", rt::timer_init.seg, rt::timer_init.off},
    {"res_load", rt::res_load.seg, rt::res_load.off},         {"res_load_raw", rt::res_load_raw.seg, rt::res_load_raw.off},
    {"res_load0", rt::res_load0.seg, rt::res_load0.off},        {"mem_free", rt::mem_free.seg, rt::mem_free.off},
    {"mem_calloc", rt::mem_calloc.seg, rt::mem_calloc.off},       {"choose_language", rt::choose_language.seg, rt::choose_language.off},
    {"game_load_init_data", rt::game_load_init_data.seg, rt::game_load_init_data.off}, {"res_exists", rt::res_exists.seg, rt::res_exists.off},
    {"snd_room_music_start", rt::snd_room_music_start.seg, rt::snd_room_music_start.off}, {"intro_play", rt::intro_play.seg, rt::intro_play.off},
    {"rtl_snd_room_music_stop", rt::rtl_snd_room_music_stop.seg, rt::rtl_snd_room_music_stop.off}, {"data_load_tables", rt::data_load_tables.seg, rt::data_load_tables.off},
    {"bank_mem_size", rt::bank_mem_size.seg, rt::bank_mem_size.off},    {"res_cache_packed", rt::res_cache_packed.seg, rt::res_cache_packed.off},
    {"figure_sprite_stride", rt::figure_sprite_stride.seg, rt::figure_sprite_stride.off}, {"figures_load_sprites", rt::figures_load_sprites.seg, rt::figures_load_sprites.off},
    {"game_load", rt::game_load.seg, rt::game_load.off},        {"mouse_bounds_full", rt::mouse_bounds_full.seg, rt::mouse_bounds_full.off},
    {"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off},     {"panel_build", rt::panel_build.seg, rt::panel_build.off},
    {"panel_show_wipe", rt::panel_show_wipe.seg, rt::panel_show_wipe.off},  {"ui_draw_player_icons", rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off},
    {"clock_show_start", rt::clock_show_start.seg, rt::clock_show_start.off}, {"room_enter", rt::room_enter.seg, rt::room_enter.off},
    {"room_return", rt::room_return.seg, rt::room_return.off},      {"room_escape", rt::room_escape.seg, rt::room_escape.off},
    {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},      {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},    {"ui_draw_viewers", rt::ui_draw_viewers.seg, rt::ui_draw_viewers.off},
    {"ui_draw_vizar_meter", rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off}, {"day_start_to_boss", rt::day_start_to_boss.seg, rt::day_start_to_boss.off},
    {"game_clock_stop", rt::game_clock_stop.seg, rt::game_clock_stop.off},  {"game_clock_reset", rt::game_clock_reset.seg, rt::game_clock_reset.off},
    {"game_clock_get", rt::game_clock_get.seg, rt::game_clock_get.off},   {"game_frame", rt::game_frame.seg, rt::game_frame.off},
    {"door_check_entry", rt::door_check_entry.seg, rt::door_check_entry.off}, {"ui_on_left_click", rt::ui_on_left_click.seg, rt::ui_on_left_click.off},
    {"room_newgame_click", rt::room_newgame_click.seg, rt::room_newgame_click.off}, {"screen_transition", rt::screen_transition.seg, rt::screen_transition.off},
};
constexpr int kN = sizeof kCallees / sizeof kCallees[0];

struct Call {
  std::string name;
  uint16_t ret_off = 0, ret_seg = 0;
  std::vector<uint16_t> words;  // in push order (the last pushed is nearest the return address)
  uint16_t sp = 0;
  uint16_t stack[3] = {};  // the three words above the return address
  uint64_t t = 0;
  uint32_t result = 0;
};

struct Main;
Main* running = nullptr;

struct Main : GameRes {
  std::vector<Call> calls;
  // What a stand-in does besides recording: by name, returns DX:AX.
  std::map<std::string, std::function<uint32_t(const Call&)>> act;
  uint32_t bump = 0x70000;
  uint16_t entry_sp = 0;

  static uint16_t word_at(uint16_t off) { return host_read16(R.SS, off); }

  template <int I>
  static void record() {
    Main& m = *running;
    Call c;
    c.name = kCallees[I].name;
    c.sp = R.SP;
    c.t = T;
    c.ret_off = word_at(R.SP);
    c.ret_seg = word_at(uint16_t(R.SP + 2));
    for (int k = 0; k < 3; ++k) c.stack[k] = word_at(uint16_t(R.SP + 4 + 2 * k));
    uint32_t v = 0;
    if (auto it = m.act.find(c.name); it != m.act.end()) v = it->second(c);
    c.result = v;
    m.calls.push_back(c);
    R.AX = uint16_t(v), R.DX = uint16_t(v >> 16);
    R.SP = uint16_t(R.SP + 4);
  }

  // A fresh zeroed block of emulated memory for every allocation the stand-ins answer.
  static constexpr uint32_t kFreshEnd = 0x9E000;  // below the stack
  uint32_t fresh(uint32_t bytes = 0x200) {
    const uint32_t at = bump;
    bump += (bytes + 15) & ~15u;
    EXPECT_LE(bump, kFreshEnd);
    return far_make(uint16_t(at >> 4), uint16_t(at & 15));
  }

  uint32_t fresh_bitmap(uint16_t w, uint16_t h) {
    const uint16_t cols = uint16_t((w + 7) / 8);
    const uint32_t b = fresh(8u + cols * 8u * h);
    far_set_word(b, 0, cols), far_set_word(b, 2, h);
    far_set_word(b, 4, uint16_t(off_of(b) + 8)), far_set_word(b, 6, seg_of(b));
    return b;
  }

  template <int... I>
  void plant_all(std::integer_sequence<int, I...>) {
    (native_plant(kCallees[I].seg, kCallees[I].off, &Main::record<I>, 1), ...);
  }

  void SetUp() override {
    GameRes::SetUp();
    running = this;
    plant_all(std::make_integer_sequence<int, kN>());
    for (auto n : {"res_load", "res_load0", "res_load_raw"}) act[n] = [this](const Call&) { return fresh(); };
    // Bitmaps with their header: the end of the game fills the room area's.
    act["bitmap_alloc"] = [this](const Call& c) { return fresh_bitmap(c.stack[0], c.stack[1]); };
    act["mem_calloc"] = [this](const Call& c) { return fresh(uint32_t(c.stack[0]) * c.stack[1]); };
    act["res_exists"] = [](const Call&) { return 0xFFFFu; };
    act["bank_mem_size"] = [](const Call&) { return 600u; };
    act["figure_sprite_stride"] = [](const Call&) { return 100u; };
    act["clock_show_start"] = [](const Call&) { return end_game(), 0u; };
    act["screen_transition"] = [](const Call&) { return 0x1234u; };
    // The music driver's set-ticks entry (the start options start the timer) answers at once.
    snd_code_init(0);
    ww(SND_SEG, uint16_t(snd_slot_off(SND_SET_TICKS) + 1), snd_slot_off(SND_SET_TICKS));
    native_plant(0x371E, snd_slot_off(SND_SET_TICKS),
                 [] { stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return 0; }); }, 1);
    R.DS = DGROUP_SEG;  // as the game runs: the runtime reaches its variables through DS
    R.BP = 0x1111, R.SI = 0x2222, R.DI = 0x3333;
  }
  void TearDown() override {
    native_unplant_all();
    running = nullptr;
    game_panel_shown = 0;
    GameRes::TearDown();
  }
  static void end_game() { dg_set_word(ds::current_room, 1000); }

  // The argument list at a fresh place: far pointers to the texts, the list's null at the end.
  uint32_t argv(std::vector<std::string> args) {
    const uint32_t list = fresh(4 * (args.size() + 1));
    for (size_t i = 0; i < args.size(); ++i) {
      const uint32_t s = fresh(args[i].size() + 1);
      for (size_t k = 0; k <= args[i].size(); ++k) far_set_byte(s, uint16_t(k), k < args[i].size() ? uint8_t(args[i][k]) : 0);
      far_set_word(list, uint16_t(4 * i), off_of(s));
      far_set_word(list, uint16_t(4 * i + 2), seg_of(s));
    }
    return list;
  }

  uint16_t run(std::vector<std::string> args) {
    bump = 0x70000;
    std::memset(M + bump, 0, kFreshEnd - bump);
    const uint32_t v = argv(args);
    entry_sp = R.SP;
    return game_main(uint16_t(args.size()), v);
  }
};

// One expected call: name, return offset, pushed words (push order) and the clock since the call
// before (the main routine's own charges plus the direct runtime calls in between).
struct Want {
  const char* name;
  uint16_t ret;
  std::vector<uint16_t> words;
  uint64_t dt;
};
// Calls whose words are a far pointer (segment, offset pushed) that an earlier call returned: the
// return offset of the call and that of the earlier one.
const std::map<uint16_t, uint16_t> kPointerArgs = {{0x1CF, 0x1A9}, {0x295, 0x26F}, {0x328, 0x2DC},
                                                   {0x557, 0x525}, {0x567, 0x513}, {0x57C, 0x53B}};

// The start-up from the first call to the room loop for a run whose language is preset.
std::vector<Want> startup_table(uint64_t direct_head, uint64_t mouse, uint64_t palette, uint64_t vga, bool prompt,
                                uint16_t v_small) {
  std::vector<Want> w = {
      {"res_init", 0x10F, {}, 39 + direct_head},
      {"disk_access_end", 0x114, {}, 1},
      {"disk_access_begin", 0x119, {}, 1},
      {"snd_init", 0x11E, {}, 1},
      {"disk_access_end", 0x123, {}, 1},
      {"timer_init", 0x132, {}, 3 + mouse},
      {"res_load", 0x13B, {3}, 3},
      {"res_load", 0x14D, {2}, 7},
      {"res_load_raw", 0x1A9, {299}, 28},
      {"mem_free", 0x1CF, {0, 0}, 11 + palette},
  };
  if (prompt) {
    w.push_back({"choose_language", 0x1DE, {}, 4});
    w.push_back({"game_load_init_data", 0x1E3, {}, 1});
  } else {
    w.push_back({"game_load_init_data", 0x1E3, {}, 8});
  }
  const std::vector<Want> rest = {
      {"res_exists", 0x1F2, {300}, 4},
      {"mem_calloc", 0x229, {23, 201}, 9},
      {"mem_calloc", 0x240, {57, 51}, 8},
      {"mem_calloc", 0x257, {435, 51}, 8},
      {"data_load_tables", 0x266, {}, 4},
      {"res_load_raw", 0x26F, {1}, 3},
      {"mem_free", 0x295, {0, 0}, 11 + palette},
      {"disk_access_begin", 0x29D, {}, 2},
      {"res_load", 0x2A6, {6}, 3},
      {"res_load", 0x2B8, {11}, 7},
      {"res_load", 0x2CA, {15}, 7},
      {"res_load0", 0x2DC, {4}, 7},
      {"res_load0", 0x2EE, {7}, 7},
      {"res_load", 0x300, {13}, 7},
      {"res_load", 0x312, {16}, 7},
      {"bank_mem_size", 0x328, {0, 0}, 7},
      {"res_cache_packed", 0x364, {1, 2, 12}, v_small ? 20u : 19u},
      {"res_cache_packed", 0x376, {0, 0, 5}, 8},
      {"res_cache_packed", 0x389, {0, 1, 14}, 8},
      {"res_cache_packed", 0x39C, {0, 11, 238}, 8},
      {"res_cache_packed", 0x3AF, {0, 10, 237}, 8},
      {"res_cache_packed", 0x3C2, {0, 9, 236}, 8},
      {"res_cache_packed", 0x3D5, {0, 14, 220}, 8},
      {"figure_sprite_stride", 0x3E5, {1, 304}, 6},
      {"mem_calloc", 0x402, {1, uint16_t((60 * 100 + 482) & 0xFFFE)}, 12},
  };
  w.insert(w.end(), rest.begin(), rest.end());
  for (int i = 0; i < 60; ++i) w.push_back({"figure_sprite_stride", 0x47E, {1, 304}, i == 0 ? 48u : 40u});
  const std::vector<Want> tail = {
      {"figures_load_sprites", 0x48F, {}, 6},
      {"res_load_raw", 0x498, {164}, 3},
      {"disk_access_end", 0x4A6, {}, 5},
      {"game_load", 0x4AF, {43}, 3},
      {"mouse_bounds_full", 0x4ED, {}, 14},
      {"mem_calloc", 0x4FA, {1, 4578}, 5},
      {"res_load0", 0x513, {9}, 7},
      {"res_load", 0x525, {10}, 7},
      {"bitmap_alloc", 0x53B, {80, 320}, 9},
      {"panel_build", 0x54A, {}, 4},
      {"mem_free", 0x557, {0, 0}, 3},
      {"mem_free", 0x567, {0, 0}, 4},
      {"panel_show_wipe", 0x56F, {}, 2},
      {"mem_free", 0x57C, {0, 0}, 3},
      {"ui_draw_player_icons", 0x584, {}, 2},
      {"bitmap_alloc", 0x591, {100, 120}, 5},
      {"bitmap_alloc", 0x5A8, {11, 24}, 8},
      {"bitmap_alloc", 0x5BF, {11, 24}, 8},
      {"bitmap_alloc", 0x5D6, {11, 24}, 8},
      {"bitmap_alloc", 0x5ED, {11, 48}, 8},
      {"bitmap_alloc", 0x604, {11, 48}, 8},
      {"bitmap_alloc", 0x61B, {58, 104}, 8},
      {"bitmap_alloc", 0x632, {120, 320}, 8},
      {"bitmap_alloc", 0x649, {56, 136}, 8},
      {"bitmap_alloc", 0x660, {150, 208}, 8},
      {"clock_show_start", 0x687, {}, 12 + vga},
      // The loop's first pass finds the end.
      {"cursor_hide", 0x823, {}, 5},
  };
  w.insert(w.end(), tail.begin(), tail.end());
  return w;
}

template <class F>
uint64_t cost_of(F&& f) {
  const uint64_t t0 = T;
  f();
  return T - t0;
}

// Runs the start-up (the first loop pass ends the game) and compares every framed call.
void check_startup(Main& m, bool prompt) {
  // The direct runtime calls between two framed calls, at their own costs.
  const uint32_t pal = m.fresh(), bm = m.fresh_bitmap(320, 120), strip = m.fresh_bitmap(48, 11);
  const uint64_t head = cost_of([] {
    for (uint32_t f : {0x3A090001u, 0x380D000Du, 0x38F10000u, 0x37A80376u}) rtl_atexit(f);
    rtl_video_detect(), rtl_video_mode13(), rtl_video_segs(), rtl_kbd_detect(), rtl_kbd_flush();
  });
  const uint64_t mouse = cost_of([] { rtl_mouse_detect(), rtl_mouse_setup(); });
  const uint64_t palette = cost_of([&] { rtl_palette_set(pal); });
  const uint64_t vga = cost_of([&] { rtl_vga_get_bitmap_w(off_of(strip), seg_of(strip), 19, 127); });
  const uint64_t fill = cost_of([&] { rtl_bitmap_fill_w(off_of(bm), seg_of(bm), 0, 0, 40, 120, 0); });

  const uint16_t ss = R.SS;
  const uint64_t t0 = T;
  const uint16_t result = prompt ? m.run({"QLM"}) : m.run({"QLM", "e", ""});
  EXPECT_EQ(result, 0x1234);
  EXPECT_EQ(R.SP, m.entry_sp);
  EXPECT_EQ(R.BP, 0x1111);
  EXPECT_EQ(R.SI, 0x2222);
  EXPECT_EQ(R.DI, 0x3333);
  EXPECT_EQ(R.SS, ss);
  EXPECT_EQ(dg_word(ds::text_language), prompt ? 0xFFFF : 1);
  EXPECT_EQ(dg_word(ds::figure_size_a), (8 * 600 - 784) / 424);
  EXPECT_EQ(dg_word(ds::figure_size_b), 0);
  // The panel is up: the host's view of it reports it from here.
  EXPECT_EQ(game_panel_shown, 1);

  std::vector<Want> want = startup_table(head, mouse, palette, vga, prompt, 0);
  want.insert(want.begin(), Want{"mem_zero", 0x093, {200, 0x3B84, 0x79C6}, prompt ? 15u : 9u + 13 + 9 + 11});
  want.push_back({"screen_transition", 0x852, {4, 2, 1}, 13 + fill + 8});
  ASSERT_EQ(m.calls.size(), want.size());
  std::map<uint16_t, uint32_t> results;
  // The main routine's frame: BP, 8 bytes of locals, SI and DI below the caller's SP.
  const uint16_t base = uint16_t(m.entry_sp - 2 - 8 - 4);
  uint64_t t = t0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + want[i].name);
    const Call& c = m.calls[i];
    EXPECT_EQ(c.name, want[i].name);
    EXPECT_EQ(c.ret_off, want[i].ret);
    EXPECT_EQ(c.ret_seg, MAIN_CODE_SEG);
    std::vector<uint16_t> words = want[i].words;
    if (auto p = kPointerArgs.find(want[i].ret); p != kPointerArgs.end())
      words = {seg_of(results[p->second]), off_of(results[p->second])};
    const size_t n = words.size();
    EXPECT_EQ(c.sp, uint16_t(base - 4 - 2 * n));
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(c.stack[n - 1 - k], words[k]) << "word " << k;
    EXPECT_EQ(c.t - t, want[i].dt);
    t = c.t;
    results[c.ret_off] = c.result;
  }
  EXPECT_EQ(T - t, 6u);
}

TEST_F(Main, StartUpWithALanguageLetter) { check_startup(*this, false); }
TEST_F(Main, StartUpThroughThePrompt) { check_startup(*this, true); }

// ---- arguments ----

struct ArgCase {
  std::vector<std::string> args;
  const char* linear0;  // bytes at linear address 0 (argc 2 reads the stars there)
  uint16_t language;
  uint16_t stars;
  uint64_t charge;  // from the entry to the first call
};

TEST_F(Main, ArgumentsSetLanguageAndStarsAtTheirCharges) {
  const uint64_t e = 9 + 13 + 9;  // entry, 'e', the stars' set-up
  const std::string thirteen(13, '*');
  const ArgCase cases[] = {
      {{"Q", "d", ""}, "", 0, 0, 9 + 13 + 9 + 11},
      {{"Q", "D", ""}, "", 0, 0, 9 + 17 + 9 + 11},
      {{"Q", "e", ""}, "", 1, 0, e + 11},
      {{"Q", "E", ""}, "", 1, 0, 9 + 17 + 9 + 11},
      {{"Q", "x", ""}, "", 0xFFFF, 0, 9 + 16 + 9 + 11},
      {{"Q"}, "", 0xFFFF, 7, 9 + 6},  // the stars keep their value
      {{"Q", "e", "***"}, "", 1, 3, e + 3 * 4 + 11},
      {{"Q", "e", thirteen}, "", 1, 10, e + 13 * 4 + 10},
      {{"Q", "e", "x**"}, "", 1, 0, e + 11},
      {{"Q", "e"}, "**", 1, 2, e + 2 * 4 + 11},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : std::string("(none)")) : "no argument");
    calls.clear();
    dg_set_word(ds::cpu_money_stars, 7);
    std::memcpy(M, c.linear0, std::strlen(c.linear0) + 1);
    const uint64_t t0 = T;
    run(c.args);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].name, "mem_zero");
    EXPECT_EQ(calls[0].t - t0, c.charge);
    EXPECT_EQ(dg_word(ds::text_language), c.language);
    EXPECT_EQ(dg_word(ds::cpu_money_stars), c.stars);
  }
}

// ---- the room loop ----

// The loop over scripted frames: frame k (from 1) returns door[k] and sets the click click[k]; the
// game ends after the last.
struct Loop : Main {
  std::vector<uint16_t> doors, clicks;
  size_t frame = 0;
  int16_t start_room = 0;
  uint16_t start_state = 3;

  void SetUp() override {
    Main::SetUp();
    act["clock_show_start"] = [this](const Call&) {
      dg_set_word(ds::current_room, uint16_t(start_room));
      dg_set_word(ds::game_state, start_state);
      const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, state)), 0);
      return 0u;
    };
    act["game_frame"] = [this](const Call&) -> uint32_t {
      ++frame;
      if (frame >= clicks.size() && frame >= doors.size()) end_game();
      dg_set_word(ds::frame_click, frame < clicks.size() ? clicks[frame] : 0);
      return frame < doors.size() ? doors[frame] : 0;
    };
  }
  // Runs the game with the language preset; returns the calls made by the loop (after the start-up).
  std::vector<Call> loop_calls() {
    run({"Q", "e", ""});
    std::vector<Call> out;
    bool in_loop = false;
    for (const Call& c : calls) {
      if (in_loop && c.name != "game_frame") out.push_back(c);
      if (c.name == "clock_show_start") in_loop = true;
    }
    return out;
  }
  static std::vector<std::string> names(const std::vector<Call>& cs) {
    std::vector<std::string> v;
    for (const Call& c : cs) v.push_back(c.name);
    return v;
  }
};

TEST_F(Loop, AClickActsOnceUntilAFrameWithoutIt) {
  // Left held ten frames, released, pressed again: two left clicks. A right click in the building
  // calls nothing; in a room it leaves the room.
  clicks = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 2, 2, 0};
  auto cs = loop_calls();
  EXPECT_EQ(names(cs), (std::vector<std::string>{"ui_on_left_click", "ui_on_left_click", "cursor_hide",
                                                  "screen_transition"}));
  EXPECT_EQ(cs[0].ret_off, 0x7B2);
  EXPECT_EQ(R.DI, 0x3333);

  calls.clear(), frame = 0, start_room = 5;
  clicks = {0, 2, 2, 0, 2};
  act["room_escape"] = [](const Call&) { return 0u; };
  cs = loop_calls();
  EXPECT_EQ(names(cs), (std::vector<std::string>{"room_escape", "room_escape", "cursor_hide", "screen_transition"}));
  EXPECT_EQ(cs[0].ret_off, 0x7A4);
}

TEST_F(Loop, RoomBoardIsLeftAfter900GameSeconds) {
  for (int16_t secs : {1000, 1001}) {
    SCOPED_TRACE(secs);
    calls.clear(), frame = 0;
    start_room = 61;
    dg_set_word(ds::roomboard_entry_time, 100);
    clicks = {0, 0};
    act["game_clock_get"] = [secs](const Call& c) {
      host_write16(c.stack[1], c.stack[0], uint16_t(secs));
      return 0u;
    };
    // Each leaving goes one room out; the loop leaves until the building.
    int left = 0;
    act["room_escape"] = [&left](const Call&) {
      ++left;
      dg_set_word(ds::current_room, left == 1 ? 3 : 0);
      return 0u;
    };
    const auto cs = loop_calls();
    ASSERT_FALSE(cs.empty());
    EXPECT_EQ(cs[0].name, "game_clock_get");
    EXPECT_EQ(cs[0].ret_off, 0x767);
    EXPECT_EQ(cs[0].stack[1], R.SS);
    EXPECT_EQ(left, secs == 1001 ? 2 : 0);
    if (secs == 1001) {
      EXPECT_EQ(cs[1].ret_off, 0x77C);
    }
  }
}

TEST_F(Loop, DoorsOpenOrTurnTheFigureAway) {
  struct Case {
    uint16_t answer;
    bool entered, prodtime;
  };
  // The rules' door check, as the engine's start installs it, remembers the studio behind the
  // door the own figure was refused at (studio 5 behind door 4 of its floor).
  rules_options_install();
  for (const Case c : {Case{0, true, false}, Case{5, false, false}, Case{244, false, true}}) {
    SCOPED_TRACE(c.answer);
    calls.clear(), frame = 0;
    prodtime_reset();
    doors = {0, 7};
    act["door_check_entry"] = [c](const Call&) { return uint32_t(c.answer); };
    const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, walking)), 0);
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_door)), 4);
    const uint16_t floor = dg_word(uint16_t(fig + offsetof(ds::figure_rec, floor)));
    ASSERT_LT(floor, ds::floors.count);
    dg_set_byte(uint16_t(ds::floors.at(floor) + offsetof(ds::floor_rec, studio) + 4), 5);
    const auto cs = loop_calls();
    ASSERT_GE(cs.size(), 1u);
    EXPECT_EQ(cs[0].name, "door_check_entry");
    EXPECT_EQ(cs[0].stack[0], dg_word(ds::own_figure));
    EXPECT_EQ(cs[0].stack[1], 0);
    EXPECT_EQ(dg_word(ds::building_message), c.answer);
    EXPECT_EQ(cs[1].name, c.entered ? "room_enter" : "cursor_hide");
    if (c.entered) {
      EXPECT_EQ(cs[1].stack[0], 7);
      EXPECT_EQ(cs[1].ret_off, 0x80E);
    } else {
      EXPECT_EQ(dg_word(uint16_t(fig + offsetof(ds::figure_rec, walking))), 2);
      EXPECT_EQ(dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_door))), 0xFFFF);
    }
    char state[64] = {};
    text_cursor t{state, state + sizeof state};
    prodtime_state(&t);
    EXPECT_STREQ(state, c.prodtime ? "door_studio 5 0 0\n" : "door_studio 0 0 0\n");
  }
  prodtime_reset();
}

TEST_F(Loop, LoadSlotClicksTheSlotAndSaysWhatCame) {
  struct Case {
    int slot;
    uint16_t x, y;
    bool loads;
  };
  for (const Case c : {Case{1, 96, 26, true}, Case{7, 214, 43, false}, Case{10, 214, 94, true}}) {
    SCOPED_TRACE(c.slot);
    calls.clear(), frame = 0;
    start_state = 0;
    load_slot_opt = c.slot;
    dg_set_word(ds::game_day, 4);
    uint16_t at_x = 0, at_y = 0;
    act["room_newgame_click"] = [](const Call&) {
      EXPECT_EQ(dg_word(ds::hotspot_id), 75);
      dg_set_word(ds::current_room, 58);
      dg_set_word(ds::room_mode, 4);
      return 0u;
    };
    act["ui_on_left_click"] = [&, c](const Call&) {
      at_x = dg_word(ds::cursor_x), at_y = dg_word(ds::cursor_y);
      if (c.loads) dg_set_word(ds::game_state, 3);
      return 0u;
    };
    testing::internal::CaptureStderr();
    loop_calls();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(at_x, c.x);
    EXPECT_EQ(at_y, c.y);
    EXPECT_EQ(dg_word(ds::cursor_x), 160);
    EXPECT_EQ(dg_word(ds::cursor_y), 100);
    EXPECT_EQ(load_slot_opt, 0);
    const std::string want = c.loads ? "[load-slot] slot " + std::to_string(c.slot) + " loaded: day 4\n"
                                     : "[load-slot] slot " + std::to_string(c.slot) +
                                           " not loaded: empty, or refused (the safe says why)\n";
    EXPECT_NE(err.find(want), std::string::npos) << err;
  }
}

TEST_F(Loop, NetworkLoadStartsTheLoadedDayInsteadOfANewGame) {
  // --new-game with --mp-load: the network load through the engine's own load service (one seat
  // on station 1, whose file it is) instead of the new-game click; the loaded game then starts its
  // day with the meter and the icons drawn again. A file that does not fit ends the start before
  // any day (the network savegame's own tests).
  mpsave_install();
  const int station0 = seat_station[0];
  seats_n = 1, seat_station[0] = 1;
  const mpfile::bytes f = mpfile::file(mpfile::image(), mpfile::humans(1));
  mp_load_data.assign(f.begin(), f.end());
  mp_load_size = f.size();
  calls.clear(), frame = 0;
  start_state = 0;
  new_game_opt = 1, mp_load_opt = 1;
  clicks = {0, 0, 0};
  testing::internal::CaptureStdout();
  const auto n = names(loop_calls());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[mpsave] loaded day"), std::string::npos) << out;
  EXPECT_EQ(mp_loaded, 1);
  EXPECT_EQ(new_game_opt, 0);
  EXPECT_EQ(std::count(n.begin(), n.end(), "room_newgame_click"), 0);
  const auto at = [&n](const char* name) { return std::find(n.begin(), n.end(), name) - n.begin(); };
  EXPECT_LT(at("game_load"), at("room_return")) << "the file's world is loaded before the day starts";
  ASSERT_LT(at("ui_draw_vizar_meter"), std::ptrdiff_t(n.size()));
  EXPECT_LT(at("room_return"), at("ui_draw_vizar_meter"));
  EXPECT_LT(at("ui_draw_vizar_meter"), at("ui_draw_player_icons"));
  EXPECT_LT(at("ui_draw_player_icons"), at("day_start_to_boss"));
  EXPECT_EQ(dg_word(ds::game_state), 3);
  mp_load_opt = 0;
  mp_loaded = 0;
  mp_load_data.clear();
  mp_load_size = 0;
  seats_n = 0, seat_station[0] = station0, seat_out[0] = 0;
}

}  // namespace
