// The test game in a fresh machine for the natives of the game's resource, text and start-up
// modules: its data image in the host copy of the data segment and its resource files opened
// through the resource table.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "game/res.h"
#include "kit.h"
#include "stubs/natives.h"

// The stand-ins of the runtime's natives (res_standins.cpp): the resource files they open (in
// name order) and their heap.
extern std::vector<std::vector<uint8_t>> standin_files;
bool res_standins_active();
extern uint32_t standin_heap;

struct GameRes : ::testing::Test {
  kit::TestGame game = kit::build_test_game();

  void SetUp() override {
    if (!res_standins_active()) GTEST_SKIP() << "the engine's own heap and file natives are linked";
    start(game);
  }
  void TearDown() override {
    rtl_calloc_fn = nullptr, rtl_free_fn = nullptr;
    state_drop();
    options_reset();
  }

  void start(const kit::TestGame& g) {
    fresh_machine();
    clock_init();
    state_drop();
    options_reset();
    seat_cur = 0, seats_n = 0, seats_humans = 0;
    for (int s = 0; s < 3; ++s) seat_disk_depth[s] = seat_room_depth[s] = 0;
    seat_busy_update();
    std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), kit::kDgroupSize);
    standin_files = {g.source1.image(), g.source2.image()};
    standin_heap = 0x60000;
    state_activate();
    g_nfilms = 200, g_nseries = 50, g_nads = 50, g_nfilmoffers = 10, g_nlots = 10;
    rtl_calloc_fn = [](uint32_t n) { return rtl_farcalloc(n, 1); };
    rtl_free_fn = [](uint32_t p) { rtl_farfree(p); };
    res_init_2(dg_ptr(gres::DISK_WORDS));
  }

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
    const kit::Resources r{{*kit::read_rsc(game.source1.image()), *kit::read_rsc(game.source2.image())}};
    return *r.get(n);
  }
  static uint16_t clock_running() { return dg_word(ds::clock_running); }
  static void set_language(uint16_t lang) { dg_set_word(gres::TEXT_LANGUAGE, lang); }
};
