// The main module's room loop and the calls it makes inside the game routine's own stack frames.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "stubs/game_call.h"

// A routine by its address with the given argument words (and first AX for those that take it);
// returns DX:AX.
template <class... W>
inline uint32_t call_routine(routine_addr r, W... w) {
  return game_call(r, w...);
}
template <class... W>
inline uint32_t call_routine_ax(uint16_t ax, routine_addr r, W... w) {
  R.AX = ax;
  return call_routine(r, w...);
}

// The main routine's code segment: the return segment of every frame game_main writes.
constexpr uint16_t MAIN_CODE_SEG = 0x0204;

// Writes the emulated call frame of a call the main routine makes: count words (w1 pushed first),
// then MAIN_CODE_SEG and ret.
void framed(uint16_t ret, int count, uint16_t w1 = 0, uint16_t w2 = 0, uint16_t w3 = 0);
// framed, then the routine entered through the dispatcher with its arguments in place (its native,
// a planted routine or the interpreter); the arguments are taken off again. Returns DX:AX.
uint32_t framed_call(routine_addr r, uint16_t ret, int count = 0, uint16_t w1 = 0, uint16_t w2 = 0, uint16_t w3 = 0);

// Services of other components that have no routine address and may be missing from a build;
// null when absent (single player, no network load, no rules hook).
struct game_loop_hook_set {
  void (*mpsave_load_start)();               // the network load at start; sets game_state 2 on success
  int (*mp_loaded)();                        // a network savegame was loaded at start
  void (*tarvisk_sign)();                    // after the start-up banks are loaded
  void (*prodtime_door_check)(uint16_t fig);  // a door refused with 244: the production-time text
  void (*castfit_room_enter)();                 // the shop entered: keeps what the cast-fit panel covers
  uint16_t (*series_top_window_buf)(uint16_t size);  // the planner's window buffer size for a size asked
  void (*mpsave_night)();                     // the network game's night save
  int (*adfit_on)();                          // ad fit fills the agency's slots from 2 on
  uint16_t (*adfit_pick)(uint16_t slot);      // ad fit's offer for a slot (0: none)
  void (*auction_lots_night_bids)();          // the night step of the auction lots beyond ten
};
extern game_loop_hook_set game_loop_hooks;

// blit_opaque_rect by address: w x h pixels of src at (sx, sy) into dst at (dx, dy), with the
// caller's AX.
void frame_blit_opaque(uint32_t src, uint32_t dst, int dx, int dy, int sx, int sy, int w, int h);
