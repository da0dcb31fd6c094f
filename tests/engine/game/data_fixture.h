// A fresh machine with the test game's data segment in host memory, and stand-ins for the routines
// the game's data natives call through the dispatcher (runtime srand/rand and allocation, the
// game's free, the resource table's reads, the music driver's tick service).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "game/clock.h"
#include "game/ds_map.h"
#include "kit.h"
#include "rules/fixes.h"
#include "stubs/natives.h"
#include "stubs/stub.h"

namespace gamefix {

// What the stand-ins saw and answer.
struct Seen {
  std::vector<uint16_t> alloc_sizes;
  std::vector<uint32_t> freed;
  uint16_t tick_words[2] = {0, 0};
  int tick_calls = 0;
  std::map<uint16_t, kit::Bytes> resources;
  uint16_t heap_next = 0;
};
inline Seen seen;

constexpr uint16_t HEAP_SEG = 0x7000;

inline void put32(uint16_t off, uint32_t v) {
  dg_set_word(off, uint16_t(v));
  dg_set_word(uint16_t(off + 2), uint16_t(v >> 16));
}

// The runtime's generator: the seed at its data-segment place, stepped as seed * 22,695,477 + 1.
inline void srand_standin() {
  stub_run<"w", 16>(+[](uint16_t s) -> uint16_t {
    put32(ds::rt_rand_seed, s);
    return s;
  });
}
inline void rand_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    uint32_t s = dg_far(ds::rt_rand_seed) * 22695477u + 1;
    put32(ds::rt_rand_seed, s);
    return uint16_t((s >> 16) & 0x7FFF);
  });
}
inline void set_ticks_standin() {
  stub_run<"ww", 16>(+[](uint16_t off, uint16_t seg) -> uint16_t {
    seen.tick_words[0] = off, seen.tick_words[1] = seg, ++seen.tick_calls;
    return 0x0C0D;
  });
}
// A bump allocator of zeroed blocks in segment 7000h.
inline void malloc_standin() {
  stub_run<"w", 32>(+[](uint16_t n) -> uint32_t {
    seen.alloc_sizes.push_back(n);
    uint16_t off = seen.heap_next;
    seen.heap_next = uint16_t(off + ((n + 15) & ~15u));
    return uint32_t(HEAP_SEG) << 16 | off;
  });
}
inline void free_standin() {
  stub_run<"ww", 16>(+[](uint16_t off, uint16_t seg) -> uint16_t {
    seen.freed.push_back(uint32_t(seg) << 16 | off);
    return 0;
  });
}
inline void res_exists_standin() {
  stub_run<"wa", 16>(+[](uint16_t n, uint16_t) -> uint16_t {
    auto it = seen.resources.find(n);
    return it == seen.resources.end() ? 0xFFFF : uint16_t(it->second.size());
  });
}
inline void res_read_part_standin() {
  stub_run<"wpwwa", 0>(+[](uint16_t n, uint8_t* dst, uint16_t at, uint16_t len, uint16_t) {
    auto it = seen.resources.find(n);
    if (it == seen.resources.end()) return;
    for (uint16_t i = 0; i < len && size_t(at) + i < it->second.size(); ++i) dst[i] = it->second[at + i];
  });
}

struct GameData : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    clock_init();
    native_unplant_all();
    use_native = 1, exe_code_loaded = 1;
    seats_humans = 0, seat_cur = 0, seat_clock_world = 0, difftest_on = 0;
    random_n_calls = 0;
    fix_parsed = 1, fix_mask = 0;
    seen = Seen{};
    state_drop();
    kit::DataImage d;
    kit::put_game_tables(d);
    std::memcpy(M + DGROUP_LIN, d.bytes.data(), DGROUP_SIZE);
    state_activate();
    native_plant(0x39CC, 0x000D, srand_standin, 1);
    native_plant(0x39CC, 0x001E, rand_standin, 1);
    native_plant(0x371E, 0x0092, set_ticks_standin, 1);
    native_plant(0x38C6, 0x000A, malloc_standin, 1);
    native_plant(0x3985, 0x000D, free_standin, 1);
    native_plant(0x385D, 0x0241, res_exists_standin, 1);
    native_plant(0x385D, 0x03C3, res_read_part_standin, 1);
    R.SS = 0x9000, R.SP = 0xFF00;
  }
  void TearDown() override {
    native_unplant_all();
    state_drop();
    seats_humans = 0, seat_cur = 0, seat_clock_world = 0;
    fix_mask = 0;
  }
  static uint16_t w(uint16_t off) { return dg_word(off); }
  static void set(uint16_t off, uint16_t v) { dg_set_word(off, v); }
};

}  // namespace gamefix
