// What the fuzz targets that run game routines on the game fixture share: the input read a byte at
// a time, the stand-in that only takes the time of a call, and the machine as set up once, put back
// before each input.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../../engine/game/game_fixture.cpp"
#include "core/clock.h"
#include "core/events.h"
#include "app/natives.h"
#include "core/routine_tables.h"

namespace gamefuzz {

// The input, a byte at a time; past its end every byte reads 0.
struct Input {
  const uint8_t* d;
  size_t n, at = 0;
  uint8_t next() { return at < n ? d[at++] : 0; }
  int in(int lo, int hi) { return lo + next() % (hi - lo + 1); }
  uint16_t word() { return uint16_t(next() | next() << 8); }
  uint32_t dword() { return uint32_t(word() | uint32_t(word()) << 16); }
};

// A game routine that only takes the time of a call and answers 0.
inline void quiet() {
  native_charge(20);
  native_poll();
  R.AX = 0, R.DX = 0;
  R.SP = uint16_t(R.SP + 4);
}

// Quiet stand-ins at the game routines this build has no native for and at every routine of the
// given segments.
inline void quiet_routines(std::initializer_list<uint16_t> segs) {
  for (uint32_t k = 0; k < routine_catalog_count; ++k) {
    const routine_entry& r = routine_catalog[k];
    const uint16_t seg = uint16_t(r.key >> 16);
    const bool listed = std::find(segs.begin(), segs.end(), seg) != segs.end();
    if (r.kind == 'g' && (!r.present || listed)) native_plant(seg, uint16_t(r.key), quiet, 1);
  }
}

// The machine as the set-up left it: the data segment, the registers and the conventional memory
// (interrupt table, program, heap and stack), so that no input starts from what an earlier one
// wrote, and a failing input fails again on its own.
struct Start {
  static constexpr uint32_t kLowEnd = 0xA0000;
  std::vector<uint8_t> dgroup, low;
  cpu_regs regs{};
  static Start take() {
    Start s;
    s.dgroup.assign(g_dgroup, g_dgroup + DGROUP_SIZE);
    s.low.assign(M, M + kLowEnd);
    s.regs = R;
    return s;
  }
  void restore() const {
    std::memcpy(g_dgroup, dgroup.data(), DGROUP_SIZE);
    std::memcpy(M, low.data(), low.size());
    R = regs;
  }
  // Whether the interrupt table still holds the vectors the set-up installed. A fuzzed far pointer
  // may write over it; the next timer interrupt would then go nowhere, so that ends the input
  // (checked between its steps).
  bool vectors_kept() const { return std::memcmp(M, low.data(), 0x400) == 0; }
};

}  // namespace gamefuzz
