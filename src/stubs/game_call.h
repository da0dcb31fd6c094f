// Calls from game natives to routines by their address, through the dispatcher: the routine's
// native when this build has it, else the interpreter. Used where the callee's native may not be
// part of every build.
#pragma once

#include <cstdint>

#include "core/dispatch.h"
#include "core/machine.h"
#include "stubs/routine_addrs.h"
#include "core/routine_tables.h"

// The far routine rel_seg:off (segment relative to the load segment) with the given argument words;
// returns DX:AX.
template <class... W>
inline uint32_t game_call(uint16_t rel_seg, uint16_t off, W... words) {
  return call_far_addr(uint32_t(uint16_t(LOADSEG + rel_seg)) << 16 | off, int(sizeof...(W)), int(words)...);
}

template <class... W>
inline uint32_t game_call(routine_addr r, W... words) {
  return game_call(r.seg, r.off, words...);
}

// A routine by its row's native name (stubs/tables.h), with AX set first for those that take it.
template <class... W>
inline uint32_t game_call_named(const char* native, uint16_t ax, W... words) {
  const uint32_t key = routine_key(native);
  R.AX = ax;
  return game_call(uint16_t(key >> 16), uint16_t(key), words...);
}
