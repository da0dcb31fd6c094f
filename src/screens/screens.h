// What the screen natives share: far pointer parts and the runtime's parameter records.
#pragma once
#include <cstdint>

#include "core/host_mem.h"
#include "core/machine.h"

namespace scr {

inline uint16_t fseg(uint32_t p) { return uint16_t(p >> 16); }
inline uint16_t foff(uint32_t p) { return uint16_t(p); }
inline uint32_t far(uint16_t off, uint16_t seg) { return uint32_t(seg) << 16 | off; }

// The runtime blitters take a record of words; the game builds it in its own stack frame, so it
// goes below SP with SP moved past it (an interrupt served meanwhile must not overwrite it).
template <int N>
void run_record(void (*fn)(uint32_t), const uint16_t (&w)[N]) {
  constexpr uint16_t bytes = uint16_t(2 * N);
  R.SP = uint16_t(R.SP - bytes);
  for (int k = 0; k < N; ++k) host_write16(R.SS, uint16_t(R.SP + 2 * k), w[k]);
  fn(far(R.SP, R.SS));
  R.SP = uint16_t(R.SP + bytes);
}

}  // namespace scr
