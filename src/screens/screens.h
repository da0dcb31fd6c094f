// What the screen natives share: the runtime's parameter records and calls by address.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/strings.h"
#include "stubs/game_call.h"

namespace scr {

// Entry k (from 1) of a picture bank: its header 8k - 6 bytes in, inside the bank's segment.
inline uint32_t bank_entry(uint32_t bank, int k) { return far_plus(bank, uint16_t(8 * k - 6)); }
inline uint32_t game_text(uint16_t n) { return dg_far(ds::game_texts.at(n)); }
// The picture bank the room has loaded into its slot k.
inline uint32_t room_slot(int k) { return dg_far(ds::room_slots.at(k)); }

// Routines of other modules the screens call by address, through the dispatcher.
template <class... W>
uint32_t call(routine_addr r, W... words) {
  return game_call(r, words...);
}
inline void present() { call(rt::present_frame); }
// The room handlers' box (open with mode 0, frame only with 2, close with 1); its last word in AX.
inline void box(uint16_t mode, int x0, int y0, int x1, int y1, int style, uint16_t last = 0) {
  R.AX = last;
  call(rt::ui_box, mode, uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), uint16_t(style));
}

// Formats a template of ours that has no place in the data segment: the formatter reads it through a
// lent window. Templates are short; longer ones are cut.
inline uint32_t format_literal(const char* tpl, const uint16_t* words, uint16_t n) {
  uint8_t buf[64] = {};
  std::strncpy(reinterpret_cast<char*>(buf), tpl, sizeof buf - 1);
  const uint32_t window = host_handle(buf, sizeof buf);
  const uint32_t text = str_format_words(window, words, n);
  host_handle_release(window);
  return text;
}

// The runtime blitters take a record of words; the game builds it in its own stack frame, so it
// goes below SP with SP moved past it (an interrupt served meanwhile must not overwrite it).
template <int N>
void run_record(void (*fn)(uint32_t), const uint16_t (&w)[N]) {
  constexpr uint16_t bytes = uint16_t(2 * N);
  R.SP = uint16_t(R.SP - bytes);
  for (int k = 0; k < N; ++k) host_write16(R.SS, uint16_t(R.SP + 2 * k), w[k]);
  fn(far_make(R.SS, R.SP));
  R.SP = uint16_t(R.SP + bytes);
}

}  // namespace scr
