// The test game in a fresh machine for the natives of the game's resource, text and start-up
// modules: its data image in the host copy of the data segment, its files written to a folder of
// their own that the emulated DOS serves, the runtime's far heap as the start-up leaves it, and the
// files opened through the resource table.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "../rtl/runtime_fixture.h"
#include "core/dos.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "game/res.h"
#include "kit.h"
#include "rtl/conv.h"
#include "rtl/heap.h"
#include "app/natives.h"

struct GameRes : ::testing::Test {
  static constexpr uint16_t HEAP_SEG = 0x6000;
  kit::TestGame game = kit::build_test_game();

  // One folder for the program's tests, removed at its exit.
  static const std::filesystem::path& dir() {
    static const kit::TempDir tmp("zorbel-res-game");
    return tmp.path;
  }

  void SetUp() override { start(game); }
  void TearDown() override {
    close_dos_files();
    state_drop();
    options_reset();
  }

  // The emulated DOS keeps the host files of its handles across machines: close what is open.
  static void close_dos_files() {
    for (int h = 5; h < 64; ++h) dos_close(h);
  }

  // A fresh machine on game g: its files written to the test folder, the heap empty, the resource
  // table made (the files not yet opened).
  void start(const kit::TestGame& g) {
    close_dos_files();
    game = g;
    ASSERT_TRUE(kit::write_test_game(g, dir()));
    fresh_machine();
    clock_init();
    state_drop();
    options_reset();
    seat_cur = 0, seats_n = 0, seats_humans = 0;
    for (int s = 0; s < 3; ++s) seat_disk_depth[s] = seat_room_depth[s] = 0;
    seat_busy_update();
    std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), kit::kDgroupSize);
    state_activate();
    g_nfilms = 200, g_nseries = 50, g_nads = 50, g_nfilmoffers = 10, g_nlots = 10;
    rtl_heap_install();
    dos_init(dir().c_str(), "QLM_U.EXE");
    heap_as_started(HEAP_SEG, 0x90000000u);
    R.SS = 0x9000, R.SP = 0xFF00;
    res_init_2(dg_ptr(ds::disk_words));
  }

  // The bytes of a file of the test folder.
  static std::vector<uint8_t> file(const char* name) { return kit::read_file(dir() / name); }

  template <class F>
  static uint64_t cost(F&& f) {
    const uint64_t t0 = T;
    f();
    return T - t0;
  }
  static std::string str_at(uint32_t p) {
    std::string s;
    if (p == 0) return s;
    for (uint16_t i = 0; host_read8(uint16_t(p >> 16), uint16_t(p + i)) != 0; ++i)
      s.push_back(char(host_read8(uint16_t(p >> 16), uint16_t(p + i))));
    return s;
  }
  static std::vector<uint8_t> bytes_at(uint32_t p, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = host_read8(uint16_t(p >> 16), uint16_t(p + i));
    return v;
  }
  std::vector<uint8_t> resource(int n) const {
    kit::Resources r;
    r.files = {*kit::read_rsc(game.source1.image()), *kit::read_rsc(game.source2.image())};
    return *r.get(n);
  }
  static uint16_t clock_running() { return dg_word(ds::clock_running); }
  static void set_language(uint16_t lang) { dg_set_word(ds::text_language, lang); }
};
